/*
 * Pins the colour functions to fixed results without needing the toolkit. Each test hands a list
 * of named cases to check, with the colour already computed, so one wrong case does not hide the
 * others. Besides ordinary amounts the cases cover values outside the range, infinity and NaN.
 */
#include "ui/Graphics.h"

#include <gtest/gtest.h>

#include <limits>

namespace ravik::ui
{
namespace
{
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct ColourCase
{
    const char* name;
    std::uint32_t got;
    std::uint32_t expected;
};

void check(std::initializer_list<ColourCase> cases)
{
    // The message repeats both colours in hex, because EXPECT_EQ prints them as decimal numbers.
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name << std::hex << ": got 0x" << c.got << ", expected 0x"
                                     << c.expected;
}

TEST(ColourRules, AlphaReplaced)
{
    // 0.12 * 255 is 30.6 and rounds to 31, which is 0x1f; 127.5 becomes 128. Amounts outside 0 to
    // 1 are clamped, and NaN counts as 0.
    check({
        {"tint", withAlpha(0xff9778ff, 0.12f), 0x1f9778ff},
        {"line", withAlpha(0xff9778ff, 0.24f), 0x3d9778ff},
        {"halfRoundsToEven", withAlpha(0xff000000, 0.5f), 0x80000000},
        {"aboveOne", withAlpha(0x00123456, 2.0f), 0xff123456},
        {"negative", withAlpha(0xff123456, -1.0f), 0x00123456},
        {"nan", withAlpha(0xff123456, nan), 0x00123456},
    });
}

TEST(ColourRules, AlphaMultiplied)
{
    // 0x1f is 31, and half of it, 15.5, becomes 16. An infinite factor gives full alpha.
    check({
        {"half", withMultipliedAlpha(0x80ffffff, 0.5f), 0x40ffffff},
        {"halfStepRoundsToEven", withMultipliedAlpha(0x1f000000, 0.5f), 0x10000000},
        {"capped", withMultipliedAlpha(0xffffffff, 2.0f), 0xffffffff},
        {"zero", withMultipliedAlpha(0x80ffffff, 0.0f), 0x00ffffff},
        {"infinite", withMultipliedAlpha(0x80ffffff, inf), 0xffffffff},
        {"nan", withMultipliedAlpha(0x80ffffff, nan), 0x00ffffff},
    });
}

TEST(ColourRules, Brightened)
{
    // The results follow 255 - (255 - c) / (1 + amount), truncated: 0x20 by 1 is 255 - 111.5 =
    // 143.5, so 0x8f. An amount of -1 would divide by zero and leaves the colour alone.
    check({
        {"blackByOne", brightened(0xff000000, 1.0f), 0xff7f7f7f},
        {"truncated", brightened(0xff204060, 1.0f), 0xff8f9faf},
        {"alphaKept", brightened(0x40000000, 3.0f), 0x40bfbfbf},
        {"zeroKeeps", brightened(0xff204060, 0.0f), 0xff204060},
        {"darkeningFactor", brightened(0xff808080, -0.5f), 0xff010101},
        {"minusOneKeeps", brightened(0xff204060, -1.0f), 0xff204060},
        {"nanKeeps", brightened(0xff204060, nan), 0xff204060},
        {"infinityGivesWhite", brightened(0xff204060, inf), 0xffffffff},
    });
}

// Expected values worked out by hand in the toolkit's premultiplied 8-bit blend.
TEST(ColourRules, Mix)
{
    // At 0 or below, at 1 or above and for NaN, one input comes back bit for bit. Fading to
    // transparent keeps the hue, as colours are weighted by alpha; the 8-bit steps cost blue one
    // unit, 0x3d to 0x3c.
    check({
        {"zeroGivesFirst", mix(0x80123456, 0xff654321, 0.0f), 0x80123456},
        {"negativeGivesFirst", mix(0x80123456, 0xff654321, -2.0f), 0x80123456},
        {"nanGivesFirst", mix(0x80123456, 0xff654321, nan), 0x80123456},
        {"oneGivesSecond", mix(0x80123456, 0xff654321, 1.0f), 0xff654321},
        {"aboveOneGivesSecond", mix(0x80123456, 0xff654321, 7.0f), 0xff654321},
        {"blackToWhite", mix(0xff000000, 0xffffffff, 0.5f), 0xff7f7f7f},
        {"opaqueToTransparent", mix(0xffff8a3d, 0x00000000, 0.5f), 0x7fff8a3c},
        {"greenToRedQuarter", mix(0xff3fae6a, 0xffd5455a, 0.25f), 0xff649366},
    });
}
} // namespace
} // namespace ravik::ui
