// The ui layer's colour rules against the toolkit's own colour arithmetic, which the screen
// draws with: the SVG pictures and the screen must agree on every faded colour.
#include "ui/Graphics.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <random>

namespace
{
// Gives 130 colours as 0xAARRGGBB: ten chosen ones and 120 random ones.
std::vector<std::uint32_t> sampleColours()
{
    std::vector<std::uint32_t> colours = {0x00000000, 0xff000000, 0xffffffff, 0x00ffffff, 0x80ff8a3d,
                                          0x1f9778ff, 0x3d9778ff, 0x01ffffff, 0xfe010203, 0x7f808080};
    // The fixed seed makes a failure come back on the next run.
    std::mt19937 random(4106);
    // The alphas gather at both ends and around the middle, where rounding and division by a small
    // alpha matter most.
    const std::uint32_t alphas[] = {0, 1, 2, 31, 61, 127, 128, 200, 254, 255};
    for (int i = 0; i < 120; ++i)
        colours.push_back((alphas[random() % std::size(alphas)] << 24) | (random() & 0xffffffu));
    return colours;
}
} // namespace

TEST(ColourOracle, MixEqualsTheToolkitsInterpolation)
{
    const auto colours = sampleColours();
    const float fractions[] = {0.0f, 0.001f, 0.002f, 0.1f, 0.25f, 1.0f / 3.0f, 0.5f, 0.7f, 0.998f, 0.999f, 1.0f};
    // Each pair is tried in both orders, since rounding need not be the same from either side.
    for (const auto a : colours)
        for (const auto b : colours)
            for (const float t : fractions)
                ASSERT_EQ(ravik::ui::mix(a, b, t), juce::Colour(a).interpolatedWith(juce::Colour(b), t).getARGB())
                    << std::hex << a << " " << b << " " << t;
}

TEST(ColourOracle, AlphaAndBrightnessEqualTheToolkits)
{
    const auto colours = sampleColours();
    for (const auto c : colours)
    {
        const juce::Colour j(c);
        // Dividing a whole number gives exactly 0 and 1 at the ends, which adding up a step of
        // 0.001 would not.
        for (int i = 0; i <= 1000; ++i)
        {
            const float alpha = static_cast<float>(i) / 1000.0f;
            ASSERT_EQ(ravik::ui::withAlpha(c, alpha), j.withAlpha(alpha).getARGB()) << std::hex << c << " " << alpha;
        }
        // Factors run up to 2, so many products pass full alpha and the cap is compared as well.
        for (int i = 0; i <= 400; ++i)
        {
            const float factor = static_cast<float>(i) / 200.0f;
            ASSERT_EQ(ravik::ui::withMultipliedAlpha(c, factor), j.withMultipliedAlpha(factor).getARGB())
                << std::hex << c << " " << factor;
        }
        for (int i = 0; i <= 300; ++i)
        {
            const float amount = static_cast<float>(i) / 100.0f;
            ASSERT_EQ(ravik::ui::brightened(c, amount), j.brighter(amount).getARGB()) << std::hex << c << " " << amount;
        }
    }
}
