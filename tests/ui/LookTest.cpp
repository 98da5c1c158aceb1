/*
 * Pins the default look: colours by index, text width and ascent, and the single shared instance.
 * Two tests read a local Look, so they leave no trace. The last edits the object that look() hands
 * out and puts its function back, because later tests in the process share it.
 */
#include "ui/Graphics.h"

#include <gtest/gtest.h>

namespace ravik::ui
{
namespace
{
TEST(UiLook, PaletteInOrder)
{
    const std::uint32_t expected[Look::paletteSize] = {0xffff8a3d, 0xff9778ff, 0xffb9a6ff, 0xff111119,
                                                       0xff15151f, 0xff050509, 0x1f9778ff, 0x3d9778ff,
                                                       0xffece9f6, 0xffa6a2bd, 0xff6f6b86};
    const Look l;
    for (int i = 0; i < Look::paletteSize; ++i)
        EXPECT_EQ(l.palette(i), expected[i]) << i;
    EXPECT_EQ(l.palette(-1), 0u);
    EXPECT_EQ(l.palette(Look::paletteSize), 0u);
    // 0.12 of 255 is 30.6, which rounds to alpha 0x1f; 0.24 gives 61.2 and 0x3d.
    EXPECT_EQ(withAlpha(l.accent, 0.12f), l.tint);
    EXPECT_EQ(withAlpha(l.accent, 0.24f), l.line);
}

TEST(UiLook, DefaultMetricsCountBytes)
{
    const Look l;
    struct Case
    {
        const char* name;
        String text;
        float size;
        float tracking;
        float expected;
    };
    // Width is bytes times size times (tracking + 0.6), so two two-byte characters count as four:
    // 4 * 13 * 0.68 = 35.36.
    const Case cases[] = {
        {"empty", "", 13, 0.06f, 0.0f},
        {"twoBytes", "ab", 10, 0.06f, (2.0f * 10.0f) * (0.06f + 0.6f)},
        {"noTracking", "ABCD", 13, 0.0f, (4.0f * 13.0f) * 0.6f},
        {"twoByteCharacters", "\xc3\xa4\xc3\xb6", 13, 0.08f, (4.0f * 13.0f) * (0.08f + 0.6f)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(l.width(c.text, c.size, c.tracking), c.expected) << c.name;
    EXPECT_EQ(l.width("\xc3\xa4\xc3\xb6", 13, 0.06f), l.width("abcd", 13, 0.06f));
    EXPECT_FLOAT_EQ(l.ascent(10), 8.0f);
}

TEST(UiLook, ProcessLookIsOneObjectAndReplaceable)
{
    Look& first = look();
    EXPECT_EQ(&first, &look());
    const auto saved = first.width;
    first.width = [](const String&, float, float) { return 42.0f; };
    EXPECT_EQ(look().width("x", 1, 0), 42.0f);
    first.width = saved;
}
} // namespace
} // namespace ravik::ui
