/*
 * Checks the renderer that turns a cabinet and one or two microphones into a normalised impulse
 * response. mixed() renders each microphone, keeps the result in a cache, and then applies blend,
 * shift, polarity and EQ, so those can change without a new render. renders() is a running total,
 * and the tests take its difference around a call to see what was rendered again. With two
 * microphones the shares a and b must add up to the mix.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

using namespace ravik::synth;
using ravik::State;

namespace
{
// The default preset has a single microphone; switching B on is what makes mixed() fill the shares
// a and b.
State twoMics()
{
    State s = ravik::defaultPresetState();
    s.micB.on = true;
    return s;
}

float peakOf(const std::vector<float>& v)
{
    float p = 0.0f;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}

// The strict comparison keeps the first of equal peaks. An empty or silent vector gives 0.
std::size_t loudestAt(const std::vector<float>& v)
{
    std::size_t at = 0;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) > std::abs(v[at]))
            at = i;
    return at;
}

// The sizes are asserted first because the loop indexes all three vectors by the mix. A failed
// ASSERT only leaves this helper; the calling test runs on.
void expectSharesAddUp(const PairParts& p)
{
    ASSERT_EQ(p.a.size(), p.mix.size());
    ASSERT_EQ(p.b.size(), p.mix.size());
    for (std::size_t i = 0; i < p.mix.size(); ++i)
        ASSERT_NEAR(p.mix[i], p.a[i] + p.b[i], 1e-6f) << i;
}
} // namespace

TEST(PairRenderer, KeyText)
{
    MicSetup sm57;
    sm57.model = "sm57";
    sm57.x = -0.3;
    sm57.distance = 0.03;
    sm57.back = 0;
    // The key must spell out whatever changes a render, or two different setups would share one
    // cache entry. Unset texts and flags leave their field empty, so the later fields keep their
    // position.
    EXPECT_EQ(PairRenderer::key("4x12-closed", sm57, -1.0, 16384, 48000.0),
              "4x12-closed|sm57|||||-0.300000|0.000000|0.030000|1|0.0000|0.0000|0|-1|16384|48000|");
    MicSetup other = sm57;
    other.wall = true;
    other.speaker = "dark";
    other.cone = "paper";
    other.horn = false;
    // The third argument is written with twelve significant digits, so a tiny value like this one
    // isn't rounded to zero.
    EXPECT_EQ(PairRenderer::key("2x12-open", other, 0.000123456789012345, 8192, 44100.0),
              "2x12-open|sm57|dark|wall|paper||-0.300000|0.000000|0.030000|0|0.0000|0.0000|0|0."
              "000123456789012|8192|"
              "44100|");
}

TEST(PairRenderer, Delayed)
{
    std::vector<double> impulse(200, 0.0);
    impulse[10] = 1.0;
    // 1 ms is 48 samples at 48 kHz, so the impulse moves from 10 to 58 while the length stays 200.
    const auto later = PairRenderer::delayed(impulse, 0.001, 48000.0);
    ASSERT_EQ(later.size(), 200u);
    EXPECT_NEAR(later[58], 1.0, 1e-9);
    EXPECT_NEAR(later[10], 0.0, 1e-9);

    // Half a sample is a phase shift: the impulse is shared by its two neighbours.
    const auto half = PairRenderer::delayed(impulse, 0.5 / 48000.0, 48000.0);
    EXPECT_NEAR(half[10], half[11], 1e-9);
    EXPECT_GT(half[10], 0.5);

    // A negligible or NaN delay must return the input bit for bit, without the rounding of a
    // transform.
    EXPECT_EQ(PairRenderer::delayed(impulse, 1e-13, 48000.0), impulse);
    EXPECT_EQ(PairRenderer::delayed(impulse, std::nan(""), 48000.0), impulse);
    EXPECT_TRUE(PairRenderer::delayed({}, 0.001, 48000.0).empty());
}

TEST(PairRenderer, LevelsOfSilenceStayFinite)
{
    // The floor of 1e-30 keeps later divisions and logarithms finite for silent and empty input.
    EXPECT_EQ(PairRenderer::weightedPower(std::vector<float>(100, 0.0f), 48000.0), 1e-30);
    EXPECT_EQ(PairRenderer::weightedPower({}, 48000.0), 1e-30);
    EXPECT_DOUBLE_EQ(PairRenderer::bandLevel(8192, 48000.0, {}), std::sqrt(1e-30));
    // A unit impulse has |X| = 1 in every bin: bins 85..341 of 8192 at 48 kHz.
    EXPECT_NEAR(PairRenderer::bandLevel(8192, 48000.0, {1.0}), std::sqrt(257.0), 1e-9);
}

TEST(PairRenderer, OneMicrophone)
{
    PairRenderer renderer;
    const auto parts =
        renderer.mixed(parseTable(), "4x12-closed", Pair(ravik::defaultPresetState()), 16384, 48000.0);
    // The result is 100 ms at 48 kHz, shorter than the 16384 asked for, and its peak is normalised
    // to 0.5.
    ASSERT_EQ(parts.mix.size(), 4800u);
    EXPECT_FLOAT_EQ(peakOf(parts.mix), 0.5f);
    EXPECT_TRUE(parts.a.empty());
    EXPECT_TRUE(parts.b.empty());
    EXPECT_EQ(parts.mixGain, 1.0f);
    EXPECT_EQ(renderer.renders(), 1u);
    // The same request again must come from the cache, so the total stays at 1.
    renderer.mixed(parseTable(), "4x12-closed", Pair(ravik::defaultPresetState()), 16384, 48000.0);
    EXPECT_EQ(renderer.renders(), 1u);
}

TEST(PairRenderer, TwoMicrophonesRenderOnlyWhatChanged)
{
    PairRenderer renderer;
    const Table& table = parseTable();
    const State base = twoMics();
    const auto first = renderer.mixed(table, base.box, Pair(base), 16384, 48000.0);
    ASSERT_EQ(first.mix.size(), 4800u);
    EXPECT_FLOAT_EQ(peakOf(first.mix), 0.5f);
    expectSharesAddUp(first);
    EXPECT_EQ(renderer.renders(), 2u);

    struct Case
    {
        const char* name;
        void (*change)(State&);
        std::size_t renders;
    };
    // Blend, shift, polarity and EQ work on finished renders and cost nothing. A change to one
    // microphone renders that one again; the speaker is part of both keys and costs two.
    const Case cases[] = {
        {"same again", [](State&) {}, 0},
        {"blend", [](State& s) { s.blend = 0.8; }, 0},
        {"shift", [](State& s) { s.shift = 0.3; }, 0},
        {"invert", [](State& s) { s.invert = true; }, 0},
        {"eq",
         [](State& s)
         {
             s.eq.on = true;
             s.eq.bells[1].db = 6;
         },
         0},
        {"move B", [](State& s) { s.micB.x = 0.1; }, 1},
        {"move A", [](State& s) { s.micA.distance = 0.05; }, 1},
        {"B's model", [](State& s) { s.micB.model = "u87"; }, 1},
        {"speaker of both", [](State& s) { s.speaker = "dark"; }, 2},
    };
    for (const auto& c : cases)
    {
        State s = base;
        c.change(s);
        // Brings the base renders back into the cache after the previous case, so the count taken
        // next covers only this case's change.
        renderer.mixed(table, s.box, Pair(base), 16384, 48000.0);
        const std::size_t before = renderer.renders();
        const auto parts = renderer.mixed(table, s.box, Pair(s), 16384, 48000.0);
        EXPECT_EQ(renderer.renders() - before, c.renders) << c.name;
        EXPECT_FLOAT_EQ(peakOf(parts.mix), 0.5f) << c.name;
        expectSharesAddUp(parts);
    }

    // Another table object empties the cache even where the keys would match.
    const Table copy = table;
    const std::size_t before = renderer.renders();
    renderer.mixed(copy, base.box, Pair(base), 16384, 48000.0);
    EXPECT_EQ(renderer.renders() - before, 2u);
}

TEST(PairRenderer, AlignDecidesWhoIsRenderedAgain)
{
    // The first sample reaching 20% of the peak. Being relative to the peak, it isn't affected by
    // how the mix was normalised.
    auto onset = [](const std::vector<float>& v)
    {
        const float threshold = 0.2f * peakOf(v);
        std::size_t i = 0;
        while (i < v.size() && std::abs(v[i]) < threshold)
            ++i;
        return static_cast<double>(i);
    };
    PairRenderer renderer;
    State s = twoMics();
    s.micB.distance = 0.3; // B hears the cabinet later than A
    const auto aligned = renderer.mixed(parseTable(), s.box, Pair(s), 16384, 48000.0);
    // Without alignment B keeps its longer travel time, which is part of its render, so it can't
    // be taken from the cache.
    s.align = false;
    const std::size_t before = renderer.renders();
    const auto apart = renderer.mixed(parseTable(), s.box, Pair(s), 16384, 48000.0);
    // Only the later microphone changes its time origin.
    EXPECT_EQ(renderer.renders() - before, 1u);
    const Pair pair(s);
    // The arrival times are in seconds; the rate turns their difference into samples. B's onset
    // must move by this lag, give or take the whole-sample steps of onset().
    const double lag = (firstArrival(cabFor(parseTable(), s.box, pair.b, 48000.0)) -
                        firstArrival(cabFor(parseTable(), s.box, pair.a, 48000.0))) *
                       48000.0;
    EXPECT_GT(lag, 20.0);
    EXPECT_NEAR(onset(apart.b) - onset(aligned.b), lag, 2.0);
    EXPECT_NEAR(onset(apart.a), onset(aligned.a), 1.0);
}

TEST(PairRenderer, ShiftPolarityAndEq)
{
    PairRenderer renderer;
    const Table& table = parseTable();
    const State base = twoMics();
    const auto plain = renderer.mixed(table, base.box, Pair(base), 16384, 48000.0);

    State shifted = base;
    shifted.shift = 1.0;
    const auto later = renderer.mixed(table, base.box, Pair(shifted), 16384, 48000.0);
    // A shift of 1.0 is 1 ms, 48 samples, and a positive value delays B alone. The position of the
    // peak is compared because normalisation may change its height.
    EXPECT_EQ(loudestAt(later.b), loudestAt(plain.b) + 48);
    EXPECT_EQ(loudestAt(later.a), loudestAt(plain.a));

    State inverted = base;
    inverted.invert = true;
    const auto flipped = renderer.mixed(table, base.box, Pair(inverted), 16384, 48000.0);
    // The normalisation may differ; the ratio of A's share is the common scale.
    const std::size_t at = loudestAt(plain.a);
    const double scale = flipped.a[at] / plain.a[at];
    for (std::size_t i = 0; i < plain.a.size(); i += 7)
    {
        EXPECT_NEAR(flipped.a[i], scale * plain.a[i], 1e-6) << i;
        EXPECT_NEAR(flipped.b[i], -scale * plain.b[i], 1e-6) << i;
    }

    State flat = base;
    flat.eq.on = true;
    const auto flatParts = renderer.mixed(table, base.box, Pair(flat), 16384, 48000.0);
    // An EQ that is on but flat has no sections, so the mix must match exactly and the gains stay
    // at exactly 1.
    EXPECT_EQ(flatParts.mix, plain.mix);
    EXPECT_EQ(flatParts.mixGain, 1.0f);
    EXPECT_EQ(flatParts.aGain, 1.0f);
    EXPECT_EQ(flatParts.bGain, 1.0f);

    State boosted = base;
    boosted.eq.on = true;
    boosted.eq.bells[1] = {800, 9, 1};
    const auto eqParts = renderer.mixed(table, base.box, Pair(boosted), 16384, 48000.0);
    EXPECT_FLOAT_EQ(peakOf(eqParts.mix), 0.5f);
    expectSharesAddUp(eqParts);
    EXPECT_GT(eqParts.mixGain, 1.2f);
    EXPECT_GT(eqParts.aGain, 1.2f);

    State one = ravik::defaultPresetState();
    one.eq = boosted.eq;
    const auto oneParts = renderer.mixed(table, one.box, Pair(one), 16384, 48000.0);
    // With one microphone there are no shares, so only the gain of the mix reacts to the EQ.
    EXPECT_EQ(oneParts.aGain, 1.0f);
    EXPECT_EQ(oneParts.bGain, 1.0f);
    EXPECT_GT(oneParts.mixGain, 1.2f);
}

TEST(PairRenderer, RequestsThatGiveNoResult)
{
    PairRenderer renderer;
    // The pair itself is valid, so each row fails through its one bad argument. Length 1 is a
    // power of two and still refused.
    const Pair pair(twoMics());
    struct Case
    {
        const char* name;
        const char* box;
        std::size_t length;
        double rate;
    };
    const Case cases[] = {
        {"unknown cabinet", "8x12-closed", 16384, 48000},
        {"empty box", "", 16384, 48000},
        {"length not a power of two", "4x12-closed", 10000, 48000},
        {"length 1", "4x12-closed", 1, 48000},
        {"rate 0", "4x12-closed", 16384, 0},
    };
    // One renderer serves all rows, so the final count of 0 shows that none of them rendered
    // anything.
    for (const auto& c : cases)
        EXPECT_TRUE(renderer.mixed(parseTable(), c.box, pair, c.length, c.rate).mix.empty()) << c.name;
    EXPECT_EQ(renderer.renders(), 0u);
}

TEST(PairRenderer, CancelledCallEmptiesTheCache)
{
    PairRenderer renderer;
    const Pair pair(twoMics());
    renderer.mixed(parseTable(), "4x12-closed", pair, 8192, 48000.0);
    EXPECT_EQ(renderer.renders(), 2u);
    // Declared outside the block so that it outlives the scope, which is given its address.
    std::atomic<bool> cancel{false};
    {
        const CancelScope scope(&cancel);
        State moved = twoMics();
        // Moving B gives the call something to render; the base pair would already be in the
        // cache.
        moved.micB.x = 0.0;
        // Set before the call, so the test needs no second thread and no timing.
        cancel = true;
        const auto parts = renderer.mixed(parseTable(), "4x12-closed", Pair(moved), 8192, 48000.0);
        EXPECT_TRUE(parts.mix.empty());
        EXPECT_TRUE(parts.a.empty());
        EXPECT_TRUE(parts.b.empty());
    }
    const std::size_t before = renderer.renders();
    const auto parts = renderer.mixed(parseTable(), "4x12-closed", pair, 8192, 48000.0);
    // A was rendered before the cancelled call and hasn't changed, yet both are rendered again:
    // the whole cache is dropped, not just the unfinished entry.
    EXPECT_EQ(renderer.renders() - before, 2u);
    EXPECT_FLOAT_EQ(peakOf(parts.mix), 0.5f);
}

// The IR a user downloads, read back by libsndfile.
TEST(PairRenderer, DefaultPresetIrFileReadsBack)
{
    PairRenderer renderer;
    const auto parts =
        renderer.mixed(parseTable(), "4x12-closed", Pair(ravik::defaultPresetState()), 16384, 48000.0);
    const WavInfo info{"Default", "", "Guitar Tessaly", "", "ravik = 1\nbox = \"4x12-closed\"\n"};
    const auto bytes = writeWav(parts.mix, 48000, 24, &info);
    const auto path = std::filesystem::path(testing::TempDir()) / "tessaly-default-ir.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before libsndfile opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    SF_INFO format{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.frames, 4800);
    EXPECT_STREQ(sf_get_string(file, SF_STR_TITLE), "Default");
    EXPECT_STREQ(sf_get_string(file, SF_STR_SOFTWARE), "Guitar Tessaly");
    std::vector<float> read(4800);
    EXPECT_EQ(sf_read_float(file, read.data(), 4800), 4800);
    // Exact equality works because a float holds 24-bit samples without loss. The comparison is
    // with the quantised mix, since the file no longer has the finer float values.
    EXPECT_EQ(read, quantize24(parts.mix));
    sf_close(file);
    std::filesystem::remove(path);
}
