#include "audio/PartitionedConvolver.h"

#include <algorithm>
#include <cstring>

namespace ravik::app
{
namespace
{
bool isPowerOfTwo(int x)
{
    return x > 0 && (x & (x - 1)) == 0;
}

// Four independent SIMD accumulators: the dependency chain of a single running sum
// would cost the adder's full latency on every tap of the head FIR.
using Float4 = float __attribute__((vector_size(16)));

inline Float4 load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

float dotProduct(const float* a, const float* b, int n)
{
    Float4 acc0{}, acc1{}, acc2{}, acc3{};
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        acc0 += load4(a + i) * load4(b + i);
        acc1 += load4(a + i + 4) * load4(b + i + 4);
        acc2 += load4(a + i + 8) * load4(b + i + 8);
        acc3 += load4(a + i + 12) * load4(b + i + 12);
    }
    const Float4 acc = (acc0 + acc1) + (acc2 + acc3);
    float sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// Longest run processed at once; a longer first partition is simply walked in runs.
constexpr int chunkCap = 1024;
} // namespace

int PartitionedConvolver::coveredLength() const
{
    int covered = n0;
    for (int i = 0; i < levels; ++i)
        covered += plan[static_cast<std::size_t>(i)].h * plan[static_cast<std::size_t>(i)].m;
    return covered;
}

bool PartitionedConvolver::configure(int firstPartition, int maxLength, int crossfadeLength, int channelCount)
{
    configured = false;
    if (channelCount != 1 && channelCount != 2)
        return false;
    if (!isPowerOfTwo(firstPartition) || firstPartition > maxFirstPartition || maxLength > maxIrLength)
        return false;
    maxLength = std::max(0, maxLength);

    // Plan first: a plan that cannot cover the length, or a level whose transform is
    // out of range, fails before any memory is touched.
    std::array<LevelPlan, maxLevels> newPlan{};
    long long covered = firstPartition;
    long long h = firstPartition;
    int count = 0;
    while (covered < maxLength && count < maxLevels)
    {
        const bool repeats = h >= std::max(firstPartition, 2048);
        const long long m = repeats ? std::max(1LL, (maxLength - covered + h - 1) / h) : 1;
        if (2 * h > ravik::Fft::maxSize || 2 * h < ravik::Fft::minSize)
            return false;
        newPlan[static_cast<std::size_t>(count)] = {static_cast<int>(h), static_cast<int>(m),
                                                    static_cast<int>(covered), static_cast<int>(2 * h)};
        ++count;
        covered += h * m;
        if (repeats)
            break;
        h *= 2;
    }
    if (covered < maxLength)
        return false;

    releaseAll();
    channels = channelCount;
    mono = channelCount == 1;
    n0 = firstPartition;
    maxChunk = std::min(n0, chunkCap);
    levels = count;
    plan = newPlan;
    configuredCrossfade = std::max(1, crossfadeLength);
    if (!allocate())
    {
        releaseAll();
        return false;
    }
    runningCrossfade = configuredCrossfade;
    crossfadePosition = 0;
    active = 0;
    handshake.store(idle, std::memory_order_release);
    configured = true;
    return true;
}

bool PartitionedConvolver::allocate()
{
    std::size_t largest = 0;
    for (int i = 0; i < levels; ++i)
        largest = std::max(largest, static_cast<std::size_t>(plan[static_cast<std::size_t>(i)].fftSize));
    const auto historySize = static_cast<std::size_t>(n0 - 1 + maxChunk);
    bool ok =
        accumulator.allocate(largest) && inverseResult.allocate(largest) && loaderBuffer.allocate(largest);
    for (int c = 0; c < channels && ok; ++c)
    {
        const auto ci = static_cast<std::size_t>(c);
        ok = history[ci].allocate(historySize) &&
             crossfadeOld[ci].allocate(static_cast<std::size_t>(maxChunk)) &&
             crossfadeNew[ci].allocate(static_cast<std::size_t>(maxChunk));
    }
    for (int i = 0; i < levels && ok; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        const auto& p = plan[li];
        auto& lv = level[li];
        ok = lv.audioFft.prepare(p.fftSize) && lv.loaderFft.prepare(p.fftSize);
        const auto lineSize = static_cast<std::size_t>(p.m) * static_cast<std::size_t>(p.fftSize);
        for (int c = 0; c < channels && ok; ++c)
            ok = lv.window[static_cast<std::size_t>(c)].allocate(static_cast<std::size_t>(p.fftSize)) &&
                 lv.delay[static_cast<std::size_t>(c)].allocate(lineSize);
        lv.fill = 0;
        lv.slot = 0;
    }
    for (auto& set : sets)
    {
        set.layout = 1;
        set.channelCount = 0;
        for (int c = 0; c < channels && ok; ++c)
        {
            auto& ch = set.channels[static_cast<std::size_t>(c)];
            ok = ch.headTapsReversed.allocate(static_cast<std::size_t>(n0));
            for (int i = 0; i < levels && ok; ++i)
            {
                const auto& p = plan[static_cast<std::size_t>(i)];
                ok = ch.spectra[static_cast<std::size_t>(i)].allocate(static_cast<std::size_t>(p.m) *
                                                                      static_cast<std::size_t>(p.fftSize));
                ch.filled[static_cast<std::size_t>(i)] = 0;
            }
        }
        for (int i = 0; i < levels && ok; ++i)
            for (int c = 0; c < channels && ok; ++c)
                ok = set.outputBlocks[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)].allocate(
                    static_cast<std::size_t>(plan[static_cast<std::size_t>(i)].h));
    }
    return ok;
}

