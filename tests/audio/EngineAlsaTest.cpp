// The engine on ALSA devices of the test's own: ALSA's null device as the output and an input
// that another program seems to hold (BusyAlsaDevice.cpp).
#include "SoundFileWriter.h"

#include "audio/Engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#ifndef TESSALY_BUSY_ALSA_PLUGIN
#error "The build passes the busy device's plug-in"
#endif

namespace ravik::app
{
namespace
{
// ALSA reads its configuration at its first call: the test's devices replace the system's.
class AlsaDevices : public ::testing::Environment
{
public:
    void SetUp() override
    {
        config = juce::File::createTempFile(".conf");
        // The busy input comes first, so that it is the input a device type offers first.
        config.replaceWithText(juce::String("pcm.tessaly_busy { type tessaly_busy hint { show on description "
                                            "\"Busy Input\" } }\n"
                                            "pcm.tessaly_out { type null hint { show on description "
                                            "\"Null Output\" } }\n"
                                            "pcm.null { type null }\n"
                                            "pcm_type.tessaly_busy { lib \"") +
                               TESSALY_BUSY_ALSA_PLUGIN + "\" }\n");
        setenv("ALSA_CONFIG_PATH", config.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { config.deleteFile(); }

    juce::File config;
};
const auto* const devices = ::testing::AddGlobalTestEnvironment(new AlsaDevices);

// Whether the engine's dry signal has sound in it within a second: its input tap sees the
// source before the IR.
bool sourceHeard(Engine& engine)
{
    std::vector<float> snapshot(AnalyserTap::ringSize);
    int log2 = 0, fresh = 0;
    engine.inputTap().setEnabled(true);
    for (int i = 0; i < 100; ++i)
    {
        juce::Thread::sleep(10);
        if (engine.inputTap().takeSnapshot(snapshot.data(), log2, fresh))
            for (const float x : snapshot)
                if (std::abs(x) > 0.1f)
                    return true;
    }
    return false;
}

TEST(EngineOnAlsa, ABusyInputFailsAtOnceAndTheSampleGoesOn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Engine engine;
    auto& manager = engine.deviceManager;
    ASSERT_EQ(manager.initialise(0, 2, nullptr, false, "Null Output"), juce::String());
    ASSERT_EQ(manager.getCurrentAudioDeviceType(), "ALSA");
    manager.addAudioCallback(&engine);

    juce::TemporaryFile file(".wav");
    juce::AudioBuffer<float> tone(1, 4800);
    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample(0, i, 0.5f * std::sin(0.06f * static_cast<float>(i)));
    juce::WavAudioFormat wav;
    ASSERT_TRUE(test::writeSoundFile(wav, file.getFile(), tone, 48000.0));
    ASSERT_TRUE(engine.loadSample(file.getFile(), "Tone"));
    engine.setPlaying(true);
    ASSERT_TRUE(sourceHeard(engine));

    // The busy input's first open is JUCE's look at it, when it is still free; at every
    // later look another program holds it.
    struct Attempt
    {
        const char* name;
        const char* error;
    };
    const Attempt attempts[] = {
        {"taken between JUCE's look and its open", "is busy"},
        {"already held when JUCE looks", "opened without inputs"},
    };
    for (const auto& attempt : attempts)
    {
        SCOPED_TRACE(attempt.name);
        const auto start = std::chrono::steady_clock::now();
        const bool switched = engine.useInput(false);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(switched);
        // An open that may wait sleeps for five seconds.
        EXPECT_LT(took, std::chrono::seconds(2)) << "the open waited for the device to be let go";
        EXPECT_THAT(engine.deviceError().toStdString(), ::testing::HasSubstr(attempt.error));

        EXPECT_FALSE(engine.isInputSelected());
        EXPECT_TRUE(engine.isPlaying());
        ASSERT_NE(manager.getCurrentAudioDevice(), nullptr) << "the output that played is open again";
        EXPECT_EQ(manager.getAudioDeviceSetup().outputDeviceName, "Null Output");
        EXPECT_TRUE(sourceHeard(engine)) << "the sample plays on";
    }

    manager.removeAudioCallback(&engine);
}
} // namespace
} // namespace ravik::app
