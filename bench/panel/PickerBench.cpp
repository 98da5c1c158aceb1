// Painting the cabinet picker with the Default setting, as the editor repaints it: the
// whole panel (a hover or a new setting), and the plot strip alone (a new response or
// analyser frame, 30 times a second). Time per paint, at window scale 1 and 2.
#include "BenchSupport.h"

#include "appkit/BrandAssets.h"
#include "panel/CabPicker.h"

#include <cmath>

namespace
{
struct Scene
{
    juce::ScopedJuceInitialiser_GUI gui;
    ravik::CabPicker picker;

    Scene()
    {
        ravik::look().font = velmora::appkit::brandFont;
        picker.showFooter = false;
        picker.onDownload = [] {};
        picker.onFind = [](int, ravik::Panel::Setup) {};
        picker.hasSpectrum = true;
        picker.setCatalog(&ravik::guitarCatalog());
        picker.setBounds(0, 0, 960, 446);
        const ravik::CatalogScope scope(&ravik::guitarCatalog());
        const auto shown = ravik::CabPicker::toSetup(ravik::defaultPresetState());
        picker.setSetup(shown.cab, shown.setup);
        std::vector<float> curve(240), spectrum(360);
        for (size_t i = 0; i < curve.size(); ++i)
            curve[i] = -20.0f + 8.0f * std::sin(0.03f * static_cast<float>(i));
        for (size_t i = 0; i < spectrum.size(); ++i)
            spectrum[i] = -40.0f - 0.05f * static_cast<float>(i);
        picker.setResponse(curve, curve, {});
        picker.setSpectra(spectrum, spectrum);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void paint(benchmark::State& state, bool stripOnly)
{
    auto& picker = scene().picker;
    const float scale = static_cast<float>(state.range(0));
    juce::Image image(juce::Image::ARGB, juce::roundToInt(960 * scale), juce::roundToInt(446 * scale), true);
    const auto strip = picker.model().stripRect();
    for (auto _ : state)
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        if (stripOnly)
            g.reduceClipRegion(strip.x, strip.y, strip.width, strip.height);
        g.fillAll(ravik::look().background);
        picker.paintEntireComponent(g, true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
    tessaly::bench::reportPeakMemory(state);
}

void wholePanel(benchmark::State& state)
{
    paint(state, false);
}

void plotStripOnly(benchmark::State& state)
{
    paint(state, true);
}
} // namespace

BENCHMARK(wholePanel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(plotStripOnly)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