void PartitionedConvolver::releaseAll()
{
    for (auto& lv : level)
    {
        lv.audioFft.release();
        lv.loaderFft.release();
        for (auto& b : lv.window)
            b.release();
        for (auto& b : lv.delay)
            b.release();
        lv.fill = 0;
        lv.slot = 0;
    }
    for (auto& set : sets)
    {
        set.channelCount = 0;
        for (auto& ch : set.channels)
        {
            ch.headTapsReversed.release();
            for (auto& s : ch.spectra)
                s.release();
            ch.filled.fill(0);
        }
        for (auto& blocks : set.outputBlocks)
            for (auto& b : blocks)
                b.release();
    }
    for (auto* group : {&history, &crossfadeOld, &crossfadeNew})
        for (auto& b : *group)
            b.release();
    accumulator.release();
    inverseResult.release();
    loaderBuffer.release();
    levels = 0;
    n0 = 0;
    maxChunk = 0;
}

void PartitionedConvolver::loadChannel(IrChannel& channel, const float* ir, int length)
{
    length = std::max(0, length);
    float* taps = channel.headTapsReversed.data();
    for (int k = 0; k < n0; ++k)
        taps[n0 - 1 - k] = k < length ? ir[k] : 0.0f;
    for (int i = 0; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        const auto& p = plan[li];
        int written = 0;
        for (int part = 0; part < p.m; ++part)
        {
            const int start = p.offset + part * p.h;
            if (start >= length)
                break;
            loaderBuffer.clear();
            const int count = std::min(p.h, length - start);
            std::copy(ir + start, ir + start + count, loaderBuffer.data());
            level[li].loaderFft.forward(loaderBuffer.data(),
                                        channel.spectra[li].data() + static_cast<std::size_t>(part) *
                                                                         static_cast<std::size_t>(p.fftSize));
            written = part + 1;
        }
        channel.filled[li] = written;
    }
}

bool PartitionedConvolver::install(int /*layout*/, const float* const* irs, int count, int length)
{
    if (!configured || irs == nullptr || handshake.load(std::memory_order_acquire) != idle)
        return false;
    const int n = mono ? 1 : 2;
    // An empty IR would install silence in place of what plays now.
    if (count < n || length < 1)
        return false;
    for (int i = 0; i < n; ++i)
        if (irs[i] == nullptr)
            return false;
    auto& set = sets[static_cast<std::size_t>(1 - active)];
    set.layout = 1;
    set.channelCount = n;
    for (int i = 0; i < n; ++i)
        loadChannel(set.channels[static_cast<std::size_t>(i)], irs[i], length);
    handshake.store(loaded, std::memory_order_release);
    return true;
}

void PartitionedConvolver::renderLevelBlock(IrSet& set, int levelIndex, int slot)
{
    // Audio thread: no locks, no allocation, no system calls.
    const auto li = static_cast<std::size_t>(levelIndex);
    const auto& p = plan[li];
    auto& lv = level[li];
    const auto size = static_cast<std::size_t>(p.fftSize);
    for (int c = 0; c < channels; ++c)
    {
        const auto ci = static_cast<std::size_t>(c);
        const auto& ch = set.channels[ci];
        float* block = set.outputBlocks[li][ci].data();
        const int filled = ch.filled[li];
        if (filled == 0)
        {
            std::memset(block, 0, static_cast<std::size_t>(p.h) * sizeof(float));
            continue;
        }
        std::memset(accumulator.data(), 0, size * sizeof(float));
        for (int part = 0; part < filled; ++part)
        {
            int index = slot - part;
            if (index < 0)
                index += p.m;
            lv.audioFft.convolveAccumulate(lv.delay[ci].data() + static_cast<std::size_t>(index) * size,
                                           ch.spectra[li].data() + static_cast<std::size_t>(part) * size,
                                           accumulator.data());
        }
        lv.audioFft.inverse(accumulator.data(), inverseResult.data());
        std::copy(inverseResult.data() + p.h, inverseResult.data() + 2 * p.h, block);
    }
}

int PartitionedConvolver::chunkLimit() const
{
    // Every level's fill runs in step with the first one (all partition lengths are
    // multiples of n0 and start together), so the first level's boundary is the next
    // boundary of any level.
    return levels > 0 ? std::min(maxChunk, plan[0].h - level[0].fill) : maxChunk;
}

