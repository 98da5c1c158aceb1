// The editor as the program runs it: a full repaint (header, panel with its curves and both
// spectra, bottom bar) at window scale 1 and 2, and the strip alone as the timer repaints it
// with each new frame of the spectra; the road from a panel edit to the new IR in
// the engine on the Default 4x12 with both microphones (preview render, commit render,
// installPendingIr); and the resident memory of the program's editor with the riff playing.
#include "BenchSupport.h"

#include "../tests/app/EditorTestSupport.h"
#include "audio/FakeAudioDevice.h"

#include <chrono>

namespace ravik::app
{
namespace
{
using Clock = std::chrono::steady_clock;

// The program's editor on a device without hardware: the riff is the source and the spectra
// are drawn.
struct Program
{
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<MainComponent> editor;
    std::unique_ptr<EditorAccess> access;
    std::pair<std::vector<float>, std::vector<float>> spectra[2];
    int frame = 0;

    Program()
    {
        EditorOptions options;
        options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
        editor = std::make_unique<MainComponent>(nullptr, false, options);
        access = std::make_unique<EditorAccess>(EditorAccess{*editor});
        access->stopTimer();
        access->applyState(test::bothMicrophones());
        access->settle();
        // The spectra of the riff itself, as the timer feeds them while it plays; two frames
        // of them, so that a repaint never finds the spectra it drew last time.
        access->engine()->setPlaying(true);
        for (int kept = 0; kept < 2; ++kept)
        {
            for (int i = 0; i < 30; ++i)
            {
                play(25);
                access->tick();
            }
            const auto& panel = access->picker().model();
            spectra[kept] = {panel.spectrumA, panel.spectrumB};
        }
    }

    // The next frame of the analyser, as the timer hands it to the panel.
    void nextSpectra()
    {
        const auto& [a, b] = spectra[frame++ % 2];
        access->picker().setSpectra(a, b);
    }

    // Device blocks of audio through the engine, on this thread.
    static void play(int blocks)
    {
        if (auto* device = test::FakeAudioDevice::current)
            for (int i = 0; i < blocks; ++i)
                device->render(std::vector<float>(static_cast<std::size_t>(device->block), 0.0f));
    }
};

Program& program()
{
    static Program p;
    return p;
}

// Repaints of the editor, each with a new frame of the spectra, at the window scale of the first
// argument and within `area` of the editor (all of it when empty).
void repaints(benchmark::State& state, juce::Rectangle<int> area)
{
    auto& editor = *program().editor;
    const float scale = static_cast<float>(state.range(0));
    juce::Image image(juce::Image::ARGB, juce::roundToInt(960 * scale), juce::roundToInt(530 * scale), true);
    for (auto _ : state)
    {
        program().nextSpectra();
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        if (!area.isEmpty())
            g.reduceClipRegion(area);
        editor.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    tessaly::bench::reportPeakMemory(state);
}

// Second argument: 1 for both microphones (the comb curve drawn too), 0 for the Default.
void editorRepaint(benchmark::State& state)
{
    auto& p = program();
    p.access->applyState(state.range(1) != 0 ? test::bothMicrophones() : defaultPresetState());
    p.access->settle();
    repaints(state, {});
}

// What the 30 Hz timer repaints while the riff plays: the panel's strip with a new frame of
// the spectra, both microphones on. Argument: the window scale.
void spectrumFrame(benchmark::State& state)
{
    auto& p = program();
    p.access->applyState(test::bothMicrophones());
    p.access->settle();
    auto& picker = p.access->picker();
    const auto strip = picker.model().stripRect();
    repaints(state, p.editor->getLocalArea(
                        &picker, juce::Rectangle<int>(strip.x, strip.y, strip.width, strip.height)));
}

void editToSound(benchmark::State& state)
{
    auto& p = program();
    auto& access = *p.access;
    auto* engine = access.engine();
    auto& picker = access.picker();
    double previewMs = 0.0, commitMs = 0.0, installMs = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        // Microphone B moves to a place not rendered before: the renderer's cache cannot help.
        auto setup = picker.currentSetup();
        setup.b.x = 0.3f + 0.001f * static_cast<float>(step++ % 200);
        const int cab = picker.chosenCab();
        const auto start = Clock::now();
        picker.onPreview(cab, setup);
        tessaly::test::pumpUntil([&] { return access.shownGeneration() == access.generation().load(); },
                                 20000);
        const auto previewed = Clock::now();
        picker.setSetup(cab, setup);
        picker.onChange(cab, setup);
        tessaly::test::pumpUntil(
            [&] {
                return access.pool().getNumJobs() == 0 &&
                       access.shownGeneration() == access.generation().load();
            },
            20000);
        const auto committed = Clock::now();
        while (!engine->installPendingIr())
            Program::play(1);
        const auto installed = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(installed - start).count());
        previewMs += std::chrono::duration<double, std::milli>(previewed - start).count();
        commitMs += std::chrono::duration<double, std::milli>(committed - previewed).count();
        installMs += std::chrono::duration<double, std::milli>(installed - committed).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["preview_ms"] = previewMs / n;
    state.counters["commit_ms"] = commitMs / n;
    state.counters["install_ms"] = installMs / n;
    tessaly::bench::reportPeakMemory(state);
}

void residentWithTheRiffPlaying(benchmark::State& state)
{
    auto& p = program();
    auto* engine = p.access->engine();
    engine->setPlaying(true);
    for (auto _ : state)
        Program::play(1);
    state.counters["resident_MiB"] = tessaly::bench::residentMiB();
    tessaly::bench::reportPeakMemory(state);
}
} // namespace
} // namespace ravik::app

BENCHMARK(ravik::app::editorRepaint)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ravik::app::spectrumFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ravik::app::editToSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(ravik::app::residentWithTheRiffPlaying)->Unit(benchmark::kMicrosecond);
