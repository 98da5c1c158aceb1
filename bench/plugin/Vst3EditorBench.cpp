// What opening the editor costs a VST3 host: JUCE's hosting makes the plug-in's view, puts it
// in a window of its own and shows it, until the plug-in's first frame is on the screen. Runs
// under an X server (xvfb-run); the resident memory is that of the process and, less what the
// process held before it started JUCE and loaded the module, of the host and the instance
// with the editor open.
#include "BenchSupport.h"
#include "XProbe.h"
#include "support/MessagePump.h"
#include "support/WindowManagerAtoms.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>

namespace
{
// The plug-in's own window inside the host's, once it shows something other than black.
bool firstFrameShown(const tessaly::test::XProbe& x, juce::Component& frame)
{
    auto* peer = frame.getPeer();
    if (peer == nullptr)
        return false;
    std::vector<unsigned long> inner;
    for (const auto& w : x.descendants(reinterpret_cast<unsigned long>(peer->getNativeHandle())))
        if (w.viewable && w.width == frame.getWidth() && w.height == frame.getHeight())
            inner.push_back(w.id);
    if (inner.size() < 2)
        return false;
    const auto pixels = x.grab(inner.back());
    return pixels.has_value() && pixels->at(pixels->width / 2, pixels->height / 2) != 0;
}

void vst3EditorOpen(benchmark::State& state)
{
    tessaly::bench::useOwnHome();
    tessaly::test::WindowManagerAtoms atoms;
    atoms.SetUp();
    const double before = tessaly::bench::residentMiB();
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        // <bundle>.vst3/Contents/<arch>-linux/<name>.so
        format.findAllTypesForFile(types, juce::File(TESSALY_VST3_BINARY)
                                              .getParentDirectory()
                                              .getParentDirectory()
                                              .getParentDirectory()
                                              .getFullPathName());
        juce::String error;
        auto plugin = types.size() == 1 ? format.createInstanceFromDescription(*types[0], 48000.0, 512, error)
                                        : nullptr;
        tessaly::test::XProbe x;
        if (plugin == nullptr || !x.valid())
        {
            state.SkipWithError(plugin == nullptr ? "the module did not load" : "no X server");
            atoms.TearDown();
            return;
        }
        plugin->prepareToPlay(48000.0, 512);
        juce::Component frame;
        for (auto _ : state)
        {
            std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
            frame.addAndMakeVisible(*editor);
            frame.setSize(editor->getWidth(), editor->getHeight());
            frame.addToDesktop(0);
            frame.setVisible(true);
            if (!tessaly::test::pumpUntil([&] { return firstFrameShown(x, frame); }, 10000))
            {
                state.SkipWithError("the editor showed no frame");
                break;
            }
            state.PauseTiming();
            tessaly::bench::reportPeakMemory(state);
            state.counters["resident_MiB"] = tessaly::bench::residentMiB();
            state.counters["host_and_instance_MiB"] = tessaly::bench::residentMiB() - before;
            frame.removeChildComponent(editor.get());
            plugin->editorBeingDeleted(editor.get());
            editor.reset();
            frame.removeFromDesktop();
            tessaly::test::pumpFor(50);
            state.ResumeTiming();
        }
        plugin.reset();
    }
    atoms.TearDown();
}
BENCHMARK(vst3EditorOpen)->Unit(benchmark::kMillisecond)->Iterations(20);
} // namespace
