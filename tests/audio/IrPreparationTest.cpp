/*
 * Checks the path an impulse response (IR) takes before it is heard: resampling, loudness gain,
 * and its handover to the running convolver. setIr() prepares an IR and installs it at once if it
 * can; otherwise the IR stays pending until installPending() succeeds. A running crossfade or a
 * convolver that is not ready holds it back. The tests drive the audio side by hand with
 * runBlock(), so each stage of the handover can be looked at between blocks. Most IRs are single
 * impulses, because the position of the output peak then tells which IR is in use.
 */
#include "ConvolutionOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace ravik::app
{
namespace
{
TEST(Resample, RefusesWhatItCannotDo)
{
    const std::vector<float> x(100, 1.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // Each case spoils one aspect of a usable call. 100 samples from 1 Hz to 200000 Hz would need
    // 20,000,000 outputs, above the limit of 16,777,216; 1e300 / 1e-300 is infinite in double.
    const struct
    {
        const float* in;
        int n;
        double from, to;
        ResampleOptions options;
        const char* name;
    } cases[] = {
        {nullptr, 100, 44100, 48000, {}, "no input"},
        {x.data(), 0, 44100, 48000, {}, "no samples"},
        {x.data(), 100, 0, 48000, {}, "zero source rate"},
        {x.data(), 100, 44100, -1, {}, "negative target rate"},
        {x.data(), 100, nan, 48000, {}, "NaN rate"},
        {x.data(), 100, 44100, inf, {}, "infinite rate"},
        {x.data(), 100, 1e-300, 1e300, {}, "ratio overflows"},
        {x.data(), 100, 1, 200000, {}, "output above 2^24"},
        {x.data(), 100, 44100, 48000, {4097, 8.0, 0.95}, "half width too wide"},
        {x.data(), 100, 44100, 48000, {32, 54.0, 0.95}, "beta too large"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(resample(c.in, c.n, c.from, c.to, c.options).empty()) << c.name;
}

TEST(Resample, KeepsLengthLevelAndShape)
{
    // The length is n * to / from, rounded: 441 * 48000 / 44100 is 480, and a single sample gives
    // 1.09, so 1.
    EXPECT_EQ(resample(std::vector<float>{0.5f}.data(), 1, 44100, 48000).size(), 1u);
    EXPECT_EQ(resample(std::vector<float>(441, 0.0f).data(), 441, 44100, 48000).size(), 480u);
    EXPECT_EQ(resample(std::vector<float>(480, 0.0f).data(), 480, 48000, 44100).size(), 441u);

    const std::vector<float> constant(1000, 0.25f);
    const auto up = resample(constant.data(), 1000, 44100, 48000);
    // Leaves out 64 samples at either end, where the filter reaches past the input.
    for (std::size_t i = 64; i + 64 < up.size(); ++i)
        ASSERT_NEAR(up[i], 0.25f, 1e-6f) << i;
    // The ends see zeros past the input: they ripple about the level instead of holding it.
    EXPECT_LT(up.front(), 0.25f);
    EXPECT_GT(std::abs(up.back() - 0.25f), 1e-3f);

    // A 1 kHz sine sampled at 44.1 kHz becomes the same sine sampled at 48 kHz.
    for (const auto& [from, to] :
         {std::pair{44100.0, 48000.0}, std::pair{48000.0, 44100.0}, std::pair{48000.0, 96000.0}})
    {
        const int n = 4410;
        std::vector<float> sine(static_cast<std::size_t>(n));
        // The half-sample offset puts each sample in the middle of its interval, so input and
        // output cover the same span of time. Going from 48 to 96 kHz, output 0 lies at input
        // position 0.5 * 0.5 - 0.5 = -0.25.
        for (int i = 0; i < n; ++i)
            sine[static_cast<std::size_t>(i)] =
                static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * (i + 0.5) / from));
        const auto y = resample(sine.data(), n, from, to);
        for (std::size_t i = 100; i + 100 < y.size(); i += 13)
            ASSERT_NEAR(y[i], std::sin(2 * std::numbers::pi * 1000.0 * (static_cast<double>(i) + 0.5) / to),
                        2e-3)
                << from << " -> " << to << " at " << i;
    }
}

TEST(Resample, BesselI0)
{
    // At 0 only the first term of the series, 1, is left, so the result has to be exact.
    EXPECT_DOUBLE_EQ(besselI0(0.0), 1.0);
    EXPECT_NEAR(besselI0(1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR(besselI0(8.0), 427.56411572180474, 1e-9);
}

TEST(Convolver, LoudnessGainOfSingleTaps)
{
    // A single tap has a flat spectrum, so its weighted mean power is its square.
    const struct
    {
        float tap;
        float gain;
        const char* name;
    } cases[] = {
        {0.0f, 1.0f, "silent"},
        {1e-5f, 1.0f, "nearly silent is left alone"},
        {0.01f, std::pow(10.0f, 1.5f), "quiet is raised by 30 dB at most"},
        {1000.0f, std::pow(10.0f, -1.5f), "loud is lowered by 30 dB at most"},
        {1.0f, 1.0f, "unit"},
        {0.5f, 2.0f, "half"},
    };
    Convolver conv;
    for (const auto& c : cases)
        EXPECT_NEAR(conv.normalisationGain({std::vector<float>{c.tap}}, 1), c.gain, c.gain * 1e-4f) << c.name;
}

// A mono convolver whose crossfade spans several blocks of 64.
struct Running
{
    Convolver conv;
    Running()
    {
        // Sets the fields directly, so each test starts from a known rate, channel count and
        // partition setup.
        conv.rate = 48000.0;
        conv.channels = 1;
        conv.ready = conv.convolver.configure(128, 48000, 300, 1);
    }
    // Sends one impulse through the convolver in place and returns the response. The state carries
    // over between calls, so an earlier impulse must have rung out before a result is read. The
    // last block may be short: 400 samples run as six blocks of 64 and one of 16.
    std::vector<float> play(int n)
    {
        std::vector<float> buffer(static_cast<std::size_t>(n), 0.0f);
        buffer[0] = 1.0f;
        for (int start = 0; start < n; start += 64)
        {
            float* io[1] = {buffer.data() + start};
            conv.runBlock(io, io, std::min(64, n - start));
        }
        return buffer;
    }
};

// The result has delay + 1 samples, which is why the callers pass lengths such as 11 for a delay
// of 10.
std::vector<float> impulseAt(int delay)
{
    std::vector<float> ir(static_cast<std::size_t>(delay) + 1, 0.0f);
    ir.back() = 1.0f;
    return ir;
}

TEST(Convolver, NewestPendingIrWins)
{
    Running r;
    ASSERT_TRUE(r.conv.ready);
    const auto a = impulseAt(10), b = impulseAt(20), c = impulseAt(30);
    const float* pa[1] = {a.data()};
    const float* pb[1] = {b.data()};
    const float* pc[1] = {c.data()};
    r.conv.setIr(pa, 1, 11, 48000.0);
    EXPECT_FALSE(r.conv.pending);
    // One block is enough to start the crossfade to the first IR but not to finish it, so the next
    // two IRs have to wait.
    r.play(64);
    r.conv.setIr(pb, 1, 21, 48000.0);
    r.conv.setIr(pc, 1, 31, 48000.0);
    EXPECT_TRUE(r.conv.pending);
    EXPECT_FALSE(r.conv.installPending()) << "the first crossfade is still running";
    r.play(400);
    // True means that nothing is waiting any more, whether an IR was just installed or none was
    // pending.
    EXPECT_TRUE(r.conv.installPending());
    EXPECT_TRUE(r.conv.installPending()) << "nothing left";
    r.play(400);
    const auto out = r.play(100);
    EXPECT_NEAR(out[30], 1.0f, 1e-6f);
    EXPECT_NEAR(out[20], 0.0f, 1e-6f) << "the replaced IR is never heard";
}

TEST(Convolver, RefusedIrsChangeNothing)
{
    Running r;
    const auto a = impulseAt(5);
    const float* pa[1] = {a.data()};
    r.conv.setIr(pa, 1, 6, 48000.0);
    // Lets the crossfade end, so that the handshake is idle before the refused calls are made.
    r.play(400);
    const float* none[1] = {nullptr};
    // One missing channel is enough for the whole IR to be refused.
    const float* two[2] = {a.data(), nullptr};
    r.conv.setIr(nullptr, 1, 6, 48000.0);
    r.conv.setIr(pa, 1, 0, 48000.0);
    r.conv.setIr(none, 1, 6, 48000.0);
    r.conv.setIr(two, 2, 6, 48000.0);
    EXPECT_FALSE(r.conv.pending);
    EXPECT_EQ(r.conv.convolver.handshakeWord(), PartitionedConvolver::idle);
    EXPECT_NEAR(r.play(64)[5], 1.0f, 1e-6f);
}

TEST(Convolver, ResamplesOnlyWhenTheRatesDiffer)
{
    const auto ir = test::decayingIr(4410, 5);
    const float* p[1] = {ir.data()};
    // The length shows whether resampling took place: 4410 samples become 4800 from 44.1 kHz and
    // 2205 from 96 kHz. From 7999 Hz they would become about 26,463, but they stay at 4410.
    const struct
    {
        double irRate;
        int length;
        const char* name;
    } cases[] = {
        {48000.0, 4410, "same rate"},
        {48000.0 * (1 + 5e-7), 4410, "within one part per million"},
        {7999.0, 4410, "below 8 kHz is taken as it is"},
        {std::numeric_limits<double>::quiet_NaN(), 4410, "NaN rate taken as it is"},
        {44100.0, 4800, "44.1 kHz"},
        {96000.0, 2205, "96 kHz"},
    };
    for (const auto& c : cases)
    {
        Running r;
        r.conv.setIr(p, 1, 4410, c.irRate);
        EXPECT_EQ(r.conv.pendingLength, c.length) << c.name;
    }
}

TEST(Convolver, NotReadyKeepsTheIrPendingAndSilencesTheWetSignal)
{
    Convolver conv;
    conv.channels = 1;
    const auto a = impulseAt(0);
    const float* pa[1] = {a.data()};
    conv.setIr(pa, 1, 1, 48000.0);
    EXPECT_TRUE(conv.pending);
    EXPECT_FALSE(conv.installPending());
    // Starts at 1, so zeros in the shared input and output buffer show that the convolver wrote
    // silence and did not just return.
    std::vector<float> buffer(32, 1.0f);
    float* io[1] = {buffer.data()};
    conv.runBlock(io, io, 32);
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](float x) { return x == 0.0f; }));
    // Once the convolver is configured, the IR kept since setIr() can be installed without being
    // sent again.
    conv.ready = conv.convolver.configure(128, 1000, 1, 1);
    EXPECT_TRUE(conv.installPending());
}
} // namespace
} // namespace ravik::app
