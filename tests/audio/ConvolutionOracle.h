/*
 * Provides repeatable test signals and a slow, direct reference for judging the partitioned
 * convolver. A test makes a signal and an impulse response from seeds, sends the signal through
 * runInBlocks() and can compare single output samples with directAt().
 */
#pragma once

#include "audio/Sound.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace ravik::app::test
{
inline std::vector<float> noise(int n, std::uint32_t seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(static_cast<std::size_t>(n));
    for (auto& x : v)
        x = d(rng);
    return v;
}

// Noise under an exponential decay, like a cabinet's response, so every partition carries energy.
inline std::vector<float> decayingIr(int n, std::uint32_t seed)
{
    auto v = noise(n, seed);
    // The last sample keeps about e^-3, or 5 percent, of its weight: for n = 30000 tau is 10001.
    // The added 1 keeps tau from getting tiny for very short responses.
    const double tau = n / 3.0 + 1.0;
    for (int k = 0; k < n; ++k)
        v[static_cast<std::size_t>(k)] *= static_cast<float>(std::exp(-k / tau));
    return v;
}

// Direct convolution in double precision at one output index.
inline double directAt(const std::vector<float>& x, const std::vector<float>& ir, int t)
{
    double sum = 0.0;
    const int taps = static_cast<int>(ir.size());
    // Stopping at k = t treats the input before index 0 as silence; t itself must lie within x.
    for (int k = 0; k < taps && k <= t; ++k)
        sum += static_cast<double>(ir[static_cast<std::size_t>(k)]) * x[static_cast<std::size_t>(t - k)];
    return sum;
}

// Feeds `inputs` through the convolver in blocks of `block` samples into `outputs`.
inline void runInBlocks(PartitionedConvolver& conv, std::vector<std::vector<float>>& inputs,
                        std::vector<std::vector<float>>& outputs, int block, bool inPlace)
{
    const int total = static_cast<int>(inputs[0].size());
    const int channels = static_cast<int>(inputs.size());
    // Copying the inputs gives the outputs their shape. In place, the inputs are overwritten with
    // the result and copied out after the loop, so callers must keep their own dry signal.
    outputs = inPlace ? std::vector<std::vector<float>>{} : inputs;
    auto& dst = inPlace ? inputs : outputs;
    for (int start = 0; start < total; start += block)
    {
        const int n = std::min(block, total - start);
        // Room for two channels, so inputs may hold no more than that.
        const float* in[2]{};
        float* out[2]{};
        for (int c = 0; c < channels; ++c)
        {
            in[c] = inputs[static_cast<std::size_t>(c)].data() + start;
            out[c] = dst[static_cast<std::size_t>(c)].data() + start;
        }
        conv.runBlock(in, out, n);
    }
    if (inPlace)
        outputs = inputs;
}
} // namespace ravik::app::test
