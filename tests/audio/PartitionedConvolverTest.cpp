#include "ConvolutionOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <ranges>

namespace ravik::app
{
namespace
{
using test::decayingIr;
using test::directAt;
using test::noise;
using test::runInBlocks;

constexpr int firstPartition = 128;
constexpr int maxLength = 48000;

// Silence until the installed IR has been taken over and its crossfade has run.
bool settle(PartitionedConvolver& conv)
{
    float silence[2][64] = {};
    float* io[2] = {silence[0], silence[1]};
    // The bound is 100000 blocks of 64, or 6.4 million samples: a handshake that never ends makes
    // the caller's assertion fail instead of hanging the test.
    for (int i = 0; i < 100000 && conv.handshakeWord() != PartitionedConvolver::idle; ++i)
        conv.runBlock(io, io, 64);
    return conv.handshakeWord() == PartitionedConvolver::idle;
}

// A configured convolver whose IR is in place and whose one-sample crossfade is over,
// so that what follows is the steady path.
bool prepareWith(PartitionedConvolver& conv, const std::vector<std::vector<float>>& irs,
                 int length = maxLength)
{
    const int channels = static_cast<int>(irs.size());
    // The arguments are the first partition, the longest IR to plan for, the crossfade in samples
    // and the channel count.
    if (!conv.configure(firstPartition, length, 1, channels))
        return false;
    // For mono, channels - 1 is 0 and both entries point at the same IR; for stereo the second is
    // irs[1]. A mono convolver accepts the surplus entry, so the count passed below is a fixed 2.
    // Both channels must have the same length, since the size of the first is passed for both.
    const float* list[2] = {irs[0].data(), irs[static_cast<std::size_t>(channels - 1)].data()};
    if (!conv.install(1, list, 2, static_cast<int>(irs[0].size())))
        return false;
    return settle(conv);
}

// Output indices to compare: every one of the first samples, then a spread over the
// rest (the direct oracle costs a full IR length per index).
std::vector<int> checkedIndices(int total)
{
    std::vector<int> v;
    for (int t = 0; t < std::min(total, 1200); ++t)
        v.push_back(t);
    // A total of 2501 gives 0 to 1199 and then the 240 indices 1200 + 1300 * i / 239, from 1200 up
    // to 2500, the last sample. The product is formed in 64 bits so that a long total cannot
    // overflow an int.
    for (int i = 0; i < 240 && total > 1200; ++i)
        v.push_back(1200 + static_cast<int>((static_cast<long long>(total - 1201) * i) / 239));
    return v;
}

TEST(PartitionedConvolver, MatchesDirectConvolutionForEveryLengthBlockAndChannelCount)
{
    PartitionedConvolver probe;
    ASSERT_TRUE(probe.configure(firstPartition, maxLength, 1, 1));
    // The plan may cover more than was asked for. Using its full coverage as one of the lengths
    // below fills the last partition to its end.
    const int covered = probe.coveredLength();
    ASSERT_GE(covered, maxLength);

    // The lengths step across 128, the first partition, and 2048 by one sample each way. Block
    // sizes 7 and 441 do not divide 128, so many of their calls end inside a partition, while 4096
    // spans 32 first partitions.
    const int lengths[] = {1, 127, 128, 129, 2047, 2048, 2049, 16384, 48000, covered};
    const int blocks[] = {1, 7, 32, 128, 441, 1024, 4096};
    for (const int channels : {1, 2})
    {
        for (const int length : lengths)
        {
            // From index length - 1 on, the whole IR contributes to the output; the extra 2500
            // samples leave 2501 such outputs.
            const int total = length + 2500;
            std::vector<std::vector<float>> irs, inputs;
            for (int c = 0; c < channels; ++c)
            {
                irs.push_back(decayingIr(length, 100u + static_cast<std::uint32_t>(c)));
                inputs.push_back(noise(total, 200u + static_cast<std::uint32_t>(c)));
            }
            // The expected output does not depend on the block size, so the costly oracle runs
            // once per length and serves all seven block sizes.
            const auto indices = checkedIndices(total);
            std::vector<std::vector<double>> expected(static_cast<std::size_t>(channels));
            double rms = 0.0;
            for (int c = 0; c < channels; ++c)
                for (const int t : indices)
                {
                    const double y =
                        directAt(inputs[static_cast<std::size_t>(c)], irs[static_cast<std::size_t>(c)], t);
                    expected[static_cast<std::size_t>(c)].push_back(y);
                    rms += y * y;
                }
            rms = std::sqrt(rms / (static_cast<double>(indices.size()) * channels));

            for (const int block : blocks)
            {
                SCOPED_TRACE(testing::Message() << channels << " ch, IR " << length << ", block " << block);
                PartitionedConvolver conv;
                ASSERT_TRUE(prepareWith(conv, irs));
                auto in = inputs;
                std::vector<std::vector<float>> out;
                // Two channels run in place, as the engine convolves its buffer.
                runInBlocks(conv, in, out, block, channels == 2);
                double worst = 0.0;
                for (int c = 0; c < channels; ++c)
                    for (std::size_t i = 0; i < indices.size(); ++i)
                        worst = std::max(
                            worst,
                            std::abs(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(indices[i])] -
                                     expected[static_cast<std::size_t>(c)][i]));
                EXPECT_LE(worst, 2e-5 * rms);
            }
        }
    }
}

TEST(PartitionedConvolver, ImpulsesComeOutAtExactlyTheirDelay)
{
    // Every seam of the plan: the head partition's ends and each level's first and last
    // sample, for plans from the smallest head to the largest.
    for (const int first : {16, 128, 1024})
    {
        PartitionedConvolver probe;
        ASSERT_TRUE(probe.configure(first, maxLength, 1, 1));
        std::vector<int> delays{0, 1, probe.headPartition() - 1, probe.headPartition(),
                                probe.coveredLength() - 1};
        for (int i = 1; i < probe.levelCount(); ++i)
        {
            // Levels follow one another without a gap, so offset - 1 belongs to the level before
            // and offset + m * h - 1 is the last sample before the next level begins.
            const auto& p = probe.levelPlan(i);
            for (const int d : {p.offset - 1, p.offset, p.offset + p.h, p.offset + p.m * p.h - 1})
                delays.push_back(d);
        }
        for (const int delay : delays)
        {
            SCOPED_TRACE(testing::Message() << "first partition " << first << ", delay " << delay);
            // Zeros and then a single 1 at the end: the output is the input delayed by exactly
            // that many samples. Delay 0 gives the one-tap IR {1}.
            std::vector<float> ir(static_cast<std::size_t>(delay) + 1, 0.0f);
            ir.back() = 1.0f;
            PartitionedConvolver conv;
            ASSERT_TRUE(conv.configure(first, maxLength, 1, 1));
            const float* list[1] = {ir.data()};
            ASSERT_TRUE(conv.install(1, list, 1, static_cast<int>(ir.size())));
            ASSERT_TRUE(settle(conv));
            std::vector<std::vector<float>> in{
                std::vector<float>(static_cast<std::size_t>(delay) + 600, 0.0f)},
                out;
            // The impulse sits at sample 3 rather than 0, so there is room before the peak for
            // output that comes too early. The peak lands at 3 + delay, inside the delay + 600
            // samples that are run.
            in[0][3] = 1.0f;
            runInBlocks(conv, in, out, 256, false);
            const auto peak = std::max_element(out[0].begin(), out[0].end(),
                                               [](float a, float b) { return std::abs(a) < std::abs(b); });
            EXPECT_EQ(peak - out[0].begin(), 3 + delay);
            EXPECT_NEAR(*peak, 1.0f, 1e-6f);
            float rest = 0.0f;
            for (auto it = out[0].begin(); it != out[0].end(); ++it)
                if (it != peak)
                    rest = std::max(rest, std::abs(*it));
            EXPECT_LT(rest, 1e-6f);
        }
    }
}

TEST(PartitionedConvolver, PlansAZeroLatencyLadderAndRefusesBadSizes)
{
    const struct
    {
        int first, length, channels;
        bool ok;
        int levels; // 0: any
        const char* name;
    } cases[] = {
        {128, 48000, 1, true, 0, "engine plan"},
        {1, 48000, 2, true, 0, "one-sample blocks"},
        {1024, 48000, 2, true, 0, "large blocks"},
        {1024, 4800, 1, true, 0, "short IR, large blocks"},
        {128, 128, 1, true, 1, "head only"},
        {128, -5, 2, true, 1, "negative length counts as 0"},
        {16, 4096, 2, true, 0, "smallest head"},
        {4096, 20000, 1, true, 0, "first partition above the largest head"},
        {8, 4096, 1, true, 0, "first partition below the smallest head"},
        {8, 8, 1, true, 1, "small head without levels"},
        {100, 4096, 1, false, 0, "not a power of two"},
        {0, 4096, 1, false, 0, "zero first partition"},
        {-128, 4096, 1, false, 0, "negative first partition"},
        {1 << 25, 0, 1, false, 0, "first partition too long"},
        {128, (1 << 24) + 1, 1, false, 0, "length too long"},
        {128, 4096, 0, false, 0, "no channel"},
        {128, 4096, 3, false, 0, "three channels"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartitionedConvolver conv;
        EXPECT_EQ(conv.configure(c.first, c.length, 1, c.channels), c.ok);
        EXPECT_EQ(conv.isConfigured(), c.ok);
        if (!c.ok)
            continue;
        if (c.levels != 0)
            EXPECT_EQ(conv.levelCount(), c.levels);
        const int largestHead = std::clamp(c.first, PartitionedConvolver::minHeadPartition,
                                           PartitionedConvolver::maxHeadPartition);
        const auto& head = conv.levelPlan(0);
        EXPECT_EQ(head.offset, 0);
        EXPECT_LE(head.h, largestHead);
        // The planner may choose a head smaller than asked for, down to a quarter: with a smallest
        // head of 16, a first partition of 128 allows 32 to 128 and one of 16 allows just 16.
        EXPECT_GE(head.h, std::max(PartitionedConvolver::minHeadPartition, largestHead / 4));
        for (int i = 1; i < conv.levelCount(); ++i)
        {
            const auto& p = conv.levelPlan(i);
            const auto& before = conv.levelPlan(i - 1);
            EXPECT_GE(p.offset, 2 * p.h) << "a period of slack after each level's input block";
            EXPECT_EQ(p.offset, before.offset + before.m * before.h) << "levels follow each other";
            // Holds for powers of two: 64 & 63 is 0, while 96 & 95 is 64.
            EXPECT_EQ(p.h & (p.h - 1), 0);
            EXPECT_GE(p.h, before.h);
            EXPECT_LE(p.h, PartitionedConvolver::maxPartition);
            EXPECT_EQ(p.fftSize, 2 * p.h);
        }
        const auto& last = conv.levelPlan(conv.levelCount() - 1);
        EXPECT_GE(conv.coveredLength(), c.length);
        // The excess over the requested length has to stay below last.h. Lengths below 1 count as
        // 1 here, since the plan has a head even for -5.
        EXPECT_LT(conv.coveredLength() - std::max(c.length, 1), last.h) << "no idle partition";
    }
}

TEST(PartitionedConvolver, FailedConfigureSilencesTheWetSignalAndStaysUsable)
{
    PartitionedConvolver conv;
    const std::vector<float> ir{1.0f};
    ASSERT_TRUE(prepareWith(conv, {ir}));
    // 100 is not a power of two, so this is refused. The convolver had an IR in place, and from
    // here on it must give exact zeros, not the old IR.
    EXPECT_FALSE(conv.configure(100, 48000, 1, 1));
    std::vector<std::vector<float>> in{noise(300, 1)}, out;
    runInBlocks(conv, in, out, 64, false);
    EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](float x) { return x == 0.0f; }));
    const float* list[1] = {ir.data()};
    EXPECT_FALSE(conv.install(1, list, 1, 1));
    ASSERT_TRUE(prepareWith(conv, {ir}));
    runInBlocks(conv, in, out, 64, false);
    for (std::size_t t = 0; t < in[0].size(); ++t)
        ASSERT_NEAR(out[0][t], in[0][t], 1e-6f) << t;
}

