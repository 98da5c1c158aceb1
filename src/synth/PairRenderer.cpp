#include "synth/PairRenderer.h"

#include "synth/CabSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <numbers>

namespace ravik::synth
{
namespace
{
std::size_t transformAtLeast(std::size_t n)
{
    std::size_t size = 1;
    while (size < n)
        size *= 2;
    return size;
}

// The transform that holds an IR of n samples and its shift without wrapping into it.
std::size_t delayTransform(std::size_t n)
{
    return std::max<std::size_t>(4, transformAtLeast(2 * n));
}

std::size_t weightTransform(std::size_t n)
{
    return std::max<std::size_t>(256, transformAtLeast(2 * n));
}

bool negligibleShift(double seconds, double rate)
{
    return std::abs(seconds) < 1e-12 || !std::isfinite(seconds * rate);
}

std::vector<double> shiftedFrom(const Spectrum& spectrum, std::size_t n, double seconds, double rate)
{
    const std::size_t size = delayTransform(n);
    const double samples = seconds * rate;
    const double step = -2.0 * std::numbers::pi * samples / static_cast<double>(size);
    const std::complex<double> rotation = std::polar(1.0, step);
    Spectrum moved(spectrum);
    std::complex<double> phase;
    for (std::size_t j = 0; j < moved.size(); ++j)
    {
        // The ramp advances by rotation, taken afresh every 64 bins so it cannot drift.
        phase = j % 64 == 0 ? std::polar(1.0, step * static_cast<double>(j)) : phase * rotation;
        moved[j] *= phase;
    }
    std::vector<double> out = realSignal(moved, size);
    out.resize(n);
    return out;
}

struct Powers
{
    double first;
    double second;
    double sum; // of first + second: the mix of two shares
};

// Low-pass-weighted powers (first order at 2 kHz) of two real signals of one length and
// of their sum, from one complex transform of first + j second.
Powers weightedPowers(const std::vector<float>& first, const std::vector<float>& second, double rate)
{
    const std::size_t n = weightTransform(std::max(first.size(), second.size()));
    Spectrum z(n);
    for (std::size_t i = 0; i < first.size(); ++i)
        z[i].real(first[i]);
    for (std::size_t i = 0; i < second.size(); ++i)
        z[i].imag(second[i]);
    fft(z, false);
    double p1 = 0.0, p2 = 0.0, pSum = 0.0, weights = 0.0;
    for (std::size_t k = 1; k <= n / 2; ++k)
    {
        const std::complex<double> zk = z[k];
        const std::complex<double> zm = std::conj(z[n - k]);
        const std::complex<double> x1 = 0.5 * (zk + zm);
        const std::complex<double> x2 = std::complex<double>(0.0, -0.5) * (zk - zm);
        const double f = static_cast<double>(k) * rate / static_cast<double>(n);
        const double w = 1.0 / (1.0 + (f / 2000.0) * (f / 2000.0));
        p1 += w * std::norm(x1);
        p2 += w * std::norm(x2);
        pSum += w * std::norm(x1 + x2);
        weights += w;
    }
    return {p1 / weights + 1e-30, p2 / weights + 1e-30, pSum / weights + 1e-30};
}

std::vector<float> filtered(const std::vector<Biquad>& chain, const std::vector<float>& v)
{
    std::vector<double> x(v.begin(), v.end());
    runChain(chain, x);
    return {x.begin(), x.end()};
}

// The EQ must not make an IR sound louder or quieter just by boosting: the player
// compensates with this ratio, measured the way the ear weights a guitar cabinet.
float loudnessRatio(double before, double after)
{
    return static_cast<float>(std::sqrt(after / before));
}

float peakOf(const std::vector<float>& v)
{
    float peak = 1e-12f;
    for (float x : v)
        peak = std::max(peak, std::abs(x));
    return peak;
}
} // namespace

std::string PairRenderer::key(const std::string& box, const MicSetup& setup, double arrival,
                              std::size_t length, double rate)
{
    char numbers[512];
    std::snprintf(numbers, sizeof numbers, "|%.6f|%.6f|%.6f|%d|%.4f|%.4f|%d|%.12g|%zu|%.0f|", setup.x,
                  setup.y, setup.distance, setup.horn ? 1 : 0, setup.angle, setup.hornDb, setup.back, arrival,
                  length, rate);
    return box + "|" + setup.model + "|" + setup.speaker + (setup.wall ? "|wall|" : "||") + setup.cone + "|" +
           setup.room + numbers;
}

double PairRenderer::weightedPower(const std::vector<float>& ir, double rate)
{
    return weightedPowers(ir, {}, rate).first;
}

std::vector<double> PairRenderer::delayed(const std::vector<double>& ir, double seconds, double rate)
{
    if (negligibleShift(seconds, rate) || ir.empty())
        return ir;
    return shiftedFrom(realSpectrum(ir.data(), ir.size(), delayTransform(ir.size())), ir.size(), seconds,
                       rate);
}

double PairRenderer::bandLevel(std::size_t length, double rate, const std::vector<double>& ir)
{
    const Spectrum x = realSpectrum(ir.data(), ir.size(), length);
    if (x.empty() || !(rate > 0.0))
        return std::sqrt(1e-30);
    const double n = static_cast<double>(length);
    const double top = static_cast<double>(length / 2);
    const auto lo = static_cast<std::size_t>(std::clamp(std::floor(n * 500.0 / rate), 0.0, top));
    const auto hi = static_cast<std::size_t>(std::clamp(std::floor(n * 2000.0 / rate), 0.0, top));
    double sum = 1e-30;
    for (std::size_t k = lo; k <= hi; ++k)
        sum += std::norm(x[k]);
    return std::sqrt(sum);
}

void PairRenderer::clear()
{
    keyA.clear();
    irA.clear();
    keyB.clear();
    irB.clear();
    shiftedA = {};
    shiftedB = {};
    premix = {};
    cabA = {};
    cabB = {};
}

const PairRenderer::CabMemo& PairRenderer::cabOf(CabMemo& memo, const Table& tableIn, const std::string& box,
                                                 const MicSetup& setup, std::size_t length, double rate)
{
    const std::string setupKey = key(box, setup, 0.0, length, rate);
    if (memo.setupKey != setupKey)
    {
        memo.cab = cabFor(tableIn, box, setup, rate);
        memo.firstArrival = firstArrival(memo.cab);
        memo.setupKey = setupKey;
    }
    return memo;
}

const PairRenderer::Shifted& PairRenderer::shiftedOf(Shifted& memo, const std::string& key,
                                                     const std::vector<double>& ir, double seconds,
                                                     std::size_t length, double rate)
{
    if (memo.key != key)
    {
        memo = {};
        memo.key = key;
        memo.seconds = std::nan("");
    }
    if (!(memo.seconds == seconds))
    {
        if (negligibleShift(seconds, rate) || ir.empty())
        {
            memo.ir = ir;
        }
        else
        {
            if (memo.spectrum.empty())
                memo.spectrum = realSpectrum(ir.data(), ir.size(), delayTransform(ir.size()));
            memo.ir = shiftedFrom(memo.spectrum, ir.size(), seconds, rate);
        }
        memo.level = bandLevel(length, rate, memo.ir);
        memo.seconds = seconds;
    }
    return memo;
}

void PairRenderer::renderSlots(const Table& tableIn, const std::string& box, const Pair& pair,
                               std::size_t length, double rate)
{
    if (pair.blend <= 0.0)
    {
        const Cab& cab = cabOf(cabA, tableIn, box, pair.a, length, rate).cab;
        const std::string k = key(box, pair.a, cab.arrival, length, rate);
        if (k != keyA)
        {
            irA = render(cab, length, 0);
            keyA = k;
            ++renderCount;
        }
        return;
    }

    // Microphone B hears the same cabinet: only its place, distance, model and angle are its own.
    MicSetup setupB = pair.b;
    setupB.horn = pair.a.horn;
    setupB.hornDb = pair.a.hornDb;
    setupB.back = pair.a.back;
    setupB.speaker = pair.a.speaker;
    setupB.wall = pair.a.wall;
    setupB.cone = pair.a.cone;
    setupB.room = pair.a.room;

    const CabMemo& a = cabOf(cabA, tableIn, box, pair.a, length, rate);
    const CabMemo& b = cabOf(cabB, tableIn, box, setupB, length, rate);
    // Aligned, each IR starts at its own first sound; else both keep their natural lag.
    const double arrivalA = pair.align ? a.firstArrival : std::min(a.firstArrival, b.firstArrival);
    const double arrivalB = pair.align ? b.firstArrival : std::min(a.firstArrival, b.firstArrival);
    const std::string kA = key(box, pair.a, arrivalA, length, rate);
    const std::string kB = key(box, setupB, arrivalB, length, rate);
    auto timed = [](const Cab& cab, double arrival)
    {
        Cab c = cab;
        c.arrival = arrival;
        return c;
    };

    if (kA != keyA && kB != keyB)
    {
        // Both are new: B renders on a task beside the calling thread, with the caller's
        // cancel flag, since the flag is per thread.
        const Cab cabForB = timed(b.cab, arrivalB);
        const auto* flag = cancelFlag;
        auto renderB = std::async(std::launch::async,
                                  [&cabForB, length, flag]
                                  {
                                      const CancelScope scope(flag);
                                      return render(cabForB, length, 0);
                                  });
        // Should A's render throw, the future's destructor still waits for B's task.
        irA = render(timed(a.cab, arrivalA), length, 0);
        keyA = kA;
        irB = renderB.get();
        keyB = kB;
        renderCount += 2;
    }
    else if (kA != keyA)
    {
        irA = render(timed(a.cab, arrivalA), length, 0);
        keyA = kA;
        ++renderCount;
    }
    else if (kB != keyB)
    {
        irB = render(timed(b.cab, arrivalB), length, 0);
        keyB = kB;
        ++renderCount;
    }
}

void PairRenderer::mixSlots(const Pair& pair, std::size_t length, double rate)
{
    PairParts& parts = premix.parts;
    parts = {};
    if (pair.blend <= 0.0)
    {
        double peak = 1e-12;
        for (double v : irA)
            peak = std::max(peak, std::abs(v));
        parts.mix.resize(irA.size());
        for (std::size_t i = 0; i < irA.size(); ++i)
            parts.mix[i] = static_cast<float>(irA[i] * 0.5 / peak);
        return;
    }

    // A negative shift moves microphone A later instead.
    const double d = pair.delay;
    const Shifted& a = shiftedOf(shiftedA, keyA, irA, d < 0.0 ? -d : 0.0, length, rate);
    const Shifted& b = shiftedOf(shiftedB, keyB, irB, d > 0.0 ? d : 0.0, length, rate);

    // Each microphone is first brought to the same mid-band level, then weighted by the blend.
    const double w = (1.0 - pair.blend) / a.level;
    double u = pair.blend / b.level;
    if (pair.invert)
        u = -u;

    const std::size_t n = std::min(a.ir.size(), b.ir.size());
    double peak = 1e-12;
    for (std::size_t i = 0; i < n; ++i)
        peak = std::max(peak, std::abs(w * a.ir[i] + u * b.ir[i]));
    const double scale = 0.5 / peak;
    parts.a.resize(n);
    parts.b.resize(n);
    parts.mix.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        parts.a[i] = static_cast<float>(w * a.ir[i] * scale);
        parts.b[i] = static_cast<float>(u * b.ir[i] * scale);
        parts.mix[i] = static_cast<float>((w * a.ir[i] + u * b.ir[i]) * scale);
    }
}

