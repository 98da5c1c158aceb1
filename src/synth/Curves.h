#pragma once

#include "synth/Spectral.h"
#include "synth/State.h"

#include <vector>

namespace ravik::synth
{
// 240 dB values, point i at curveFrequency(i) = 30 * 400^(i/239) Hz (30 Hz to 12 kHz).
// Empty means there is no curve.
using Curve = std::vector<float>;

inline constexpr int curvePoints = 240;

// The frequency of curve point i, computed in single precision as every curve user does.
double curveFrequency(int i);

// The forward transform of `count` samples zero-padded to 65536 points, or to the next
// power of two that holds them.
Spectrum paddedSpectrum(const float* samples, int count);

// Mean power of the bins between f/k and f*k (at least one bin, never bin 0), plus 1e-20.
double bandPower(const Spectrum& spectrum, double rate, double f, double k);

// Band powers of an IR (its first 65536 samples) in semitone bands, levelled to a mean of
// 0 dB over 100 Hz..5 kHz. No curve for an empty or silent IR or a rate not above 0.
Curve responseCurve(const std::vector<float>& ir, double rate);

// The same for an IR that already carries `eq`, moved up by the EQ's mean gain over
// 100 Hz..5 kHz so that an overall boost or cut stays visible.
Curve responseCurveWithEq(const std::vector<float>& ir, double rate, const State::Eq& eq);

// 10 log10(P(a + b) / (P(a) + P(b))) in quarter-semitone bands: the comb two
// microphones make when mixed. 0 dB adds in power, +3 dB in phase.
Curve combCurve(const std::vector<float>& a, const std::vector<float>& b, double rate);
} // namespace ravik::synth