TEST(PartitionedConvolver, RefusedInstallsLeaveWhatPlays)
{
    PartitionedConvolver conv;
    const std::vector<float> ir{0.5f};
    const float* list[2] = {ir.data(), nullptr};
    EXPECT_FALSE(conv.install(1, list, 1, 1)) << "not configured";
    ASSERT_TRUE(prepareWith(conv, {ir}));
    const float* nulls[1] = {nullptr};
    EXPECT_FALSE(conv.install(1, nullptr, 1, 1)) << "no list";
    EXPECT_FALSE(conv.install(1, nulls, 1, 1)) << "missing channel";
    EXPECT_FALSE(conv.install(1, list, 1, 0)) << "empty IR";
    EXPECT_FALSE(conv.install(1, list, 0, 1)) << "too few channels";
    EXPECT_EQ(conv.handshakeWord(), PartitionedConvolver::idle);

    PartitionedConvolver stereo;
    ASSERT_TRUE(prepareWith(stereo, {ir, ir}));
    EXPECT_FALSE(stereo.install(1, list, 2, 1)) << "second channel missing";
    EXPECT_FALSE(stereo.install(1, list, 1, 1)) << "one IR for two channels";

    const std::vector<float> other{2.0f};
    const float* next[1] = {other.data()};
    ASSERT_TRUE(conv.install(1, next, 1, 1));
    // No block has run since the install before, so the handshake still says loaded and a second
    // IR is refused. Had it replaced the first, the output would end at 0.5 instead of 2. The last
    // sample is the one compared, because the first sample of the fade still carries the old IR.
    EXPECT_FALSE(conv.install(1, list, 1, 1)) << "while loaded";
    std::vector<std::vector<float>> in{std::vector<float>(8, 1.0f)}, out;
    runInBlocks(conv, in, out, 8, false);
    EXPECT_EQ(out[0].back(), 2.0f);
}

