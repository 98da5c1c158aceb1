/*
 * Checks how pitDepths measures a dip: the mean of a window around a point minus the point's own
 * value, clamped at zero. Points below 40 Hz or above 8 kHz report zero, and a window reaching
 * past the curve's ends is cut there.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

using namespace ravik::synth;

TEST(Dip, PitDepths)
{
    struct Case
    {
        const char* name;
        int dipAt; // -1: none
        float dipDb;
        int probe;
        float expected;
    };
    const Case cases[] = {
        {"flat", -1, 0, 100, 0},
        {"single point, its window holds the dip", 100, -6, 100, 6.0f * 18.0f / 19.0f},
        {"neighbours lie above their own means", 100, -6, 95, 0},
        {"neighbour at the window's edge", 100, -6, 109, 0},
        {"below 40 Hz is not measured", 5, -6, 5, 0},
        {"last point below 40 Hz", 11, -6, 11, 0},
        {"first measured point", 12, -6, 12, 6.0f * 18.0f / 19.0f},
        {"last measured point", 222, -6, 222, 6.0f * 18.0f / 19.0f},
        {"above 8 kHz is not measured", 223, -6, 223, 0},
        {"a peak has no depth", 100, 6, 100, 0},
    };
    for (const auto& c : cases)
    {
        // On 240 points the window reaches lround(239 / log2(400) / 3) = 9 each way, 19 points. A
        // lone -6 dB dip lowers its own mean by 6/19, leaving 6 * 18/19 = 5.68; the constant 1.5
        // cancels.
        Curve curve(240, 1.5f);
        if (c.dipAt >= 0)
            curve[static_cast<std::size_t>(c.dipAt)] += c.dipDb;
        const auto depths = pitDepths(curve);
        ASSERT_EQ(depths.size(), 240u) << c.name;
        EXPECT_NEAR(depths[static_cast<std::size_t>(c.probe)], c.expected, 1e-5f) << c.name;
        for (float d : depths)
            EXPECT_GE(d, 0.0f) << c.name;
    }
    EXPECT_TRUE(pitDepths({}).empty());
}

TEST(Dip, WindowIsCutAtTheEndsOfAShortCurve)
{
    // 30 points: h = lround(29 / log2(400) / 3) = 1; the grid keeps its 239 steps, so
    // all of these points lie between 30 and 62 Hz and points from 12 on are measured.
    Curve curve(30, 0.0f);
    curve[29] = -3.0f;
    const auto depths = pitDepths(curve);
    EXPECT_NEAR(depths[29], 1.5f, 1e-6f); // window 28..29, mean -1.5
    EXPECT_NEAR(depths[28], 0.0f, 1e-6f);
    EXPECT_EQ(depths[11], 0.0f);
}
