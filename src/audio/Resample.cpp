/*
 * Resamples a mono buffer by placing a windowed sinc at each output sample's position in the input
 * and summing the input samples under it. The resample function validates its arguments, derives
 * the cutoff and walks the outputs in order, asking KernelCache for weights before computing them.
 * A kernel depends on the fractional part of the position, so one stored set can serve many
 * outputs. Each kernel carries its own sum as a last element, which the final division uses to
 * keep the gain at one.
 */
#include "audio/Resample.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace ravik::app
{
// Each term comes from the one before as term · q / k², which avoids separate powers and
// factorials that could overflow. The loop stops once a term no longer matters to a double. At x =
// 53, the largest beta resample accepts, the 63rd term is just under 1e-17 of the sum, so 63 terms
// are enough there but not far beyond.
double besselI0(double x)
{
    const double q = x * x / 4.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 63; ++k)
    {
        term = term * q / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

namespace
{
// Mixes the key's bits before masking. Simple fractions such as 0.5 have zeros in their low
// mantissa bits, so without mixing they would share a slot.
std::uint64_t splitMix64(std::uint64_t z)
{
    z += 0x9e3779b97f4a7c15ULL;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Kernels for one fractional phase, computed once per phase: a rational rate
// ratio such as 48000/44100 repeats only 147 phases over the whole IR.
class KernelCache
{
public:
    KernelCache(int outputs, int taps)
        : entrySize(static_cast<std::size_t>(taps) + 1)
    {
        // Bounds the stored kernels to about a million doubles. With 64 taps an entry is 65
        // doubles, the limit 16131 entries and the table 32768 slots.
        const std::size_t limit = std::max<std::size_t>(1, 1048576 / entrySize);
        capacity = std::min(static_cast<std::size_t>(outputs), limit);
        capacity = std::max<std::size_t>(1, capacity);
        std::size_t slots = 2;
        // A power of two lets a mask replace the modulo, and a table at most half full guarantees
        // that probing meets an empty slot.
        while (slots < 2 * capacity)
            slots *= 2;
        keys.assign(slots, emptyKey);
        index.assign(slots, 0);
        values.reserve(capacity * entrySize);
    }

    // The stored kernel (taps then their sum) or nullptr.
    const double* find(std::uint64_t key, std::size_t& slot) const
    {
        const std::size_t mask = keys.size() - 1;
        // On a miss, slot is left at the free place where store can put this key.
        slot = splitMix64(key) & mask;
        while (keys[slot] != emptyKey)
        {
            if (keys[slot] == key)
                return values.data() + index[slot] * entrySize;
            slot = (slot + 1) & mask;
        }
        return nullptr;
    }

    bool hasRoom() const { return stored < capacity; }

    // Needs hasRoom() and the slot from a find of the same key with no store in between. The
    // constructor's reserve covers every entry, so pointers from find stay valid.
    void store(std::uint64_t key, std::size_t slot, const std::vector<double>& kernel)
    {
        keys[slot] = key;
        index[slot] = stored++;
        values.insert(values.end(), kernel.begin(), kernel.end());
    }

private:
    // As a double this pattern is a NaN, which the fraction of a finite position cannot be.
    static constexpr std::uint64_t emptyKey = ~std::uint64_t(0);
    std::size_t entrySize;
    std::size_t capacity = 1;
    std::size_t stored = 0;
    std::vector<std::uint64_t> keys;
    std::vector<std::size_t> index;
    std::vector<double> values;
};
} // namespace

std::vector<float> resample(const float* in, int n, double fromRate, double toRate, ResampleOptions options)
{
    if (in == nullptr || n < 1 || !(fromRate > 0.0) || !(toRate > 0.0) || !std::isfinite(fromRate) ||
        !std::isfinite(toRate))
        return {};
    const double r = toRate / fromRate;
    if (!(r > 0.0) || !std::isfinite(r) || static_cast<double>(n) * r >= 2147483647.0)
        return {};
    const double outLength = std::max(1.0, std::nearbyint(static_cast<double>(n) * r));
    if (outLength > 16777216.0)
        return {};
    const int outputs = static_cast<int>(outLength);

    if (options.halfWidth > 4096 || options.beta > 53.0)
        return {};
    const int w = std::max(1, options.halfWidth);
    const double beta = options.beta < 0.0 ? 8.0 : options.beta;
    const double cutoff = (!std::isfinite(options.cutoff) || options.cutoff <= 0.0 || options.cutoff > 1.0)
                              ? 0.95
                              : options.cutoff;
    if ((outputs - 0.5) / r - 0.5 + w + 2 >= 2147483647.0)
        return {};

    // In cycles per input sample. When the rate goes down the limit follows the output: 96000 to
    // 48000 gives 0.5 · 0.5 · 0.95 = 0.2375, or 22800 Hz, below the new 24000 Hz limit.
    const double fc = std::min(r, 1.0) * 0.5 * cutoff;
    const double i0Beta = besselI0(beta);
    const int taps = 2 * w;
    std::vector<double> kernel(static_cast<std::size_t>(taps) + 1);

    auto computeKernel = [&](double x, long long b)
    {
        double sum = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            const long long k = b - w + 1 + t;
            const double d = x - static_cast<double>(k);
            // At the centre the sinc is 0/0, so its limit 2·fc is used.
            const double s = std::abs(d) < 1e-12
                                 ? 2.0 * fc
                                 : std::sin(2.0 * std::numbers::pi * fc * d) / (std::numbers::pi * d);
            const double u = d / w;
            const double window = std::abs(u) >= 1.0 ? 0.0 : besselI0(beta * std::sqrt(1.0 - u * u)) / i0Beta;
            kernel[static_cast<std::size_t>(t)] = s * window;
            sum += s * window;
        }
        kernel[static_cast<std::size_t>(taps)] = sum;
    };

    KernelCache cache(outputs, taps);
    bool cacheOn = true;
    bool anyHit = false;
    int misses = 0;
    std::vector<float> out(static_cast<std::size_t>(outputs));
    for (int i = 0; i < outputs; ++i)
    {
        // Aligns sample centres rather than first samples: doubling the rate puts outputs 0 and 1
        // at -0.25 and 0.25.
        const double x = (i + 0.5) / r - 0.5;
        const double fb = std::floor(x);
        const auto b = static_cast<long long>(fb);
        const double* k = nullptr;
        if (b >= 0 && cacheOn)
        {
            const auto key = std::bit_cast<std::uint64_t>(x - fb);
            std::size_t slot = 0;
            k = cache.find(key, slot);
            if (k != nullptr)
                anyHit = true;
            else
            {
                computeKernel(x, b);
                k = kernel.data();
                if (cache.hasRoom())
                    cache.store(key, slot, kernel);
                // A ratio whose phases have not repeated in 4096 outputs gains nothing from
                // lookups; a single hit keeps the cache on for good.
                if (!anyHit && ++misses >= 4096)
                    cacheOn = false;
            }
        }
        else
        {
            computeKernel(x, b);
            k = kernel.data();
        }
        // Taps past either end count in the divisor, so the ends fade as if padded with zeros.
        double acc = 0.0;
        for (int t = 0; t < taps; ++t)
        {
            const long long idx = b - w + 1 + t;
            if (idx >= 0 && idx < n)
                acc += static_cast<double>(in[idx]) * k[t];
        }
        const double sum = k[taps];
        out[static_cast<std::size_t>(i)] = static_cast<float>(sum != 0.0 ? acc / sum : 0.0);
    }
    return out;
}
} // namespace ravik::app
