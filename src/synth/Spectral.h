#pragma once

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace ravik::synth
{
using Spectrum = std::vector<std::complex<double>>;

// True for 2, 4, 8, ...: the only lengths the radix-2 transform can work on.
bool isTransformSize(std::size_t n);

// In-place complex transform, forward unscaled, inverse scaled by 1/N. A length that
// is not a power of two or is below 2 is refused: x is left untouched and false returned.
bool fft(Spectrum& x, bool inverse);

// Bins 0..n/2 of the transform of a real signal (its first `count` values, zero-padded
// to n), by one complex transform of half the length. Empty when n is not a power of
// two of at least 4.
Spectrum realSpectrum(const double* samples, std::size_t count, std::size_t n);

// The inverse of realSpectrum: the n real samples whose spectrum has bins 0..n/2 as
// given (the imaginary parts of bins 0 and n/2 are taken as 0; the upper half is their
// mirror). Empty when n is refused or fewer than n/2 + 1 bins are given.
std::vector<double> realSignal(const Spectrum& bins, std::size_t n);

// The minimum-phase spectrum (n bins) whose magnitude is `magnitude` (bins 0..n/2,
// values below 1e-9 raised to 1e-9). Empty when n is refused by fft or the magnitude
// holds fewer than n/2 + 1 values.
Spectrum minimumPhase(const std::vector<double>& magnitude, std::size_t n);

// One normalised second-order section (a0 = 1).
struct Biquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;

    // The transfer function on the unit circle at f Hz.
    std::complex<double> response(double f, double rate) const;

    bool operator==(const Biquad&) const = default;
};

// Cookbook section: type "hp", "lp", "peak", "lowshelf" or "highshelf"; anything else
// gives the pass-through section.
Biquad designBiquad(const std::string& type, double f0, double q, double gainDb, double rate);

// Analogue second-order prototypes at f, with u = f/f0 and D = 1 - u^2 + j u/q.
std::complex<double> bandPass2(double f, double f0, double q);
std::complex<double> highPass2(double f, double f0, double q);
std::complex<double> lowPass2(double f, double f0, double q);
// First-order low-pass with corner fc.
std::complex<double> lowPass1(double f, double fc);

// Bessel function of the first kind, order 1, to single-precision accuracy.
double besselJ1(double x);
} // namespace ravik::synth
