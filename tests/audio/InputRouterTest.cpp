/*
 * Checks the text form of an input choice, how a stored choice is matched to a device's active
 * inputs, and how the router fades between inputs. A choice holds a mode (0 for one input, 1 for
 * "+", 2 for "/") and two channels counted from 0, while the text counts from 1. Active inputs are
 * given as a 64-bit mask whose bit k stands for channel k. The router tests call reset() with a
 * rate and a mask first, then choose(), then process(), and read the fade from constant input
 * signals.
 */
#include "audio/InputRouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace ravik::app
{
namespace
{
using velmora::appkit::InputChoice;
using velmora::appkit::InputMemory;

TEST(InputChoice, ParsesAndPrintsChannelNumbers)
{
    // The whole text must match: one or two numbers from 1 to 64, with no spaces, signs or further
    // parts.
    const struct
    {
        const char* text;
        std::optional<InputChoice> expected;
    } cases[] = {
        {"1", InputChoice{0, 0, 0}},
        {"64", InputChoice{0, 63, 0}},
        {"07", InputChoice{0, 6, 0}},
        {"3+4", InputChoice{1, 2, 3}},
        {"3/4", InputChoice{2, 2, 3}},
        {"65", std::nullopt},
        {"0", std::nullopt},
        {"a", std::nullopt},
        {"123", std::nullopt},
        {"1+", std::nullopt},
        {"", std::nullopt},
        {"+2", std::nullopt},
        {" 1", std::nullopt},
        {"1+2+3", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(InputChoice::parse(c.text), c.expected) << '"' << c.text << '"';
        // "07" parses but prints as "7", so a leading zero cannot make the round trip.
        if (c.expected && c.text[0] != '0')
        {
            EXPECT_EQ(c.expected->toText(), c.text);
        }
    }
}

TEST(InputMemory, RecallsWhatTheDeviceStillOffers)
{
    std::map<std::string, std::string> store{{"inputOf Big", "9"},
                                             {"inputOf Pair", "2"},
                                             {"inputOf Broken", "x"},
                                             {"inputOf Sum", "1+2"},
                                             {"inputOf Far", "1+9"}};
    // The lookup tests count() first, because operator[] would add an empty entry for an unknown
    // device.
    const InputMemory memory{[&](std::string key) { return store.count(key) ? store[key] : std::string(); },
                             [&](std::string key, std::string value) { store[key] = value; }};
    // "Far" stores channels 0 and 8. With mask 0b101 channel 8 is missing, so the pair becomes 0
    // and 2; with 0b100 one input is left and the mode falls back to 0.
    const struct
    {
        const char* device;
        std::uint64_t mask;
        InputChoice fallback, expected;
        const char* name;
    } cases[] = {
        {"Big", 0b11, {}, {0, 0, 0}, "stored channel missing: first active"},
        {"Pair", 0b11, {}, {0, 1, 0}, "stored channel kept"},
        {"Broken", 0b110, {0, 2, 0}, {0, 2, 0}, "invalid text: fallback"},
        {"Unknown", 0b110, {0, 0, 0}, {0, 1, 0}, "fallback inactive: first active"},
        {"Unknown", 0, {}, {0, 0, 0}, "nothing active"},
        {"Sum", 0b11, {}, {1, 0, 1}, "sum kept"},
        {"Far", 0b101, {}, {1, 0, 2}, "sum moved to the two first active"},
        {"Far", 0b100, {}, {0, 2, 0}, "sum with one active input becomes one input"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(memory.recall(c.device, c.mask, c.fallback), c.expected) << c.name;

    memory.remember("New", {0, 4, 0});
    EXPECT_EQ(store["inputOf New"], "5");
    // Without load and save functions, recall works from the fallback and remember does nothing.
    const InputMemory empty;
    EXPECT_EQ(empty.recall("Big", 0b1000, {0, 3, 0}), (InputChoice{0, 3, 0}));
    empty.remember("Big", {});
}

TEST(InputRouter, MapsActiveInputsToCallbackPositions)
{
    InputRouter router;
    // The callback receives the active channels packed together, so channel 5 arrives as buffer 1
    // and the inactive ones map to -1.
    router.reset(48000.0, (1u << 0) | (1u << 5));
    EXPECT_EQ(router.mapEntry(0), 0);
    EXPECT_EQ(router.mapEntry(5), 1);
    EXPECT_EQ(router.mapEntry(1), -1);
    EXPECT_EQ(router.mapEntry(63), -1);
}

// Holds two constant signals of different sign and size, so that an output value shows the share
// of each input.
struct TwoInputs
{
    InputRouter router;
    std::vector<float> one = std::vector<float>(64, 1.0f), two = std::vector<float>(64, -2.0f);
    TwoInputs() { router.reset(48000.0, 0b11); }
    // Works in whole blocks of 64, so other sample counts are rounded up.
    std::vector<float> run(int samples)
    {
        std::vector<float> out;
        std::vector<float> block(64);
        const float* inputs[2] = {one.data(), two.data()};
        float* outputs[1] = {block.data()};
        for (int done = 0; done < samples; done += 64)
        {
            router.process(inputs, 2, outputs, 1, 64);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
};

TEST(InputRouter, FadesToANewInputOver20Ms)
{
    TwoInputs t;
    EXPECT_EQ(t.run(64).back(), 1.0f) << "input 1 at once after a start";
    t.router.choose(1);
    const auto out = t.run(1024);
    EXPECT_EQ(t.router.rampSamplesLeft(), 0);
    // 960 samples at 48 kHz: 1·(1 − g) − 2·g with g rising by 1/960 per sample.
    EXPECT_NEAR(out[479], 1.0f - 3.0f * 0.5f, 1e-3f);
    EXPECT_GT(out[958], -2.0f);
    EXPECT_EQ(out[960], -2.0f);
    EXPECT_EQ(t.router.takePeak(0), 1.0f) << "every active input is metered";
    EXPECT_EQ(t.router.takePeak(1), 2.0f);
    // Reading a peak resets it, so a second read with no audio between gives 0. Peaks are absolute
    // values: -2 reads as 2.
    EXPECT_EQ(t.router.takePeak(1), 0.0f);

    t.router.choose(70);
    const auto silent = t.run(1024);
    EXPECT_EQ(silent.back(), 0.0f) << "a first channel above 63 selects nothing";
}

TEST(InputRouter, RampCountIsTwentyMillisecondsAndTwoSamples)
{
    for (const double rate : {44100.0, 48000.0, 96000.0})
    {
        InputRouter router;
        router.reset(rate, 0b11);
        router.choose(1);
        std::vector<float> in(1, 0.0f), out(1);
        const float* inputs[2] = {in.data(), in.data()};
        float* outputs[1] = {out.data()};
        router.process(inputs, 2, outputs, 1, 1);
        // One sample has already been processed, hence the + 1. At 48 kHz the count is 960 + 2 =
        // 962.
        EXPECT_EQ(router.rampSamplesLeft() + 1, static_cast<int>(std::ceil(0.02 * rate)) + 2) << rate;
    }
}
} // namespace
} // namespace ravik::app