void PartitionedConvolver::renderSetOutput(const IrSet& set, int c, int count, float* dst) const
{
    // Audio thread: no locks, no allocation, no system calls.
    const auto ci = static_cast<std::size_t>(c);
    const float* taps = set.channels[ci].headTapsReversed.data();
    const float* hist = history[ci].data();
    for (int j = 0; j < count; ++j)
        dst[j] = dotProduct(taps, hist + j, n0);
    for (int i = 0; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        const float* block = set.outputBlocks[li][ci].data() + level[li].fill;
        for (int j = 0; j < count; ++j)
            dst[j] += block[j];
    }
}

void PartitionedConvolver::processChunk(const float* const* in, float* const* out, int from, int count,
                                        bool crossfade)
{
    // Audio thread: no locks, no allocation, no system calls.
    // The input is taken in full before any output is written: `in` and `out` may alias.
    for (int c = 0; c < channels; ++c)
    {
        const auto ci = static_cast<std::size_t>(c);
        const float* src = in[c] + from;
        std::copy(src, src + count, history[ci].data() + (n0 - 1));
        for (int i = 0; i < levels; ++i)
        {
            const auto li = static_cast<std::size_t>(i);
            std::copy(src, src + count, level[li].window[ci].data() + plan[li].h + level[li].fill);
        }
    }

    const auto& current = sets[static_cast<std::size_t>(active)];
    if (!crossfade)
    {
        for (int c = 0; c < channels; ++c)
            renderSetOutput(current, c, count, out[c] + from);
    }
    else
    {
        const auto& next = sets[static_cast<std::size_t>(1 - active)];
        const float d = static_cast<float>(std::max(1, runningCrossfade - 1));
        for (int c = 0; c < channels; ++c)
        {
            const auto ci = static_cast<std::size_t>(c);
            float* a = crossfadeOld[ci].data();
            float* b = crossfadeNew[ci].data();
            renderSetOutput(current, c, count, a);
            renderSetOutput(next, c, count, b);
            float* dst = out[c] + from;
            for (int j = 0; j < count; ++j)
            {
                const float x = static_cast<float>(crossfadePosition + j) / d;
                const float weight = (3.0f - 2.0f * x) * x * x;
                dst[j] = a[j] * (1.0f - weight) + b[j] * weight;
            }
        }
    }

    for (int c = 0; c < channels; ++c)
    {
        float* hist = history[static_cast<std::size_t>(c)].data();
        std::memmove(hist, hist + count, static_cast<std::size_t>(n0 - 1) * sizeof(float));
    }
    for (int i = 0; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        auto& lv = level[li];
        const auto& p = plan[li];
        lv.fill += count;
        if (lv.fill < p.h)
            continue;
        lv.fill = 0;
        const auto size = static_cast<std::size_t>(p.fftSize);
        for (int c = 0; c < channels; ++c)
            lv.audioFft.forward(lv.window[static_cast<std::size_t>(c)].data(),
                                lv.delay[static_cast<std::size_t>(c)].data() +
                                    static_cast<std::size_t>(lv.slot) * size);
        renderLevelBlock(sets[static_cast<std::size_t>(active)], i, lv.slot);
        if (crossfade)
            renderLevelBlock(sets[static_cast<std::size_t>(1 - active)], i, lv.slot);
        for (int c = 0; c < channels; ++c)
        {
            float* w = lv.window[static_cast<std::size_t>(c)].data();
            std::copy(w + p.h, w + 2 * p.h, w);
        }
        lv.slot = lv.slot + 1 == p.m ? 0 : lv.slot + 1;
    }
}

void PartitionedConvolver::process(const float* const* in, float* const* out, int from, int to)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (!configured)
        return;
    while (from < to)
    {
        const int count = std::min(to - from, chunkLimit());
        processChunk(in, out, from, count, false);
        from += count;
    }
}

void PartitionedConvolver::processCrossfade(const float* const* in, float* const* out, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (!configured)
        return;
    int t = 0;
    while (t < n)
    {
        const int count = std::min({n - t, chunkLimit(), runningCrossfade - crossfadePosition});
        processChunk(in, out, t, count, true);
        t += count;
        crossfadePosition += count;
        if (crossfadePosition >= runningCrossfade)
        {
            active = 1 - active;
            handshake.store(idle, std::memory_order_release);
            process(in, out, t, n);
            return;
        }
    }
}

void PartitionedConvolver::runBlock(const float* const* in, float* const* out, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (n <= 0)
        return;
    if (!configured)
    {
        for (int c = 0; c < channels; ++c)
            std::memset(out[c], 0, static_cast<std::size_t>(n) * sizeof(float));
        return;
    }
    int word = handshake.load(std::memory_order_acquire);
    if (word == loaded)
    {
        runningCrossfade = configuredCrossfade;
        crossfadePosition = 0;
        auto& next = sets[static_cast<std::size_t>(1 - active)];
        for (int i = 0; i < levels; ++i)
        {
            const auto& lv = level[static_cast<std::size_t>(i)];
            const int m = plan[static_cast<std::size_t>(i)].m;
            renderLevelBlock(next, i, lv.slot == 0 ? m - 1 : lv.slot - 1);
        }
        handshake.store(crossfading, std::memory_order_release);
        word = crossfading;
    }
    if (word == crossfading)
        processCrossfade(in, out, n);
    else
        process(in, out, 0, n);
}
} // namespace ravik::app
