#include "audio/PartitionedConvolver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>

namespace ravik::app
{
namespace
{
// The exponent of the smallest power of two at least x, for x >= 1.
int log2Of(int x)
{
    return static_cast<int>(std::bit_width(static_cast<unsigned>(x - 1)));
}

// Relative costs of the pieces of work, in nanoseconds as measured for pffft on an
// x86-64 core with SSE: a real transform of 2^k points for k = 5 up to that of the largest
// partition, and a spectrum multiply-accumulate and a plain copy per float. Only their
// ratios matter: they choose the partition plan and balance the schedule.
constexpr double transformNs[] = {62, 93, 172, 306, 634, 1209, 2715, 5698, 13230, 27750};
constexpr int largestTransformLog =
    static_cast<int>(std::bit_width(static_cast<unsigned>(2 * PartitionedConvolver::maxPartition))) - 1;
static_assert(std::size(transformNs) == largestTransformLog - 4);
constexpr double multiplyNsPerFloat = 0.24;
// The head's partitions are summed in one pass over the bins, which saves most of the
// reads and writes of the sum, as long as its spectra stay in the core's cache: this many
// floats of partition spectra per channel, beside as many of input spectra.
constexpr double headMultiplyNsPerFloat = 0.15;
constexpr int headCachedFloats = 20480;
constexpr double copyNsPerFloat = 0.05;
constexpr double outputNsPerSample = 0.3;
// Where transforming every level's history again costs at most this share of a head
// block's real time, idle levels rest: the one callback where an IR that reaches them
// takes over pays that once, instead of every callback paying the forward transforms.
constexpr double restingRebuildShare = 0.02;
// What a uniformly partitioned convolver for blocks of `block` spends per IR sample on
// each block, at least, with a margin: the yardstick for the largest transform a level
// may have. Its spectra outgrow the caches as its partitions grow, so the figure rises
// with the block. For the smallest blocks its fixed cost per block dominates instead and
// there is no such yardstick.
double irNsPerSample(int block)
{
    if (block <= 16)
        return std::numeric_limits<double>::infinity();
    return 0.33 * std::sqrt(std::clamp(block, 128, 512) / 128.0);
}

double transformCost(int size)
{
    const int k = std::clamp(log2Of(size), 5, largestTransformLog);
    return transformNs[k - 5] * static_cast<double>(size) / static_cast<double>(1 << k);
}

double forwardUnitCost(int h)
{
    return transformCost(2 * h) + 3.0 * copyNsPerFloat * 2 * h;
}

double multiplyUnitCost(int h)
{
    return multiplyNsPerFloat * 2 * h;
}

double inverseUnitCost(int h)
{
    return transformCost(2 * h) + copyNsPerFloat * h;
}

// Per sample of one channel: the head transforms on every head block (the host's blocks
// are at least that long in the case planned for), its first partition's product on
// every block and the later partitions' products once per block.
double headCostPerSample(int p0, int m0)
{
    const int cached = std::min(m0, headCachedFloats / (2 * p0));
    const double perBlock = 2.0 * transformCost(2 * p0) + 4.0 * copyNsPerFloat * 2 * p0 +
                            (headMultiplyNsPerFloat * cached + multiplyNsPerFloat * (m0 - cached)) * 2 * p0;
    return perBlock / p0 + outputNsPerSample;
}

double levelCostPerSample(int h, int m)
{
    return (forwardUnitCost(h) + inverseUnitCost(h) + m * multiplyUnitCost(h)) / h + outputNsPerSample;
}

void addInto(float* dst, const float* src, int n)
{
    for (int j = 0; j < n; ++j)
        dst[j] += src[j];
}
} // namespace

int PartitionedConvolver::firstPartitionFor(int maxBlock)
{
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::clamp(maxBlock, 1, maxFirstPartition))));
}

int PartitionedConvolver::coveredLength() const
{
    int covered = 0;
    for (int i = 0; i < levels; ++i)
        covered =
            std::max(covered, plan[static_cast<std::size_t>(i)].offset +
                                  plan[static_cast<std::size_t>(i)].h * plan[static_cast<std::size_t>(i)].m);
    return covered;
}

