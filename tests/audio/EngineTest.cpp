#include "FakeAudioDevice.h"
#include "SoundFileWriter.h"

#include "audio/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace ravik::app
{
namespace
{
using test::FakeAudioDevice;

class EngineTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
    Engine engine;

    void SetUp() override
    {
        engine.deviceManager.addAudioDeviceType(std::make_unique<test::FakeAudioDeviceType>());
    }
    void TearDown() override { engine.deviceManager.removeAudioCallback(&engine); }

    FakeAudioDevice& start(double rate, int block = 256, bool inputs = true)
    {
        engine.deviceManager.setCurrentAudioDeviceType("Fake", true);
        auto setup = engine.deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = "Fake Device";
        setup.inputDeviceName = inputs ? "Fake Device" : "";
        setup.sampleRate = rate;
        setup.bufferSize = block;
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        if (inputs)
            setup.inputChannels.setRange(0, 3, true);
        setup.outputChannels.setRange(0, 2, true);
        EXPECT_EQ(engine.deviceManager.setAudioDeviceSetup(setup, true), juce::String());
        engine.deviceManager.addAudioCallback(&engine);
        EXPECT_NE(FakeAudioDevice::current, nullptr);
        return *FakeAudioDevice::current;
    }

    static std::vector<float> impulseAt(int delay, float value = 1.0f)
    {
        std::vector<float> ir(static_cast<std::size_t>(delay) + 1, 0.0f);
        ir.back() = value;
        return ir;
    }

    // Live input as the source, running; the device feeds every input with the generator.
    void liveInput()
    {
        engine.selectInput();
        engine.router.choose(0);
    }
};

auto silence = [] { return 0.0f; };
auto ones = [] { return 1.0f; };

int peakIndex(const std::vector<float>& x)
{
    return static_cast<int>(
        std::max_element(x.begin(), x.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }) -
        x.begin());
}

TEST_F(EngineTest, IrSetBeforeTheDeviceStartsIsHeardAfterwards)
{
    engine.setIr(impulseAt(10), 48000.0, 1.0f);
    auto& device = start(48000.0);
    EXPECT_TRUE(engine.isPrepared());
    liveInput();
    device.play(4800, silence);
    int t = 0;
    const auto out = device.play(1024, [&] { return t++ == 100 ? 1.0f : 0.0f; });
    EXPECT_EQ(peakIndex(out), 110);
    EXPECT_NEAR(out[110], 1.0f, 1e-5f);
}

TEST_F(EngineTest, RestartAtAnotherRateResamplesTheIr)
{
    engine.setIr(impulseAt(480), 48000.0, 1.0f);
    start(48000.0);
    engine.deviceManager.removeAudioCallback(&engine);
    auto& device = start(44100.0);
    EXPECT_EQ(engine.deviceRate(), 44100.0);
    liveInput();
    device.play(4410, silence);
    int t = 0;
    const auto out = device.play(2048, [&] { return t++ == 100 ? 1.0f : 0.0f; });
    // 10 ms at either rate.
    EXPECT_EQ(peakIndex(out), 100 + 441);
}

TEST_F(EngineTest, BypassAndGainRampsTakeTwentyMillisecondsPerUnit)
{
    engine.setIr(impulseAt(0), 48000.0, 2.0f);
    auto& device = start(48000.0, 64);
    liveInput();
    auto out = device.play(9600, ones);
    EXPECT_NEAR(out.back(), 2.0f, 1e-5f) << "processed at gain 2";

    engine.setBypass(true);
    out = device.play(1024, ones);
    // The mix falls by 1/960 per sample: 1 + mix, dry exactly from sample 960 on.
    EXPECT_GT(out[958], 1.0f);
    EXPECT_NEAR(out[959], 1.0f, 1e-5f);
    EXPECT_EQ(out[1000], 1.0f);

    engine.setBypass(false);
    engine.setIr(impulseAt(0), 48000.0, 3.0f);
    out = device.play(4096, ones);
    // Gain 2 → 3 and mix 0 → 1 run together: the mix arrives after 960 samples, the gain after 960 too.
    EXPECT_LT(out[958], 3.0f);
    EXPECT_NEAR(out[959], 3.0f, 1e-4f);

    engine.setIr(impulseAt(0), 48000.0, 1.0f);
    out = device.play(4096, ones);
    EXPECT_GT(out[1918], 1.0f) << "two units of gain take 40 ms";
    EXPECT_NEAR(out[1919], 1.0f, 1e-4f);
}

