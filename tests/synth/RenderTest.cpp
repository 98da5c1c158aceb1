/*
 * Exercises the renderer from its ordinary output to its limits: sample counts and fade for the
 * built-in boxes, agreement with the reference model, transform sizes, refused requests, unusable
 * data and the time origin. A test usually gets its cabinet from `cabFor`, given a table, a box
 * name, a microphone setup and a rate, and then changes fields of that Cab directly to reach cases
 * the data does not contain.
 */
#include "ReferenceModel.h"
#include "RenderFixtures.h"

#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

using namespace ravik::synth;

using namespace renderfixtures;

TEST(Render, EveryBuiltInBoxAtEveryRate)
{
    struct Case
    {
        double rate;
        std::size_t length, samples, fade;
    };
    // The outputs last 100 ms and the fades 15 ms. At 44.1 kHz the fade is 661.5 samples, rounded
    // up to 662.
    const Case cases[] = {{48000, 16384, 4800, 720}, {44100, 16384, 4410, 662}, {96000, 32768, 9600, 1440}};
    for (const auto& c : cases)
        for (const char* box : builtInBoxes)
        {
            Cab cab = cabFor(parseTable(), box, capSetup(), c.rate);
            const auto ir = render(cab, c.length, 0);
            ASSERT_EQ(ir.size(), c.samples) << box << " " << c.rate;
            for (double s : ir)
                ASSERT_TRUE(std::isfinite(s)) << box << " " << c.rate;
            EXPECT_GT(peakOf(ir), 0.0) << box;
            // The fade check needs a second render, so away from 48 kHz it runs for one box only.
            if (c.rate != 48000 && std::string(box) != "1x10-open")
                continue;
            // The fade is the only difference from an unfaded render: raised cosine over
            // the last `fade` samples, full gain at the first faded one.
            cab.tail_fade_ms = 0;
            const auto plain = render(cab, c.length, 0);
            const std::size_t start = c.samples - c.fade;
            for (std::size_t i = 0; i < c.samples; ++i)
            {
                const double g =
                    i < start ? 1.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * double(i - start) / c.fade);
                // Exact equality holds only if the renderer forms the gain with the same
                // arithmetic and applies it as the last step.
                ASSERT_EQ(ir[i], g * plain[i]) << box << " sample " << i;
            }
        }
}

TEST(Render, MatchesTheLiteralModel)
{
    struct Case
    {
        const char* name;
        const char* box;
        std::function<void(MicSetup&)> edit;
    };
    const Case cases[] = {
        {"closed 4x12", "4x12-closed", [](MicSetup&) {}},
        {"ported 4x12, off axis", "4x12-closed",
         [](MicSetup& m)
         {
             m.back = 1;
             m.x = 0.8;
             m.y = 0.4;
             m.angle = 30;
         }},
        {"half-open 2x12 with a wall", "2x12-vertical", [](MicSetup& m) { m.wall = true; }},
        {"open 1x12, paper cone, figure eight", "1x12-open",
         [](MicSetup& m)
         {
             m.cone = "paper";
             m.model = "ribbon";
         }},
        {"open 2x10, second-order top, far", "2x10-open",
         [](MicSetup& m)
         {
             m.model = "e906";
             m.distance = 0.5;
         }},
        {"horn by attenuator", "horned", [](MicSetup&) {}},
        {"horn level at the microphone", "horned-at-mic", [](MicSetup& m) { m.x = 1.2; }},
        {"room", "roomy",
         [](MicSetup& m)
         {
             m.back = 3;
             m.wall = true;
         }},
        {"steep off-axis loss", "4x12-closed", [](MicSetup& m) { m.x = 1.4; }},
    };
    for (const auto& c : cases)
    {
        MicSetup setup = capSetup();
        c.edit(setup);
        Cab cab = cabFor(extendedTable(), c.box, setup, 48000);
        // The reference reads the first driver without checking, so an empty cabinet has to end
        // the test here.
        ASSERT_FALSE(cab.drivers.empty()) << c.name;
        // 1000 ms is 48000 samples, more than a 512-point transform holds, so the comparison
        // covers the transform to its end.
        cab.length_ms = 1000;
        if (std::string(c.name) == "steep off-axis loss")
            cab.micOffAxisDb = 60; // beyond what the per-bin loss grid covers

        const auto fast = render(cab, 512, 2);
        const auto slow = reference::render(cab, 512);
        ASSERT_EQ(fast.size(), slow.size()) << c.name;
        // Measured against the peak, because many samples lie close to zero, where an error
        // relative to the sample itself would say little.
        const double tolerance = 1e-9 * peakOf(slow);
        for (std::size_t i = 0; i < slow.size(); ++i)
            ASSERT_NEAR(fast[i], slow[i], tolerance) << c.name << " sample " << i;
    }
}

TEST(Render, TransformSizeAndLength)
{
    Cab cab = cabFor(extendedTable(), "roomy", capSetup(), 48000);
    // 19200 samples plus 10 % are 21120, and the next power of two is 32768.
    EXPECT_EQ(transformSizeFor(cab, 16384), 32768u); // 400 ms at 48 kHz with 10 % to spare
    EXPECT_EQ(transformSizeFor(cab, 8192), 8192u);
    cab.length_ms = 1e12; // an absurd room length is capped
    EXPECT_EQ(transformSizeFor(cab, 16384), maxRoomTransformSize);
    Cab plain = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
    // Without a room the transform does not grow with the length, so the output is cut instead.
    plain.length_ms = 400;
    EXPECT_EQ(transformSizeFor(plain, 16384), 16384u);
    EXPECT_EQ(render(plain, 4096, 1).size(), 4096u); // cut to the transform
}

