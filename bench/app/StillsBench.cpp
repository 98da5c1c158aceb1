// The stills run as a user starts it: the program with --stills into a fresh folder, from its
// start to its exit, with the child's peak resident memory beside the time.
#include "BenchSupport.h"

#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
void stillsRun(benchmark::State& state)
{
    tessaly::bench::useOwnHome();
    unsetenv("RAVIK_SHOTS");
    double peakMiB = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        char pattern[] = "/tmp/tessaly-stills-XXXXXX";
        const std::filesystem::path folder = mkdtemp(pattern) != nullptr ? pattern : "";
        const std::string into = (folder / "stills").string();
        char program[] = TESSALY_PROGRAM;
        char option[] = "--stills";
        char* argv[] = {program, option, const_cast<char*>(into.c_str()), nullptr};
        state.ResumeTiming();

        pid_t child = 0;
        int status = 0;
        rusage usage{};
        const bool ran = !folder.empty() && posix_spawn(&child, program, nullptr, nullptr, argv, environ) == 0 &&
                         wait4(child, &status, 0, &usage) == child;

        state.PauseTiming();
        std::filesystem::remove_all(folder);
        if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("the stills run failed");
            break;
        }
        peakMiB = std::max(peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
        state.ResumeTiming();
    }
    state.counters["program_peak_MiB"] = peakMiB;
}
BENCHMARK(stillsRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
