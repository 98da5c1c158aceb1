#include "ui/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ravik::ui
{
namespace
{
// Nearest integer, halves away from zero, kept inside int so that an absurd rule cannot
// reach an out-of-range conversion.
int nearest(double v)
{
    if (!std::isfinite(v))
        return v > 0 ? std::numeric_limits<int>::max() : 0;
    return static_cast<int>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

int narrow(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

SizeRule::Size SizeRule::constrain(Size s) const
{
    // A base height of 0 or less would divide by zero below; such a rule has no shape to
    // keep, so sizes pass through unchanged.
    if (baseHeight <= 0)
        return s;
    const int hMin = nearest(baseHeight * minScale);
    const int hMax = std::max(hMin, nearest(baseHeight * maxScale));
    const int h = std::clamp(s.height, hMin, hMax);
    const std::int64_t base = baseHeight;
    const std::int64_t wLo = (static_cast<std::int64_t>(baseWidth) * h + base - 1) / base;
    std::int64_t wHi = (static_cast<std::int64_t>(maxWidth) * h) / base;
    if (wHi < wLo)
        wHi = wLo;
    const std::int64_t w = std::clamp<std::int64_t>(s.width, wLo, wHi);
    return {narrow(w), h};
}

SizeRule::Size SizeRule::fitInto(Size wanted, Size available) const
{
    Size r = constrain(wanted);
    if (available.width <= 0 || available.height <= 0 || baseHeight <= 0 || r.height <= 0 ||
        (r.width <= available.width && r.height <= available.height))
        return r;
    const int hMin = nearest(baseHeight * minScale);
    const double aspect = static_cast<double>(r.width) * baseHeight / r.height;
    auto widthAt = [&](int h) { return std::min(nearest(h * aspect / baseHeight), available.width); };

    int h = std::min(r.height, available.height);
    const Size r2 = constrain({widthAt(h), h});
    if (r2.width > available.width && baseWidth > 0)
        h = narrow(static_cast<std::int64_t>(
            std::floor(static_cast<double>(available.width) * baseHeight / baseWidth)));
    h = std::max(h, hMin);
    r = constrain({widthAt(h), h});
    while (r.width > available.width && r.height > hMin)
    {
        h = r.height - 1;
        r = constrain({widthAt(h), h});
    }
    return r;
}
} // namespace ravik::ui
