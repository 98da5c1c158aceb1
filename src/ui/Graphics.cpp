#include "ui/Graphics.h"

#include <algorithm>
#include <cmath>

namespace ravik::ui
{
void Path::moveTo(float x, float y)
{
    segments.push_back({Kind::move, x, y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false});
}

void Path::lineTo(float x, float y)
{
    segments.push_back({Kind::line, x, y, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false});
}

void Path::arc(float cx, float cy, float rx, float ry, float rotation, float fromAngle, float toAngle)
{
    segments.push_back({Kind::arc, cx, cy, rx, ry, rotation, fromAngle, toAngle, true});
}

Path Path::columns(const std::vector<float>& edges, const std::vector<float>& tops, float floor)
{
    Path p;
    const size_t n = std::min(tops.size(), edges.empty() ? size_t{0} : edges.size() - 1);
    if (n == 0)
        return p;
    p.moveTo(edges[0], floor);
    for (size_t i = 0; i < n; ++i)
        if (edges[i + 1] > edges[i])
        {
            // A column below the floor runs along it.
            const float top = std::min(tops[i], floor);
            p.lineTo(edges[i], top);
            p.lineTo(edges[i + 1], top);
        }
    p.lineTo(edges[n], floor);
    return p;
}

void Graphics::drawLayer(int, Rectangle<int> area, const std::function<void(Graphics&)>& paint,
                         const std::function<void(Graphics&)>& over)
{
    saveState();
    setColour(look().background);
    fillRect({static_cast<float>(area.x), static_cast<float>(area.y), static_cast<float>(area.width),
              static_cast<float>(area.height)});
    restoreState();
    saveState();
    paint(*this);
    if (over)
        over(*this);
    restoreState();
}

namespace
{
std::uint32_t alphaByte(float a)
{
    // A NaN factor or fraction would reach an integer conversion: treat it as transparent.
    if (!(a > 0.0f))
        return 0;
    if (a >= 255.0f)
        return 255;
    // Halves to even, as the toolkit's own colour arithmetic rounds.
    return static_cast<std::uint32_t>(std::nearbyint(a));
}
} // namespace

std::uint32_t withAlpha(std::uint32_t argb, float alpha)
{
    return (argb & 0x00ffffffu) | (alphaByte(255.0f * alpha) << 24);
}

std::uint32_t withMultipliedAlpha(std::uint32_t argb, float factor)
{
    return (argb & 0x00ffffffu) | (alphaByte(static_cast<float>(argb >> 24) * factor) << 24);
}

std::uint32_t brightened(std::uint32_t argb, float f)
{
    // f <= -1 would divide by zero or turn the scale negative (and NaN would reach an
    // integer conversion); such a factor leaves the colour as it is.
    if (!(f > -1.0f))
        return argb;
    const float scale = 1.0f / (1.0f + f);
    std::uint32_t out = argb & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const float c = static_cast<float>((argb >> shift) & 0xffu);
        const float v = std::clamp(255.0f - scale * (255.0f - c), 0.0f, 255.0f);
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

namespace
{
std::uint32_t premultiplied(std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 255)
        return argb;
    if (alpha == 0)
        return 0;
    std::uint32_t out = argb & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((argb >> shift) & 0xffu) * alpha + 127) >> 8) << shift;
    return out;
}

std::uint32_t unpremultiplied(std::uint32_t argb)
{
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 255)
        return argb;
    if (alpha == 0)
        return 0;
    std::uint32_t out = argb & 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= std::min<std::uint32_t>(255, ((argb >> shift) & 0xffu) * 255 / alpha) << shift;
    return out;
}
} // namespace

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t)
{
    if (!(t > 0.0f)) // NaN keeps the first colour
        return a;
    if (t >= 1.0f)
        return b;
    const std::uint32_t pa = premultiplied(a);
    const std::uint32_t pb = premultiplied(b);
    const auto k = static_cast<std::uint32_t>(std::nearbyint(t * 255.0f));
    // Two channels per word, as the toolkit blends pixels: red with blue, alpha with green.
    std::uint32_t even = pa & 0x00ff00ffu;
    std::uint32_t odd = (pa >> 8) & 0x00ff00ffu;
    const std::uint32_t evenB = pb & 0x00ff00ffu;
    const std::uint32_t oddB = (pb >> 8) & 0x00ff00ffu;
    even = (even + (((evenB - even) * k) >> 8)) & 0x00ff00ffu;
    odd = (odd + (((oddB - odd) * k) >> 8)) & 0x00ff00ffu;
    return unpremultiplied(even | (odd << 8));
}
} // namespace ravik::ui