TEST(PartitionedConvolver, CutsAnIrBeyondTheCoveredLength)
{
    PartitionedConvolver conv;
    ASSERT_TRUE(conv.configure(128, 4096, 1, 1));
    const int covered = conv.coveredLength();
    std::vector<float> ir(static_cast<std::size_t>(covered) + 500, 0.0f);
    // One tap on the last covered sample and one eleven samples past it: the first must come
    // through and the second must be cut.
    ir[static_cast<std::size_t>(covered) - 1] = 1.0f;
    ir[static_cast<std::size_t>(covered) + 10] = 1.0f;
    ASSERT_TRUE(prepareWith(conv, {ir}, 4096));
    std::vector<std::vector<float>> in{std::vector<float>(static_cast<std::size_t>(covered) + 800, 0.0f)},
        out;
    in[0][0] = 1.0f;
    runInBlocks(conv, in, out, 512, false);
    EXPECT_NEAR(out[0][static_cast<std::size_t>(covered) - 1], 1.0f, 1e-6f);
    EXPECT_NEAR(out[0][static_cast<std::size_t>(covered) + 10], 0.0f, 1e-6f);
}

// Input of ones through IRs that are single taps: every output sample is then
// old·(1 − c) + new·c up to rounding, with c the smoothstep of the crossfade position.
float smoothstepAt(int position, int length)
{
    // A length of 5 gives x = 0, 0.25, 0.5, 0.75, 1 and weights 0, 0.15625, 0.5, 0.84375, 1. A
    // length of 1 would divide by 0 without the max; with it, position 0 has weight 0, so the one
    // fade sample is still the old IR.
    const float x = static_cast<float>(position) / static_cast<float>(std::max(1, length - 1));
    return (3.0f - 2.0f * x) * x * x;
}

