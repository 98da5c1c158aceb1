// The render's work on several threads: byte-identical results, cancellation, the bin
// split. Built as its own executable so that it also runs under ThreadSanitizer.
#include "RenderFixtures.h"

#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

using namespace ravik::synth;
using namespace renderfixtures;

TEST(Render, IdenticalBytesForAnyThreadCount)
{
    struct Case
    {
        const char* box;
        MicSetup setup;
    };
    MicSetup paper = capSetup();
    paper.cone = "paper";
    paper.back = 1;
    MicSetup wall = capSetup();
    wall.wall = true;
    wall.model = "ribbon";
    const Case cases[] = {{"4x12-closed", capSetup()}, {"2x12-open", paper}, {"roomy", wall}};
    for (const auto& c : cases)
    {
        const Cab cab = cabFor(extendedTable(), c.box, c.setup, 48000);
        const auto one = render(cab, 4096, 1);
        for (const std::size_t threads : {2u, 3u, 4u, 7u})
        {
            const auto other = render(cab, 4096, threads);
            ASSERT_EQ(other.size(), one.size());
            // Comparing bytes is stricter than comparing values: it also tells 0.0 from -0.0. Sums
            // whose order depended on the thread count would fail here.
            EXPECT_EQ(std::memcmp(other.data(), one.data(), one.size() * sizeof(double)), 0)
                << c.box << " " << threads;
        }
        // A thread count of 0 is a valid request and has to give the same samples.
        EXPECT_EQ(render(cab, 4096, 0), one) << c.box;
    }
}

TEST(Render, CancelSetBeforeGivesSilenceOfFullLength)
{
    const Cab cab = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
    std::atomic<bool> cancel{true};
    const CancelScope scope(&cancel);
    // A cancelled render keeps its normal size, 100 ms or 4800 samples, so the size does not show
    // that it was cancelled.
    EXPECT_EQ(render(cab, 16384, 4), std::vector<double>(4800, 0.0));
}

TEST(Render, CancelStopsEveryWorkerAtItsNextBin)
{
    for (const std::size_t threads : {1u, 4u})
    {
        std::atomic<bool> cancel{false};
        std::atomic<int> done{0};
        const CancelScope scope(&cancel);
        // The body cancels at its 20th bin; every worker stops before its next one.
        forEachBin(
            100000,
            [&](std::size_t)
            {
                if (++done == 20)
                    cancel = true;
            },
            threads);
        // Once the flag is set, a worker can still finish a bin it had already begun, which allows
        // one extra per thread: at most 24 with four threads.
        EXPECT_LE(done.load(), 20 + int(threads)) << threads;
    }
}

TEST(Render, ForEachBinCoversEveryBinOnce)
{
    for (const std::size_t bins : {0u, 1u, 5u, 64u, 1000u})
        for (const std::size_t threads : {1u, 3u, 4u, 7u, 64u})
        {
            // Bins are numbered from 1 to `bins`, so there is one slot more than bins and slot 0
            // must stay untouched. The counters are atomic because several workers may run at
            // once.
            std::vector<std::atomic<int>> seen(bins + 1);
            forEachBin(
                bins, [&](std::size_t k) { ++seen[k]; }, threads);
            EXPECT_EQ(seen[0].load(), 0);
            for (std::size_t k = 1; k <= bins; ++k)
                ASSERT_EQ(seen[k].load(), 1) << bins << " " << threads << " bin " << k;
        }
}

TEST(Render, WorkerExceptionReachesTheCaller)
{
    // An exception that leaves a std::thread's function ends the program, so a worker has to catch
    // it and hand it over for the caller to see it.
    EXPECT_THROW(forEachBin(
                     100,
                     [](std::size_t k)
                     {
                         if (k == 90)
                             throw std::runtime_error("bin");
                     },
                     4),
                 std::runtime_error);
}

TEST(Render, CancelScopesNest)
{
    std::atomic<bool> a{false}, b{false};
    EXPECT_EQ(cancelFlag, nullptr);
    {
        const CancelScope outer(&a);
        {
            const CancelScope inner(&b);
            EXPECT_EQ(cancelFlag, &b);
        }
        // Leaving a scope restores the previous flag instead of clearing it; otherwise an inner
        // scope would switch off cancellation for the rest of the outer one.
        EXPECT_EQ(cancelFlag, &a);
    }
    EXPECT_EQ(cancelFlag, nullptr);
}