TEST(Render, RoomRenderHoldsItsWholeLength)
{
    Cab cab = cabFor(extendedTable(), "roomy", capSetup(), 48000);
    // Keeps one list per driver, each now empty, because modes are looked up by driver index.
    cab.modes.assign(cab.modes.size(), {}); // fewer terms: this is about the length
    const auto ir = render(cab, 16384, 0);
    // 400 ms at 48 kHz.
    ASSERT_EQ(ir.size(), 19200u);
    for (double s : ir)
        ASSERT_TRUE(std::isfinite(s));
    double late = 0;
    for (std::size_t i = 9600; i < 19200; ++i)
        late = std::max(late, std::abs(ir[i]));
    EXPECT_GT(late, 0.0); // the reverberant tail reaches past the first 200 ms
}

TEST(Render, RefusedAndSilentRequests)
{
    const Cab cab = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
    // A refused length gives an empty vector, unlike silence, which has samples. 1000 and 12288 (3
    // * 4096) are not powers of two; 1 is one but is refused as well.
    for (const std::size_t length : {0u, 1u, 3u, 1000u, 12288u})
        EXPECT_TRUE(render(cab, length, 1).empty()) << length;
    EXPECT_TRUE(render(cab, maxTransformSize * 2, 1).empty());
    Cab noRate = cab;
    noRate.rate = 0;
    EXPECT_TRUE(render(noRate, 4096, 1).empty());

    const Cab unknown = cabFor(parseTable(), "8x12-closed", capSetup(), 48000);
    // A box name that is not in the table gives zeros at the usual length, here limited to the
    // 4096-point transform.
    EXPECT_EQ(render(unknown, 4096, 1), std::vector<double>(4096, 0.0));
    Cab unknownRoom = unknown;
    unknownRoom.room_width_m = 4;
    EXPECT_EQ(render(unknownRoom, 16384, 1), std::vector<double>(16384, 0.0));
}

TEST(Render, SourceOnTheCapsuleStaysFinite)
{
    // A flat cone with the capsule in the cap plane: the apex sits on the microphone.
    Cab cab = cabFor(parseTable(), "1x10-open", capSetup(), 48000);
    // With no cone depth and no microphone distance, the path from the apex has length zero, and
    // so does the divisor of its 1/distance term. The cone's ring points stay at least r / 14 from
    // the centre.
    cab.cone_depth_fraction_of_radius = 0;
    cab.mic_distance_m = 0;
    cab.mic_radial_offset_fraction = 0;
    cab.micY = 0;
    const auto ir = render(cab, 2048, 1);
    ASSERT_FALSE(ir.empty());
    for (double s : ir)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(Render, DataThatDividesByZeroGivesSilenceNotNaN)
{
    struct Case
    {
        const char* name;
        std::function<void(Cab&)> edit;
    };
    // Ordered comparisons with NaN are false, so a range check passes or stops it depending on how
    // the check is phrased. Each case puts the bad value into a different part of the calculation.
    const double nan = std::nan("");
    const Case cases[] = {
        {"zero volume, Fs and decoupling",
         [](Cab& c)
         {
             c.chamberLitres = 0;
             c.cone_decouple_hz = 0;
             c.fs = 0;
         }},
        {"microphone place not a number", [nan](Cab& c) { c.mic_radial_offset_fraction = nan; }},
        {"off-axis loss not a number", [nan](Cab& c) { c.micOffAxisDb = nan; }},
        {"length not a number", [nan](Cab& c) { c.length_ms = nan; }},
    };
    for (const auto& c : cases)
    {
        Cab cab = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
        c.edit(cab);
        for (double s : render(cab, 2048, 2))
            ASSERT_TRUE(std::isfinite(s)) << c.name;
    }
}

TEST(Render, TheFirstDirectArrivalIsTheTimeOrigin)
{
    Cab cab = cabFor(parseTable(), "1x12-open", capSetup(), 48000);
    // The circular comparison at the end needs all 4096 samples without fade weights, hence no
    // fade and a length beyond the transform.
    cab.tail_fade_ms = 0;
    cab.length_ms = 1000;
    cab.tailTop.gain = cab.boxTail.gain = 0; // rings of their own, not paths
    const double first = firstArrival(cab);
    // Over every cone point of every driver, from the capsule.
    const MicRecord mic = micRecordOf(cab);
    double expected = 1e9;
    for (const auto& d : cab.drivers)
        for (const auto& p : reference::cone(cab, d))
            expected = std::min(expected, reference::dist(p.p, mic.position) / 343.0);
    EXPECT_EQ(first, expected);
    // A cabinet without drivers has no arrival, and the result is 0 instead of the search's large
    // starting value.
    EXPECT_EQ(firstArrival(Cab{}), 0.0);

    const auto automatic = render(cab, 4096, 1);
    cab.arrival = first;
    // Setting the origin to the value the renderer would find itself must change nothing, down to
    // the last bit.
    EXPECT_EQ(render(cab, 4096, 1), automatic);
    // An origin 1 ms later moves the whole IR 48 samples earlier, circularly.
    cab.arrival = first + 0.001;
    const auto earlier = render(cab, 4096, 1);
    const double tolerance = 1e-9 * peakOf(automatic);
    // 0.001 s is exactly 48 samples at 48 kHz, so no interpolation is involved. Sample 0 matches
    // old sample 48, and the last one, 4095, wraps round to old sample 47.
    for (std::size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(earlier[i], automatic[(i + 48) % 4096], tolerance) << i;
}
