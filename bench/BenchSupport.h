#pragma once

#include <benchmark/benchmark.h>

namespace tessaly::bench
{
// Peak resident memory of the process so far, in MiB.
double peakResidentMiB();

// Adds the process's peak resident memory as a counter of the benchmark.
inline void reportPeakMemory (benchmark::State& state)
{
    state.counters["peak_MiB"] = benchmark::Counter (peakResidentMiB());
}
} // namespace tessaly::bench