bool PartitionedConvolver::planLevels(int firstPartition, int maxLength,
                                      std::array<LevelPlan, maxLevels>& out, int& count) const
{
    // The cheapest plan per sample for this length, under two rules.
    // - A later level of h starts at offset 2h or beyond: its output for the next h
    //   samples is then due no earlier than one whole period after its input block, and
    //   the work of that period can be spread over it. Beyond 2h the level simply reads
    //   its input window that much further back.
    // - Its transforms are the largest pieces of work that land in one callback, so a
    //   partition is only as long as the IR already covered pays for: an IR that ends
    //   before a level never makes it work, and a uniformly partitioned convolver of that
    //   IR's length spends at least about irNsPerSample per IR sample on every block.
    // The last level repeats as often as the length needs.
    const long long length = std::max(0, maxLength);
    const int largestHead = std::clamp(firstPartition, minHeadPartition, maxHeadPartition);
    const int topLog = log2Of(maxPartition);
    const double nsPerIrSample = irNsPerSample(largestHead);
    auto earliest = [nsPerIrSample](int h)
    { return std::max<long long>(2LL * h, std::llround(transformCost(2 * h) / nsPerIrSample)); };

    struct Choice
    {
        double cost = std::numeric_limits<double>::infinity();
        int m = 0;
        int nextLog = 0; // 0: this level is the last
    };
    // best(offset, k): the cheapest covering of [offset, length) by a level of 2^k at
    // `offset` and whatever follows it.
    std::map<std::pair<long long, int>, Choice> memo;
    std::function<Choice(long long, int)> best = [&](long long offset, int k) -> Choice
    {
        const auto key = std::make_pair(offset, k);
        if (const auto it = memo.find(key); it != memo.end())
            return it->second;
        const long long h = 1LL << k;
        Choice c;
        c.m = static_cast<int>((length - offset + h - 1) / h);
        c.cost = levelCostPerSample(static_cast<int>(h), c.m);
        for (int next = k + 1; next <= std::min(topLog, k + 3); ++next)
        {
            const long long start = std::max(offset + h, earliest(1 << next));
            const long long m = (start - offset + h - 1) / h;
            if (offset + m * h >= length)
                continue;
            const double cost = levelCostPerSample(static_cast<int>(h), static_cast<int>(m)) +
                                best(offset + m * h, next).cost;
            if (cost < c.cost)
                c = {cost, static_cast<int>(m), next};
        }
        memo[key] = c;
        return c;
    };

    double bestCost = std::numeric_limits<double>::infinity();
    int bestHead = 0, bestM0 = 0, bestNext = -1;
    for (int p0 = largestHead; p0 >= std::max(minHeadPartition, largestHead / 4); p0 /= 2)
    {
        const int m0 = static_cast<int>(std::max(1LL, (length + p0 - 1) / p0));
        if (const double cost = headCostPerSample(p0, m0); cost < bestCost)
        {
            bestCost = cost;
            bestHead = p0;
            bestM0 = m0;
            bestNext = -1;
        }
        for (int next = log2Of(p0); next <= std::min(topLog, log2Of(p0) + 3); ++next)
        {
            const long long m = (earliest(1 << next) + p0 - 1) / p0;
            if (m * p0 >= length)
                continue;
            const double cost = headCostPerSample(p0, static_cast<int>(m)) + best(m * p0, next).cost;
            if (cost < bestCost)
            {
                bestCost = cost;
                bestHead = p0;
                bestM0 = static_cast<int>(m);
                bestNext = next;
            }
        }
    }

    out = {};
    out[0] = {bestHead, bestM0, 0, 2 * bestHead};
    count = 1;
    long long offset = static_cast<long long>(bestM0) * bestHead;
    for (int k = bestNext; k >= 0;)
    {
        if (count == maxLevels)
            return false;
        const auto c = best(offset, k);
        out[static_cast<std::size_t>(count)] = {1 << k, c.m, static_cast<int>(offset), 2 << k};
        ++count;
        offset += static_cast<long long>(c.m) << k;
        k = c.nextLog == 0 ? -1 : c.nextLog;
    }
    return true;
}

