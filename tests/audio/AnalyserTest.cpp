/*
 * Tests the tap that gathers audio into a ring and the analyser that turns its snapshots into one
 * level per requested frequency. The tap tests push samples and poll for snapshots, checking when
 * one falls due and what it holds. The analyser tests push a signal into an enabled tap, call
 * update() and read the levels; further updates without new audio drive the hold and decay.
 */
#include "audio/Sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace ravik::app
{
namespace
{
// Polls after each push, so a block of 1 finds the exact sample at which a snapshot falls due. The
// tap keeps its state between calls, which lets a test continue one stream over several of them.
int snapshotsAfter(AnalyserTap& tap, int samples, int block)
{
    std::vector<float> x(static_cast<std::size_t>(block), 0.25f), dest(AnalyserTap::ringSize);
    int taken = 0, log2 = 0, fresh = 0;
    for (int done = 0; done < samples; done += block)
    {
        tap.push(x.data(), nullptr, std::min(block, samples - done));
        if (tap.takeSnapshot(dest.data(), log2, fresh))
            ++taken;
    }
    return taken;
}

TEST(AnalyserTap, PublishesOnceTheRingIsFullAndThenEveryHop)
{
    // The hop is a thirtieth of the rate in whole samples, but no less than 256: 8000 / 30 = 266.7
    // gives 267, while 4000 / 30 = 133 gives 256.
    const struct
    {
        double rate;
        int hop;
    } cases[] = {{48000.0, 1600}, {44100.0, 1470}, {8000.0, 267}, {4000.0, 256}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        AnalyserTap tap;
        tap.setRate(c.rate);
        EXPECT_EQ(tap.hop(), c.hop);
        // The tap is not enabled yet. These samples yield no snapshot and do not count towards the
        // fill either, as the next two checks need a whole ring again.
        EXPECT_EQ(snapshotsAfter(tap, AnalyserTap::ringSize, 1), 0) << "not before the ring is full";
        tap.setEnabled(true);
        EXPECT_EQ(snapshotsAfter(tap, AnalyserTap::ringSize - 1, 1), 0);
        EXPECT_EQ(snapshotsAfter(tap, 1, 1), 1);
        EXPECT_EQ(snapshotsAfter(tap, c.hop - 1, 1), 0);
        EXPECT_EQ(snapshotsAfter(tap, 1, 1), 1);
        EXPECT_EQ(snapshotsAfter(tap, c.hop * 10, 1), 10);
        // Setting the same rate again is enough to restart the tap.
        tap.setRate(c.rate);
        EXPECT_EQ(snapshotsAfter(tap, AnalyserTap::ringSize - 1, 1), 0) << "a restart refills the ring first";
    }
}

TEST(AnalyserTap, SnapshotIsOrderedOldestFirstAndCountsNewSamples)
{
    AnalyserTap tap;
    tap.setEnabled(true);
    std::vector<float> ramp(20000), other(20000, 1.0f);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    // One push larger than the ring leaves only the newest 16384 samples. The oldest kept is
    // number 3616, so the front reads (3616 + 1) / 2 = 1808.5. Floats hold these values exactly,
    // which allows comparing with equality.
    tap.push(ramp.data(), other.data(), 20000);
    std::vector<float> dest(AnalyserTap::ringSize);
    int log2 = 0, fresh = 0;
    ASSERT_TRUE(tap.takeSnapshot(dest.data(), log2, fresh));
    EXPECT_EQ(log2, 14);
    EXPECT_EQ(fresh, AnalyserTap::ringSize);
    EXPECT_EQ(dest.front(), (20000.0f - 16384.0f + 1.0f) * 0.5f) << "mean of both channels";
    EXPECT_EQ(dest.back(), (19999.0f + 1.0f) * 0.5f);
    EXPECT_FALSE(tap.takeSnapshot(dest.data(), log2, fresh));
}

std::vector<float> sine(double hz, float amplitude, int n, double rate = 48000.0)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
    return x;
}

struct Display
{
    AnalyserTap tap;
    SpectrumAnalyser analyser{{100.0f, 1000.0f, 2000.0f, 8000.0f, 30000.0f}};
    std::vector<float> levels;
    Display()
    {
        tap.setRate(48000.0);
        tap.setEnabled(true);
    }
    int feed(const std::vector<float>& x)
    {
        tap.push(x.data(), nullptr, static_cast<int>(x.size()));
        return analyser.update(tap, levels);
    }
};

TEST(SpectrumAnalyser, ShowsASineAtItsLevelWithThePerOctaveTilt)
{
    // Amplitude 0.5 is -6.02 dB, and the tilt adds 4.5 dB per octave above 1000 Hz and takes as
    // much below. 8000 Hz lies three octaves up: -6.02 + 13.5 = 7.48 dB.
    const struct
    {
        double hz;
        std::size_t index;
        float expectedDb, toleranceDb;
    } cases[] = {
        {1000.0, 1, -6.02f, 1.0f},
        {2000.0, 2, -6.02f + 4.5f, 1.0f},
        {8000.0, 3, -6.02f + 3 * 4.5f, 1.0f},
        // Below the long window's threshold a band is narrower than one bin: it reads
        // the bin's density, which the window's spread lowers by about 2 dB.
        {100.0, 0, -6.02f - 4.5f * std::log2(10.0f), 3.0f},
    };
    for (const auto& c : cases)
    {
        Display d;
        ASSERT_EQ(d.feed(sine(c.hz, 0.5f, 20000)) & 1, 1);
        EXPECT_NEAR(d.levels[c.index], c.expectedDb, c.toleranceDb) << c.hz;
        EXPECT_EQ(d.levels[4], SpectrumAnalyser::floorDb) << "above half the rate";
    }
}

TEST(SpectrumAnalyser, ReadsNaNAndInfinityAsSilence)
{
    Display d;
    auto x = sine(1000.0, 0.5f, 20000);
    // Both bad samples fall within the last 16384 of the 20000, so they do reach the analysed
    // snapshot. Zeroing two samples barely moves the sine's level.
    x[19000] = std::numeric_limits<float>::quiet_NaN();
    x[19500] = std::numeric_limits<float>::infinity();
    d.feed(x);
    for (const float level : d.levels)
        EXPECT_TRUE(std::isfinite(level));
    EXPECT_NEAR(d.levels[1], -6.0f, 1.5f);
}

TEST(SpectrumAnalyser, HoldsThenDecaysToTheFloorThenRests)
{
    Display d;
    d.feed(sine(1000.0, 0.5f, 20000));
    const float start = d.levels[1];
    // The peak holds for 15 updates without new audio; the 16th halves the power, and 10 *
    // log10(0.5) is -3.01 dB.
    for (int i = 1; i <= 15; ++i)
    {
        ASSERT_EQ(d.analyser.update(d.tap, d.levels), 1);
        ASSERT_EQ(d.levels[1], start) << "hold, idle update " << i;
    }
    ASSERT_EQ(d.analyser.update(d.tap, d.levels), 1);
    EXPECT_NEAR(start - d.levels[1], 3.01f, 0.5f) << "halved power";
    int updates = 0;
    // The cap turns a decay that never ends into a failed check instead of a hang.
    while (d.analyser.update(d.tap, d.levels) == 1 && updates < 1000)
        ++updates;
    EXPECT_LT(updates, 1000);
    for (const float level : d.levels)
        EXPECT_EQ(level, SpectrumAnalyser::floorDb);
    EXPECT_EQ(d.analyser.update(d.tap, d.levels), 0) << "no work while all at the floor";
    EXPECT_EQ(d.feed(std::vector<float>(AnalyserTap::ringSize, 0.0f)), 0) << "silence keeps it resting";
    // 2000 samples exceed the 1600-sample hop at 48000 Hz, so a fresh snapshot is due.
    EXPECT_EQ(d.feed(sine(1000.0, 0.5f, 2000)), 1) << "sound wakes it";
}
} // namespace
} // namespace ravik::app
