#include "ReferenceModel.h"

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

namespace
{
const char* const builtInBoxes[] = {"4x12-closed", "2x12-vertical", "2x12-open", "1x12-open",
                                    "4x10-open",   "2x10-open",     "1x10-open"};

MicSetup capSetup()
{
    MicSetup m;
    m.x = -0.3;
    m.distance = 0.03;
    return m;
}

// The built-in data with synthetic sections after it: a horn of each level rule and a
// room, which no built-in cabinet has.
const Table& extendedTable()
{
    static const Table table = []
    {
        std::ifstream in(TESSALY_SOURCE_DIR "/src/data/cabinets.txt", std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        text +=
            "\n[horned cap]\ninherit = 2x12-open cap\nhorn = present\nhorn_xy = 0.2/0.2\n"
            "horn_attenuator_db = -3\nhorn_response_eq = 6000/2/3\n"
            "[horned-at-mic cap]\ninherit = horned cap\nhorn_at_mic_db = -8\n"
            "[roomy cap]\ninherit = 1x12-open cap\nroom_width_m = 4\nroom_length_m = 5\nroom_height_m = 2.8\n"
            "room_back_m = 1.2\nroom_side_m = 0.3\nroom_absorption = 0.25\nroom_absorption_high = 0.6\n"
            "room_tail = 1\nlength_ms = 400\n";
        return parseText(text);
    }();
    return table;
}

double peakOf(const std::vector<double>& v)
{
    double p = 0;
    for (double s : v)
        p = std::max(p, std::abs(s));
    return p;
}
} // namespace

TEST(Render, EveryBuiltInBoxAtEveryRate)
{
    struct Case
    {
        double rate;
        std::size_t length, samples, fade;
    };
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
            if (c.rate != 48000)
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
        ASSERT_FALSE(cab.drivers.empty()) << c.name;
        cab.length_ms = 1000;
        if (std::string(c.name) == "steep off-axis loss")
            cab.micOffAxisDb = 60; // beyond what the per-bin loss grid covers

        const auto fast = render(cab, 512, 2);
        const auto slow = reference::render(cab, 512);
        ASSERT_EQ(fast.size(), slow.size()) << c.name;
        const double tolerance = 1e-9 * peakOf(slow);
        for (std::size_t i = 0; i < slow.size(); ++i)
            ASSERT_NEAR(fast[i], slow[i], tolerance) << c.name << " sample " << i;
    }
}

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
            EXPECT_EQ(std::memcmp(other.data(), one.data(), one.size() * sizeof(double)), 0)
                << c.box << " " << threads;
        }
        EXPECT_EQ(render(cab, 4096, 0), one) << c.box;
    }
}

TEST(Render, TransformSizeAndLength)
{
    Cab cab = cabFor(extendedTable(), "roomy", capSetup(), 48000);
    EXPECT_EQ(transformSizeFor(cab, 16384), 32768u); // 400 ms at 48 kHz with 10 % to spare
    EXPECT_EQ(transformSizeFor(cab, 8192), 8192u);
    cab.length_ms = 1e12; // an absurd room length is capped
    EXPECT_EQ(transformSizeFor(cab, 16384), maxRoomTransformSize);
    Cab plain = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
    plain.length_ms = 400;
    EXPECT_EQ(transformSizeFor(plain, 16384), 16384u);
    EXPECT_EQ(render(plain, 4096, 1).size(), 4096u); // cut to the transform
}

TEST(Render, RoomRenderHoldsItsWholeLength)
{
    Cab cab = cabFor(extendedTable(), "roomy", capSetup(), 48000);
    cab.modes.assign(cab.modes.size(), {}); // fewer terms: this is about the length
    const auto ir = render(cab, 16384, 0);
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
    for (const std::size_t length : {0u, 1u, 3u, 1000u, 12288u})
        EXPECT_TRUE(render(cab, length, 1).empty()) << length;
    EXPECT_TRUE(render(cab, maxTransformSize * 2, 1).empty());
    Cab noRate = cab;
    noRate.rate = 0;
    EXPECT_TRUE(render(noRate, 4096, 1).empty());

    const Cab unknown = cabFor(parseTable(), "8x12-closed", capSetup(), 48000);
    EXPECT_EQ(render(unknown, 4096, 1), std::vector<double>(4096, 0.0));
    Cab unknownRoom = unknown;
    unknownRoom.room_width_m = 4;
    EXPECT_EQ(render(unknownRoom, 16384, 1), std::vector<double>(16384, 0.0));
}

TEST(Render, SourceOnTheCapsuleStaysFinite)
{
    // A flat cone with the capsule in the cap plane: the apex sits on the microphone.
    Cab cab = cabFor(parseTable(), "1x10-open", capSetup(), 48000);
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
    Cab cab = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
    cab.chamberLitres = 0;
    cab.cone_decouple_hz = 0;
    cab.fs = 0;
    const auto ir = render(cab, 2048, 1);
    ASSERT_FALSE(ir.empty());
    for (double s : ir)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(Render, TheFirstDirectArrivalIsTheTimeOrigin)
{
    Cab cab = cabFor(parseTable(), "1x12-open", capSetup(), 48000);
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
    EXPECT_EQ(firstArrival(Cab{}), 0.0);

    const auto automatic = render(cab, 4096, 1);
    cab.arrival = first;
    EXPECT_EQ(render(cab, 4096, 1), automatic);
    // An origin 1 ms later moves the whole IR 48 samples earlier, circularly.
    cab.arrival = first + 0.001;
    const auto earlier = render(cab, 4096, 1);
    const double tolerance = 1e-9 * peakOf(automatic);
    for (std::size_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(earlier[i], automatic[(i + 48) % 4096], tolerance) << i;
}

TEST(Render, CancelSetBeforeGivesSilenceOfFullLength)
{
    const Cab cab = cabFor(parseTable(), "4x12-closed", capSetup(), 48000);
    std::atomic<bool> cancel{true};
    const CancelScope scope(&cancel);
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
        EXPECT_LE(done.load(), 20 + int(threads)) << threads;
    }
}

TEST(Render, ForEachBinCoversEveryBinOnce)
{
    for (const std::size_t bins : {0u, 1u, 5u, 64u, 1000u})
        for (const std::size_t threads : {1u, 3u, 4u, 7u, 64u})
        {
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
        EXPECT_EQ(cancelFlag, &a);
    }
    EXPECT_EQ(cancelFlag, nullptr);
}
