/*
 * Checks how a SizeRule turns a requested window size into an allowed one, first alone through
 * constrain() and then within an available area through fitInto(). The height sets a scale against
 * the base height, and the width limits grow and shrink with that scale.
 */
#include "ui/Graphics.h"

#include <gtest/gtest.h>

namespace ravik::ui
{
namespace
{
using Size = SizeRule::Size;

const SizeRule editor{530, 960, 960, 0.6, 3.0};
const SizeRule wide{530, 800, 1200, 0.6, 3.0};

struct ConstrainCase
{
    const char* name;
    SizeRule rule;
    Size in;
    Size expected;
};

TEST(SizeRule, Constrain)
{
    // For the editor rule the scale is height / 530, held between 0.6 and 3. Height 0 gives 318
    // and 960 * 0.6 = 576; height 700 gives 960 * 700 / 530 = 1267.9, rounded to 1268.
    const ConstrainCase cases[] = {
        {"zeroToMinimum", editor, {0, 0}, {576, 318}},
        {"hugeToMaximum", editor, {5000, 5000}, {2880, 1590}},
        {"baseKept", editor, {960, 530}, {960, 530}},
        {"widthFollowsHeight", editor, {100, 700}, {1268, 700}},
        {"negativeToMinimum", editor, {-50, -50}, {576, 318}},
        {"wideRuleCapsWidth", wide, {2000, 530}, {1200, 530}},
        {"wideRuleRaisesWidth", wide, {100, 530}, {800, 530}},
        {"wideRuleKeepsBetween", wide, {1000, 530}, {1000, 530}},
        {"narrowerMaximumFollowsMinimum", SizeRule{530, 960, 500, 0.6, 3.0}, {5000, 530}, {960, 530}},
        {"zeroBaseHeightPassesThrough", SizeRule{0, 960, 960, 0.6, 3.0}, {123, 45}, {123, 45}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule.constrain(c.in), c.expected)
            << c.name << ": got " << c.rule.constrain(c.in).width << " x " << c.rule.constrain(c.in).height;
}

struct FitCase
{
    const char* name;
    SizeRule rule;
    Size wanted;
    Size available;
    Size expected;
};

TEST(SizeRule, FitInto)
{
    // Height 706 is the tallest that fits 1280 across, since 707 would already need 1281. The
    // minimum wins over the area, so 300 x 200 still yields 576 x 318.
    const FitCase cases[] = {
        {"noAreaKeepsConstrained", editor, {1920, 1060}, {0, 0}, {1920, 1060}},
        {"negativeAreaKeepsConstrained", editor, {100, 100}, {-5, 400}, {576, 318}},
        {"fitsAlready", editor, {960, 530}, {1920, 1080}, {960, 530}},
        {"shrinksToLaptop", editor, {1920, 1060}, {1280, 720}, {1279, 706}},
        {"neverBelowMinimum", editor, {1920, 1060}, {300, 200}, {576, 318}},
        {"heightBound", editor, {1920, 1060}, {3000, 600}, {1087, 600}},
        {"wideRuleShrinksWidthFirst", wide, {1200, 530}, {1000, 800}, {1000, 530}},
    };
    for (const auto& c : cases)
    {
        const Size got = c.rule.fitInto(c.wanted, c.available);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << got.width << " x " << got.height;
    }
}
} // namespace
} // namespace ravik::ui