PairParts PairRenderer::mixed(const Table& tableIn, const std::string& box, const Pair& pair,
                              std::size_t length, double rate)
{
    if (&tableIn != table)
    {
        clear();
        table = &tableIn;
    }
    // A cabinet the data lacks would render as silence that looks like a result.
    if (!hasCabinet(tableIn, box) || !isTransformSize(length) || !(rate > 0.0))
        return {};

    renderSlots(tableIn, box, pair, length, rate);
    // Bins left unrendered by a cancel make a wrong IR: keep nothing of it.
    if (isCancelled(cancelFlag))
    {
        clear();
        return {};
    }

    char mixing[128];
    std::snprintf(mixing, sizeof mixing, "%a|%a|%d", pair.blend, pair.delay, pair.invert ? 1 : 0);
    const std::string signature =
        pair.blend <= 0.0 ? "one|" + keyA : std::string("two|") + mixing + "|" + keyA + "|" + keyB;
    if (premix.signature != signature)
    {
        mixSlots(pair, length, rate);
        premix.signature = signature;
        premix.measured = false;
    }

    PairParts parts = premix.parts;
    const auto chain = eqChain(pair.eq, rate);
    if (chain.empty() || parts.mix.empty())
        return parts;

    if (!premix.measured)
    {
        // The mix is the sum of the shares, so its loudness comes from the shares' spectra.
        const Powers before =
            parts.a.empty() ? weightedPowers(parts.mix, {}, rate) : weightedPowers(parts.a, parts.b, rate);
        premix.aPower = before.first;
        premix.bPower = before.second;
        premix.mixPower = parts.a.empty() ? before.first : before.sum;
        premix.measured = true;
    }

    parts.mix = filtered(chain, parts.mix);
    if (parts.a.empty())
    {
        parts.mixGain = loudnessRatio(premix.mixPower, weightedPowers(parts.mix, {}, rate).first);
    }
    else
    {
        parts.a = filtered(chain, parts.a);
        parts.b = filtered(chain, parts.b);
        const Powers after = weightedPowers(parts.a, parts.b, rate);
        parts.mixGain = loudnessRatio(premix.mixPower, after.sum);
        parts.aGain = loudnessRatio(premix.aPower, after.first);
        parts.bGain = loudnessRatio(premix.bPower, after.second);
    }

    // Back to a peak of 0.5, the shares still adding up to the mix.
    const float scale = 0.5f / peakOf(parts.mix);
    for (auto* v : {&parts.mix, &parts.a, &parts.b})
        for (auto& x : *v)
            x *= scale;
    return parts;
}
} // namespace ravik::synth