void PartitionedConvolver::scheduleUnits()
{
    // Each later level's work of one period (per channel: a forward transform, one product
    // per partition, an inverse transform) is laid over the head blocks of that period so
    // that, over the longest period, the busiest head block stays as light as the pieces
    // allow. Largest levels first: their pieces are the coarsest.
    const int p0 = plan[0].h;
    hyperSlots = 1;
    for (int i = 1; i < levels; ++i)
        hyperSlots = std::max(hyperSlots, plan[static_cast<std::size_t>(i)].h / p0);
    std::vector<double> load(static_cast<std::size_t>(hyperSlots), 0.0);
    auto peakAt = [&](int s, int period)
    {
        double peak = 0.0;
        for (int k = s; k < hyperSlots; k += period)
            peak = std::max(peak, load[static_cast<std::size_t>(k)]);
        return peak;
    };
    auto place = [&](int s, int period, double w)
    {
        for (int k = s; k < hyperSlots; k += period)
            load[static_cast<std::size_t>(k)] += w;
    };
    // The lightest slot in [from, to], the earliest or the latest among equals.
    auto lightest = [&](int from, int to, int period, double w, bool late)
    {
        int best = from;
        double bestPeak = std::numeric_limits<double>::infinity();
        for (int s = from; s <= to; ++s)
        {
            const double peak = peakAt(s, period) + w;
            if (peak < bestPeak || (late && peak == bestPeak))
            {
                bestPeak = peak;
                best = s;
            }
        }
        return best;
    };

    for (int i = levels - 1; i >= 1; --i)
    {
        const auto& p = plan[static_cast<std::size_t>(i)];
        auto& lv = level[static_cast<std::size_t>(i)];
        const int slots = p.h / p0;
        const int quarter = std::max(1, slots / 4);
        lv.slots = slots;
        lv.units.clear();
        for (int c = 0; c < channels; ++c)
        {
            const int sF = lightest(0, quarter - 1, slots, forwardUnitCost(p.h), false);
            place(sF, slots, forwardUnitCost(p.h));
            const int sI =
                lightest(std::max(sF, slots - quarter), slots - 1, slots, inverseUnitCost(p.h), true);
            place(sI, slots, inverseUnitCost(p.h));
            lv.units.push_back({sF, Step::forward, c, 0});
            lv.units.push_back({sI, Step::inverse, c, 0});
            for (int part = 0; part < p.m; ++part)
            {
                const int s = lightest(sF, sI, slots, multiplyUnitCost(p.h), false);
                place(s, slots, multiplyUnitCost(p.h));
                lv.units.push_back({s, Step::accumulate, c, part});
            }
        }
        std::stable_sort(lv.units.begin(), lv.units.end(),
                         [](const Unit& a, const Unit& b)
                         { return a.slot != b.slot ? a.slot < b.slot : a.step < b.step; });
    }

    // While no playing IR reaches a level, its forward transforms are its only work, and
    // the largest of them would stand alone in one head block well above what the short
    // IR costs elsewhere. Cut into steps, each channel's transform runs over the period
    // instead, every step in the lightest head block of its share of the period. Steps cost
    // more in all than the whole transform, so the fewest that keep a step small enough:
    // with a few head blocks per period a head block carries the head's work for the
    // longest host blocks, beside which the whole transform is small; up to a few more,
    // halves; beyond, quarters.
    for (int i = 1; i < levels; ++i)
    {
        const auto& p = plan[static_cast<std::size_t>(i)];
        auto& lv = level[static_cast<std::size_t>(i)];
        lv.spreadSlots.clear();
        lv.spreadRadix = lv.slots < minQuarterSpreadSlots ? 2 : 4;
        if (restWhenIdle || lv.slots < minSpreadSlots || p.fftSize < lv.spreadRadix * ravik::Fft::minSize)
            continue;
        const int steps = ravik::SpreadForward::stepsFor(lv.spreadRadix);
        const int total = channels * steps;
        for (int j = 0; j < total; ++j)
        {
            const int from =
                std::max(j * lv.slots / total, lv.spreadSlots.empty() ? 0 : lv.spreadSlots.back());
            const int to = std::max(from, (j + 1) * lv.slots / total - 1);
            lv.spreadSlots.push_back(lightest(from, to, lv.slots, 0.0, false));
        }
    }
}

