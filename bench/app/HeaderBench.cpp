// The header's refresh, which the editor runs after every edit, history step and preset
// change: with the factory list unchanged (only the current name is measured) and with a
// list that changed (every factory name is measured again), over 52 factory presets.
#include "BenchSupport.h"

#include "app/Header.h"

namespace
{
using velmora::appkit::presetmenu::Input;

// Names differ in length, with 0 to 8 trailing x's, and styles go round by j % 4: preset 7 is
// "Factory cabinet 7" plus seven x's, in style 3, "Vintage".
Input factoryPresets()
{
    Input in;
    in.styles = {"Clean", "Crunch", "High Gain", "Vintage"};
    for (int j = 0; j < 52; ++j)
        in.factory.push_back(
            {j % 4, "Factory cabinet " + std::to_string(j) + std::string((size_t)(j % 9), 'x')});
    in.user = {"Mine", "Lead"};
    in.noneName = "Guitar Presets";
    in.defaultName = "Default Guitar Preset";
    in.currentKind = 2;
    in.currentFactory = 7;
    // Copied from the entry that currentFactory points to, so index and name agree.
    in.currentName = in.factory[7].name;
    return in;
}

// Member order matters: JUCE starts before the other members and stops after them, and the header,
// declared last, goes before the history and checker it was given. The lambdas capture this, so a
// Scene must stay at one address.
struct Scene
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::ValueTree live{"Setting", {{"gain", 1}}};
    velmora::appkit::CompareHistory history{velmora::appkit::CompareHistory::Mode::perRegister,
                                            [this] { return live.createCopy(); },
                                            [this](const juce::ValueTree& t) { live = t.createCopy(); },
                                            {4, 64, 12}};
    velmora::appkit::UpdateChecker checker{velmora::appkit::UpdateChecker::configFor("0.6.3")};
    Input input = factoryPresets();
    std::unique_ptr<ravik::app::Header> header;

    Scene()
    {
        ravik::app::Header::Presets presets;
        // Reads the member at each call, so a change to input reaches the next refresh without a
        // new header.
        presets.input = [this] { return input; };
        header = std::make_unique<ravik::app::Header>(
            history, std::move(presets), ravik::app::Header::Toolbar{checker, "Standalone", true});
        header->setBounds(0, 0, 960, 50);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void refreshUnchangedList(benchmark::State& state)
{
    auto& s = scene();
    // The scene is shared, and refreshChangedList may have left the other default name in it.
    s.input = factoryPresets();
    for (auto _ : state)
    {
        // Flips on each pass, so successive refreshes get different input while the names stay as
        // they are.
        s.input.modified = !s.input.modified;
        s.header->refresh();
    }
    tessaly::bench::reportPeakMemory(state);
}

void refreshChangedList(benchmark::State& state)
{
    auto& s = scene();
    s.input = factoryPresets();
    for (auto _ : state)
    {
        // Alternates between two names, starting with "Default" after the reset above; the factory
        // entries themselves are not touched.
        s.input.defaultName =
            s.input.defaultName == "Default Guitar Preset" ? "Default" : "Default Guitar Preset";
        s.header->refresh();
    }
    tessaly::bench::reportPeakMemory(state);
}
} // namespace

BENCHMARK(refreshUnchangedList)->Unit(benchmark::kMicrosecond);
BENCHMARK(refreshChangedList)->Unit(benchmark::kMicrosecond);