TEST_F(EngineTest, StoppedLiveInputIsSilentWhileTheMetersMove)
{
    auto& device = start(48000.0);
    liveInput();
    engine.setPlaying(false);
    EXPECT_FALSE(engine.isPlaying());
    const auto out = device.play(1024, [] { return 0.5f; });
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(engine.router.takePeak(0), 0.5f);
    EXPECT_EQ(engine.router.takePeak(2), 0.5f);
}

TEST_F(EngineTest, EmptyIrChangesNothing)
{
    engine.setIr(impulseAt(0), 48000.0, 1.0f);
    auto& device = start(48000.0, 64);
    liveInput();
    device.play(4800, ones);
    engine.setIr({}, 48000.0, 0.001f);
    engine.deviceManager.removeAudioCallback(&engine);
    auto& again = start(48000.0, 64);
    again.play(4800, ones);
    EXPECT_NEAR(again.play(64, ones).back(), 1.0f, 1e-5f) << "the previous IR and gain survive a restart";
}

TEST_F(EngineTest, UnpreparedDeviceGivesTheDrySignalAndBigBlocksSilence)
{
    engine.setIr(impulseAt(5), 48000.0, 2.0f);
    auto& device = start(48000.0, 64);
    liveInput();
    device.play(9600, ones);
    // A block larger than the device announced: silence rather than reading past the scratch.
    const auto big = device.render(std::vector<float>(1000, 1.0f));
    EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](float x) { return x == 0.0f; }));
    engine.audioDeviceStopped();
    EXPECT_FALSE(engine.installPendingIr());
    EXPECT_EQ(device.render(std::vector<float>(64, 0.25f)).back(), 0.25f) << "dry while unprepared";
}

TEST_F(EngineTest, InputDeviceOpensOnceAndClosesForASample)
{
    start(48000.0, 256, false);
    EXPECT_EQ(engine.inputChannelCount(), 0);
    const int opensBefore = FakeAudioDevice::opens;
    engine.useInput(false);
    EXPECT_EQ(FakeAudioDevice::opens, opensBefore + 1) << "opening the input restarts the device once";
    EXPECT_EQ(engine.inputChannelCount(), 3);
    EXPECT_EQ(engine.activeInputMask(), 0b111u);
    EXPECT_EQ(engine.inputDeviceName(), "Fake Device");
    engine.useInput(true);
    EXPECT_EQ(FakeAudioDevice::opens, opensBefore + 1) << "a second useInput leaves the device alone";

    engine.setPlaying(true);
    EXPECT_TRUE(engine.isPlaying());
    juce::TemporaryFile file(".wav");
    {
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> buffer(1, 480);
        buffer.clear();
        ASSERT_TRUE(test::writeSoundFile(wav, file.getFile(), buffer, 48000.0));
    }
    ASSERT_TRUE(engine.loadSample(file.getFile(), "Quiet"));
    EXPECT_FALSE(engine.isInputSelected());
    EXPECT_FALSE(engine.isPlaying()) << "a sample is loaded stopped";
    EXPECT_EQ(engine.inputDeviceName(), "") << "loading a sample closes the input device";
    EXPECT_EQ(engine.inputChannelCount(), 0);
}

// Sample files written with JUCE's own writers, then read back through the engine.
class SampleFiles : public EngineTest
{
protected:
    juce::TemporaryFile folderFile;
    juce::File folder;
    void SetUp() override
    {
        EngineTest::SetUp();
        folder = folderFile.getFile();
        folder.createDirectory();
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        EngineTest::TearDown();
    }

    juce::File write(juce::AudioFormat& format, const juce::String& name, int frames = 4800,
                     double rate = 48000.0)
    {
        auto file = folder.getChildFile(name);
        juce::AudioBuffer<float> buffer(2, frames);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(
                    c, i, 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 441.0 * i / rate)));
        EXPECT_TRUE(test::writeSoundFile(format, file, buffer, rate)) << name;
        return file;
    }
};