bool PartitionedConvolver::configure(int firstPartition, int maxLength, int crossfadeLength, int channelCount,
                                     double sampleRate)
{
    configured = false;
    if (channelCount != 1 && channelCount != 2)
        return false;
    if (firstPartition < 1 || !std::has_single_bit(static_cast<unsigned>(firstPartition)) ||
        firstPartition > maxFirstPartition || maxLength > maxIrLength)
        return false;

    // Plan first: a plan that cannot be built fails before any memory is touched.
    std::array<LevelPlan, maxLevels> newPlan{};
    int count = 0;
    if (!planLevels(firstPartition, maxLength, newPlan, count))
        return false;

    releaseAll();
    channels = channelCount;
    plan = newPlan;
    levels = count;
    n0 = plan[0].h;
    configuredCrossfade = std::max(1, crossfadeLength);
    double rebuildNs = 0.0;
    for (int i = 1; i < levels; ++i)
        rebuildNs += channels * plan[static_cast<std::size_t>(i)].m *
                     forwardUnitCost(plan[static_cast<std::size_t>(i)].h);
    restWhenIdle = levels > 1 && sampleRate > 0.0 && std::isfinite(sampleRate) &&
                   rebuildNs <= restingRebuildShare * 1e9 * n0 / sampleRate;
    scheduleUnits();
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
    // The ring must still hold a level's whole window when its forward transform runs,
    // as late as the period's last head block, and the head window of two head blocks;
    // where idle levels rest, also every window of a level's history.
    int need = 3 * n0;
    for (int i = 1; i < levels; ++i)
    {
        const auto& p = plan[static_cast<std::size_t>(i)];
        need = std::max(need, p.offset + (level[static_cast<std::size_t>(i)].slots + 1) * n0 +
                                  (restWhenIdle ? p.m * p.h : 0));
    }
    const int ringSize = static_cast<int>(std::bit_ceil(static_cast<unsigned>(need)));
    ringMask = ringSize - 1;
    writePos = 0;
    fill = 0;
    headBlocks = 0;

    bool ok = headSum.allocate(static_cast<std::size_t>(2 * n0)) &&
              crossfadeIncoming.allocate(static_cast<std::size_t>(n0));
    for (int c = 0; c < channels && ok; ++c)
        ok = ring[static_cast<std::size_t>(c)].allocate(static_cast<std::size_t>(ringSize));
    for (int i = 0; i < levels && ok; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        const auto& p = plan[li];
        auto& lv = level[li];
        ok = lv.audioFft.prepare(p.fftSize) && lv.loaderFft.prepare(p.fftSize);
        const auto lineSize =
            static_cast<std::size_t>(delayLineLength(li)) * static_cast<std::size_t>(p.fftSize);
        for (int c = 0; c < channels && ok; ++c)
            ok = lv.delay[static_cast<std::size_t>(c)].allocate(lineSize);
        ok = ok && (lv.spreadSlots.empty() || lv.spread.prepare(p.fftSize, lv.spreadRadix));
        lv.current = 0;
        lv.next = 0;
        lv.spreadNext = 0;
        lv.forwarded = 0;
        // Silence so far, and spectra of silence.
        lv.history = delayLineLength(li) - 1;
        lv.readHalf = 0;
        lv.periodStart = 0;
        lv.live = i == 0;
    }
    for (auto& set : sets)
    {
        for (int c = 0; c < channels && ok; ++c)
        {
            const auto ci = static_cast<std::size_t>(c);
            auto& ch = set.channels[ci];
            for (int i = 0; i < levels && ok; ++i)
            {
                const auto li = static_cast<std::size_t>(i);
                const auto& p = plan[li];
                const auto size = static_cast<std::size_t>(p.fftSize);
                ok = ch.spectra[li].allocate(static_cast<std::size_t>(p.m) * size) &&
                     set.sums[li][ci].allocate(size) && (i == 0 || set.blocks[li][ci].allocate(size));
                ch.filled[li] = 0;
            }
        }
    }
    return ok;
}

void PartitionedConvolver::releaseAll()
{
    for (auto& lv : level)
    {
        lv.audioFft.release();
        lv.loaderFft.release();
        lv.spread.release();
        lv.spreadSlots.clear();
        for (auto& b : lv.delay)
            b.release();
        lv.units.clear();
        lv.slots = 1;
        lv.current = lv.next = lv.readHalf = lv.periodStart = 0;
        lv.live = false;
    }
    for (auto& set : sets)
    {
        for (auto& ch : set.channels)
        {
            for (auto& s : ch.spectra)
                s.release();
            ch.filled.fill(0);
        }
        for (auto* group : {&set.sums, &set.blocks})
            for (auto& perChannel : *group)
                for (auto& b : perChannel)
                    b.release();
    }
    for (auto& b : ring)
        b.release();
    crossfadeIncoming.release();
    headSum.release();
    levels = 0;
    n0 = 0;
    ringMask = 0;
    writePos = fill = headBlocks = 0;
    hyperSlots = 1;
}

void PartitionedConvolver::loadChannel(IrChannel& channel, const float* ir, int length)
{
    length = std::max(0, length);
    for (int i = 0; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        const auto& p = plan[li];
        const float scale = 1.0f / static_cast<float>(p.fftSize);
        int written = 0;
        for (int part = 0; part < p.m; ++part)
        {
            const int start = p.offset + part * p.h;
            if (start >= length)
                break;
            auto& fft = level[li].loaderFft;
            float* input = fft.inputBuffer();
            std::memset(input, 0, static_cast<std::size_t>(p.fftSize) * sizeof(float));
            const int count = std::min(p.h, length - start);
            for (int k = 0; k < count; ++k)
                input[k] = ir[start + k] * scale;
            fft.forwardInput(channel.spectra[li].data() +
                             static_cast<std::size_t>(part) * static_cast<std::size_t>(p.fftSize));
            written = part + 1;
        }
        channel.filled[li] = written;
    }
}

