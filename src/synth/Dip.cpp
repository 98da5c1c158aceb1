#include "synth/Dip.h"

#include <algorithm>
#include <cmath>

namespace ravik::synth
{
std::vector<float> pitDepths(const Curve& curve)
{
    const std::size_t n = curve.size();
    std::vector<float> depths(n, 0.0f);
    if (n == 0)
        return depths;
    const std::size_t last = n - 1;
    const auto half =
        static_cast<std::size_t>(std::lround(static_cast<double>(last) / std::log2(400.0) / 3.0));
    for (std::size_t i = 0; i < n; ++i)
    {
        // Below 40 Hz and above 8 kHz notches are inaudible on a guitar cabinet or are
        // the microphone's own roll-off, not a badly placed microphone.
        const float f = 30.0f * std::pow(400.0f, static_cast<float>(i) / 239.0f);
        if (f < 40.0f || f > 8000.0f)
            continue;
        const std::size_t lo = i > half ? i - half : 0;
        const std::size_t hi = std::min(i + half, last);
        double sum = 0.0;
        for (std::size_t j = lo; j <= hi; ++j)
            sum += curve[j];
        const double mean = sum / static_cast<double>(hi - lo + 1);
        depths[i] = static_cast<float>(std::max(0.0, mean - curve[i]));
    }
    return depths;
}
} // namespace ravik::synth