TEST(PartitionedConvolver, CrossfadesWithTheSmoothstepAcrossBlocks)
{
    const struct
    {
        int length, block;
        float from, to;
        const char* name;
    } cases[] = {
        {2400, 64, 0.0f, 1.0f, "from silence over many blocks"},
        {2400, 1000, 1.0f, 2.0f, "IR to IR, ending mid-block"},
        {1, 32, 1.0f, -1.0f, "length 1 switches at once"},
        {5, 2, 1.0f, 0.5f, "short fade in tiny blocks"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartitionedConvolver conv;
        ASSERT_TRUE(conv.configure(128, 48000, c.length, 1));
        const std::vector<float> from{c.from}, to{c.to};
        // When the case starts from an IR, that one is faded in first with exactly c.length
        // samples of input, after which the handshake must be idle again. From silence there is
        // nothing to fade in.
        if (c.from != 0.0f)
        {
            const float* list[1] = {from.data()};
            ASSERT_TRUE(conv.install(1, list, 1, 1));
            std::vector<std::vector<float>> warm{
                std::vector<float>(static_cast<std::size_t>(c.length), 1.0f)},
                ignored;
            runInBlocks(conv, warm, ignored, c.length, false);
            ASSERT_EQ(conv.handshakeWord(), PartitionedConvolver::idle);
        }
        const float* list[1] = {to.data()};
        ASSERT_TRUE(conv.install(1, list, 1, 1));
        const int total = c.length + 300;
        std::vector<std::vector<float>> in{std::vector<float>(static_cast<std::size_t>(total), 1.0f)}, out;
        runInBlocks(conv, in, out, c.block, false);
        for (int t = 0; t < total; ++t)
        {
            const float w = t < c.length ? smoothstepAt(t, c.length) : 1.0f;
            // For the case 1 to 0.5 over 5 samples, t = 1 gives 1 * 0.84375 + 0.5 * 0.15625 =
            // 0.921875, and from t = 4 on it is 0.5.
            const float expected = t < c.length ? c.from * (1.0f - w) + c.to * w : c.to;
            // Transform rounding only: neighbouring weights differ by far more.
            ASSERT_NEAR(out[0][static_cast<std::size_t>(t)], expected, 2e-6f) << "sample " << t;
        }
        EXPECT_EQ(conv.handshakeWord(), PartitionedConvolver::idle);
    }
}

TEST(PartitionedConvolver, NewIrIsCompleteFromItsFirstSample)
{
    // An IR installed mid-stream must already carry the echoes of past input in its
    // later partitions: both sets share the delay lines.
    PartitionedConvolver conv;
    const auto a = decayingIr(6000, 7), b = decayingIr(6000, 8);
    ASSERT_TRUE(prepareWith(conv, {a}));
    const auto input = noise(20000, 9);
    // 10001 samples are 78 partitions of 128 and 17 more, so the install falls inside a partition
    // rather than on its edge.
    std::vector<std::vector<float>> first{std::vector<float>(input.begin(), input.begin() + 10001)}, out;
    runInBlocks(conv, first, out, 100, false);
    const float* list[1] = {b.data()};
    ASSERT_TRUE(conv.install(1, list, 1, 6000));
    std::vector<std::vector<float>> second{std::vector<float>(input.begin() + 10001, input.end())};
    runInBlocks(conv, second, out, 100, false);
    // One-sample crossfade: sample 0 of this run is from a, every later one from b.
    std::vector<float> shifted(input.size() + 1, 0.0f);
    // Moved up by one sample: sample t of the second run is input[10001 + t], found at
    // shifted[10001 + t + 1]. For t = 1 that is input[10002] at index 10003.
    std::copy(input.begin(), input.end(), shifted.begin() + 1);
    // With 6000 taps, t = 1 takes 5998 of its inputs from before the install, t = 5000 still 999
    // of them, and t = 9000 none.
    for (const int t : {1, 2, 500, 5000, 9000})
        EXPECT_NEAR(out[0][static_cast<std::size_t>(t)], directAt(shifted, b, 10001 + t + 1), 1e-4) << t;
}

// Direct convolution of the whole input, in double precision.
std::vector<double> directAll(const std::vector<float>& x, const std::vector<float>& ir)
{
    std::vector<double> y(x.size());
    for (std::size_t t = 0; t < x.size(); ++t)
        y[t] = directAt(x, ir, static_cast<int>(t));
    return y;
}

// The output at t after IRs 0 to count − 1 took over at fadeAt[k]: each one's direct
// convolution `directOf(k)`, asked only where it sounds, faded in over what played before.
template <typename DirectOf>
double crossfadedAt(int t, int count, const int* fadeAt, int crossfade, DirectOf&& directOf)
{
    double expected = 0.0;
    for (int k = 0; k < count; ++k)
    {
        if (t < fadeAt[k])
            continue;
        const double w = smoothstepAt(std::min(t - fadeAt[k], crossfade - 1), crossfade);
        if (w > 0.0)
            expected = expected * (1.0 - w) + directOf(k) * w;
    }
    return expected;
}

TEST(PartitionedConvolver, StaysExactAtEveryBlockSizeAndAcrossACrossfade)
{
    // Each block size gets the plan its owner would configure for it, and the plans for
    // 16, 128 and 1024 also meet hosts that send random shorter and longer blocks. A long
    // IR fades in from silence, a short one replaces it (later levels fall idle), then a
    // long one again (they play again from delay lines kept current); each crossfade starts
    // with the callback in which the handshake leaves "loaded".
    constexpr int total = 9000, crossfade = 1000;
    const int lengths[] = {2500, 300, 2500};
    const int installAt[] = {0, 3000, 6000};
    std::vector<std::vector<std::vector<float>>> irs(3);     // [ir][channel]
    std::vector<std::vector<std::vector<double>>> direct(3); // [ir][channel][t]
    std::vector<std::vector<float>> input;
    for (std::uint32_t c = 0; c < 2; ++c)
        input.push_back(noise(total, 51 + c));
    double rms = 0.0;
    for (std::uint32_t k = 0; k < 3; ++k)
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            irs[k].push_back(decayingIr(lengths[k], 31 + 10 * k + c));
            direct[k].push_back(directAll(input[c], irs[k][c]));
            for (const double y : direct[k][c])
                rms += y * y;
        }
    rms = std::sqrt(rms / (6.0 * total));

    auto check = [&](int firstPartition, int channels, auto&& nextBlock)
    {
        PartitionedConvolver conv;
        ASSERT_TRUE(conv.configure(firstPartition, 2500, crossfade, channels));
        auto buffers = input;
        int fadeAt[3] = {-1, -1, -1};
        int installed = 0;
        for (int start = 0; start < total;)
        {
            const int n = std::min(nextBlock(), total - start);
            if (installed < 3 && start >= installAt[installed])
            {
                const float* list[2] = {irs[installed][0].data(), irs[installed][1].data()};
                ASSERT_TRUE(conv.install(1, list, 2, lengths[installed])) << "IR " << installed;
                ++installed;
            }
            const bool loaded = conv.handshakeWord() == PartitionedConvolver::loaded;
            float* io[2] = {buffers[0].data() + start, buffers[1].data() + start};
            conv.runBlock(io, io, n);
            if (loaded && conv.handshakeWord() != PartitionedConvolver::loaded)
                fadeAt[installed - 1] = start;
            start += n;
        }
        for (int k = 0; k < 3; ++k)
            ASSERT_GE(fadeAt[k], installAt[k]) << "IR " << k;
        double worst = 0.0;
        for (int c = 0; c < channels; ++c)
            for (int t = 0; t < total; ++t)
            {
                const double expected =
                    crossfadedAt(t, 3, fadeAt, crossfade,
                                 [&](int k) { return direct[k][c][static_cast<std::size_t>(t)]; });
                worst = std::max(worst, std::abs(buffers[c][static_cast<std::size_t>(t)] - expected));
            }
        EXPECT_LE(worst, 2e-5 * rms);
    };

    for (int block = 1; block <= 4096; ++block)
    {
        SCOPED_TRACE(testing::Message() << "block " << block);
        check(PartitionedConvolver::firstPartitionFor(block), block % 2 == 0 ? 2 : 1,
              [block] { return block; });
    }
    for (const int firstPartition : {16, 128, 1024})
    {
        SCOPED_TRACE(testing::Message() << "random blocks, first partition " << firstPartition);
        std::mt19937 rng(static_cast<std::uint32_t>(firstPartition));
        std::uniform_int_distribution<int> size(1, 2 * firstPartition);
        check(firstPartition, 2, [&] { return size(rng); });
    }
}