bool PartitionedConvolver::install(int /*layout*/, const float* const* irs, int count, int length)
{
    if (!configured || irs == nullptr || handshake.load(std::memory_order_acquire) != idle)
        return false;
    const int n = channels;
    // An empty IR would install silence in place of what plays now.
    if (count < n || length < 1)
        return false;
    for (int i = 0; i < n; ++i)
        if (irs[i] == nullptr)
            return false;
    auto& set = sets[static_cast<std::size_t>(1 - active)];
    for (int i = 0; i < n; ++i)
        loadChannel(set.channels[static_cast<std::size_t>(i)], irs[i], length);
    handshake.store(loaded, std::memory_order_release);
    return true;
}

void PartitionedConvolver::readRing(int c, int start, int count, float* dst) const
{
    // Audio thread: no locks, no allocation, no system calls.
    const float* r = ring[static_cast<std::size_t>(c)].data();
    start &= ringMask;
    const int first = std::min(count, ringMask + 1 - start);
    std::memcpy(dst, r + start, static_cast<std::size_t>(first) * sizeof(float));
    std::memcpy(dst + first, r, static_cast<std::size_t>(count - first) * sizeof(float));
}

void PartitionedConvolver::transformRing(ravik::Fft& fft, int c, int start, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    // Windows start on head-block boundaries, so the ring is aligned wherever one starts;
    // only one that wraps around the ring's end needs a copy.
    start &= ringMask;
    if (start + fft.size() <= ringMask + 1)
        fft.forwardAligned(ring[static_cast<std::size_t>(c)].data() + start, out);
    else
    {
        readRing(c, start, fft.size(), fft.inputBuffer());
        fft.forwardInput(out);
    }
}

int PartitionedConvolver::delayLineLength(std::size_t li) const
{
    // The head level sums its later partitions at the start of each block, before the
    // current spectrum is written; a later level keeps the spectrum of the period in
    // progress beside the m that its read block was made from.
    return li == 0 ? plan[0].m : plan[li].m + 1;
}

float* PartitionedConvolver::delaySpectrum(std::size_t li, int c, int from, int back)
{
    // Audio thread: no locks, no allocation, no system calls.
    // `back` is at most the line's length, so one wrap is enough.
    int index = from - back;
    if (index < 0)
        index += delayLineLength(li);
    return level[li].delay[static_cast<std::size_t>(c)].data() +
           static_cast<std::size_t>(index) * static_cast<std::size_t>(plan[li].fftSize);
}

void PartitionedConvolver::advanceDelay(std::size_t li)
{
    // Audio thread: no locks, no allocation, no system calls.
    auto& lv = level[li];
    lv.current = lv.current + 1 == delayLineLength(li) ? 0 : lv.current + 1;
}

void PartitionedConvolver::accumulatePart(std::size_t li, int c, IrSet& set, int part, int back)
{
    // Audio thread: no locks, no allocation, no system calls.
    const auto ci = static_cast<std::size_t>(c);
    const auto size = static_cast<std::size_t>(plan[li].fftSize);
    level[li].audioFft.convolveAccumulate(
        delaySpectrum(li, c, level[li].current, back),
        set.channels[ci].spectra[li].data() + static_cast<std::size_t>(part) * size, set.sums[li][ci].data());
}

void PartitionedConvolver::writeBlock(std::size_t li, int c, IrSet& set, float* dst)
{
    // Audio thread: no locks, no allocation, no system calls.
    // The sum's spectra carry the 1/fftSize factor, and the first h samples of its inverse
    // are the wrapped-around part of a linear convolution.
    const int h = plan[li].h;
    std::memcpy(dst, level[li].audioFft.inverseUnscaled(set.sums[li][static_cast<std::size_t>(c)].data()) + h,
                static_cast<std::size_t>(h) * sizeof(float));
}

void PartitionedConvolver::sumHeadTail(IrSet& set, int c)
{
    // Audio thread: no locks, no allocation, no system calls.
    // The head level's partitions after the first, for the block that starts now: their
    // input spectra are all of blocks already complete.
    const auto ci = static_cast<std::size_t>(c);
    auto& lv = level[0];
    const auto& p = plan[0];
    const auto size = static_cast<std::size_t>(p.fftSize);
    float* sum = set.sums[0][ci].data();
    const int filled = set.channels[ci].filled[0];
    // In groups, each summed in one pass over the bins.
    constexpr int group = 16;
    const float* inputs[group];
    const float* partitions[group];
    const float* base = nullptr;
    int part = 1;
    do
    {
        int count = 0;
        for (; count < group && part < filled; ++count, ++part)
        {
            inputs[count] = delaySpectrum(0, c, lv.current, part);
            partitions[count] = set.channels[ci].spectra[0].data() + static_cast<std::size_t>(part) * size;
        }
        lv.audioFft.sumProducts(inputs, partitions, count, base, sum);
        base = sum;
    } while (part < filled);
}

