/*
 * Lines up all presets in one walk and finds the neighbour of the current choice in it. step()
 * builds the walk afresh from the Input on each call, so nothing is kept between calls.
 */
#include "appkit/PresetMenu.h"

namespace velmora::appkit::presetmenu
{
Item::Item(int itemId, std::string itemText, bool isEnabled, bool isTicked)
    : kind(entry)
    , text(std::move(itemText))
    , id(itemId)
    , enabled(isEnabled)
    , ticked(isTicked)
{
}

std::vector<Step> steps(const Input& input)
{
    std::vector<Step> walk{{Step::defaultSetting, -1}};
    // A factory preset whose style is not an index into input.styles is left out of the walk.
    for (size_t s = 0; s < input.styles.size(); ++s)
        for (size_t j = 0; j < input.factory.size(); ++j)
            if (input.factory[j].style == (int)s)
                walk.push_back({Step::factoryPreset, (int)j});
    for (size_t i = 0; i < input.user.size(); ++i)
        walk.push_back({Step::userPreset, (int)i});
    return walk;
}

Step step(const Input& input, int direction)
{
    const auto walk = steps(input);
    const int n = (int)walk.size();

    auto matches = [&input](const Step& s)
    {
        switch (input.currentKind)
        {
        case Step::defaultSetting:
            return s.kind == Step::defaultSetting;
        case Step::factoryPreset:
            return s.kind == Step::factoryPreset && s.index == input.currentFactory;
        case Step::userPreset:
            return s.kind == Step::userPreset && input.user[(size_t)s.index] == input.currentName;
        default:
            return false;
        }
    };

    for (int c = 0; c < n; ++c)
        if (matches(walk[(size_t)c]))
        {
            const int d = direction >= 0 ? 1 : -1;
            // Adding n before the second % keeps the index from going negative: with n = 3, c = 0
            // and d = -1 it is (-1 + 3) % 3 = 2, the last entry.
            return walk[(size_t)(((c + d) % n + n) % n)];
        }
    // steps() puts Default first, so the walk is never empty here.
    return walk.front();
}
} // namespace velmora::appkit::presetmenu
