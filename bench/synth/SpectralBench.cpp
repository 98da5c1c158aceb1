#include "BenchSupport.h"

#include "synth/CabSynth.h"

#include <cmath>

using namespace ravik::synth;

namespace
{
// The transform sizes of renders, curves and the mixing steps.
void forwardFft(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Spectrum input(n);
    for (std::size_t i = 0; i < n; ++i)
        input[i] = {static_cast<double>(i % 17) - 8.0, 0.0};
    Spectrum x(n);
    for (auto _ : state)
    {
        // A fresh copy each time: repeated forward transforms would grow to infinity.
        x = input;
        fft(x, false);
        benchmark::DoNotOptimize(x.data());
    }
    tessaly::bench::reportPeakMemory(state);
}
// What the editor computes for every render result: the response and the comb curve.
void curves(benchmark::State& state)
{
    std::vector<float> a(4800), b(4800);
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        a[i] = static_cast<float>(std::exp(-0.002 * static_cast<double>(i)) *
                                  std::sin(0.3 * static_cast<double>(i)));
        b[i] = static_cast<float>(std::exp(-0.003 * static_cast<double>(i)) *
                                  std::cos(0.2 * static_cast<double>(i)));
    }
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(responseCurve(a, 48000.0));
        benchmark::DoNotOptimize(combCurve(a, b, 48000.0));
    }
    tessaly::bench::reportPeakMemory(state);
}
} // namespace

BENCHMARK(curves)->Unit(benchmark::kMillisecond);
BENCHMARK(forwardFft)->RangeMultiplier(4)->Range(8192, 131072)->Unit(benchmark::kMicrosecond);
