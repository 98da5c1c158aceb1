/*
 * Turns snapshots of recent audio into one dB level per display frequency. update() drives it: a
 * good snapshot goes through analyse() at each of three FFT sizes, which folds the new power into
 * a smoothed spectrum and rebuilds its running sum. Each display frequency then picks the size
 * that suits it, reads the energy of a narrow band from the running sum and has it tilted and
 * converted to dB. Without snapshots the spectra hold still for 15 calls and are halved on each
 * call after that.
 */
#include "audio/SpectrumAnalyser.h"

#include "audio/FftInPlace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik::app
{
namespace
{
constexpr double smoothing = 0.25;
constexpr double resolutionBlendOctaves = 1.0 / 3.0;
constexpr double binsPerBand = 2.0;
constexpr int snapshotSize = AnalyserTap::ringSize;
constexpr double powerCap = 1e12;
constexpr double powerFloor = 1e-30;
// Half the 1/24-octave band, as a frequency ratio.
const double bandHalf = std::pow(2.0, 1.0 / 48.0);
} // namespace

SpectrumAnalyser::SpectrumAnalyser(std::vector<float> displayFrequencies)
    : frequencies(std::move(displayFrequencies))
    , copy(snapshotSize)
    , latest(snapshotSize)
{
    // The longest window comes first. update() searches upwards from it, and powerSum is sized
    // from the front entry, so both depend on this order.
    for (const int log2 : {14, 12, 10})
    {
        Resolution r;
        r.size = 1 << log2;
        r.bins = r.size / 2 + 1;
        r.window.resize(static_cast<std::size_t>(r.size));
        double sumSquares = 0.0;
        for (int i = 0; i < r.size; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (r.size - 1));
            r.window[static_cast<std::size_t>(i)] = static_cast<float>(w);
            sumSquares += w * w;
        }
        // With an unscaled transform, the bins of a sine of amplitude A add up to about A squared,
        // so a full-scale sine reads near 0 dB before the tilt.
        r.powerScale = 4.0 / (r.size * sumSquares);
        r.fft.resize(static_cast<std::size_t>(r.size));
        r.power.assign(static_cast<std::size_t>(r.bins), 0.0);
        r.cumulative.assign(static_cast<std::size_t>(r.bins) + 1, 0.0);
        resolutions.push_back(std::move(r));
    }
    powerSum.resize(static_cast<std::size_t>(resolutions.front().bins));
    reset();
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

// Leaves allFloor alone: if the last levels were above the floor, the next update still rewrites
// them, now at the floor.
void SpectrumAnalyser::reset()
{
    idle = 0;
    for (auto& r : resolutions)
    {
        std::fill(r.power.begin(), r.power.end(), 0.0);
        r.primed = false;
        rebuildCumulative(r);
    }
}

// Entry j holds the sum of the bins below j, so the energy of any range is the difference of two
// entries.
void SpectrumAnalyser::rebuildCumulative(Resolution& r)
{
    r.cumulative[0] = 0.0;
    for (int j = 0; j < r.bins; ++j)
        r.cumulative[static_cast<std::size_t>(j) + 1] =
            r.cumulative[static_cast<std::size_t>(j)] + std::max(r.power[static_cast<std::size_t>(j)], 0.0);
}

void SpectrumAnalyser::analyse(Resolution& r)
{
    const int n = r.size;
    const int hop = n / 2;
    const int available = (snapshotSize - n) / hop + 1;
    const int fresh = std::min(latestNew, snapshotSize);
    // Enough half-overlapped frames to cover the new samples, at least one. With n = 1024 and 2048
    // new samples, (1024 + 511) / 512 + 1 gives 3 frames, which span 1024 + 2 * 512 = 2048.
    const int needed = (std::max(fresh - n, 0) + hop - 1) / hop + 1;
    const int frames = std::min(available, needed);
    std::fill(powerSum.begin(), powerSum.begin() + r.bins, 0.0);
    for (int k = 0; k < frames; ++k)
    {
        // Frames count back from the end of the snapshot, so frame 0 ends on its last sample.
        const float* frame = latest.data() + (snapshotSize - hop * k - n);
        for (int i = 0; i < n; ++i)
        {
            const float x = frame[i];
            // A NaN or infinity from upstream must not poison the smoothed spectrum for good.
            const float v = std::isfinite(x) ? x * r.window[static_cast<std::size_t>(i)] : 0.0f;
            r.fft[static_cast<std::size_t>(i)] = {v, 0.0f};
        }
        fftInPlace(r.fft.data(), n, false);
        for (int j = 0; j < r.bins; ++j)
        {
            const auto& x = r.fft[static_cast<std::size_t>(j)];
            const double re = x.real();
            // For real input the first and last bins have no imaginary part; what the transform
            // leaves there is rounding.
            const double im = (j == 0 || j == r.bins - 1) ? 0.0 : x.imag();
            powerSum[static_cast<std::size_t>(j)] += re * re + im * im;
        }
    }
    for (int j = 0; j < r.bins; ++j)
    {
        double p = r.powerScale * powerSum[static_cast<std::size_t>(j)] / frames;
        p = std::min(std::max(p, 0.0), powerCap);
        auto& stored = r.power[static_cast<std::size_t>(j)];
        // The first spectrum after a reset is taken whole; later ones move the stored power a
        // quarter of the way, so 1.0 followed by silence goes 0.75, 0.5625 and so on.
        if (r.primed)
            p = stored + smoothing * (p - stored);
        // Tiny powers become exact zeros instead of shrinking on into denormals.
        stored = std::abs(p) < powerFloor ? 0.0 : p;
    }
    rebuildCumulative(r);
    r.primed = true;
}

// The lowest frequency whose 1/24-octave band spans two bins at this size. At 48 kHz that is about
// 203 Hz for 16384 points, 811 Hz for 4096 and 3246 Hz for 1024.
double SpectrumAnalyser::threshold(const Resolution& r, double rate) const
{
    return (rate / r.size) * binsPerBand / (bandHalf - 1.0 / bandHalf);
}

double SpectrumAnalyser::bandEnergy(const Resolution& r, double f, double rate) const
{
    const double delta = rate / r.size;
    const double top = r.bins - 0.5;
    // Bin j covers j to j + 1 in the running sum, so its centre frequency lies at j + 0.5. The
    // clamp keeps the band between 0 Hz and half the rate.
    const double lo = std::clamp(f / bandHalf / delta + 0.5, 0.5, top);
    const double hi = std::clamp(f * bandHalf / delta + 0.5, 0.5, top);
    auto value = [&](double x)
    {
        if (x <= 0.0)
            return 0.0;
        if (x >= r.bins)
            return r.cumulative[static_cast<std::size_t>(r.bins)];
        const auto i = static_cast<std::size_t>(x);
        return r.cumulative[i] + (x - std::floor(x)) * (r.cumulative[i + 1] - r.cumulative[i]);
    };
    if (hi <= lo)
        return 0.0;
    double e = value(hi) - value(lo);
    // A band narrower than a bin would catch only a sliver of it, so the energy is scaled up to a
    // whole bin. At 50 Hz, 48 kHz and 16384 points the band is about 0.49 bin wide.
    if (hi - lo < 1.0)
    {
        e /= hi - lo;
        const int nearest = static_cast<int>(f / delta + 0.5);
        // The end bins have no mirrored twin, so the one-sided scale counts them double. Wider
        // bands get the same halving from the clamp.
        if (nearest == 0 || nearest == r.bins - 1)
            e *= 0.5;
    }
    return std::max(e, 0.0);
}

int SpectrumAnalyser::update(AnalyserTap& tap, std::vector<float>& levelsDb)
{
    int log2 = 0, fresh = 0;
    bool snapshot = tap.takeSnapshot(copy.data(), log2, fresh);
    if (snapshot && log2 != AnalyserTap::ringLog2)
        snapshot = false;
    // A NaN compares unequal to zero, so it counts as sound here and is zeroed later.
    const bool nonZero = snapshot && std::any_of(copy.begin(), copy.end(), [](float x) { return x != 0.0f; });
    // The levels already sit at the floor and nothing audible came in, so levelsDb stays
    // untouched.
    if (allFloor && !nonZero)
        return 0;

    if (snapshot)
    {
        std::swap(latest, copy);
        latestNew = fresh;
        idle = 0;
        for (auto& r : resolutions)
            analyse(r);
    }
    else
    {
        idle = std::min(idle + 1, 16);
        if (idle >= 16)
            for (auto& r : resolutions)
            {
                for (auto& p : r.power)
                {
                    p *= 0.5;
                    if (std::abs(p) < powerFloor)
                        p = 0.0;
                }
                rebuildCumulative(r);
            }
    }

    const double rate = tap.rate();
    const bool anyPrimed =
        std::any_of(resolutions.begin(), resolutions.end(), [](const Resolution& r) { return r.primed; });
    levelsDb.resize(frequencies.size(), 0.0f);
    allFloor = true;
    const int count = static_cast<int>(resolutions.size());
    for (std::size_t i = 0; i < frequencies.size(); ++i)
    {
        const double f = frequencies[i];
        double e = 0.0;
        if (f > 0.0 && rate > 0.0 && std::isfinite(f) && std::isfinite(rate) && f <= rate / 2.0)
        {
            int chosen = -1;
            for (int j = 0; j < count; ++j)
            {
                const auto& r = resolutions[static_cast<std::size_t>(j)];
                // Before any spectrum exists, unprimed sizes are admitted too, so that chosen
                // always ends up a valid index.
                if (anyPrimed && !r.primed)
                    continue;
                // Thresholds rise as windows shorten, so the search stops at the first one above
                // f. 1000 Hz at 48 kHz passes 811 but not 3246 and takes 4096 points.
                if (chosen < 0)
                    chosen = j;
                else if (threshold(r, rate) <= f)
                    chosen = j;
                else
                    break;
            }
            const auto& r = resolutions[static_cast<std::size_t>(chosen)];
            e = bandEnergy(r, f, rate);
            // Just above its threshold a size is mixed with the next longer one, so the curve has
            // no step there. For 1000 Hz, log2(1000 / 811) is about 0.30 octave of the third
            // allowed, giving roughly 90 % of the shorter window.
            if (chosen > 0 && resolutions[static_cast<std::size_t>(chosen) - 1].primed)
            {
                const double tj = threshold(r, rate);
                double w = resolutionBlendOctaves;
                if (chosen + 1 < count)
                    w = std::min(
                        w,
                        std::log2(threshold(resolutions[static_cast<std::size_t>(chosen) + 1], rate) / tj));
                const double b = std::log2(f / tj) / w;
                if (b < 1.0)
                    e = (1.0 - b) * bandEnergy(resolutions[static_cast<std::size_t>(chosen) - 1], f, rate) +
                        b * e;
            }
            // +4.5 dB per octave about 1 kHz, so that a guitar spectrum reads flat-ish.
            e *= std::pow(10.0, 4.5 * std::log2(f / 1000.0) / 10.0);
        }
        // 1e-20 is -200 dB, the same value as floorDb; the two must change together.
        const float level = e > 1e-20 ? static_cast<float>(10.0 * std::log10(e)) : floorDb;
        levelsDb[i] = level;
        if (level > floorDb)
            allFloor = false;
    }
    return 1;
}
} // namespace ravik::app
