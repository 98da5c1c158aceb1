// Two threads as in the program: the message thread hands IRs in and takes analyser
// snapshots while the audio thread processes. Run under ThreadSanitizer by scripts/tsan.
#include "ConvolutionOracle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace ravik::app
{
namespace
{
using Clock = std::chrono::steady_clock;

// The audio thread reports only through atomics, and the expectations on its results run on the
// test thread after the join.
TEST(AudioThreadStress, MessageThreadInstallsIrsWhileAudioRuns)
{
    Convolver conv;
    conv.channels = 1;
    conv.ready = conv.convolver.configure(128, 48000, 600, 1);
    ASSERT_TRUE(conv.ready);
    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<long> audioBlocks{0};

    std::thread audio(
        [&]
        {
            std::mt19937 rng(11);
            std::vector<float> buffer(1024);
            std::uniform_int_distribution<int> blockSize(1, 1024);
            while (!stop.load())
            {
                const int n = blockSize(rng);
                // runBlock() writes its output over this buffer, so the impulses are set afresh
                // for each block; otherwise the output would be fed back in as input.
                for (int i = 0; i < n; ++i)
                    buffer[static_cast<std::size_t>(i)] = (i % 97 == 0) ? 1.0f : 0.0f;
                float* io[1] = {buffer.data()};
                conv.runBlock(io, io, n);
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite(buffer[static_cast<std::size_t>(i)]))
                        finite = false;
                audioBlocks.fetch_add(1);
            }
        });

    int installs = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(600);
    for (std::uint32_t seed = 1; Clock::now() < deadline; ++seed)
    {
        // Lengths jump about between 200 and 12199 samples: seed 1 gives 1197, seed 13 wraps round
        // to 1161. Every third IR is handed in with a different sample rate.
        const auto ir = test::decayingIr(200 + static_cast<int>(seed * 997 % 12000), seed);
        const float* p[1] = {ir.data()};
        conv.setIr(p, 1, static_cast<int>(ir.size()), seed % 3 == 0 ? 44100.0 : 48000.0);
        // Gives up after five tries, so the next setIr() can also arrive while this IR is still
        // waiting.
        for (int i = 0; i < 5 && !conv.installPending(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++installs;
    }
    // The audio thread must keep running during this wait, so stop is set only afterwards. The
    // block limit ends the wait if no install ever succeeds.
    while (!conv.installPending() && audioBlocks.load() < 1000000)
        std::this_thread::yield();
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
    EXPECT_GT(installs, 1);
    EXPECT_GT(audioBlocks.load(), 10);
}

TEST(AudioThreadStress, SnapshotsAreNeverTorn)
{
    // The audio thread writes a running count; any snapshot must be consecutive.
    AnalyserTap tap;
    // The low rate brings the hop down to 267 samples, so snapshots fall due far more often than
    // at 48000 Hz, giving reads and writes more chances to collide.
    tap.setRate(8000.0);
    tap.setEnabled(true);
    std::atomic<bool> stop{false};
    std::thread audio(
        [&]
        {
            std::vector<float> block(64);
            int counter = 0;
            while (!stop.load())
            {
                // Wrapping at 65536 keeps each count exactly representable as a float, so
                // neighbours can be compared with equality.
                for (auto& x : block)
                    x = static_cast<float>(counter++ % 65536);
                tap.push(block.data(), nullptr, 64);
            }
        });
    std::vector<float> snapshot(AnalyserTap::ringSize);
    int taken = 0, torn = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(400);
    while (Clock::now() < deadline)
    {
        int log2 = 0, fresh = 0;
        if (!tap.takeSnapshot(snapshot.data(), log2, fresh))
        {
            std::this_thread::yield();
            continue;
        }
        ++taken;
        // fmod carries the step over the wrap, where 65535 is followed by 0. The break counts a
        // snapshot once, however many gaps it has.
        for (std::size_t i = 1; i < snapshot.size(); ++i)
            if (std::fmod(snapshot[i - 1] + 1.0f, 65536.0f) != snapshot[i])
            {
                ++torn;
                break;
            }
    }
    stop = true;
    audio.join();
    // Without a snapshot taken, the check for torn ones would pass without testing anything.
    EXPECT_GT(taken, 0);
    EXPECT_EQ(torn, 0);
}
} // namespace
} // namespace ravik::app
