/*
 * Entry point of a Google Benchmark program, with helpers for the process around it: two memory
 * readings and a temporary home folder. The flags are parsed first, and an unrecognised one ends
 * the run with exit code 1 before a benchmark starts.
 */
#include "BenchSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace tessaly::bench
{
double peakResidentMiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

double residentMiB()
{
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    // statm counts pages, not bytes: 2560 resident pages of 4096 bytes give 10 MiB.
    return static_cast<double> (resident) * static_cast<double> (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void useOwnHome()
{
    static std::filesystem::path home;
    // Set by an earlier call: the process keeps one folder.
    if (! home.empty())
        return;
    // A writable array, because mkdtemp puts the final name over the X's.
    char pattern[] = "/tmp/tessaly-bench-home-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        return;
    home = pattern;
    const auto folder = home / ".config" / "Halvorn";
    std::filesystem::create_directories (folder);
    for (const char* name : {"Guitar Tessaly.settings", "Guitar Tessaly Plugin.settings"})
        std::ofstream (folder / name) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<PROPERTIES><VALUE name=\"updateAutoCheck\" val=\"0\"/></PROPERTIES>\n";
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // The static home was constructed before this registration, so it is destroyed after the
    // handler has run.
    std::atexit ([] { std::filesystem::remove_all (home); });
}
} // namespace tessaly::bench

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
