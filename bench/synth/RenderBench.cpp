#include "BenchSupport.h"

#include "synth/CabSynth.h"

#include <string>

namespace
{
using namespace ravik::synth;

const char* const boxes[] = {"4x12-closed", "2x12-vertical", "2x12-open", "1x12-open",
                             "4x10-open",   "2x10-open",     "1x10-open"};

// One render of a built-in box with the default preset's microphone (an SM57 on the cap
// at 3 cm), wall time per render: what an edit in the editor waits for.
void renderBox(benchmark::State& state)
{
    MicSetup mic;
    mic.model = "sm57";
    mic.x = -0.3;
    mic.distance = 0.03;
    const Cab cab = cabFor(parseTable(), boxes[state.range(0)], mic, 48000.0);
    const auto length = static_cast<std::size_t>(state.range(1));
    const auto threads = static_cast<std::size_t>(state.range(2));
    for (auto _ : state)
        benchmark::DoNotOptimize(render(cab, length, threads));
    state.SetLabel(boxes[state.range(0)]);
    tessaly::bench::reportPeakMemory(state);
}
} // namespace

BENCHMARK(renderBox)
    ->ArgNames({"box", "length", "threads"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6}, {8192, 16384, 32768}, {1, 2, 4}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
