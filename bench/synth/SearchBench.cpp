#include "BenchSupport.h"

#include "synth/CabSynth.h"

#include <sched.h>

#include <algorithm>
#include <string>

using namespace ravik::synth;

namespace
{
const char* const boxes[] = {"4x12-closed", "1x10-open"};

// One worker per core the process may run on: under taskset or a container's CPU set
// that is fewer than the machine has, and more workers would only queue.
std::size_t allowedCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return 1;
    return static_cast<std::size_t>(std::clamp(CPU_COUNT(&set), 1, 32));
}

void countCandidates(benchmark::State& state, std::size_t scored)
{
    state.counters["candidates"] = benchmark::Counter(static_cast<double>(scored));
    state.counters["workers"] = benchmark::Counter(static_cast<double>(allowedCores()));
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
        benchmark::DoNotOptimize(smoothPlaceForMic(parseTable(), s, 16384, {}, allowedCores(), &counts));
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
        benchmark::DoNotOptimize(quietPlaceForB(parseTable(), s, {}, false, allowedCores(), &counts));
    countCandidates(state, counts.grid);
}
} // namespace

BENCHMARK(smoothSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(quietSearch)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