void PartitionedConvolver::headOutput(IrSet& set, int c, int count, float* dst)
{
    // Audio thread: no locks, no allocation, no system calls.
    const auto ci = static_cast<std::size_t>(c);
    auto& head = level[0];
    const float* spectrum = delaySpectrum(0, c, head.current);
    const float* partition = set.channels[ci].spectra[0].data();
    head.audioFft.sumProducts(&spectrum, &partition, set.channels[ci].filled[0] > 0 ? 1 : 0,
                              set.sums[0][ci].data(), headSum.data());
    const float* y = head.audioFft.inverseUnscaled(headSum.data()) + n0 + fill;
    std::memcpy(dst, y, static_cast<std::size_t>(count) * sizeof(float));
    for (int i = 1; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        const auto& lv = level[li];
        if (!lv.live)
            continue;
        const int phase = (headBlocks % lv.slots) * n0 + fill;
        addInto(dst, set.blocks[li][ci].data() + lv.readHalf * plan[li].h + phase, count);
    }
}

void PartitionedConvolver::runUnit(int levelIndex, const Unit& u, IrSet* const* which, int setCount)
{
    // Audio thread: no locks, no allocation, no system calls.
    const auto li = static_cast<std::size_t>(levelIndex);
    const auto ci = static_cast<std::size_t>(u.channel);
    auto& lv = level[li];
    const auto& p = plan[li];
    const auto size = static_cast<std::size_t>(p.fftSize);
    switch (u.step)
    {
    case Step::forward:
        forwardWindow(li, u.channel);
        for (int s = 0; s < setCount; ++s)
            std::memset(which[s]->sums[li][ci].data(), 0, size * sizeof(float));
        break;
    case Step::accumulate:
        for (int s = 0; s < setCount; ++s)
            if (u.part < which[s]->channels[ci].filled[li])
                accumulatePart(li, u.channel, *which[s], u.part, u.part);
        break;
    case Step::inverse:
        for (int s = 0; s < setCount; ++s)
        {
            float* dst = which[s]->blocks[li][ci].data() + (1 - lv.readHalf) * p.h;
            if (which[s]->channels[ci].filled[li] == 0)
                std::memset(dst, 0, static_cast<std::size_t>(p.h) * sizeof(float));
            else
                writeBlock(li, u.channel, *which[s], dst);
        }
        break;
    }
}

void PartitionedConvolver::finishHeadBlock(bool crossfade)
{
    // Audio thread: no locks, no allocation, no system calls.
    IrSet* used[2] = {&sets[static_cast<std::size_t>(active)], &sets[static_cast<std::size_t>(1 - active)]};
    const int setCount = crossfade ? 2 : 1;
    advanceDelay(0);
    for (int s = 0; s < setCount; ++s)
        for (int c = 0; c < channels; ++c)
            sumHeadTail(*used[s], c);

    const int block = headBlocks;
    headBlocks = headBlocks + 1 == hyperSlots ? 0 : headBlocks + 1;
    for (int i = 1; i < levels; ++i)
    {
        auto& lv = level[static_cast<std::size_t>(i)];
        const int slot = block % lv.slots;
        while (lv.next < static_cast<int>(lv.units.size()) &&
               lv.units[static_cast<std::size_t>(lv.next)].slot == slot)
        {
            const auto& u = lv.units[static_cast<std::size_t>(lv.next++)];
            // A level that no playing IR reaches still transforms its input, so that its
            // delay line is current whenever a new IR that reaches it arrives, unless
            // idle levels rest.
            if (lv.live)
                runUnit(i, u, used, setCount);
            else if (u.step == Step::forward && lv.spreadSlots.empty() && !restWhenIdle)
                runUnit(i, u, used, 0);
        }
        if (!lv.live)
            runSpreadSteps(static_cast<std::size_t>(i), slot);
        if (slot == lv.slots - 1)
        {
            // A level that fell idle after its forward slot, before its spread steps: its
            // spectrum of this period is made now, unless idle levels rest.
            for (int c = 0; c < channels && !restWhenIdle; ++c)
                if ((lv.forwarded & (1 << c)) == 0)
                    forwardWindow(static_cast<std::size_t>(i), c);
            lv.history = lv.forwarded == (1 << channels) - 1
                             ? std::min(lv.history + 1, delayLineLength(static_cast<std::size_t>(i)) - 1)
                             : 0;
            lv.forwarded = 0;
            lv.spreadNext = 0;
            lv.readHalf = 1 - lv.readHalf;
            advanceDelay(static_cast<std::size_t>(i));
            lv.periodStart = writePos;
            lv.next = 0;
        }
    }
}

