#pragma once

// The rule a host's sizes for the product's editor follow through the CLAP gui extension: the
// resize hints keep 960:530, and adjust_size gives the widest size at that aspect within 60 %
// to 300 % of the design size that fits the box asked for, in the host's pixels at any scale.
// Checked against an oracle that knows nothing of the wrapper's arithmetic.

#include <clap/ext/gui.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace tessaly::test
{
using Size = std::pair<uint32_t, uint32_t>;

// Every size the product's editor can take (each width within the limits with its height at
// 960:530 to the nearest pixel, halves up), and of these the widest that fits in the box; a box
// that none fits gives the smallest.
inline Size bestFit(Size box)
{
    Size best{576, 318};
    for (uint32_t w = 576; w <= 2880; ++w)
    {
        const auto h = static_cast<uint32_t>(std::floor(w * 530.0 / 960.0 + 0.5));
        if (h >= 318 && h <= 1590 && w <= box.first && h <= box.second)
            best = {w, h};
    }
    return best;
}

inline Size adjusted(const clap_plugin_gui_t* gui, const clap_plugin_t* plugin, Size s)
{
    EXPECT_TRUE(gui->adjust_size(plugin, &s.first, &s.second));
    return s;
}

inline std::optional<Size> sizeOf(const clap_plugin_gui_t* gui, const clap_plugin_t* plugin)
{
    Size s{};
    return gui->get_size(plugin, &s.first, &s.second) ? std::optional<Size>(s) : std::nullopt;
}

// The hints and the adjusted sizes of an editor that has been created at its design size.
inline void checkResizeRule(const clap_plugin_gui_t* gui, const clap_plugin_t* plugin)
{
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(gui->get_resize_hints(plugin, &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    ASSERT_GT(hints.aspect_ratio_height, 0u);
    EXPECT_EQ(uint64_t(hints.aspect_ratio_width) * 530, uint64_t(hints.aspect_ratio_height) * 960)
        << hints.aspect_ratio_width << ":" << hints.aspect_ratio_height;

    struct Case
    {
        const char* name;
        Size box, expected;
    };
    const uint32_t most = std::numeric_limits<uint32_t>::max();
    const Case cases[] = {
        {"design size", {960, 530}, {960, 530}},
        {"150 %", {1440, 795}, {1440, 795}},
        {"taller than the aspect", {1000, 700}, {1000, 552}},
        {"wider than the aspect", {2000, 600}, {1087, 600}},
        {"one above the smallest, height rounded down", {577, 319}, {577, 319}},
        {"one wider still fits by rounding", {578, 319}, {578, 319}},
        {"odd sizes", {1001, 1001}, {1001, 553}},
        {"smallest", {576, 318}, {576, 318}},
        {"below the smallest", {100, 100}, {576, 318}},
        {"too narrow", {575, 5000}, {576, 318}},
        {"too low", {5000, 317}, {576, 318}},
        {"nothing", {0, 0}, {576, 318}},
        {"largest", {2880, 1590}, {2880, 1590}},
        {"one above the largest", {2881, 1591}, {2880, 1590}},
        {"far above", {10000, 10000}, {2880, 1590}},
        {"the most a host can ask", {most, most}, {2880, 1590}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(adjusted(gui, plugin, c.box), c.expected) << c.name;
        EXPECT_EQ(bestFit(c.box), c.expected) << c.name << " (the oracle)";
    }

    // Every box, odd ones most of all, against the oracle; the result is itself a fixed point.
    std::mt19937 random(11);
    std::uniform_int_distribution<uint32_t> side(1, 3200);
    std::vector<Size> boxes;
    for (uint32_t w = 570; w <= 582; ++w)
        for (uint32_t h = 314; h <= 322; ++h)
        {
            boxes.push_back({w, h});
            boxes.push_back({w + 2305, h + 1272});
        }
    for (int i = 0; i < 1500; ++i)
        boxes.push_back({side(random), side(random)});
    for (const auto& box : boxes)
    {
        const Size got = adjusted(gui, plugin, box);
        ASSERT_EQ(got, bestFit(box)) << box.first << " x " << box.second;
        ASSERT_EQ(adjusted(gui, plugin, got), got) << box.first << " x " << box.second;
    }
    EXPECT_EQ(sizeOf(gui, plugin), Size(960, 530)) << "adjust_size changed the editor";
    EXPECT_FALSE(gui->adjust_size(plugin, nullptr, nullptr));

    // The host's scale: sizes in the host's pixels, the editor's limits scaled with them.
    ASSERT_TRUE(gui->set_scale(plugin, 2.0));
    EXPECT_EQ(sizeOf(gui, plugin), Size(1920, 1060));
    const Case scaled[] = {{"design size", {1920, 1060}, {1920, 1060}},
                           {"wider than the aspect", {5000, 1000}, {1812, 1000}},
                           {"below the smallest", {100, 100}, {1152, 636}},
                           {"far above", {10000, 10000}, {5760, 3180}}};
    for (const auto& c : scaled)
        EXPECT_EQ(adjusted(gui, plugin, c.box), c.expected) << c.name << " at scale 2";
    for (double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity(), 0.1, 100.0})
        EXPECT_FALSE(gui->set_scale(plugin, bad)) << bad;
    EXPECT_EQ(sizeOf(gui, plugin), Size(1920, 1060));
    ASSERT_TRUE(gui->set_scale(plugin, 1.0));
    EXPECT_EQ(sizeOf(gui, plugin), Size(960, 530));
}
} // namespace tessaly::test
