#include "BenchSupport.h"

#include "synth/CabSynth.h"

using namespace ravik::synth;

namespace
{
// The transform sizes of renders, curves and the mixing steps.
void forwardFft (benchmark::State& state)
{
    const auto n = static_cast<std::size_t> (state.range (0));
    Spectrum input (n);
    for (std::size_t i = 0; i < n; ++i)
        input[i] = {static_cast<double> (i % 17) - 8.0, 0.0};
    Spectrum x (n);
    for (auto _ : state)
    {
        // A fresh copy each time: repeated forward transforms would grow to infinity.
        x = input;
        fft (x, false);
        benchmark::DoNotOptimize (x.data());
    }
    tessaly::bench::reportPeakMemory (state);
}
} // namespace

BENCHMARK (forwardFft)->RangeMultiplier (4)->Range (8192, 131072)->Unit (benchmark::kMicrosecond);
