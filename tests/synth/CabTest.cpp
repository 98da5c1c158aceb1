/*
 * Checks how a cabinet's text section and a microphone setup become the numbers in a Cab. cab4x12
 * goes through cabFor with the full table, so it shows table values and setup overrides together.
 * cabOfText resolves a single small section without a setup, so whatever its text leaves out shows
 * the built-in defaults. The tests run from plain values through seeded modes and overrides to
 * incomplete, extreme and unknown input.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace ravik::synth;

namespace
{
Cab cab4x12(const MicSetup& setup = {})
{
    // An empty setup still counts as one: it places the microphone at 0.05, not at the cabinet's
    // own 0.03.
    return cabFor(parseTable(), "4x12-closed", setup, 48000.0);
}

Cab cabOfText(const std::string& text)
{
    // The text goes under a section header of its own, so callers pass bare key lines.
    return Cab(resolve(parseText("[c]\n" + text), "c", 0));
}

double db(double gain)
{
    // Takes an amplitude ratio, so 0.1 gives -20 dB; it is the inverse of the pow(10, dB / 20)
    // used in the checks.
    return 20.0 * std::log10(gain);
}
} // namespace

TEST(Cab, FourByTwelveWithDefaultSetup)
{
    const Cab c = cab4x12();
    EXPECT_EQ(c.drivers,
              (std::vector<Point>{{-0.185, 0.185}, {0.185, 0.185}, {-0.185, -0.185}, {0.185, -0.185}}));
    EXPECT_EQ(c.effective_radius_m, 0.125);
    EXPECT_FALSE(c.ported || c.openBack || c.halfBack);
    EXPECT_EQ(c.length_ms, 100);
    EXPECT_EQ(c.tail_fade_ms, 15);
    EXPECT_EQ(c.boxQ, 0.65);
    EXPECT_EQ(c.echoGain, -0.35);
    EXPECT_EQ(c.echoLowHz, 400);
    EXPECT_EQ(c.echoHighHz, 2000);
    EXPECT_EQ(c.echoPaths, 1);
    // The gain is stored as a factor, not in dB: -22 dB is about 0.079. It is a computed value, so
    // it is compared with a tolerance of a few rounding steps.
    EXPECT_DOUBLE_EQ(c.capTop.gain, std::pow(10.0, -22.0 / 20.0));
    EXPECT_EQ(c.capTop.lowHz, 6500);
    EXPECT_EQ(c.capTop.highHz, 11000);
    EXPECT_EQ(c.capTop.q, 0.7);
    // One list of modes for each of the four drivers.
    ASSERT_EQ(c.modes.size(), 4u);
    for (const auto& m : c.modes)
        EXPECT_EQ(m.size(), 28u);
    EXPECT_EQ(c.driverGains.size(), 4u);
    // Must hold before entries 4 and 5, the last two, are read.
    ASSERT_EQ(c.body_eq.size(), 6u);
    EXPECT_EQ(c.body_eq[4], (Triple{8000, 2, 1}));
    EXPECT_EQ(c.body_eq[5], (Triple{16000, 1.2, -1}));
    EXPECT_FALSE(c.hornPresent);
    EXPECT_EQ(c.mic_distance_m, 0.05);
    // The cabinet's own distance is kept beside the one in use, and a setup that moves the
    // microphone leaves it alone.
    EXPECT_EQ(c.ownMicDistance, 0.03);
    EXPECT_EQ(c.fs, 85);
    EXPECT_EQ(c.qts, 0.9);
    EXPECT_EQ(c.vas, 60);
    EXPECT_EQ(c.chamberLitres, 120);
    EXPECT_EQ(c.chamberDrivers, 4);
    EXPECT_EQ(c.rate, 48000);
    EXPECT_EQ(c.mic_top_corner_hz, 13000);
    EXPECT_EQ(c.cone_floor_lowpass_hz, 5800);
}

TEST(Cab, ModesAreSeededAndWithinTheirRanges)
{
    const Cab a = cab4x12();
    const Cab b = cab4x12();
    // Two separate builds must agree exactly: the random spread comes from a seed, so the same
    // cabinet always gets the same modes.
    EXPECT_EQ(a.modes, b.modes);
    EXPECT_EQ(a.driverGains, b.driverGains);
    EXPECT_NE(a.modes[0], a.modes[1]); // each speaker its own spread

    const Cab dark1 = cabFor(parseTable(), "2x12-vertical", {}, 48000);
    const Cab dark2 = cabFor(parseTable(), "1x12-open", {}, 48000);
    // Different cabinets must not share their spread, even for the first driver.
    EXPECT_NE(dark1.modes[0], dark2.modes[0]);

    // mid voicing: breakup 1300..7000, 28 modes, Q 30..90, jitter 0.3 of a step, and
    // at most 2 % per speaker.
    const double step = std::log(7000.0 / 1300.0) / 27.0;
    // 28 modes have 27 gaps between them, evenly spaced in the logarithm of frequency. The step is
    // about 0.062, so each nominal frequency lies some 6.4 % above the one before.
    for (const auto& list : a.modes)
        for (size_t i = 0; i < list.size(); ++i)
        {
            const Mode& m = list[i];
            // For i = 0 the two bounds are about 1250 and 1351 Hz around the nominal 1300. The
            // index turns into a double before 0.3 is taken off, so it cannot wrap below zero.
            EXPECT_GE(m.hz, 1300 * std::exp((i - 0.3) * step) * 0.98);
            EXPECT_LE(m.hz, 1300 * std::exp((i + 0.3) * step) * 1.02);
            // The small factors here and below leave room for rounding at the ends of the range.
            EXPECT_GE(m.q, 30 * 0.999);
            EXPECT_LE(m.q, 90 * 1.001);
            EXPECT_GE(m.radial, 0);
            EXPECT_LE(m.radial, 6);
            EXPECT_GE(m.angular, 0);
            EXPECT_LE(m.angular, 3);
            EXPECT_TRUE(m.eps == 0.2 || m.eps == -0.2);
            // The first three modes may peak higher than the rest.
            const double peak = i < 3 ? 9.0 : 6.0;
            // The peak in dB becomes the part above unity, with another 1.5 dB of spread on top: 9
            // dB gives (2.818 - 1) x 1.189, about 2.16, and 6 dB about 1.18. The level can be
            // negative, hence the absolute value.
            EXPECT_LE(std::abs(m.level),
                      (std::pow(10.0, peak / 20.0) - 1.0) * std::pow(10.0, 1.5 / 20) + 1e-12);
        }
    // Each driver's gain stays within half a dB of unity in either direction.
    for (const double g : a.driverGains)
        EXPECT_LE(std::abs(db(g)), 0.5 + 1e-9);
}

// Each case changes one aspect of the setup and checks the fields it should reach, often with
// neighbours it should leave alone. The back is chosen by number: 0 closed, 1 ported, 2 open, 3
// half open, which also counts as open. A number outside these, such as 9, keeps the cabinet's own
// back.
TEST(Cab, SetupOverridesTheRightFields)
{
    struct Case
    {
        const char* name;
        std::function<void(MicSetup&)> edit;
        std::function<bool(const Cab&)> holds;
    };
    // The reference for cases that compare all modes; it has to outlive the lambdas that capture
    // it.
    const Cab plain = cab4x12();
    const Case cases[] = {
        {"mic place",
         [](MicSetup& m)
         {
             m.x = 0.7;
             m.y = -0.4;
             m.distance = 0.2;
             m.angle = 30;
         },
         [](const Cab& c)
         {
             // The place in use follows the setup while the cabinet's own place stays as it was.
             return c.mic_radial_offset_fraction == 0.7 && c.micY == -0.4 && c.mic_distance_m == 0.2 &&
                    c.mic_axis_tilt_deg == 30 && c.ownMicX == 0 && c.ownMicDistance == 0.03;
         }},
        {"speaker bright", [](MicSetup& m) { m.speaker = "bright"; },
         [&](const Cab& c)
         {
             // A chosen voicing brings its own resonance, 95 in place of 85, and its own mode
             // range. The first mode is held to 1350..1650 Hz, as its exact value depends on the
             // seed.
             return c.fs == 95 && c.modes[0].size() == 28 && c.modes[0][0].hz < 1500 * 1.1 &&
                    c.modes[0][0].hz > 1500 * 0.9 && c.modes != plain.modes;
         }},
        {"paper cone of the own voicing", [](MicSetup& m) { m.cone = "paper"; },
         [](const Cab& c)
         { return c.cone_decouple_floor == 0.8 && c.cone_decouple_hz == 1300 && c.fs == 85; }},
        {"paper cone of a chosen voicing",
         [](MicSetup& m)
         {
             // The cone's decoupling frequency follows the voicing in use: 1200 for dark here,
             // 1300 for the cabinet's own voicing in the case above. The floor of 0.8 is the same
             // in both.
             m.speaker = "dark";
             m.cone = "paper";
         },
         [](const Cab& c)
         { return c.cone_decouple_floor == 0.8 && c.cone_decouple_hz == 1200 && c.fs == 75; }},
        {"unknown voicing lays nothing",
         [](MicSetup& m)
         {
             // Names that the table does not know must leave exactly the modes of the plain
             // cabinet, with no half-applied voicing.
             m.speaker = "purple";
             m.cone = "glass";
         },
         [&](const Cab& c) { return c.fs == 85 && c.modes == plain.modes; }},
        {"model", [](MicSetup& m) { m.model = "ribbon"; },
         [](const Cab& c)
         {
             // The model changes the pickup pattern and the equaliser but not the distance.
             return c.figure8 && c.proximity_strength == 1.0 && c.mic_presence_eq.size() == 2 &&
                    c.mic_distance_m == 0.05;
         }},
        {"unknown room lays nothing", [](MicSetup& m) { m.room = "hall"; },
         [](const Cab& c) { return c.room_width_m == 0; }},
        {"wall off", [](MicSetup& m) { m.wall = false; }, [](const Cab& c) { return c.back_wall_m == 0; }},
        {"wall on without a room", [](MicSetup& m) { m.wall = true; },
         [](const Cab& c) { return c.back_wall_m == 0.4 && c.room_back_m == 1; }},
        {"horn off", [](MicSetup& m) { m.horn = false; }, [](const Cab& c) { return !c.hornPresent; }},
        {"horn level", [](MicSetup& m) { m.hornDb = -6; }, [](const Cab& c) { return c.hornLevelDb == -6; }},
        {"back closed", [](MicSetup& m) { m.back = 0; },
         [](const Cab& c) { return !c.ported && !c.openBack && !c.halfBack; }},
        {"back open", [](MicSetup& m) { m.back = 2; },
         [](const Cab& c) { return !c.ported && c.openBack && !c.halfBack; }},
        {"back half", [](MicSetup& m) { m.back = 3; },
         [](const Cab& c) { return !c.ported && c.openBack && c.halfBack; }},
        {"back ported", [](MicSetup& m) { m.back = 1; },
         [](const Cab& c)
         {
             // The port's height is a computed sum, so it is compared with a tolerance.
             return c.ported && !c.openBack && !c.portRear && c.portX == 0 &&
                    std::abs(c.portY + 0.335) < 1e-12 && c.fb_hz == 55;
         }},
        {"back out of range keeps own", [](MicSetup& m) { m.back = 9; },
         [](const Cab& c) { return !c.ported && !c.openBack; }},
    };
    for (const auto& c : cases)
    {
        // A fresh setup for each case, so that edits do not add up.
        MicSetup setup;
        c.edit(setup);
        EXPECT_TRUE(c.holds(cab4x12(setup))) << c.name;
    }
}

TEST(Cab, BackOverridesOnOtherSections)
{
    // A section that is ported itself keeps its own port; a tuning it gives is kept.
    const auto t =
        parseText("[v cap]\ndriver_xy = 0/0\nalignment = ported\nfb_hz = 60\nequivalent_port_xy = 0.1/0.2\n"
                  "[w cap]\ndriver_xy = 0/0\nts = 50, 0.4, 30\nfb_hz = 70\n"
                  "[r cap]\ndriver_xy = 0/0\nalignment = open\nroom_width_m = 5\nback_wall_m = 0.7\n");
    // The same request for a ported back is laid on three kinds of section: already ported, closed
    // with a tuning of its own, and open.
    MicSetup ported;
    ported.back = 1;
    const Cab v = cabFor(t, "v", ported, 48000);
    EXPECT_TRUE(v.ported);
    EXPECT_EQ(v.fb_hz, 60);
    EXPECT_EQ(v.portY, 0.2);
    const Cab w = cabFor(t, "w", ported, 48000);
    EXPECT_EQ(w.fb_hz, 70);
    // The section gives no port place, so one is derived: 0.045 above the lower edge of a baffle
    // 0.6 high, whose half is 0.3.
    EXPECT_EQ(w.portY, 0.045 - 0.3);
    const Cab open = cabFor(t, "r", ported, 48000);
    EXPECT_TRUE(open.ported);
    // Becoming ported must also clear the open back.
    EXPECT_FALSE(open.openBack);
    EXPECT_EQ(open.fb_hz, 42.5); // 0.85 x 50
    MicSetup wall;
    wall.wall = true;
    const Cab inRoom = cabFor(t, "r", wall, 48000);
    // This section has a room, so its wall distance of 0.7 becomes the room's back distance and
    // back_wall_m drops to 0. Without a room, as in the test above, the wall keeps a distance in
    // back_wall_m instead.
    EXPECT_EQ(inRoom.room_back_m, 0.7);
    EXPECT_EQ(inRoom.back_wall_m, 0);
}

TEST(Cab, ListReadersKeepDefaultsUnlessComplete)
{
    // Two rules for short lists are told apart here. box_echo and cap_top are taken as a whole or
    // not at all, while ts, chamber and baffle take the numbers present and keep defaults for the
    // rest.
    struct Case
    {
        const char* name;
        const char* text;
        std::function<bool(const Cab&)> holds;
    };
    // An echo of two numbers leaves even the gain at 0. The fourth number is checked further: 5
    // falls back to 3 paths, 7 is kept and 1.5 is cut to 1. An attenuator of -3 gives a horn level
    // of +3, as its sign is turned round.
    const Case cases[] = {
        {"echo of two numbers", "box_echo = -0.3/500",
         [](const Cab& c)
         { return c.echoGain == 0 && c.echoLowHz == 300 && c.echoHighHz == 3000 && c.echoPaths == 3; }},
        {"echo of three", "box_echo = -0.3/500/900",
         [](const Cab& c) { return c.echoGain == -0.3 && c.echoPaths == 3; }},
        {"echo paths 5", "box_echo = -0.3/500/900/5", [](const Cab& c) { return c.echoPaths == 3; }},
        {"echo paths 7", "box_echo = -0.3/500/900/7", [](const Cab& c) { return c.echoPaths == 7; }},
        {"echo paths 1.5", "box_echo = -0.3/500/900/1.5", [](const Cab& c) { return c.echoPaths == 1; }},
        {"short ts", "ts = 70", [](const Cab& c) { return c.fs == 70 && c.qts == 0.4 && c.vas == 30; }},
        {"two ts", "ts = 70, 0.5", [](const Cab& c) { return c.fs == 70 && c.qts == 0.5 && c.vas == 30; }},
        {"empty ts", "ts =", [](const Cab& c) { return c.fs == 50 && c.qts == 0.4 && c.vas == 30; }},
        {"short chamber", "chamber = 33",
         [](const Cab& c) { return c.chamberLitres == 33 && c.chamberDrivers == 1 && c.chamberFactor == 1; }},
        {"empty chamber", "chamber = none",
         [](const Cab& c) { return c.chamberLitres == 0 && c.chamberDrivers == 1; }},
        {"short baffle", "baffle = 0.5",
         [](const Cab& c) { return c.baffleWidth == 0.5 && c.baffleHeight == 0.6 && c.baffleDepth == 0.4; }},
        {"short cap top", "cap_top = -22/8500/9500",
         [](const Cab& c) { return c.capTop.gain == 0 && c.capTop.highHz == 11000; }},
        {"box tail", "box_tail = -20/100/900/30/0",
         [](const Cab& c) {
             // Both gains are converted from dB: -20 becomes 0.1, and the last number, 0, becomes
             // 1.
             return c.boxTail.gain == 0.1 && c.boxTail.openGain == 1 && c.boxTail.lowHz == 100 &&
                    c.boxTail.ms == 30;
         }},
        {"rear port", "port_face = rear\nequivalent_port_area_cm2 = 100",
         [](const Cab& c) { return c.portRear && std::abs(c.equivalent_port_area_cm2 - 35) < 1e-12; }},
        {"horn present", "horn_xy = 0.1/0.3",
         [](const Cab& c) { return c.hornPresent && c.hornX == 0.1 && c.hornLevelDb == 0; }},
        {"horn absent", "horn = absent\nhorn_xy = 0.1/0.3",
         [](const Cab& c) { return !c.hornPresent && c.hornX == 0; }},
        {"horn level at mic", "horn_xy = 0/0\nhorn_at_mic_db =",
         [](const Cab& c) { return c.hornAtMicSet && c.hornLevelDb == -10; }},
        {"horn attenuator", "horn_xy = 0/0\nhorn_attenuator_db = -3",
         [](const Cab& c) { return !c.hornAtMicSet && c.hornLevelDb == 3; }},
        {"cavity per chamber", "cavity_modes_per_chamber = 100/2/0.1",
         [](const Cab& c) {
             return c.cavity_modes == std::vector<Triple>{{100, 2, 0.1}};
         }},
        {"old distance key", "mic_distance_from_cap_plane_m = 0.08",
         [](const Cab& c) { return c.mic_distance_m == 0.08; }},
        {"floor lowpass own", "cone_floor_lowpass_hz = 3000",
         [](const Cab& c) { return c.cone_floor_lowpass_hz == 3000; }},
        {"decouple from breakup", "breakup_hz = 900..5000",
         [](const Cab& c) { return c.cone_decouple_hz == 900; }},
        {"high absorption follows low", "room_absorption = 0.5",
         [](const Cab& c) { return c.room_absorption_high == 0.5; }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(cabOfText(c.text))) << c.name;
}

TEST(Cab, ModeCountEdges)
{
    // Without modes there is still one empty list per driver, so the lists can be indexed by
    // driver.
    const Cab none = cabOfText("driver_xy = 0/0, 1/1\nmode_count = 0");
    EXPECT_EQ(none.modes, (std::vector<std::vector<Mode>>(2)));
    EXPECT_EQ(none.driverGains.size(), 2u);
    const Cab noDrivers = cabOfText("mode_count = 5");
    // Without drivers there are no lists at all, whatever the mode count says.
    EXPECT_TRUE(noDrivers.modes.empty());
    EXPECT_TRUE(noDrivers.driverGains.empty());
}

TEST(Cab, NegativeSeedIsReducedModuloTwoToThe32)
{
    // -1 modulo 2^32 is 4294967295, so both texts must give the same modes.
    const Cab negative = cabOfText("driver_xy = 0/0\nseed = -1");
    const Cab wrapped = cabOfText("driver_xy = 0/0\nseed = 4294967295");
    // The fraction is cut off towards zero first, so -1.7 becomes -1 and then wraps alike.
    const Cab fraction = cabOfText("driver_xy = 0/0\nseed = -1.7");
    const Cab other = cabOfText("driver_xy = 0/0\nseed = 1");
    EXPECT_EQ(negative.modes, wrapped.modes);
    EXPECT_EQ(fraction.modes, wrapped.modes);
    // Shows that the sign is not simply dropped.
    EXPECT_NE(negative.modes, other.modes);
}

TEST(Cab, AbsurdDataGivesFiniteModes)
{
    // Zero, negative or huge values that could lead to a logarithm of zero, an endless list or an
    // overflow: 1e308 dB as a factor is far beyond a double.
    const char* texts[] = {
        "breakup_hz = 0..0",
        "breakup_hz = -100..5000",
        "mode_Q = 0..0",
        "mode_count = 1e12",
        "mode_count = -5",
        "mode_spacing_jitter_fraction = 1e300",
        "mode_level_rel_piston_db_first3 = 1e300..1e300",
        "driver_mode_frequency_spread_percent = -1e308..1e308",
        "driver_mode_residue_spread_db = -1e308..1e308",
        "driver_sensitivity_spread_db = -1e308..1e308",
        "cap_top = 1e308/1/1/1\ntop_tail = 1e308/1/1\nbox_tail = 1e308/1/1/1/1e308",
    };
    for (const char* t : texts)
    {
        const Cab c = cabOfText(std::string("driver_xy = 0/0, 0.2/0\n") + t);
        // Bad data may change the modes but not the number of lists, one for each of the two
        // drivers.
        ASSERT_EQ(c.modes.size(), 2u) << t;
        for (const auto& list : c.modes)
        {
            // A count of 1e12 has to be capped before a list of that size is built. An empty list
            // passes too, since the checks below then have nothing to look at.
            EXPECT_LE(list.size(), size_t(maxModesPerDriver)) << t;
            for (const auto& m : list)
                EXPECT_TRUE(std::isfinite(m.hz) && m.hz > 0 && std::isfinite(m.q) && m.q > 0 &&
                            std::isfinite(m.level))
                    << t;
        }
        for (const double g : c.driverGains)
            EXPECT_TRUE(std::isfinite(g)) << t;
        // These gains come from dB values, where 1e308 would turn into infinity unless it is
        // limited.
        EXPECT_TRUE(std::isfinite(c.capTop.gain) && std::isfinite(c.tailTop.gain) &&
                    std::isfinite(c.boxTail.gain) && std::isfinite(c.boxTail.openGain))
            << t;
    }
}

TEST(Cab, UnknownCabinetAndCombLevel)
{
    // An unknown name is no error: the result is a Cab without drivers or modes, with the default
    // length of 200 ms and not the 100 ms of the 4x12.
    const Cab c = cabFor(parseTable(), "8x12-closed", {}, 48000);
    EXPECT_TRUE(c.drivers.empty());
    EXPECT_TRUE(c.modes.empty());
    EXPECT_EQ(c.length_ms, 200);
    EXPECT_EQ(c.tail_fade_ms, 30);
    for (const char* box :
         {"4x12-closed", "2x12-vertical", "2x12-open", "1x12-open", "4x10-open", "2x10-open", "1x10-open"})
        EXPECT_EQ(combTopRedDb(parseTable(), box), 6) << box;
    // A cabinet missing from the table gets 3, where each one listed above gets 6.
    EXPECT_EQ(combTopRedDb(parseTable(), "8x12-closed"), 3);
}

TEST(Cab, DefaultConstructed)
{
    // Pins the values a Cab has before any section is read; code that fills in fields builds on
    // them.
    const Cab c;
    EXPECT_EQ(c.mic_top_corner_hz, 12000);
    EXPECT_EQ(c.cone_floor_lowpass_hz, 0);
    EXPECT_EQ(c.length_ms, 200);
    EXPECT_EQ(c.arrival, -1);
    EXPECT_EQ(c.rate, 48000);
    EXPECT_TRUE(c.drivers.empty());
}
