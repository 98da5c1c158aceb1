// What opening the editor costs a CLAP host: create, embed in the host's X11 window and
// show, until the editor's first frame is on the screen. Runs under an X server
// (xvfb-run); the peak memory is the whole process with the instance and its editor open,
// the resident memory that of the process and of the instance alone with the editor open.
#include "BenchSupport.h"
#include "ClapTestHost.h"

#include <clap/ext/gui.h>

#include <chrono>

namespace
{
using tessaly::test::ClapHost;
using tessaly::test::ClapModule;
using tessaly::test::X11Window;

// The editor's window is up and something other than the black behind it is drawn.
bool firstFrameShown(const X11Window& window)
{
    const auto children = window.children();
    if (children.size() != 1 || !children[0].viewable)
        return false;
    const auto centre = window.pixel(children[0].id, children[0].width / 2, children[0].height / 2);
    return centre.has_value() && *centre != 0;
}

bool pumpUntil(ClapHost& host, const clap_plugin_t* plugin, bool (*done)(const X11Window&),
               const X11Window& window)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done(window))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        host.pump(plugin, 1);
    }
    return true;
}

void editorOpen(benchmark::State& state, const char* path, const char* id)
{
    tessaly::bench::useOwnHome();
    const double before = tessaly::bench::residentMiB();
    ClapModule module(path);
    if (module.factory() == nullptr)
        return state.SkipWithError(module.error.c_str());
    ClapHost host({});
    const auto* plugin = module.factory()->create_plugin(module.factory(), host.host(), id);
    if (plugin == nullptr || !plugin->init(plugin))
        return state.SkipWithError("the plug-in did not start");
    const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    X11Window window(960, 530);
    if (gui == nullptr || !window.valid())
    {
        plugin->destroy(plugin);
        return state.SkipWithError(gui == nullptr ? "the module offers no editor" : "no X server");
    }
    const clap_window_t parent{CLAP_WINDOW_API_X11, {.x11 = window.id()}};
    for (auto _ : state)
    {
        gui->create(plugin, CLAP_WINDOW_API_X11, false);
        gui->set_parent(plugin, &parent);
        gui->show(plugin);
        if (!pumpUntil(host, plugin, firstFrameShown, window))
        {
            state.SkipWithError("the editor showed no frame");
            break;
        }
        state.PauseTiming();
        tessaly::bench::reportPeakMemory(state);
        // The instance with its editor open: the process less what it held before the module.
        state.counters["resident_MiB"] = tessaly::bench::residentMiB();
        state.counters["instance_MiB"] = tessaly::bench::residentMiB() - before;
        gui->destroy(plugin);
        pumpUntil(
            host, plugin, [](const X11Window& w) { return w.children().empty(); }, window);
        state.ResumeTiming();
    }
    plugin->destroy(plugin);
}
BENCHMARK_CAPTURE(editorOpen, fixture, CLAP_FIXTURE_PATH, "org.tessaly.test.fixture")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(editorOpen, product, TESSALY_CLAP_BINARY, TESSALY_CLAP_ID)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
} // namespace
