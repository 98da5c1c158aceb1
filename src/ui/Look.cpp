/*
 * Supplies one shared set of interface colours, reachable by index, with text metrics that start
 * as rough estimates. look() hands each caller the same mutable instance, so a change made through
 * it is seen everywhere.
 */
#include "ui/Graphics.h"

namespace ravik::ui
{
namespace
{
float estimatedWidth(const String& text, float size, float tracking)
{
    // A text of size() 10 at size 20 with tracking 0.05 gives 200 * 0.65 = 130.
    return (static_cast<float>(text.size()) * size) * (tracking + 0.6f);
}

float estimatedAscent(float size)
{
    return 0.8f * size;
}
} // namespace

Look::Look()
    : width(estimatedWidth)
    , ascent(estimatedAscent)
{
}

std::uint32_t Look::palette(int index) const
{
    switch (index)
    {
    case 0:
        return hot;
    case 1:
        return accent;
    case 2:
        return accentLight;
    case 3:
        return background;
    case 4:
        return surface;
    case 5:
        return well;
    case 6:
        return tint;
    case 7:
        return line;
    case 8:
        return text;
    case 9:
        return dimText;
    case 10:
        return faintText;
    default:
        return 0;
    }
}

Look& look()
{
    static Look instance;
    return instance;
}
} // namespace ravik::ui
