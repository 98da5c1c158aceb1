/*
 * Tests the numeric base of the synthesis against independent references. The fast transform is
 * compared with a direct sum, minimum-phase reconstruction with a one-pole filter whose phase is
 * known, the biquad designs and analogue prototypes with their textbook gains, and besselJ1() with
 * the standard library. Refused input has its own checks, because fft() reports it by returning
 * false and minimumPhase() by returning an empty spectrum.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace ravik::synth;

namespace
{
// Direct O(N^2) transform as the oracle of the fast one.
Spectrum directDft(const Spectrum& x, bool inverse)
{
    const std::size_t n = x.size();
    const double sign = inverse ? 1.0 : -1.0;
    Spectrum out(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (std::size_t i = 0; i < n; ++i)
        {
            // Reducing k * i modulo n keeps the angle within one turn, so large products do not
            // cost precision in the reference.
            const double phase =
                sign * 2.0 * std::numbers::pi * static_cast<double>((k * i) % n) / static_cast<double>(n);
            sum += x[i] * std::polar(1.0, phase);
        }
        // The inverse carries the whole factor 1/n, and fft() must follow the same convention.
        out[k] = inverse ? sum / static_cast<double>(n) : sum;
    }
    return out;
}

// The squared index and the unrelated imaginary part leave no symmetry that could hide a swapped
// or conjugated bin.
Spectrum testSignal(std::size_t n)
{
    Spectrum x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = {std::sin(0.37 * static_cast<double>(i * i) + 1.0), std::cos(1.3 * static_cast<double>(i))};
    return x;
}

// Runs over the length of a, so b must be at least as long.
double maxError(const Spectrum& a, const Spectrum& b)
{
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        e = std::max(e, std::abs(a[i] - b[i]));
    return e;
}
} // namespace

TEST(Spectral, FftMatchesDirectTransform)
{
    for (std::size_t n : {2u, 4u, 8u, 64u, 512u})
        for (bool inverse : {false, true})
        {
            auto x = testSignal(n);
            const auto expected = directDft(x, inverse);
            ASSERT_TRUE(fft(x, inverse));
            // The tolerance grows with n because rounding adds up over the n terms of the direct
            // sum.
            EXPECT_LT(maxError(x, expected), 1e-9 * static_cast<double>(n))
                << n << (inverse ? " inverse" : "");
        }
}

TEST(Spectral, FftRoundTripAndImpulse)
{
    auto x = testSignal(4096);
    const auto original = x;
    fft(x, false);
    fft(x, true);
    EXPECT_LT(maxError(x, original), 1e-12);

    Spectrum impulse(256);
    impulse[0] = 1.0;
    fft(impulse, false);
    for (const auto& v : impulse)
        EXPECT_EQ(v, std::complex<double>(1.0, 0.0));
}

TEST(Spectral, RefusedLengthsLeaveTheDataAlone)
{
    for (std::size_t n : {0u, 1u, 3u, 6u, 12u, 100u, 1000u})
    {
        auto x = testSignal(n);
        const auto original = x;
        EXPECT_FALSE(fft(x, false)) << n;
        EXPECT_FALSE(fft(x, true)) << n;
        EXPECT_EQ(x, original) << n;
        // n + 1 magnitudes are more than enough, so the empty result can be due to the length
        // alone.
        EXPECT_TRUE(minimumPhase(std::vector<double>(n + 1, 1.0), n).empty()) << n;
    }
    // Too few magnitudes for the requested length.
    EXPECT_TRUE(minimumPhase(std::vector<double>(4, 1.0), 8).empty());
}

TEST(Spectral, MinimumPhase)
{
    // A length of 64 needs 64 / 2 + 1 = 33 magnitudes, from zero frequency up to half the rate.
    const auto flat = minimumPhase(std::vector<double>(33, 1.0), 64);
    ASSERT_EQ(flat.size(), 64u);
    for (const auto& v : flat)
        EXPECT_LT(std::abs(v - 1.0), 1e-12);

    // A one-pole low-pass is minimum phase: its magnitude alone must give back its phase.
    const std::size_t n = 1024;
    const double pole = 0.6;
    std::vector<double> magnitude(n / 2 + 1);
    Spectrum expected(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto z1 =
            std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
        // The gain is 1 at k = 0 and falls to 0.4 / 1.6 = 0.25 at k = 512. Magnitudes are kept up
        // to there; minimumPhase() must rebuild the mirrored upper half.
        expected[k] = (1.0 - pole) / (1.0 - pole * z1);
        if (k <= n / 2)
            magnitude[k] = std::abs(expected[k]);
    }
    EXPECT_LT(maxError(minimumPhase(magnitude, n), expected), 1e-6);

    // Silence is held at 1e-9 rather than taking the logarithm of zero.
    const auto floor = minimumPhase(std::vector<double>(9, 0.0), 16);
    for (const auto& v : floor)
        EXPECT_NEAR(std::abs(v), 1e-9, 1e-20);
}

TEST(Spectral, DesignBiquad)
{
    const double rate = 48000.0;
    const double w0 = 2.0 * std::numbers::pi * 1000.0 / rate;
    const double alpha = std::sin(w0) / 2.0;
    const double cw = std::cos(w0);
    // A peak of 0 dB has the same numerator and denominator, so it passes everything unchanged.
    // The coefficients are already divided by a0 = 1 + alpha.
    const Biquad flatPeak = designBiquad("peak", 1000.0, 1.0, 0.0, rate);
    EXPECT_DOUBLE_EQ(flatPeak.b0, 1.0);
    EXPECT_DOUBLE_EQ(flatPeak.b1, -2.0 * cw / (1.0 + alpha));
    EXPECT_DOUBLE_EQ(flatPeak.b2, (1.0 - alpha) / (1.0 + alpha));
    EXPECT_EQ(flatPeak.a1, flatPeak.b1);
    EXPECT_EQ(flatPeak.a2, flatPeak.b2);
    for (double f : {20.0, 1000.0, 12345.0})
        EXPECT_NEAR(std::abs(flatPeak.response(f, rate) - 1.0), 0.0, 1e-12) << f;

    // An unknown type gives a section that passes the signal through. Names must match exactly, in
    // case and without a trailing blank.
    for (const char* type : {"", "HP", "bell", "peak ", "lowpass"})
        EXPECT_EQ(designBiquad(type, 1000.0, 0.7, 6.0, rate), (Biquad{1, 0, 0, 0, 0})) << type;

    struct Case
    {
        const char* type;
        double f;
        double expectedDb;
    };
    // Gains every cookbook section must show at its corner, the band edges and far away.
    const Case cases[] = {
        {"hp", 1000.0, -3.0103},  {"hp", 20.0, -68.0},         {"hp", 20000.0, 0.0},
        {"lp", 1000.0, -3.0103},  {"lp", 10.0, 0.0},           {"peak", 1000.0, 6.0},
        {"peak", 20.0, 0.0},      {"lowshelf", 10.0, 6.0},     {"lowshelf", 20000.0, 0.0},
        {"highshelf", 10.0, 0.0}, {"highshelf", 23000.0, 6.0},
    };
    for (const auto& c : cases)
    {
        // With Q at sqrt(0.5) the pass filters are 3.01 dB down at the corner, and "hp" at 20 Hz
        // is down by (20 / 1000) squared, about 68 dB. They also get the gain of 6 dB but must
        // ignore it, as the 0 dB entries show.
        const Biquad section = designBiquad(c.type, 1000.0, std::sqrt(0.5), 6.0, rate);
        const double db = 20.0 * std::log10(std::abs(section.response(c.f, rate)));
        EXPECT_NEAR(db, c.expectedDb, 0.3) << c.type << " at " << c.f;
    }
}

TEST(Spectral, AnaloguePrototypes)
{
    EXPECT_EQ(bandPass2(440.0, 440.0, 3.0), std::complex<double>(1.0, 0.0));
    // At the corner a second-order low-pass equals -j times its Q, here -3j.
    EXPECT_EQ(lowPass2(440.0, 440.0, 3.0), std::complex<double>(0.0, -3.0));
    EXPECT_NEAR(std::abs(highPass2(44000.0, 440.0, 0.7)) - 1.0, 0.0, 1e-3);
    EXPECT_NEAR(std::abs(lowPass2(4.4, 440.0, 0.7)) - 1.0, 0.0, 1e-3);
    EXPECT_NEAR(std::abs(lowPass1(1000.0, 1000.0)), std::sqrt(0.5), 1e-15);
    EXPECT_EQ(lowPass1(0.0, 1000.0), std::complex<double>(1.0, 0.0));
}

TEST(Spectral, BesselJ1AgainstTheLibrary)
{
    EXPECT_EQ(besselJ1(0.0), 0.0);
    // The points 7.99, 8 and 8.01 check that there is no jump around 8, and 3.8317 lies next to
    // the first zero. Negative arguments are checked by odd symmetry, since the library function
    // is not defined for them.
    for (double x : {0.1, 1.0, 3.8317, 5.0, 7.99, 8.0, 8.01, 12.0, 30.0, 100.0})
    {
        EXPECT_NEAR(besselJ1(x), std::cyl_bessel_j(1.0, x), 2e-7) << x;
        EXPECT_EQ(besselJ1(-x), -besselJ1(x)) << x;
    }
}
