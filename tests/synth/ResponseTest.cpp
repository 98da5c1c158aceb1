/*
 * Checks the frequency responses behind the cabinet model against formulas worked out in the tests
 * themselves. The capsule tests set a handful of Cab fields and compare heard() with pattern,
 * proximity and off-axis loss; the box tests probe boxResponse() mostly at resonance, where the
 * answer is a plain Q. The noise-tail tests look for repeatable noise with a silent start, and the
 * room tests check the mirror images, their sum and the tails. Cabs from the built-in table serve
 * where no closed form is compared.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ravik::synth;
using C = std::complex<double>;

namespace
{
// Sets the five fields the capsule tests vary and leaves the rest of Cab at its defaults. A corner
// of 0 turns the proximity high-pass off, a strength of 0 the proximity boost itself.
Cab capsule(double offAxisDb = 10, double offAxisHz = 12000, bool figure8 = false, double strength = 0.6,
            double corner = 0)
{
    Cab cab;
    cab.micOffAxisDb = offAxisDb;
    cab.micOffAxisHz = offAxisHz;
    cab.figure8 = figure8;
    cab.proximity_strength = strength;
    cab.proximity_corner_hz = corner;
    return cab;
}

const MicRecord facingBack{{0, 0, 0.1}, {0, 0, -1}}; // looks toward -z, at the baffle

// A source at `deg` off the capsule's axis, `d` metres away.
C heardAt(const Cab& cab, double deg, double d, double f)
{
    const double a = deg * std::numbers::pi / 180;
    // The source is passed as an offset from the capsule, so the 0.1 in facingBack does not enter
    // the distance. At 0 degrees the offset is (0, 0, -d), straight along the axis; at 90 it is
    // (d, 0, 0).
    return heard(cab, facingBack, d * std::sin(a), 0, -d * std::cos(a), f);
}

double db(double v)
{
    return 20 * std::log10(v);
}
} // namespace

TEST(Capsule, PatternProximityAndOffAxisLoss)
{
    const Cab cardioid = capsule();
    const double d = 0.3;
    // Proximity adds -j * 0.55 * strength / (k * (d + 0.02)) with k = 2 pi f / 343. At 500 Hz k is
    // about 9.16, which makes g about 1 - 0.113j. It multiplies the directional half of the
    // cardioid, not the constant half.
    const C g = 1.0 + C(0, -0.55 * 0.6 / (2 * std::numbers::pi * 500 * (d + 0.02) / 343));
    EXPECT_NEAR(std::abs(heardAt(cardioid, 0, d, 500) - (0.5 + 0.5 * g)), 0, 1e-12);
    // Below 1 kHz no off-axis loss at any angle: only the pattern.
    for (double deg : {30.0, 90.0, 150.0, 180.0})
    {
        const double c = std::cos(deg * std::numbers::pi / 180);
        EXPECT_NEAR(
            std::abs(heardAt(cardioid, deg, d, 900) -
                     (0.5 +
                      0.5 * c * (1.0 + C(0, -0.55 * 0.6 / (2 * std::numbers::pi * 900 * (d + 0.02) / 343))))),
            0, 1e-12)
            << deg;
    }
    // From 12 kHz up, 10 dB at 90 degrees and 15 dB at 180 on top of the pattern.
    const Cab flat = capsule(10, 12000, false, 0.0);
    // At 90 degrees the pattern is 0.5, so taking db(0.5) off leaves the loss alone. Equal results
    // at 12 and 16 kHz show that the loss stops growing at micOffAxisHz.
    EXPECT_NEAR(db(std::abs(heardAt(flat, 90, d, 12000))) - db(0.5), -10, 1e-9);
    EXPECT_NEAR(db(std::abs(heardAt(flat, 90, d, 16000))) - db(0.5), -10, 1e-9);
    // The pattern at 60 degrees is 0.5 + 0.5 * 0.5 = 0.75; what remains is a loss of 6.25 dB,
    // between the axis and the 10 dB at the side.
    EXPECT_NEAR(db(std::abs(heardAt(flat, 60, d, 16000))) - db(0.75), -6.25, 1e-9);
    // Proximity stays on here, but the cosine at 90 degrees removes it along with the directional
    // half.
    const Cab noLoss = capsule(0);
    EXPECT_NEAR(std::abs(heardAt(noLoss, 90, d, 16000)), 0.5, 1e-12);
    // No proximity without strength; without a corner it is not high-passed.
    EXPECT_EQ(heardAt(flat, 0, 0.01, 100), C(1.0));
    // At 20 Hz, far below the 200 Hz corner, the high-pass must take away more than four fifths of
    // the boost.
    const Cab cornered = capsule(10, 12000, false, 1.0, 200);
    const Cab uncornered = capsule(10, 12000, false, 1.0, 0);
    EXPECT_LT(std::abs(heardAt(cornered, 0, 0.05, 20) - 1.0),
              std::abs(heardAt(uncornered, 0, 0.05, 20) - 1.0) / 5);
}

TEST(Capsule, FigureEightHearsNothingFromTheSide)
{
    const Cab eight = capsule(10, 12000, true);
    for (double f : {100.0, 1000.0, 15000.0})
    {
        EXPECT_NEAR(std::abs(heardAt(eight, 90, 0.2, f)), 0.0, 1e-15) << f;
        // Front and back must be equal and opposite. At 15 kHz this also rules out a rear loss
        // larger than the one in front, such as the cardioid has.
        EXPECT_NEAR(std::abs(heardAt(eight, 0, 0.2, f) + heardAt(eight, 180, 0.2, f)), 0.0, 1e-12) << f;
    }
}

TEST(Capsule, SourceOnTheCapsuleIsFinite)
{
    // With a zero offset there is no direction to take a cosine from, and a plain division by the
    // distance would give NaN.
    const C v = heard(capsule(), facingBack, 0, 0, 0, 1000);
    EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    const Cab odd = capsule(10, 900); // a loss complete below 1 kHz is a step
    EXPECT_TRUE(std::isfinite(std::abs(heardAt(odd, 90, 0.2, 1000))));
}

TEST(BoxResponse, ResonancesAndSums)
{
    Cab closed;
    closed.fs = 80;
    closed.qts = 0.5;
    closed.vas = 50;
    closed.chamberLitres = 100;
    closed.chamberDrivers = 2;
    closed.boxQ = 0.8;
    // Driver count times vas over box volume: 2 * 50 / 100 = 1. The air in the box then lifts the
    // resonance from 80 Hz to 80 * sqrt(2), about 113 Hz.
    const double a = 2 * 50.0 / 100;
    const double fc = 80 * std::sqrt(1 + a);
    const auto atResonance = closed.boxResponse(fc).cone;
    // A second-order high-pass equals j times its Q at resonance; here Q is 0.5 * sqrt(2) * 0.8,
    // about 0.566.
    EXPECT_NEAR(std::abs(atResonance - C(0, 0.5 * std::sqrt(1 + a) * 0.8)), 0, 1e-12);
    EXPECT_EQ(closed.boxResponse(fc).port, C(0));

    Cab open = closed;
    open.openBack = true;
    open.openQ = 0.45;
    // An open back adds no air stiffness, so the resonance stays at 80 Hz and openQ replaces boxQ:
    // 0.5 * 0.45 = 0.225.
    EXPECT_NEAR(std::abs(open.boxResponse(80).cone - C(0, 0.5 * 0.45)), 0, 1e-12);

    Cab half = closed;
    half.openBack = half.halfBack = true;
    // A half-open back keeps part of the stiffness. The literal 0.5 in the check below relies on
    // that being the default fraction: fh is 80 * sqrt(1.5), about 98 Hz.
    const double fh = 80 * std::sqrt(1 + a * half.half_back_closed_fraction);
    EXPECT_NEAR(std::abs(half.boxResponse(fh).cone - C(0, 0.5 * std::sqrt(1 + a * 0.5) * 0.8)), 0, 1e-12);

    // A vented box: cone and port add up to a fourth-order high-pass, 1 far above.
    Cab vented = closed;
    vented.ported = true;
    vented.fb_hz = 50;
    for (double f : {10.0, 40.0, 50.0, 70.0, 200.0})
    {
        const auto r = vented.boxResponse(f);
        const C s(0, 2 * std::numbers::pi * f);
        // The reference is the usual vented-box polynomial with a leakage Q of 8, centred on the
        // geometric mean of the two tunings, sqrt(80 * 50) or about 63 Hz. Changing boxQ would not
        // change this expectation, as it is not part of it.
        const double ws = 2 * std::numbers::pi * 80, wb = 2 * std::numbers::pi * 50, hr = 50.0 / 80;
        const double w0 = std::sqrt(ws * wb), ql = 8, qts = 0.5;
        const double a1 = (ql + hr * qts) / (std::sqrt(hr) * ql * qts),
                     a2 = (hr + (a + 1 + hr * hr) * ql * qts) / (hr * ql * qts);
        const double a3 = (hr * ql + qts) / (std::sqrt(hr) * ql * qts);
        const C den = std::pow(s, 4) + a1 * w0 * std::pow(s, 3) + a2 * w0 * w0 * s * s +
                      a3 * std::pow(w0, 3) * s + std::pow(w0, 4);
        EXPECT_NEAR(std::abs(r.cone + r.port - std::pow(s, 4) / den), 0, 1e-12) << f;
    }
    EXPECT_NEAR(std::abs(vented.boxResponse(1e5).cone + vented.boxResponse(1e5).port), 1.0, 1e-6);
}

TEST(BoxResponse, OpenBackLoadsTheCone)
{
    Cab cab = cabFor(parseTable(), "1x12-open", MicSetup{}, 48000);
    for (double f : {30.0, 85.0, 300.0, 3000.0})
    {
        const auto r = cab.openBackResponse(f);
        EXPECT_TRUE(std::isfinite(std::abs(r.velocity)) && std::isfinite(std::abs(r.back))) << f;
        EXPECT_LE(std::abs(r.back), 1.0) << f; // a lossy pipe gives back no more than it gets
    }
}

TEST(NoiseTail, SeededUnitEnergyWithASilentStart)
{
    Cab a = cabFor(parseTable(), "4x12-closed", MicSetup{}, 48000);
    Cab sameBaffle = a;
    sameBaffle.fs = 10; // nothing the tail depends on
    const auto t = noiseTail(a, 4096, 7, 20);
    // Exact equality is meant: the same baffle, length, seed and decay must give the same noise,
    // bit for bit. The two inequalities after it change the seed and the baffle width in turn.
    EXPECT_EQ(t, noiseTail(sameBaffle, 4096, 7, 20));
    EXPECT_NE(t, noiseTail(a, 4096, 8, 20));
    Cab other = a;
    other.baffleWidth = 0.7;
    EXPECT_NE(t, noiseTail(other, 4096, 7, 20));
    auto x = t;
    fft(x, true);
    double energy = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // One millisecond at 48 kHz is 48 samples, and index 48 itself is still silent. The limit
        // is 1e-15 and not 0 because the samples come back through a transform.
        if (i <= 48) // the first millisecond
        {
            ASSERT_LT(std::abs(x[i]), 1e-15) << i;
        }
        energy += std::norm(x[i]);
    }
    EXPECT_NEAR(energy, 1.0, 1e-12);
}

TEST(NoiseTail, DegenerateRequestsAreSilent)
{
    const Cab a = cabFor(parseTable(), "4x12-closed", MicSetup{}, 48000);
    struct Case
    {
        const char* name;
        std::size_t n;
        double decayMs;
    };
    // NaN needs its own case because it fails comparisons such as decay <= 0. The last case asks
    // for 32 samples, 0.67 ms at 48 kHz, which ends inside the silent start.
    const Case cases[] = {{"zero decay", 1024, 0},
                          {"negative decay", 1024, -5},
                          {"NaN decay", 1024, std::nan("")},
                          {"all in the first millisecond", 32, 12}};
    for (const auto& c : cases)
    {
        const auto t = noiseTail(a, c.n, 0, c.decayMs);
        EXPECT_EQ(t, Spectrum(c.n)) << c.name;
    }
    // A length the transform refuses gives an empty spectrum, unlike the cases above, which give n
    // zeros.
    for (const std::size_t refused : {0u, 1u, 1000u})
        EXPECT_TRUE(noiseTail(a, refused, 0, 12).empty()) << refused;
}

TEST(Room, ImagesUpToSecondOrder)
{
    // Lower and upper wall for x, y and z. The z walls are 5 apart, so two bounces move a source
    // by 10, which is where the -0.4 + 10 and -0.4 - 10 below come from.
    const RoomWalls walls{-2, 2, -0.5, 2.5, -1.5, 3.5};
    const auto images = roomImages(walls, 0.3, 0.1, 0, 1);
    // The 12 come from three pairs of axes with 2 * 2 walls each, the other 6 from two bounces
    // along one axis.
    EXPECT_EQ(images.size(), 23u); // 6 first order less the floor bounce, 6 + 12 second order
    for (const auto& i : images)
    {
        const bool sourceItself = i.position.x == 0.3 && i.position.y == 0.1 && i.position.z == 0;
        EXPECT_FALSE(sourceItself);
        EXPECT_LE(i.reflections + i.floorReflections, 2);
        EXPECT_FALSE(i.reflections == 0 && i.floorReflections == 1);
    }
    // With walls at 0 and 3, a source at 1 mirrors to -1 and 2 * 3 - 1 = 5; mirroring those in the
    // opposite wall gives 7 and -5.
    const auto x = axisImages(1, 0, 3);
    EXPECT_EQ(x[1].position, -1);
    EXPECT_EQ(x[2].position, 5);
    EXPECT_EQ(x[3].position, 7);
    EXPECT_EQ(x[4].position, -5);
    // Facing flips with an odd number of front and back reflections.
    for (const auto& i : roomImages(walls, 0, 0, -0.4, -1))
        EXPECT_EQ(i.facing,
                  (i.position.z == -0.4 || i.position.z == -0.4 + 10 || i.position.z == -0.4 - 10) ? -1 : 1);
}

TEST(Room, FloorlessRoomKeepsTheOtherWalls)
{
    Cab cab = cabFor(parseTable(), "1x12-open", MicSetup{}, 48000);
    cab.room_width_m = 4;
    cab.room_length_m = 5;
    cab.room_height_m = 3;
    cab.floor_reflection = 0;
    const MicRecord mic = micRecordOf(cab);
    const auto images = roomImages(roomWallsOf(cab), 0, 0, 0, 1);
    std::vector<RoomImage> offFloor;
    for (const auto& i : images)
        if (i.floorReflections == 0)
            offFloor.push_back(i);
    EXPECT_LT(offFloor.size(), images.size());
    // Images that touched the floor must add exactly nothing when floor_reflection is 0, so both
    // sums agree to the last bit. The check against 0 keeps two empty sums from passing.
    const C all = imageSum(cab, mic, 0, images, 1.0, 700);
    EXPECT_EQ(all, imageSum(cab, mic, 0, offFloor, 1.0, 700));
    EXPECT_NE(all, C(0));
}

TEST(Room, TailsFollowTheQuantisedMicrophonePlace)
{
    Cab cab = cabFor(parseTable(), "1x12-open", MicSetup{}, 48000);
    cab.room_width_m = 4;
    cab.room_length_m = 5;
    cab.room_height_m = 3;
    cab.room_absorption = 1.5;    // held to 0.99 for the tail
    cab.room_absorption_high = 0; // held to 0.01
    MicRecord mic = micRecordOf(cab);
    const auto a = roomTails(cab, mic, 4096);
    // A centimetre stays within the same quantised place, so the noise is unchanged and one ratio,
    // read off bin 1, must map the first tail onto the second in the sampled bins.
    mic.position.z += 0.01; // same quarter metre
    const auto b = roomTails(cab, mic, 4096);
    // The same noise; only its level follows the distance to the speaker.
    const double ratio = std::abs(b.low[1]) / std::abs(a.low[1]);
    for (std::size_t k = 0; k < 4096; k += 97)
        ASSERT_NEAR(std::abs(b.low[k] - a.low[k] * ratio), 0.0, 1e-12 * std::abs(b.low[1])) << k;
    mic.position.z += 0.5;
    EXPECT_NE(a.low, roomTails(cab, mic, 4096).low);
    for (const auto& v : a.high)
        ASSERT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()));
    EXPECT_NE(a.high, Spectrum(4096));
}
