#include "BenchSupport.h"

#include "synth/CabSynth.h"

#include <string>

using namespace ravik::synth;

namespace
{
const char* const boxes[] = {"4x12-closed", "1x10-open"};

void countCandidates(benchmark::State& state, std::size_t scored)
{
    state.counters["candidates"] = benchmark::Counter(static_cast<double>(scored));
    state.counters["candidates_per_s"] =
        benchmark::Counter(static_cast<double>(scored), benchmark::Counter::kIsIterationInvariantRate);
    tessaly::bench::reportPeakMemory(state);
}

// The single-microphone "FIND BEST POSITION", as the editor runs it.
void smoothSearch(benchmark::State& state)
{
    const std::string box = boxes[state.range(0)];
    ravik::State s = ravik::defaultPresetState();
    s.box = box;
    state.SetLabel(box);
    SearchCounts counts;
    for (auto _ : state)
        benchmark::DoNotOptimize(smoothPlaceForMic(parseTable(), s, 16384, {}, 0, &counts));
    countCandidates(state, counts.grid);
}

// The search for microphone B, without the refine pass that runs to a fixed budget.
void quietSearch(benchmark::State& state)
{
    const std::string box = boxes[state.range(0)];
    ravik::State s = ravik::defaultPresetState();
    s.box = box;
    s.micB.on = true;
    state.SetLabel(box);
    SearchCounts counts;
    for (auto _ : state)
        benchmark::DoNotOptimize(quietPlaceForB(parseTable(), s, {}, false, 0, &counts));
    countCandidates(state, counts.grid);
}
} // namespace

BENCHMARK(smoothSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(quietSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
