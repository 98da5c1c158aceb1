/*
 * Builds the repeatable noise that a cabinet's ring is made of. noiseTail hashes the cabinet's
 * size and speaker count into the seed, draws and shapes the samples in time, scales them to unit
 * energy and returns their transform.
 */
#include "synth/Noise.h"

#include <algorithm>
#include <cmath>

namespace ravik::synth
{
std::uint32_t hashValue(std::uint32_t h, double v)
{
    const auto word =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::llround(v * 1000.0 + 1000000.0)));
    return (h ^ word) * 16777619u;
}

Spectrum noiseTail(const Cab& cab, std::size_t n, std::uint32_t seed, double decayMs)
{
    if (!isTransformSize(n))
        return {};
    Spectrum x(n);
    if (!(decayMs > 0.0))
        return x;
    std::uint32_t h = hashBasis;
    for (const double v :
         {cab.baffleWidth, cab.baffleHeight, cab.baffleDepth, static_cast<double>(cab.drivers.size())})
        h = hashValue(h, v);
    std::uint32_t state = seed ^ h;
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        xorshift(state);
        const double ms = static_cast<double>(i) * 1000.0 / cab.rate;
        const double fade = std::clamp((ms - 1.0) / 5.0, 0.0, 1.0);
        // The factor 2^-31 maps the 32-bit state to -1..1. At 3.5 ms the fade is (3.5 - 1) / 5 =
        // 0.5.
        const double sample = (state * 0x1p-31 - 1.0) * fade * std::exp(-ms / decayMs);
        x[i] = sample;
        energy += sample * sample;
    }
    if (!(energy > 0.0) || !std::isfinite(energy))
        return Spectrum(n);
    const double scale = 1.0 / std::sqrt(energy);
    for (auto& v : x)
        v *= scale;
    fft(x, false);
    return x;
}
} // namespace ravik::synth
