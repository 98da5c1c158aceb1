// The vocabulary between an editor and its header for presets: what exists, what is
// chosen, the popup menu's entries and the walk of the step arrows. No toolkit types.
#pragma once

#include <string>
#include <vector>

namespace velmora::appkit::presetmenu
{
struct Step
{
    enum : int
    {
        defaultSetting = 1,
        factoryPreset = 2,
        userPreset = 3,
    };

    int kind = defaultSetting;
    int index = -1;

    friend bool operator==(const Step&, const Step&) = default;
};

struct FactoryEntry
{
    int style = 0;
    std::string name;
};

struct Input
{
    std::vector<std::string> styles;
    std::vector<FactoryEntry> factory;
    std::vector<std::string> user;
    int currentKind = 0; // 0 none, otherwise a Step kind
    int currentFactory = -1;
    std::string currentName;
    bool modified = false;
    std::string noneName;
    std::string defaultName = "Default";
    std::string detail;
};

struct Item
{
    enum : int
    {
        entry = 0,
        submenu = 1,
        separator = 2,
        sectionHeader = 3,
    };

    Item() = default;
    Item(int itemId, std::string itemText, bool isEnabled, bool isTicked);

    int kind = entry;
    std::string text;
    int id = 0;
    bool enabled = true;
    bool ticked = false;
    std::vector<Item> children;
};

// Every preset in menu order: Default, factory presets grouped by style, user presets.
std::vector<Step> steps(const Input& input);

// The neighbour of the current choice (direction >= 0: next), wrapping at both ends;
// Default when the current choice is not in the walk.
Step step(const Input& input, int direction);
} // namespace velmora::appkit::presetmenu
