/*
 * Turns impulse responses into 240-point dB curves by transforming them and averaging bin power in
 * narrow bands around log-spaced frequencies. The three curve functions share bandPowerOf for the
 * averaging and curveFrequency for the points, so their curves can be compared index by index.
 * responseCurveWithEq builds on the levelled result of responseCurve, while combCurve is a ratio
 * of powers and needs no levelling.
 */
#include "synth/Curves.h"

#include "synth/Eq.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ravik::synth
{
namespace
{
// At 48 kHz this gives bins about 0.73 Hz apart, fine enough for several bins in a semitone band
// at 30 Hz.
constexpr std::size_t minimumCurveTransform = 65536;

bool inLevellingBand(double f)
{
    return f >= 100.0 && f <= 5000.0;
}

std::size_t curveTransform(std::size_t count)
{
    std::size_t n = minimumCurveTransform;
    while (n < count)
        n *= 2;
    return n;
}

// Band power over the bins of an n-point transform; `bins` holds at least bins 0..n/2 - 1.
double bandPowerOf(const Spectrum& bins, std::size_t n, double rate, double f, double k)
{
    const double binHz = rate / static_cast<double>(n);
    // The edges round outward, so a band is never narrower than asked. At 30 Hz, 48 kHz and 65536
    // points, a semitone either side covers bins 38 to 44.
    const double loBin = std::floor(f / k / binHz);
    const double hiBin = std::ceil(f * k / binHz);
    // Guards the integer conversions below against a silly rate or band.
    if (n < 4 || bins.size() < n / 2 || !std::isfinite(loBin) || !std::isfinite(hiBin))
        return 1e-20;
    // The last usable bin lies just below half the rate; bands above it collapse onto it.
    // Transforms under 4 points were refused above because this would fall below the lower limit
    // of 1.
    const double top = static_cast<double>(n / 2 - 1);
    const auto lo = static_cast<std::size_t>(std::clamp(loBin, 1.0, top));
    const auto hi = static_cast<std::size_t>(std::clamp(hiBin, static_cast<double>(lo), top));
    double sum = 0.0;
    for (std::size_t b = lo; b <= hi; ++b)
        sum += std::norm(bins[b]);
    // The small constant keeps the logarithm finite for empty bands, putting the floor at -200 dB.
    return sum / static_cast<double>(hi - lo + 1) + 1e-20;
}

} // namespace

double curveFrequency(int i)
{
    return 30.0 * static_cast<double>(std::pow(400.0f, static_cast<float>(i) / 239.0f));
}

Spectrum paddedSpectrum(const float* samples, int count)
{
    // A null pointer or a count of zero or less is treated as no samples and yields an all-zero
    // spectrum of the minimum size.
    const std::size_t used = samples != nullptr && count > 0 ? static_cast<std::size_t>(count) : 0;
    Spectrum spectrum(curveTransform(used));
    for (std::size_t i = 0; i < used; ++i)
        spectrum[i] = {static_cast<double>(samples[i]), 0.0};
    fft(spectrum, false);
    return spectrum;
}

double bandPower(const Spectrum& spectrum, double rate, double f, double k)
{
    return bandPowerOf(spectrum, spectrum.size(), rate, f, k);
}

Curve responseCurve(const std::vector<float>& ir, double rate)
{
    // A silent IR has no response: a flat 0 dB line would look like a perfect cabinet.
    if (ir.empty() || !(rate > 0.0) || std::all_of(ir.begin(), ir.end(), [](float v) { return v == 0.0f; }))
        return {};
    // The IR is real, so half of its transform is all the bands need.
    const std::vector<double> samples(
        ir.begin(), ir.begin() + static_cast<std::ptrdiff_t>(std::min(ir.size(), minimumCurveTransform)));
    const Spectrum spectrum = realSpectrum(samples.data(), samples.size(), minimumCurveTransform);
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    Curve curve(curvePoints);
    double sum = 0.0;
    int points = 0;
    for (int i = 0; i < curvePoints; ++i)
    {
        const double f = curveFrequency(i);
        const auto v = static_cast<float>(
            10.0 * std::log10(bandPowerOf(spectrum, minimumCurveTransform, rate, f, semitone)));
        curve[static_cast<std::size_t>(i)] = v;
        // Only curve points 49 to 204 fall in this band. The mean is taken over their dB values,
        // not their powers, so a narrow peak shifts the level little.
        if (inLevellingBand(f))
        {
            sum += v;
            ++points;
        }
    }
    const auto mean = static_cast<float>(sum / (points < 2 ? 1 : points));
    for (auto& v : curve)
        v -= mean;
    return curve;
}

Curve responseCurveWithEq(const std::vector<float>& ir, double rate, const State::Eq& eq)
{
    Curve curve = responseCurve(ir, rate);
    const auto chain = eqChain(eq, rate);
    if (curve.empty() || chain.empty())
        return curve;
    double s = 0.0;
    int points = 0;
    for (int i = 0; i < curvePoints; ++i)
    {
        const double f = curveFrequency(i);
        if (inLevellingBand(f))
        {
            // The levelled curve averages 0 over this band, so s ends up as minus the EQ's summed
            // gain. A flat 3 dB boost gives a shift of -3, and subtracting it raises the curve by
            // 3 dB.
            s += curve[static_cast<std::size_t>(i)] - chainDb(chain, f, rate);
            ++points;
        }
    }
    const auto shift = static_cast<float>(s / (points < 2 ? 1 : points));
    for (auto& v : curve)
        v -= shift;
    return curve;
}

Curve combCurve(const std::vector<float>& a, const std::vector<float>& b, double rate)
{
    // Only the length both responses share is compared; the longer one's tail is ignored.
    const std::size_t n = std::min(a.size(), b.size());
    if (n == 0 || !(rate > 0.0) || n > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    // Both IRs are real: one complex transform of a + j b carries both spectra.
    const std::size_t size = curveTransform(n);
    Spectrum z(size);
    for (std::size_t i = 0; i < n; ++i)
        z[i] = {static_cast<double>(a[i]), static_cast<double>(b[i])};
    fft(z, false);
    const std::size_t half = size / 2;
    Spectrum sa(half), sb(half), sum(half);
    for (std::size_t j = 0; j < half; ++j)
    {
        const std::complex<double> zj = z[j];
        // The mirrored bin separates the two spectra: the half sum with its conjugate belongs to
        // a, the half difference divided by j to b. The modulo maps bin 0 onto itself.
        const std::complex<double> zm = std::conj(z[(size - j) % size]);
        sa[j] = 0.5 * (zj + zm);
        sb[j] = std::complex<double>(0.0, -0.5) * (zj - zm);
        sum[j] = sa[j] + sb[j];
    }

    const double k = std::pow(2.0, 1.0 / 48.0);
    Curve curve(curvePoints);
    for (int i = 0; i < curvePoints; ++i)
    {
        const double f = curveFrequency(i);
        const double mixed = bandPowerOf(sum, size, rate, f, k);
        const double apart = bandPowerOf(sb, size, rate, f, k) + bandPowerOf(sa, size, rate, f, k);
        // Identical responses give four times the power of one against twice, or 3.01 dB; opposite
        // ones cancel and fall towards a deep notch.
        curve[static_cast<std::size_t>(i)] = static_cast<float>(10.0 * std::log10(mixed / apart));
    }
    return curve;
}
} // namespace ravik::synth