void PartitionedConvolver::forwardWindow(std::size_t li, int c)
{
    // Audio thread: no locks, no allocation, no system calls.
    auto& lv = level[li];
    transformRing(lv.audioFft, c, lv.periodStart - plan[li].offset, delaySpectrum(li, c, lv.current));
    lv.forwarded |= 1 << c;
}

void PartitionedConvolver::runSpreadSteps(std::size_t li, int slot)
{
    // Audio thread: no locks, no allocation, no system calls.
    // A channel with a step whose head block has passed (the level fell idle late) is left
    // to the period's end, which makes its spectrum in one piece; the other channels' steps
    // still run in theirs.
    auto& lv = level[li];
    const int steps = lv.spread.steps();
    while (lv.spreadNext < static_cast<int>(lv.spreadSlots.size()) &&
           lv.spreadSlots[static_cast<std::size_t>(lv.spreadNext)] < slot)
        lv.spreadNext = (lv.spreadNext / steps + 1) * steps;
    while (lv.spreadNext < static_cast<int>(lv.spreadSlots.size()) &&
           lv.spreadSlots[static_cast<std::size_t>(lv.spreadNext)] == slot)
    {
        const int c = lv.spreadNext / steps, k = lv.spreadNext % steps;
        ++lv.spreadNext;
        if ((lv.forwarded & (1 << c)) != 0)
            continue;
        if (k == 0)
            readRing(c, lv.periodStart - plan[li].offset, 2 * plan[li].h, lv.spread.inputBuffer());
        lv.spread.step(k, delaySpectrum(li, c, lv.current));
        if (k == steps - 1)
            lv.forwarded |= 1 << c;
    }
}

bool PartitionedConvolver::reaches(const IrSet& set, std::size_t li) const
{
    // Audio thread: no locks, no allocation, no system calls.
    for (int c = 0; c < channels; ++c)
        if (set.channels[static_cast<std::size_t>(c)].filled[li] > 0)
            return true;
    return false;
}

void PartitionedConvolver::updateLive(bool crossfade)
{
    // Audio thread: no locks, no allocation, no system calls.
    for (int i = 1; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        level[li].live = reaches(sets[static_cast<std::size_t>(active)], li) ||
                         (crossfade && reaches(sets[static_cast<std::size_t>(1 - active)], li));
    }
}

void PartitionedConvolver::catchUp(IrSet& set)
{
    // Audio thread: no locks, no allocation, no system calls.
    // Brings a newly installed set to where the active one stands: the head level's later
    // partitions for this block, every later level's block being read now (made from the
    // spectra the delay lines still hold) and the part of this period's work already done.
    IrSet* only[1] = {&set};
    for (int c = 0; c < channels; ++c)
        sumHeadTail(set, c);
    for (int i = 1; i < levels; ++i)
    {
        const auto li = static_cast<std::size_t>(i);
        auto& lv = level[li];
        const auto& p = plan[li];
        const auto size = static_cast<std::size_t>(p.fftSize);
        int depth = 0;
        for (int c = 0; c < channels; ++c)
            depth = std::max(depth, set.channels[static_cast<std::size_t>(c)].filled[li]);
        rebuildHistory(li, depth);
        for (int c = 0; c < channels; ++c)
        {
            const auto ci = static_cast<std::size_t>(c);
            float* dst = set.blocks[li][ci].data() + lv.readHalf * p.h;
            const int filled = set.channels[ci].filled[li];
            if (filled == 0)
            {
                // Both halves: once this set plays alone, the level may stop working.
                set.blocks[li][ci].clear();
                continue;
            }
            std::memset(set.sums[li][ci].data(), 0, size * sizeof(float));
            // The read block was made from the spectra before the one of the period in progress.
            for (int part = 0; part < filled; ++part)
                accumulatePart(li, c, set, part, part + 1);
            writeBlock(li, c, set, dst);
        }
        for (int k = 0; k < lv.next; ++k)
        {
            const auto& u = lv.units[static_cast<std::size_t>(k)];
            if (u.step == Step::forward)
            {
                // An idle level's spread transform of this period may not have finished.
                if ((lv.forwarded & (1 << u.channel)) == 0)
                    forwardWindow(li, u.channel);
                std::memset(set.sums[li][static_cast<std::size_t>(u.channel)].data(), 0,
                            size * sizeof(float));
            }
            else
                runUnit(i, u, only, 1);
        }
    }
}

