#pragma once

// Rectangle tests shared by the panel's layout and interaction (internal to src/panel).
#include "ui/Graphics.h"

#include <algorithm>

namespace ravik::panel
{
// Left and top edges inside, right and bottom outside; an empty rectangle holds nothing.
template <typename T>
bool contains (const ui::Rectangle<T>& r, float x, float y)
{
    return r.width > 0 && r.height > 0 && x >= static_cast<float> (r.x) && y >= static_cast<float> (r.y)
           && x < static_cast<float> (r.x + r.width) && y < static_cast<float> (r.y + r.height);
}

inline ui::Rectangle<float> expanded (const ui::Rectangle<float>& r, float dx, float dy)
{
    return {r.x - dx, r.y - dy, std::max (r.width + 2.0f * dx, 0.0f), std::max (r.height + 2.0f * dy, 0.0f)};
}
} // namespace ravik::panel