TEST_F(SampleFiles, ReadsTheBasicFormatsAndRefusesBrokenOnes)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto wavFile = write(wav, "riff.wav");
    const auto aiffFile = write(aiff, "riff.aiff");
    const auto flacFile = write(flac, "riff.flac");
    const auto oggFile = write(ogg, "riff.ogg");
    for (const auto& f : {wavFile, aiffFile, flacFile, oggFile})
    {
        EXPECT_TRUE(engine.loadSample(f, {})) << f.getFileName() << ": " << engine.sampleError();
        EXPECT_EQ(engine.sampleLabel(), f.getFileName());
    }

    const juce::File riff(TESSALY_SOURCE_DIR "/src/data/guitar/riffs/fifth-dimension.flac");
    EXPECT_TRUE(engine.loadSample(riff, {})) << "the built-in riff: " << engine.sampleError();

    const auto mp3 = folder.getChildFile("riff.mp3");
    juce::ChildProcess lame;
    if (lame.start(juce::StringArray{"lame", "--quiet", wavFile.getFullPathName(), mp3.getFullPathName()}) &&
        lame.waitForProcessToFinish(20000) && mp3.existsAsFile())
        EXPECT_TRUE(engine.loadSample(mp3, "MP3")) << engine.sampleError();
    else
        ADD_FAILURE() << "lame (from scripts/setup) is needed to make the MP3 fixture";

    auto& device = start(48000.0, 256, false);
    engine.setIr(impulseAt(0), 48000.0, 1.0f);
    ASSERT_TRUE(engine.loadSample(wavFile, "Riff"));
    engine.setPlaying(true);
    device.play(4800, silence);
    auto playingLevel = [&]
    {
        const auto out = device.play(4800, silence);
        float peak = 0.0f;
        for (const float x : out)
            peak = std::max(peak, std::abs(x));
        return peak;
    };
    EXPECT_NEAR(playingLevel(), 0.5f, 0.02f);

    const auto garbage = folder.getChildFile("noise.wav");
    garbage.replaceWithText("RIFF this is not a sound file at all");
    juce::MemoryBlock whole;
    wavFile.loadFileAsData(whole);
    const auto cut = folder.getChildFile("cut.wav");
    cut.replaceWithData(whole.getData(), whole.getSize() / 2);
    const auto empty = folder.getChildFile("empty.flac");
    empty.create();
    const auto missing = folder.getChildFile("missing.wav");
    // A header claiming far more data than the file holds (the data chunk's size field).
    const auto boasting = folder.getChildFile("boasting.wav");
    {
        juce::MemoryBlock bytes(whole);
        const auto* data = static_cast<const char*>(bytes.getData());
        for (std::size_t i = 12; i + 8 < bytes.getSize(); ++i)
            if (std::memcmp(data + i, "data", 4) == 0)
            {
                const std::uint32_t huge = 0x7ffffff0u;
                std::memcpy(static_cast<char*>(bytes.getData()) + i + 4, &huge, 4);
                break;
            }
        boasting.replaceWithData(bytes.getData(), bytes.getSize());
    }
    for (const auto& f : {garbage, cut, empty, missing, boasting})
    {
        EXPECT_FALSE(engine.loadSample(f, "Broken")) << f.getFileName();
        EXPECT_TRUE(engine.sampleError().isNotEmpty());
        EXPECT_EQ(engine.sampleLabel(), "Riff");
    }
    EXPECT_NEAR(playingLevel(), 0.5f, 0.02f) << "the engine keeps playing what it had";
}

TEST_F(SampleFiles, SampleAtAnotherRateKeepsItsPitch)
{
    juce::WavAudioFormat wav;
    const auto file = write(wav, "slow.wav", 44100, 44100.0);
    auto& device = start(48000.0, 256, false);
    engine.setIr(impulseAt(0), 48000.0, 1.0f);
    ASSERT_TRUE(engine.loadSample(file, {}));
    engine.setPlaying(true);
    device.play(2048, silence);
    // Count rising zero crossings over one second: 441 Hz whatever the device rate.
    const auto out = device.play(48000, silence);
    int crossings = 0;
    for (std::size_t i = 1; i < out.size(); ++i)
        crossings += out[i - 1] < 0.0f && out[i] >= 0.0f;
    EXPECT_NEAR(crossings, 441, 2);
}
} // namespace
} // namespace ravik::app