void PartitionedConvolver::rebuildHistory(std::size_t li, int depth)
{
    // Audio thread: no locks, no allocation, no system calls.
    // A resting level's past windows are all still in the ring.
    auto& lv = level[li];
    const auto& p = plan[li];
    for (int back = lv.history + 1; back <= depth; ++back)
        for (int c = 0; c < channels; ++c)
            transformRing(lv.audioFft, c, lv.periodStart - p.offset - back * p.h,
                          delaySpectrum(li, c, lv.current, back));
    lv.history = std::max(lv.history, depth);
}

void PartitionedConvolver::processChunk(const float* const* in, float* const* out, int from, int count,
                                        bool crossfade)
{
    // Audio thread: no locks, no allocation, no system calls.
    // The input is taken in full before any output is written: `in` and `out` may alias.
    const int blockStart = (writePos - fill) & ringMask;
    auto& head = level[0];
    const auto size = static_cast<std::size_t>(plan[0].fftSize);
    for (int c = 0; c < channels; ++c)
    {
        float* r = ring[static_cast<std::size_t>(c)].data();
        const float* src = in[c] + from;
        const int first = std::min(count, ringMask + 1 - writePos);
        std::memcpy(r + writePos, src, static_cast<std::size_t>(first) * sizeof(float));
        std::memcpy(r, src + first, static_cast<std::size_t>(count - first) * sizeof(float));

        // The head window: the previous block and the current one as far as it has
        // arrived; the zeros after it cannot reach the outputs taken from it.
        const int known = n0 + fill + count;
        if (known == 2 * n0)
            transformRing(head.audioFft, c, blockStart - n0, delaySpectrum(0, c, head.current));
        else
        {
            float* window = head.audioFft.inputBuffer();
            readRing(c, blockStart - n0, known, window);
            std::memset(window + known, 0, (size - static_cast<std::size_t>(known)) * sizeof(float));
            head.audioFft.forwardInput(delaySpectrum(0, c, head.current));
        }
    }
    writePos = (writePos + count) & ringMask;

    auto& current = sets[static_cast<std::size_t>(active)];
    if (!crossfade)
    {
        for (int c = 0; c < channels; ++c)
            headOutput(current, c, count, out[c] + from);
    }
    else
    {
        auto& next = sets[static_cast<std::size_t>(1 - active)];
        const float d = static_cast<float>(std::max(1, runningCrossfade - 1));
        float* b = crossfadeIncoming.data();
        for (int c = 0; c < channels; ++c)
        {
            float* dst = out[c] + from;
            headOutput(current, c, count, dst);
            headOutput(next, c, count, b);
            for (int j = 0; j < count; ++j)
            {
                const float x = static_cast<float>(crossfadePosition + j) / d;
                const float weight = (3.0f - 2.0f * x) * x * x;
                dst[j] = dst[j] * (1.0f - weight) + b[j] * weight;
            }
        }
    }

    fill += count;
    if (fill == n0)
    {
        fill = 0;
        finishHeadBlock(crossfade);
    }
}

void PartitionedConvolver::process(const float* const* in, float* const* out, int from, int to)
{
    // Audio thread: no locks, no allocation, no system calls.
    while (from < to)
    {
        const int count = std::min(to - from, n0 - fill);
        processChunk(in, out, from, count, false);
        from += count;
    }
}

void PartitionedConvolver::processCrossfade(const float* const* in, float* const* out, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    int t = 0;
    while (t < n)
    {
        const int count = std::min({n - t, n0 - fill, runningCrossfade - crossfadePosition});
        processChunk(in, out, t, count, true);
        t += count;
        crossfadePosition += count;
        if (crossfadePosition >= runningCrossfade)
        {
            active = 1 - active;
            updateLive(false);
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
        // Every delay line is current, so the new IR can take over at this block.
        runningCrossfade = configuredCrossfade;
        crossfadePosition = 0;
        updateLive(true);
        catchUp(sets[static_cast<std::size_t>(1 - active)]);
        handshake.store(crossfading, std::memory_order_release);
        word = crossfading;
    }
    if (word == crossfading)
        processCrossfade(in, out, n);
    else
        process(in, out, 0, n);
}
} // namespace ravik::app
