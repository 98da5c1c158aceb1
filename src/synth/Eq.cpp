/*
 * Turns the user's EQ settings into a list of biquad sections, and measures or applies such a
 * list. eqChain drops the stages that would do nothing and appends the rest, through butterworth
 * for the two pass filters and designBiquad for the bells. An empty list stands for no EQ: chainDb
 * then gives 0 dB and runChain leaves the samples alone.
 */
#include "synth/Eq.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik::synth
{
namespace
{
// Bells this close to 0 dB are inaudible and would only cost a section per sample.
bool bellActive(const State::Bell& bell)
{
    return std::abs(bell.db) >= 0.05;
}
} // namespace

void butterworth(std::vector<Biquad>& chain, bool highPass, double fc, int slope, double rate)
{
    if (slope <= 6)
    {
        // Prewarped bilinear transform, so the corner lands exactly on fc.
        const double t = std::tan(std::numbers::pi * fc / rate);
        const double e = t + 1.0;
        if (highPass)
            chain.push_back({1.0 / e, -1.0 / e, 0.0, (t - 1.0) / e, 0.0});
        else
            chain.push_back({t / e, t / e, 0.0, (t - 1.0) / e, 0.0});
        return;
    }
    const int sections = slope / 12;
    const int order = slope / 6;
    for (int i = 1; i <= sections; ++i)
    {
        // Each section takes its own pole pair, so their Qs differ. A slope of 24 gives 2 sections
        // of order 4, with q 0.541 and 1.307.
        const double q = 1.0 / (2.0 * std::cos((2 * i - 1) * std::numbers::pi / (2.0 * order)));
        chain.push_back(designBiquad(highPass ? "hp" : "lp", fc, q, 0.0, rate));
    }
}

std::vector<Biquad> eqChain(const State::Eq& eq, double rate)
{
    std::vector<Biquad> chain;
    if (!eq.on)
        return chain;
    const bool active =
        eq.highPass > 0.0 || eq.lowPass > 0.0 || std::any_of(eq.bells.begin(), eq.bells.end(), bellActive);
    if (!active)
        return chain;

    // Corners this close to Nyquist are warped beyond use by the bilinear transform.
    const double limit = 0.45 * rate;
    // A high-pass above the limit is held there, while a low-pass or bell up there is left out.
    if (eq.highPass > 0.0)
        butterworth(chain, true, std::min(limit, eq.highPass), eq.highPassSlope, rate);
    if (eq.lowPass > 0.0 && eq.lowPass < limit)
        butterworth(chain, false, eq.lowPass, eq.lowPassSlope, rate);
    for (const auto& bell : eq.bells)
        if (bellActive(bell) && bell.hz < limit)
            chain.push_back(designBiquad("peak", bell.hz, bell.q, bell.db, rate));
    return chain;
}

double chainDb(const std::vector<Biquad>& chain, double f, double rate)
{
    if (chain.empty())
        return 0.0;
    double product = 1.0;
    for (const auto& section : chain)
        product *= std::abs(section.response(f, rate));
    return 20.0 * std::log10(product + 1e-30);
}

void runChain(const std::vector<Biquad>& chain, std::vector<double>& samples)
{
    for (const auto& s : chain)
    {
        double s1 = 0.0, s2 = 0.0;
        for (auto& x : samples)
        {
            // The order matters: s1 takes the old s2 before s2 is replaced, and x is overwritten
            // last because both states need the input.
            const double y = s.b0 * x + s1;
            s1 = s.b1 * x - s.a1 * y + s2;
            s2 = s.b2 * x - s.a2 * y;
            x = y;
        }
    }
}
} // namespace ravik::synth
