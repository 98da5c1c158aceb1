#pragma once

#include <benchmark/benchmark.h>

namespace tessaly::bench
{
// Peak resident memory of the process so far, in MiB.
double peakResidentMiB();

// The process's resident memory now, in MiB.
double residentMiB();

// Points HOME and XDG_CONFIG_HOME at a folder of the run's own (removed at exit) whose settings
// files turn the daily update check off, so that editors with persistent settings read and
// write nothing of the user's and ask no server. Call before anything reads the settings.
void useOwnHome();

// Adds the process's peak resident memory as a counter of the benchmark.
inline void reportPeakMemory (benchmark::State& state)
{
    state.counters["peak_MiB"] = benchmark::Counter (peakResidentMiB());
}
} // namespace tessaly::bench