TEST(PartitionedConvolver, StaysExactWhereverInItsPeriodALevelFallsIdle)
{
    // A level that no playing IR reaches keeps transforming its input, spread over its
    // period. Here levels fall idle (a short IR's crossfade ends) in each head block of
    // their periods in turn, and a long IR that reaches them again must find their past
    // input intact. The plans are the ones for 48000 samples: their longest level stays
    // idle. The first reaches a level of many head blocks, the second one of few, whose
    // transforms are cut differently.
    const struct
    {
        int firstPartition, longIr, total;
    } cases[] = {{16, 2500, 7000}, {64, 4500, 12000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first partition " << c.firstPartition);
        const int firstPartition = c.firstPartition, total = c.total;
        const int lengths[] = {c.longIr, 200, c.longIr};
        const int installAt[] = {0, c.longIr + 100, 2 * c.longIr - 200};
        std::vector<std::vector<float>> irs;
        std::vector<std::vector<double>> direct;
        const auto input = noise(total, 71);
        double rms = 0.0;
        for (std::uint32_t k = 0; k < 3; ++k)
        {
            irs.push_back(decayingIr(lengths[k], 72 + k));
            direct.push_back(directAll(input, irs.back()));
            for (const double y : direct.back())
                rms += y * y;
        }
        rms = std::sqrt(rms / (3.0 * total));
        PartitionedConvolver probe;
        ASSERT_TRUE(probe.configure(firstPartition, maxLength, 1, 1));
        int period = 0; // the longest one that the long IR reaches
        for (int i = 1; i < probe.levelCount(); ++i)
            if (probe.levelPlan(i).offset < c.longIr)
                period = probe.levelPlan(i).h;
        ASSERT_GE(period / firstPartition, PartitionedConvolver::minSpreadSlots);

        for (int end = 0; end < period; end += firstPartition / 2 + 1)
        {
            const int crossfade = 1000 + end;
            SCOPED_TRACE(testing::Message() << "crossfade " << crossfade);
            PartitionedConvolver conv;
            ASSERT_TRUE(conv.configure(firstPartition, maxLength, crossfade, 1));
            auto buffer = input;
            int fadeAt[3] = {-1, -1, -1};
            int installed = 0;
            for (int start = 0; start < total; start += firstPartition)
            {
                if (installed < 3 && start >= installAt[installed])
                {
                    const float* list[1] = {irs[static_cast<std::size_t>(installed)].data()};
                    ASSERT_TRUE(conv.install(1, list, 1, lengths[installed]));
                    fadeAt[installed++] = start;
                }
                float* io[1] = {buffer.data() + start};
                conv.runBlock(io, io, std::min(firstPartition, total - start));
            }
            double worst = 0.0;
            for (int t = 0; t < total; ++t)
            {
                const double expected = crossfadedAt(
                    t, 3, fadeAt, crossfade,
                    [&](int k) { return direct[static_cast<std::size_t>(k)][static_cast<std::size_t>(t)]; });
                worst = std::max(worst, std::abs(buffer[static_cast<std::size_t>(t)] - expected));
            }
            EXPECT_LE(worst, 2e-5 * rms);
        }
    }
}

TEST(PartitionedConvolver, RestingLevelsTransformTheirHistoryWhenAnIrReachesThem)
{
    // Where idle levels rest, an IR that reaches them still takes over in the next block,
    // complete: the first long IR after a long stretch of a short one; a longer one while
    // its predecessor has made only part of the history current; the same again after
    // the levels rested for several of their periods. Random blocks put every takeover
    // anywhere in a head block and in the levels' periods. One plan has two resting
    // levels (a low rate gives the budget for it), the other is the owner's at 48 kHz.
    constexpr int crossfade = 600, installs = 5;
    const struct
    {
        int firstPartition, maxLength;
        double rate;
        int channels;
        int lengths[installs], installAt[installs];
        int total;
    } cases[] = {
        {64, 24000, 8000.0, 2, {1500, 12000, 20000, 1500, 20000}, {0, 14000, 15300, 17000, 23000}, 27000},
        {1024, 48000, 48000.0, 1, {4800, 16384, 40000, 4800, 40000}, {0, 30000, 34000, 40000, 50000}, 56000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "first partition " << c.firstPartition);
        std::vector<std::vector<float>> input;
        std::vector<std::vector<std::vector<float>>> irs(installs); // [ir][channel]
        for (int ch = 0; ch < c.channels; ++ch)
        {
            input.push_back(noise(c.total, 81 + static_cast<std::uint32_t>(ch)));
            for (int k = 0; k < installs; ++k)
                irs[static_cast<std::size_t>(k)].push_back(
                    decayingIr(c.lengths[k], 90 + static_cast<std::uint32_t>(10 * k + ch)));
        }
        PartitionedConvolver conv;
        ASSERT_TRUE(conv.configure(c.firstPartition, c.maxLength, crossfade, c.channels, c.rate));
        ASSERT_TRUE(conv.idleLevelsRest());
        ASSERT_GT(conv.levelPlan(1).offset, c.lengths[0]) << "the short IR leaves every later level idle";

        auto buffers = input;
        std::mt19937 rng(static_cast<std::uint32_t>(c.firstPartition));
        std::uniform_int_distribution<int> size(1, 2 * c.firstPartition);
        int fadeAt[installs] = {};
        int installed = 0;
        for (int start = 0; start < c.total;)
        {
            if (installed < installs && start >= c.installAt[installed])
            {
                const float* list[2] = {irs[static_cast<std::size_t>(installed)][0].data(),
                                        irs[static_cast<std::size_t>(installed)].back().data()};
                ASSERT_TRUE(conv.install(1, list, c.channels, c.lengths[installed])) << "IR " << installed;
                fadeAt[installed++] = start;
            }
            const int n = std::min(size(rng), c.total - start);
            float* io[2] = {buffers[0].data() + start, buffers.back().data() + start};
            conv.runBlock(io, io, n);
            start += n;
        }
        ASSERT_EQ(installed, installs);

        // Every sample of each crossfade's first head blocks, a spread over the rest.
        std::vector<int> indices;
        for (int t = 0; t < c.total; ++t)
            if (t % 7 == 0 ||
                std::ranges::any_of(fadeAt, [&](int f) { return t >= f && t < f + 2 * c.firstPartition; }))
                indices.push_back(t);
        double worst = 0.0, rms = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (const int t : indices)
            {
                const double expected = crossfadedAt(
                    t, installs, fadeAt, crossfade,
                    [&](int k)
                    {
                        return directAt(input[static_cast<std::size_t>(ch)],
                                        irs[static_cast<std::size_t>(k)][static_cast<std::size_t>(ch)], t);
                    });
                worst = std::max(
                    worst,
                    std::abs(buffers[static_cast<std::size_t>(ch)][static_cast<std::size_t>(t)] - expected));
                rms += expected * expected;
            }
        EXPECT_LE(worst, 2e-5 * std::sqrt(rms / (static_cast<double>(indices.size()) * c.channels)));
    }
}

TEST(PartitionedConvolver, PendingIrCrossfadesFromTheNextBlockAndIsExactThere)
{
    // The owner's own plan at 48 kHz: the first IR after a device start meets levels that
    // nothing has played through yet, and an 8192-sample preview followed by the
    // 16384-sample commit reaches levels the preview left idle. Either way the crossfade
    // must begin with the first block after the install, complete from its first sample.
    // Idle levels keep current at the smaller blocks and rest at 1024.
    constexpr double rate = 48000.0;
    constexpr int crossfade = 2400, before = 20000, after = 3000;
    const auto preview = decayingIr(8192, 61), commit = decayingIr(16384, 62);
    const auto input = noise(before + after, 63);
    std::vector<std::vector<double>> direct(2); // [ir][t]
    for (const int t : std::views::iota(0, before + after))
    {
        direct[0].push_back(directAt(input, preview, t));
        direct[1].push_back(directAt(input, commit, t));
    }
    for (const bool fromSilence : {true, false})
        for (const int block : {16, 64, 256, 1024})
        {
            SCOPED_TRACE(testing::Message()
                         << (fromSilence ? "first IR" : "preview, then commit") << ", block " << block);
            Convolver conv;
            ASSERT_TRUE(conv.prepare(rate, block, 1));
            ASSERT_EQ(conv.convolver.idleLevelsRest(), block == 1024);
            const float* previewList[1] = {preview.data()};
            const float* commitList[1] = {commit.data()};
            const float previewGain = conv.normalisationGain({preview}, 8192);
            const float commitGain = conv.normalisationGain({commit}, 16384);
            std::vector<float> out(input.size());
            auto play = [&](int from, int to)
            {
                int waited = 0;
                for (int start = from; start < to; start += block)
                {
                    const int n = std::min(block, to - start);
                    const float* in[1] = {input.data() + start};
                    float* dst[1] = {out.data() + start};
                    conv.runBlock(in, dst, n);
                    if (conv.convolver.handshakeWord() == PartitionedConvolver::loaded)
                        waited += n;
                }
                return waited;
            };
            if (!fromSilence)
                conv.setIr(previewList, 1, 8192, rate);
            play(0, before);
            ASSERT_EQ(conv.convolver.handshakeWord(), PartitionedConvolver::idle);
            conv.setIr(commitList, 1, 16384, rate);
            ASSERT_FALSE(conv.pending);
            EXPECT_EQ(play(before, before + after), 0) << "samples played before the crossfade began";

            double worst = 0.0, rms = 0.0;
            for (int t = before; t < before + after; ++t)
            {
                const double w = smoothstepAt(std::min(t - before, crossfade - 1), crossfade);
                const double old = fromSilence ? 0.0 : previewGain * direct[0][static_cast<std::size_t>(t)];
                const double expected =
                    old * (1.0 - w) + commitGain * direct[1][static_cast<std::size_t>(t)] * w;
                worst = std::max(worst, std::abs(out[static_cast<std::size_t>(t)] - expected));
                rms += expected * expected;
            }
            EXPECT_LE(worst, 2e-5 * std::sqrt(rms / after));
        }
}
} // namespace
} // namespace ravik::app
