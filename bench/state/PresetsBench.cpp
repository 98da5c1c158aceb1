// The user preset list is read anew at every menu refresh on the message thread.

#include "BenchSupport.h"

#include "state/Presets.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace fs = std::filesystem;

static void userPresetList(benchmark::State& state)
{
    std::string pattern = (fs::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const auto& factory = ravik::app::factoryPresets();
    for (int i = 0; i < state.range(0); ++i)
    {
        std::ofstream out(folder / ("Take " + std::to_string(i) + ".toml"), std::ios::binary);
        out << factory[static_cast<size_t>(i) % factory.size()].text.toStdString();
    }
    const juce::File dir(juce::String(folder.string()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ravik::app::presetsIn(dir));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    tessaly::bench::reportPeakMemory(state);
    fs::remove_all(folder);
}
BENCHMARK(userPresetList)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

static void factoryPresetLookup(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ravik::app::factoryPresets().size());
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(factoryPresetLookup);
