/*
 * Checks the path from EQ settings to the curves drawn from an impulse response. eqChain turns
 * settings into biquad sections, runChain filters samples through them, and chainDb gives their
 * response in closed form, so the two can be held against each other. The curve tests then cover
 * the 240-point logarithmic grid, levelling, the comb of two microphones and the band power,
 * mostly with impulses whose spectrum can be worked out by hand.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace ravik::synth;
using ravik::State;

namespace
{
// The counts below rely on the defaults adding no section: with only a high-pass set, exactly one
// is expected, so neither the default bells nor the default low-pass may contribute.
State::Eq eqOn()
{
    State::Eq eq;
    eq.on = true;
    return eq;
}

std::vector<double> impulse(std::size_t n)
{
    std::vector<double> x(n, 0.0);
    x[0] = 1.0;
    return x;
}

std::vector<float> toFloat(const std::vector<double>& x)
{
    return {x.begin(), x.end()};
}
} // namespace

TEST(EqChain, WhichSectionsAreBuilt)
{
    struct Case
    {
        const char* name;
        State::Eq eq;
        double rate;
        std::size_t sections;
    };
    // Starts each row from a fresh eqOn(), so a change made for one case can't leak into the next.
    auto with = [](auto change)
    {
        State::Eq eq = eqOn();
        change(eq);
        return eq;
    };
    const Case cases[] = {
        {"off",
         with(
             [](State::Eq& e)
             {
                 e.on = false;
                 e.highPass = 80;
                 e.bells[0].db = 6;
             }),
         48000, 0},
        {"on but flat",
         with(
             [](State::Eq& e) {
                 // A bell counts from 0.05 dB in either direction. These sit at 0.049, -0.049 and
                 // 0, so all three are dropped and the chain stays empty.
                 e.bells = {{{100, 0.049, 1}, {1000, -0.049, 1}, {5000, 0, 1}}};
             }),
         48000, 0},
        {"low-pass at the limit left out", with([](State::Eq& e) { e.lowPass = 21600; }), 48000, 0},
        {"low-pass above the limit left out", with([](State::Eq& e) { e.lowPass = 30000; }), 48000, 0},
        {"bell above the limit dropped",
         with(
             [](State::Eq& e) {
                 // At 48 kHz the limit is 21600 Hz, 0.45 of the rate, so 22000 Hz is too high. It
                 // depends on the rate: the next row keeps the same bell at 96 kHz.
                 e.bells[2] = {22000, 6, 1};
             }),
         48000, 0},
        {"same bell kept at 96k",
         with(
             [](State::Eq& e) {
                 e.bells[2] = {22000, 6, 1};
             }),
         96000, 1},
        {"bell at 0.05 dB counts", with([](State::Eq& e) { e.bells[1].db = 0.05; }), 48000, 1},
        {"slope 6",
         with(
             [](State::Eq& e)
             {
                 e.highPass = 80;
                 // Slope 6 is first order but still takes a whole section. Above it each section
                 // gives 12 dB per octave, so 12, 24 and 48 need 1, 2 and 4.
                 e.highPassSlope = 6;
             }),
         48000, 1},
        {"slope 12",
         with(
             [](State::Eq& e)
             {
                 e.highPass = 80;
                 e.highPassSlope = 12;
             }),
         48000, 1},
        {"slope 24",
         with(
             [](State::Eq& e)
             {
                 e.lowPass = 8000;
                 e.lowPassSlope = 24;
             }),
         48000, 2},
        {"slope 48",
         with(
             [](State::Eq& e)
             {
                 e.lowPass = 8000;
                 e.lowPassSlope = 48;
             }),
         48000, 4},
        {"slope 9 appends nothing",
         with(
             [](State::Eq& e)
             {
                 e.lowPass = 8000;
                 // A slope without a matching order adds no section; it is not rounded to 6 or 12.
                 e.lowPassSlope = 9;
             }),
         48000, 0},
        {"both filters and two bells",
         with(
             [](State::Eq& e)
             {
                 // The slopes stay at their defaults, which give one section per filter: 1 + 1 + 2
                 // bells = 4.
                 e.highPass = 80;
                 e.lowPass = 8000;
                 e.bells[0].db = 3;
                 e.bells[2].db = -3;
             }),
         48000, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eqChain(c.eq, c.rate).size(), c.sections) << c.name;
}

TEST(EqChain, HighPassAboveTheLimitMovesDown)
{
    State::Eq eq = eqOn();
    // Unlike a low-pass, which is left out at or above the limit, a high-pass is kept and its
    // corner pulled down to 21600. The comparison is exact, and the Q for a single second-order
    // section is 1 / (2 cos 45°) = 0.7071.
    eq.highPass = 30000;
    const auto chain = eqChain(eq, 48000);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0], designBiquad("hp", 21600, 1.0 / (2.0 * std::cos(std::numbers::pi / 4.0)), 0, 48000));
}

TEST(EqChain, EveryButterworthSlopeIsThreeDbDownAtItsCorner)
{
    for (int slope : {6, 12, 24, 48})
        for (bool highPass : {true, false})
            for (double fc : {80.0, 1000.0, 9000.0})
            {
                // butterworth appends to the chain it is given, so each combination needs an empty
                // one.
                std::vector<Biquad> chain;
                butterworth(chain, highPass, fc, slope, 48000);
                // A Butterworth filter passes half the power at its corner whatever its order: 10
                // log10(0.5) = -3.0103 dB. Cascaded sections reach this only if each has its own
                // Q; equal sections of -3 dB would add up.
                EXPECT_NEAR(chainDb(chain, fc, 48000), -3.0103, 1e-3)
                    << slope << (highPass ? " hp " : " lp ") << fc;
                // Octaves away from the corner the slope shows its order.
                const double far = highPass ? fc / 4.0 : fc * 1.5;
                // The limit is 80% of the nominal slope with 3 dB to spare. A 24 dB high-pass two
                // octaves down must lie below -0.8 * 24 * 2 + 3 = -35.4 dB.
                const double octaves = std::abs(std::log2(far / fc));
                if (!highPass && far > 20000)
                    continue;
                EXPECT_LT(chainDb(chain, far, 48000), -0.8 * slope * octaves + 3.0) << slope << " " << fc;
            }
}

TEST(EqChain, FlatPeakIsZeroDbAndEmptyChainIsZero)
{
    const std::vector<Biquad> flat{designBiquad("peak", 1000, 1, 0, 48000)};
    for (double f : {20.0, 999.0, 1000.0, 15000.0})
    {
        EXPECT_NEAR(chainDb(flat, f, 48000), 0.0, 1e-9) << f;
        EXPECT_EQ(chainDb({}, f, 48000), 0.0);
    }
}

TEST(EqChain, RunningTheChainGivesItsResponse)
{
    State::Eq eq = eqOn();
    eq.highPass = 100;
    eq.highPassSlope = 24;
    eq.lowPass = 6000;
    eq.lowPassSlope = 6;
    eq.bells[1] = {800, 5, 2};
    const auto chain = eqChain(eq, 48000);
    // Long enough for the impulse response to die away; a cut tail would make the spectrum differ
    // from the closed form.
    const std::size_t n = 65536;
    auto x = impulse(n);
    runChain(chain, x);
    Spectrum spectrum(x.begin(), x.end());
    fft(spectrum, false);
    // Bin k lies at k * 48000 / 65536 Hz. Bin 137 is about 100 Hz and 1092 about 800 Hz, next to
    // the high-pass corner and the bell; 8192 is exactly the low-pass corner of 6000 Hz.
    for (std::size_t k : {100u, 137u, 1092u, 5000u, 8192u})
    {
        const double f = 48000.0 * static_cast<double>(k) / static_cast<double>(n);
        EXPECT_NEAR(20.0 * std::log10(std::abs(spectrum[k])), chainDb(chain, f, 48000), 1e-6) << f;
    }
}

TEST(Curves, FrequencyGrid)
{
    EXPECT_DOUBLE_EQ(curveFrequency(0), 30.0);
    EXPECT_NEAR(curveFrequency(239), 12000.0, 0.01);
    // Exact on purpose: the power is taken in float and only then widened. Switching it to double
    // can change the low digits and fail here.
    EXPECT_EQ(curveFrequency(120), 30.0 * static_cast<double>(std::pow(400.0f, 120.0f / 239.0f)));
}

TEST(Curves, NoCurve)
{
    struct Case
    {
        const char* name;
        std::vector<float> ir;
        double rate;
    };
    // NaN has its own row because it compares false with everything, so a plain "rate <= 0" check
    // would let it through.
    const Case cases[] = {
        {"empty", {}, 48000},
        {"all zero", std::vector<float>(4800, 0.0f), 48000},
        {"zero rate", {1.0f}, 0},
        {"negative rate", {1.0f}, -48000},
        {"NaN rate", {1.0f}, std::nan("")},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(responseCurve(c.ir, c.rate).empty()) << c.name;
        // A bell that counts keeps the EQ from being flat, so the path with a real chain must
        // return an empty curve too.
        State::Eq eq = eqOn();
        eq.bells[0].db = 6;
        EXPECT_TRUE(responseCurveWithEq(c.ir, c.rate, eq).empty()) << c.name;
    }
    EXPECT_TRUE(combCurve({}, {1.0f}, 48000).empty());
}

TEST(Curves, UnitImpulseIsFlatAtZeroDb)
{
    const auto curve = responseCurve({1.0f}, 48000);
    ASSERT_EQ(curve.size(), 240u);
    for (float v : curve)
        EXPECT_NEAR(v, 0.0f, 1e-5f);
}

TEST(Curves, LongIrsAreCutForTheResponseButNotForTheComb)
{
    // A second impulse past sample 65536 would make a comb if it were seen.
    std::vector<float> ir(100000, 0.0f);
    ir[0] = 1.0f;
    ir[70000] = 1.0f;
    for (float v : responseCurve(ir, 48000))
        EXPECT_NEAR(v, 0.0f, 1e-5f);

    // The transform size is the next power of two, but at least 65536: 100000 samples need 131072.
    // A null pointer or negative length still gives the minimum size.
    EXPECT_EQ(paddedSpectrum(ir.data(), 100000).size(), 131072u);
    EXPECT_EQ(paddedSpectrum(ir.data(), 65536).size(), 65536u);
    EXPECT_EQ(paddedSpectrum(nullptr, 10).size(), 65536u);
    EXPECT_EQ(paddedSpectrum(ir.data(), -5).size(), 65536u);
}

TEST(Curves, LevellingTakesTheMeanOverOneHundredHertzToFiveKilohertz)
{
    // Any linear-phase shape: the levelled curve's mean over the band must be 0.
    std::vector<float> ir{0.2f, 1.0f, -0.3f, 0.05f};
    const auto curve = responseCurve(ir, 48000);
    double sum = 0.0;
    int points = 0;
    for (int i = 0; i < curvePoints; ++i)
        if (curveFrequency(i) >= 100.0 && curveFrequency(i) <= 5000.0)
        {
            sum += curve[static_cast<std::size_t>(i)];
            ++points;
        }
    // The band covers grid points 49 to 204. Levelling over a different range would leave a mean
    // other than zero.
    EXPECT_EQ(points, 156);
    EXPECT_NEAR(sum / points, 0.0, 1e-5);
    // Guards against a flat curve, for which the zero mean would prove nothing.
    EXPECT_GT(std::abs(curve.back()), 0.5f);
}

TEST(Curves, EqCurveFollowsTheChain)
{
    State::Eq eq = eqOn();
    eq.bells[0] = {250, 6, 1};
    eq.bells[2] = {3500, -4, 2};
    const auto chain = eqChain(eq, 48000);
    auto x = impulse(16384);
    runChain(chain, x);
    // The samples passed in already contain the EQ, and without it they would be a unit impulse at
    // 0 dB. The curve must therefore equal the chain's own dB values: neither applied twice nor
    // shifted by the EQ's mean.
    const auto curve = responseCurveWithEq(toFloat(x), 48000, eq);
    ASSERT_EQ(curve.size(), 240u);
    for (int i : {20, 60, 100, 150, 200})
        EXPECT_NEAR(curve[static_cast<std::size_t>(i)], chainDb(chain, curveFrequency(i), 48000), 0.3) << i;

    State::Eq flat = eqOn();
    EXPECT_EQ(responseCurveWithEq(toFloat(x), 48000, flat), responseCurve(toFloat(x), 48000));
}

TEST(Curves, CombOfTwoMicrophones)
{
    const std::vector<float> a{0.1f, 0.9f, -0.4f, 0.2f, 0.05f};
    std::vector<float> negated;
    for (float v : a)
        negated.push_back(-v);

    // The comb compares the power of the sum with the sum of the powers. Equal signals give |2A|²
    // / 2|A|² = 2, or 3.01 dB, whatever their spectrum; opposite ones cancel down to the floor.
    const auto same = combCurve(a, a, 48000);
    ASSERT_EQ(same.size(), 240u);
    for (float v : same)
        EXPECT_NEAR(v, 3.0103f, 1e-4f);
    for (float v : combCurve(a, negated, 48000))
        EXPECT_LT(v, -100.0f);

    // Half a millisecond apart: the first notch of the comb lies at 1 kHz.
    std::vector<float> early(48, 0.0f), late(48, 0.0f);
    early[0] = 1.0f;
    late[24] = 1.0f;
    const auto comb = combCurve(early, late, 48000);
    int nearest = 0;
    for (int i = 0; i < curvePoints; ++i)
        if (std::abs(curveFrequency(i) - 1000.0) < std::abs(curveFrequency(nearest) - 1000.0))
            nearest = i;
    // 24 samples are half a period at 1 kHz, so the impulses cancel there. The nearest grid point
    // misses 1 kHz slightly, hence only -15 dB is asked for.
    EXPECT_LT(comb[static_cast<std::size_t>(nearest)], -15.0f);
    // At 30 Hz the delay is just 5.4° of phase, so the sum is still almost 3 dB up.
    EXPECT_NEAR(comb[0], 3.0f, 0.1f);
}

TEST(Curves, BandPower)
{
    // With 64 bins at a rate of 64, bin k lies at k Hz. The huge bin 0 would show up at once if it
    // entered a mean.
    Spectrum s(64, std::complex<double>(1.0, 0.0));
    s[0] = 1e6;
    // Narrower than a bin, and at the very bottom: one bin, never bin 0.
    EXPECT_DOUBLE_EQ(bandPower(s, 64.0, 0.1, 1.01), 1.0 + 1e-20);
    s[5] = 3.0;
    // Bins 4 to 6 are averaged as power, so the amplitude 3 counts as 9. The 1e-20 added to the
    // result keeps a later logarithm finite.
    EXPECT_DOUBLE_EQ(bandPower(s, 64.0, 5.0, 1.0001), (1.0 + 9.0 + 1.0) / 3.0 + 1e-20);
    EXPECT_DOUBLE_EQ(bandPower({}, 48000.0, 1000.0, 1.06), 1e-20);
    EXPECT_DOUBLE_EQ(bandPower(s, 0.0, 1000.0, 1.06), 1e-20);
}
