/*
 * Checks how the preset arrows walk the list of presets, with plain data and no window. library()
 * fills an Input's lists and choosing() marks its current entry; the tables then give it to
 * steps() for the whole walk or to step() for one move. A walk starts at Default, goes through the
 * factory presets style by style and ends with the user presets. Stepping finds the current entry
 * in that walk and moves by one, wrapping at both ends.
 */
#include "appkit/PresetMenu.h"

#include <gtest/gtest.h>

using namespace velmora::appkit::presetmenu;

namespace
{
constexpr int D = Step::defaultSetting, F = Step::factoryPreset, U = Step::userPreset;

Input library(std::vector<int> factoryStyles, std::vector<std::string> users)
{
    Input in;
    in.styles = {"Clean", "Crunch"};
    for (size_t j = 0; j < factoryStyles.size(); ++j)
        in.factory.push_back({factoryStyles[j], "factory " + std::to_string(j)});
    in.user = std::move(users);
    return in;
}

// Takes the Input by value, so one library can serve many rows of a table without being changed by
// them.
Input choosing(Input in, int kind, int factoryIndex, std::string name)
{
    in.currentKind = kind;
    in.currentFactory = factoryIndex;
    in.currentName = std::move(name);
    return in;
}
} // namespace

TEST(PresetMenu, DefaultInputAndItem)
{
    const Input in;
    EXPECT_TRUE(in.styles.empty() && in.factory.empty() && in.user.empty());
    EXPECT_EQ(in.currentKind, 0);
    EXPECT_EQ(in.currentFactory, -1);
    EXPECT_EQ(in.defaultName, "Default");
    EXPECT_FALSE(in.modified);

    const Item item(7, "Save", false, true);
    EXPECT_EQ(item.kind, Item::entry);
    EXPECT_EQ(item.id, 7);
    EXPECT_EQ(item.text, "Save");
    EXPECT_FALSE(item.enabled);
    EXPECT_TRUE(item.ticked);
    EXPECT_TRUE(item.children.empty());
}

TEST(PresetMenu, WalkOrder)
{
    struct Case
    {
        const char* name;
        Input input;
        std::vector<Step> expected;
    };
    // With two styles the valid style numbers are 0 and 1, so {2, -1, 0} leaves only the third
    // preset. It keeps its index in the factory list, 2, instead of being renumbered by its place
    // in the walk.
    const Case cases[] = {
        {"nothing but Default", Input{}, {{D, -1}}},
        {"factory grouped by style in style order",
         library({1, 0, 1}, {}),
         {{D, -1}, {F, 1}, {F, 0}, {F, 2}}},
        {"a style outside the list is left out", library({2, -1, 0}, {}), {{D, -1}, {F, 2}}},
        {"user presets last, in list order",
         library({0}, {"mine", "yours"}),
         {{D, -1}, {F, 0}, {U, 0}, {U, 1}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steps(c.input), c.expected) << c.name;
}

TEST(PresetMenu, StepArrows)
{
    // The walk for this library is Default, factory 1, 0, 2, then user 0, 1, 2; the expected steps
    // below follow from it.
    const auto lib = library({1, 0, 1}, {"mine", "twin", "twin"});
    const auto noUsers = library({1, 0, 1}, {});
    struct Case
    {
        const char* name;
        Input input;
        Step next, previous;
    };
    // A current entry that isn't found steps to Default in both directions. The NUL row needs the
    // explicit length 5, because a plain literal would end at the NUL and equal "mine".
    const Case cases[] = {
        {"empty lists", Input{}, {D, -1}, {D, -1}},
        {"empty lists with Default chosen", choosing(Input{}, D, -1, ""), {D, -1}, {D, -1}},
        {"nothing chosen", lib, {D, -1}, {D, -1}},
        {"from Default", choosing(lib, D, -1, ""), {F, 1}, {U, 2}},
        {"back from Default without users", choosing(noUsers, D, -1, ""), {F, 1}, {F, 2}},
        {"factory in walk order", choosing(lib, F, 0, "factory 0"), {F, 2}, {F, 1}},
        {"last factory to the first user", choosing(lib, F, 2, ""), {U, 0}, {F, 0}},
        {"factory -1 matches nothing", choosing(lib, F, -1, ""), {D, -1}, {D, -1}},
        {"factory out of range matches nothing", choosing(lib, F, 3, ""), {D, -1}, {D, -1}},
        {"user found by name", choosing(lib, U, -1, "mine"), {U, 1}, {F, 2}},
        {"the first of two equal names", choosing(lib, U, -1, "twin"), {U, 2}, {U, 0}},
        {"forward from the last wraps to Default", choosing(noUsers, F, 2, ""), {D, -1}, {F, 0}},
        {"a removed user preset", choosing(lib, U, -1, "gone"), {D, -1}, {D, -1}},
        {"names compare byte for byte", choosing(lib, U, -1, "Mine"), {D, -1}, {D, -1}},
        {"a name with a trailing NUL is another name",
         choosing(lib, U, -1, std::string("mine\0", 5)),
         {D, -1},
         {D, -1}},
        {"unknown kind", choosing(lib, 9, 0, "mine"), {D, -1}, {D, -1}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(step(c.input, +1), c.next) << c.name;
        EXPECT_EQ(step(c.input, 0), c.next) << c.name << " (direction 0 is next)";
        EXPECT_EQ(step(c.input, -1), c.previous) << c.name;
    }
}
