// The editor's commands where their cost shows: the preset menu's snapshot with 500 user
// presets (the header asks for it after every change; goal under 20 ms), and one IR download
// at 96 kHz, 24 bit, full length (render, write, on the downloads' thread: recorded), with
// one microphone and with two.
#include "BenchSupport.h"

#include "../tests/app/EditorTestSupport.h"
#include "state/Catalog.h"
#include "state/Places.h"
#include "state/StateToml.h"

#include <cstdlib>

namespace ravik::app
{
namespace
{
// A home of the benchmark's own, with 500 user presets, set before JUCE starts.
struct Rig
{
    juce::File home = []
    {
        auto folder = juce::File::createTempFile("commands-bench-home");
        folder.createDirectory();
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
        return folder;
    }();
    juce::ScopedJuceInitialiser_GUI gui;
    FakeSession session;
    std::unique_ptr<MainComponent> editor;
    std::unique_ptr<EditorAccess> access;

    Rig()
    {
        const CatalogScope scope(&guitarCatalog());
        const auto folder = places::userPresetsFolder();
        folder.createDirectory();
        for (int i = 0; i < 500; ++i)
        {
            auto s = defaultPresetState();
            s.micA.x = -0.5 + 0.002 * i;
            const auto name = "Preset number " + juce::String(i);
            const auto text = presetFileText(name, s);
            folder.getChildFile(presetFileName(name)).replaceWithData(text.data(), text.size());
        }
        editor = std::make_unique<MainComponent>(&session, false);
        access = std::make_unique<EditorAccess>(EditorAccess{*editor});
        access->stopTimer();
        access->settle();
    }
    ~Rig()
    {
        access.reset();
        editor.reset();
        home.deleteRecursively();
    }
};

Rig& rig()
{
    static Rig r;
    return r;
}

void presetMenuWith500UserPresets(benchmark::State& state)
{
    auto& access = *rig().access;
    std::size_t listed = 0;
    for (auto _ : state)
        listed = access.presetMenuInput().user.size();
    state.counters["user_presets"] = static_cast<double>(listed);
    tessaly::bench::reportPeakMemory(state);
}

// Argument: 1 for both microphones.
void downloadAt96kHz24Bit(benchmark::State& state)
{
    auto& r = rig();
    auto s = state.range(0) != 0 ? test::bothMicrophones() : defaultPresetState();
    const auto info = r.access->wavInfo(s);
    const auto file = r.home.getChildFile("download.wav");
    int step = 0;
    for (auto _ : state)
    {
        // A place not rendered before: every download renders afresh anyway.
        s.micA.x = -0.3 + 0.001 * (step++ % 100);
        if (!writeDownload(file, s, {96000, 24, 0}, info))
            state.SkipWithError("the download was not written");
    }
    state.counters["file_KiB"] = static_cast<double>(file.getSize()) / 1024.0;
    tessaly::bench::reportPeakMemory(state);
}
} // namespace
} // namespace ravik::app

BENCHMARK(ravik::app::presetMenuWith500UserPresets)->Unit(benchmark::kMillisecond);
BENCHMARK(ravik::app::downloadAt96kHz24Bit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
