// Flattening a section with what it inherits: every Cab is built from resolved sections.

#include "BenchSupport.h"

#include "synth/Table.h"

#include <string>

using namespace ravik::synth;

namespace
{
// A cabinet's cap section, as every render resolves it.
void resolveCapSection(benchmark::State& state)
{
    const Table& table = parseTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(resolve(table, "4x12-closed cap", 0));
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(resolveCapSection)->Unit(benchmark::kMicrosecond);

// A section that inherits itself n times: n^8 walks if each parent were resolved afresh.
void resolveRepeatedParents(benchmark::State& state)
{
    std::string text = "[a]\ninherit = a";
    for (int i = 1; i < state.range(0); ++i)
        text += ", a";
    const Table table = parseText(text + "\nx = 1\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(resolve(table, "a", 0));
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(resolveRepeatedParents)->Arg(8)->Arg(10)->Arg(64)->Unit(benchmark::kMicrosecond);
} // namespace
