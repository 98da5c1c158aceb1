// The user preset list is read anew at every menu refresh on the message thread.

#include "BenchSupport.h"

#include "state/Places.h"
#include "state/Presets.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

static void userPresetList(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const auto& factory = ravik::app::factoryPresets();
    for (int i = 0; i < state.range(0); ++i)
    {
        std::ofstream out(folder / ("Take " + std::to_string(i) + ".toml"), std::ios::binary);
        // The factory texts are reused in turn, so the files are real presets whatever their
        // number; the modulo needs at least one factory preset.
        out << factory[static_cast<size_t>(i) % factory.size()].text.toStdString();
    }
    const juce::File dir(juce::String(folder.string()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ravik::app::presetsIn(dir));
    // Counts presets rather than list reads, so the rates for 50 and 500 files can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    tessaly::bench::reportPeakMemory(state);
    fs::remove_all(folder);
}
BENCHMARK(userPresetList)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

static void factoryPresetLookup(benchmark::State& state)
{
    // Only the size is taken from the result, so the time is that of the factoryPresets() call
    // itself.
    for (auto _ : state)
        benchmark::DoNotOptimize(ravik::app::factoryPresets().size());
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(factoryPresetLookup);

// The documents folder is looked up at start-up and at every preset-menu refresh, whatever
// the desktop's folder list is: an ordinary one, a FIFO, a link to /dev/zero, 2 GB.
static void documentsFolderLookup(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    const fs::path home = ::mkdtemp(pattern.data());
    // This path under the temporary home is where the list is looked for once HOME points there
    // and XDG_CONFIG_HOME is unset, which is why both are changed before the loop.
    const auto list = home / ".config" / "user-dirs.dirs";
    fs::create_directories(home / ".config");
    fs::create_directories(home / "Docs");
    const std::string line = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    switch (state.range(0))
    {
    case 0:
        std::ofstream(list, std::ios::binary) << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" << line;
        break;
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever.
    case 1:
        ::mkfifo(list.c_str(), 0600);
        break;
    case 2:
        // Endless zero bytes: neither a line end nor the end of the file is ever reached.
        fs::create_symlink("/dev/zero", list);
        break;
    default:
        // The valid entry comes first, and the resize adds a hole of zeros up to 2 GiB behind it.
        std::ofstream(list, std::ios::binary) << line;
        fs::resize_file(list, std::uintmax_t{2} << 30);
    }
    const char* oldHome = std::getenv("HOME");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string keptHome = oldHome != nullptr ? oldHome : "";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    for (auto _ : state)
        benchmark::DoNotOptimize(ravik::app::places::documentsFolder());
    // Indexed by the benchmark's argument, so the order must follow the switch above and the range
    // 0 to 3 registered below.
    const char* const labels[] = {"ordinary list", "FIFO", "link to /dev/zero", "2 GB sparse file"};
    state.SetLabel(labels[state.range(0)]);
    tessaly::bench::reportPeakMemory(state);
    ::setenv("HOME", keptHome.c_str(), 1);
    fs::remove_all(home);
}
BENCHMARK(documentsFolderLookup)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
