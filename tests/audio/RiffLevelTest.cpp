// The built-in riff through the engine, as the program plays it: every setting's IR with its
// loudness gain. The riff stands for a guitar's direct signal, so what comes out must leave
// room below full scale for EQ boosts and for a guitarist who plays harder.
#include "FakeAudioDevice.h"

#include "audio/Engine.h"
#include "state/Catalog.h"
#include "state/PresetText.h"
#include "state/Presets.h"
#include "synth/CabSynth.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ravik::app
{
namespace
{
using test::FakeAudioDevice;

const juce::File riffFile(TESSALY_SOURCE_DIR "/src/data/guitar/riffs/fifth-dimension.flac");

sf_count_t framesOf(const juce::File& file)
{
    SF_INFO info{};
    SNDFILE* in = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (in == nullptr)
        return 0;
    sf_close(in);
    return info.frames;
}

double dbfs(float peak)
{
    return 20.0 * std::log10(std::max(peak, 1e-12f));
}

TEST(RiffLevel, EverySettingLeavesSixDecibelsBelowFullScale)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const CatalogScope scope(&guitarCatalog());

    struct Setting
    {
        std::string name;
        State state;
    };
    std::vector<Setting> settings{{"Default", defaultPresetState()}};
    for (const auto& preset : factoryPresets())
    {
        const auto state = stateFromPresetText(preset.text.toStdString());
        ASSERT_TRUE(state) << preset.name;
        settings.push_back({(preset.style + " / " + preset.name).toStdString(), *state});
    }

    const auto riffFrames = static_cast<int>(framesOf(riffFile));
    ASSERT_GT(riffFrames, 48000) << "the built-in riff is readable";

    Engine engine;
    engine.deviceManager.addAudioDeviceType(std::make_unique<test::FakeAudioDeviceType>());
    engine.deviceManager.setCurrentAudioDeviceType("Fake", true);
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = "Fake Device";
    setup.inputDeviceName = {};
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
    setup.inputChannels.clear();
    setup.outputChannels.setRange(0, 2, true);
    ASSERT_EQ(engine.deviceManager.setAudioDeviceSetup(setup, true), juce::String());
    engine.deviceManager.addAudioCallback(&engine);
    ASSERT_NE(FakeAudioDevice::current, nullptr);
    auto& device = *FakeAudioDevice::current;
    ASSERT_TRUE(engine.loadSample(riffFile, "Fifth Dimension")) << engine.sampleError();
    engine.setPlaying(true);

    std::vector<double> peaks;
    synth::PairRenderer renderer;
    for (const auto& s : settings)
    {
        // The IR as the editor renders it for listening (RenderRoad) and hands it to the engine.
        auto parts = renderer.mixed(synth::parseTable(), s.state.box, synth::Pair(s.state), 16384, 48000.0);
        ASSERT_FALSE(parts.mix.empty()) << s.name;
        engine.setIr(std::move(parts.mix), 48000.0, parts.mixGain);
        ASSERT_TRUE(engine.installPendingIr()) << s.name;
        // Past the crossfade and the gain ramp, then one whole loop of the riff: every
        // stretch of it through this IR, with the loop's own tail in the convolver.
        device.play(24000, [] { return 0.0f; });
        float peak = 0.0f;
        for (const float v : device.play(riffFrames, [] { return 0.0f; }))
            peak = std::max(peak, std::abs(v));
        peaks.push_back(dbfs(peak));
        EXPECT_LE(peaks.back(), -6.0) << s.name;
    }
    engine.deviceManager.removeAudioCallback(&engine);

    auto sorted = peaks;
    std::sort(sorted.begin(), sorted.end());
    const auto worst = std::max_element(peaks.begin(), peaks.end()) - peaks.begin();
    std::printf("riff peaks over %zu settings: min %.1f, median %.1f, max %.1f dBFS (%s)\n", peaks.size(),
                sorted.front(), sorted[sorted.size() / 2], sorted.back(),
                settings[static_cast<std::size_t>(worst)].name.c_str());
}
} // namespace
} // namespace ravik::app
