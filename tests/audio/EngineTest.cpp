/*
 * Runs an Engine on a fake JUCE audio device and compares the rendered samples with values worked
 * out by hand, with a second engine or with another decoder. A test usually gives the engine an
 * impulse response, starts the device, picks a source and then pushes blocks through with play,
 * render or renderEach, which return the output. Impulse responses with one nonzero sample act as
 * plain delays, so the expected output follows from simple arithmetic. A second fixture adds a
 * temporary folder, where sample files are written, damaged and loaded back. The engine must be
 * attached to the device manager before it renders and detached before it is destroyed.
 */
#include "FakeAudioDevice.h"
#include "SoundFileWriter.h"

#include "audio/Engine.h"
#include "support/Promptly.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>

namespace ravik::app
{
namespace
{
using test::FakeAudioDevice;

class EngineTest : public ::testing::Test
{
protected:
    // Declared before the engine so that JUCE is initialised first and shut down last; members are
    // destroyed in reverse order.
    juce::ScopedJuceInitialiser_GUI juce;
    Engine engine;

    void SetUp() override
    {
        // Has to happen before startOn, which selects this type by its name.
        engine.deviceManager.addAudioDeviceType(std::make_unique<test::FakeAudioDeviceType>());
    }
    // Detaches the engine while it is still alive, since the manager keeps a raw pointer to its
    // callback. Removing a callback that was never added does nothing.
    void TearDown() override { engine.deviceManager.removeAudioCallback(&engine); }

    FakeAudioDevice& start(double rate, int block = 256, bool inputs = true)
    {
        return startOn(engine, rate, block, inputs);
    }

    // A fake device running `engine`, which has the fake device type.
    static FakeAudioDevice& startOn(Engine& engine, double rate, int block = 256, bool inputs = true)
    {
        engine.deviceManager.setCurrentAudioDeviceType("Fake", true);
        auto setup = engine.deviceManager.getAudioDeviceSetup();
        setup.outputDeviceName = "Fake Device";
        // An empty input name opens the device for output only.
        setup.inputDeviceName = inputs ? "Fake Device" : "";
        setup.sampleRate = rate;
        setup.bufferSize = block;
        // With the default flags left on, JUCE would replace the channel sets chosen below with
        // its own.
        setup.useDefaultInputChannels = false;
        setup.useDefaultOutputChannels = false;
        setup.inputChannels.clear();
        if (inputs)
            setup.inputChannels.setRange(0, 3, true);
        // setRange takes a start and a count: outputs 0 and 1 here, inputs 0 to 2 above.
        setup.outputChannels.setRange(0, 2, true);
        // setAudioDeviceSetup returns an error text, which is empty on success.
        EXPECT_EQ(engine.deviceManager.setAudioDeviceSetup(setup, true), juce::String());
        // Adding a callback to an open device makes the manager call its audioDeviceAboutToStart,
        // so the engine is prepared for the rate and block size just set. That is why the setup
        // comes first.
        engine.deviceManager.addAudioCallback(&engine);
        // One static pointer serves all engines, so it is read right after this engine's own
        // setup. A test with two engines keeps the returned references apart.
        EXPECT_NE(FakeAudioDevice::current, nullptr);
        return *FakeAudioDevice::current;
    }

    // Convolving with this delays a signal by `delay` samples and scales it by `value`. A delay of
    // 0 gives a one-sample response that leaves the signal's timing alone. The delay must not be
    // negative, as back() needs at least one element.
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

// Generators for play. The tests with a counter rely on one call per frame.
auto silence = [] { return 0.0f; };
auto ones = [] { return 1.0f; };

float peakOf(const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const float v : x)
        peak = std::max(peak, std::abs(v));
    return peak;
}

// The first of equal peaks wins, so a silent or empty output gives 0 and cannot pass for the
// delayed positions the tests expect.
int peakIndex(const std::vector<float>& x)
{
    return static_cast<int>(
        std::max_element(x.begin(), x.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }) -
        x.begin());
}

TEST_F(EngineTest, IrSetBeforeTheDeviceStartsIsHeardAfterwards)
{
    // No device is open yet, so the engine has to hold on to the response and its rate until it is
    // prepared.
    engine.setIr(impulseAt(10), 48000.0, 1.0f);
    auto& device = start(48000.0);
    EXPECT_TRUE(engine.isPrepared());
    liveInput();
    // 100 ms of silence lets the start-up ramps finish, so that the impulse below is heard at full
    // gain.
    device.play(4800, silence);
    int t = 0;
    const auto out = device.play(1024, [&] { return t++ == 100 ? 1.0f : 0.0f; });
    // The impulse enters at 100 and the response delays it by 10. Any latency added by the engine
    // would move the peak beyond 110.
    EXPECT_EQ(peakIndex(out), 110);
    EXPECT_NEAR(out[110], 1.0f, 1e-5f);
}

TEST_F(EngineTest, RestartAtAnotherRateResamplesTheIr)
{
    // 480 samples at 48 kHz are 10 ms, which is 441 samples at 44.1 kHz.
    engine.setIr(impulseAt(480), 48000.0, 1.0f);
    start(48000.0);
    // Detaching first makes the second start add the engine anew, which prepares it again for the
    // new rate. The response is not set a second time, so the engine must resample the one it
    // kept.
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
    // Blocks of 64 make each 960-sample ramp span 15 callbacks, so a ramp that restarted or jumped
    // at block edges would miss the values below.
    auto& device = start(48000.0, 64);
    liveInput();
    // 200 ms is well past the initial ramps. With a constant input of 1 and a unit impulse as the
    // response, the processed output equals the gain.
    auto out = device.play(9600, ones);
    EXPECT_NEAR(out.back(), 2.0f, 1e-5f) << "processed at gain 2";

    engine.setBypass(true);
    out = device.play(1024, ones);
    // The mix falls by 1/960 per sample: 1 + mix, dry exactly from sample 960 on.
    EXPECT_GT(out[958], 1.0f);
    // After 959 steps the mix is still 1/960, so sample 958 is about 1.001; step 960, at index
    // 959, brings it to zero.
    EXPECT_NEAR(out[959], 1.0f, 1e-5f);
    // Compared exactly: once the ramp is over, the dry signal must come through unaltered, not
    // merely close.
    EXPECT_EQ(out[1000], 1.0f);

    engine.setBypass(false);
    // Both changes are made before the next block, so the two ramps start on the same sample. At
    // index 958 both have 959 steps behind them: 1 + 959/960 × (1 + 959/960) is about 2.997, still
    // below 3.
    engine.setIr(impulseAt(0), 48000.0, 3.0f);
    out = device.play(4096, ones);
    // Gain 2 → 3 and mix 0 → 1 run together: the mix arrives after 960 samples, the gain after 960 too.
    EXPECT_LT(out[958], 3.0f);
    EXPECT_NEAR(out[959], 3.0f, 1e-4f);

    // From 3 to 1 is two units, hence 1920 samples. Index 1918 is one step short, at about 1.001,
    // and index 1919 arrives.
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
    // The peaks are taken from the incoming signal and not from what is heard. Channel 2 shows a
    // level as well, though only channel 0 is chosen.
    EXPECT_EQ(engine.router.takePeak(0), 0.5f);
    EXPECT_EQ(engine.router.takePeak(2), 0.5f);
}

// JACK's float inputs can carry NaN, infinities and huge values; in the convolver's history one
// of them would spoil the output for the whole length of the IR. They are cleaned as the
// plug-in cleans its input: non-finite samples are heard as silence, huge ones at the loudest
// level a sample may have.
TEST_F(EngineTest, BadInputSamplesAreCleanedBeforeTheConvolver)
{
    // A fixed seed gives the same response and noise in each run.
    std::mt19937 random(3);
    std::normal_distribution<float> spread(0.0f, 0.3f);
    // 100 ms of noise decaying as exp(-i/800), down to about 0.25 % at the end. A long dense
    // response lets one bad sample reach thousands of output samples.
    std::vector<float> ir(4800);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = spread(random) * std::exp(-static_cast<float>(i) / 800.0f);
    auto noise = [&](int n)
    {
        std::vector<float> x(static_cast<std::size_t>(n));
        for (auto& v : x)
            v = spread(random);
        return x;
    };

    // The second engine hears the replacement values in place of the bad ones. Both need identical
    // settings and the same block history for their outputs to agree bit for bit.
    Engine reference;
    reference.deviceManager.addAudioDeviceType(std::make_unique<test::FakeAudioDeviceType>());
    auto& device = start(48000.0, 256);
    auto& referenceDevice = startOn(reference, 48000.0, 256);
    for (Engine* e : {&engine, &reference})
    {
        e->setIr(ir, 48000.0, 1.0f);
        e->selectInput();
        e->router.choose(0);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        float bad;
        // What the engine must treat the bad sample as. Huge finite values keep their sign and are
        // held at loudestInput.
        float heardAs;
    } cases[] = {{nan, 0.0f}, {inf, 0.0f}, {-inf, 0.0f}, {1.0e30f, loudestInput}, {-3.0e38f, -loudestInput}};
    for (const auto& c : cases)
    {
        // 40 blocks of 256 are 10240 samples, which also push the previous case's samples out of
        // the 4800-sample response.
        for (int block = 0; block < 40; ++block) // past the crossfade and the gain ramp
        {
            const auto in = noise(256);
            device.render(in);
            referenceDevice.render(in);
        }
        // 24 blocks are 6144 samples, so the bad samples of the first block travel through the
        // whole response while compared.
        for (int block = 0; block < 24; ++block) // the IR's length and more
        {
            auto in = noise(256);
            auto standIn = in;
            if (block == 0)
            {
                // One position inside the block and the very last one, so that cleaning which
                // stops short of the block's end is noticed.
                in[100] = in[255] = c.bad;
                standIn[100] = standIn[255] = c.heardAs;
            }
            // The chosen input carries the bad samples; another one carries them all along.
            const auto out = device.renderEach({in, std::vector<float>(256, c.bad), in}, 256);
            // The reference gets plain silence on the input that is not chosen, which shows that
            // this input contributes nothing to the output.
            const auto expected =
                referenceDevice.renderEach({standIn, std::vector<float>(256, 0.0f), standIn}, 256);
            // Exact equality also catches a NaN in the output, since NaN compares unequal to
            // everything.
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], expected[i]) << c.bad << ", block " << block << " at " << i;
        }
    }
    // TearDown detaches only the fixture's engine. This local one must leave its manager before it
    // goes out of scope.
    reference.deviceManager.removeAudioCallback(&reference);
}

TEST_F(EngineTest, EmptyIrChangesNothing)
{
    engine.setIr(impulseAt(0), 48000.0, 1.0f);
    auto& device = start(48000.0, 64);
    liveInput();
    device.play(4800, ones);
    // The tiny gain is the tell-tale: if any part of this call were kept, the output would end
    // near 0.001 instead of 1.
    engine.setIr({}, 48000.0, 0.001f);
    // The restart prepares the engine from its stored response and gain, so it would also reveal
    // an empty response that was stored but not yet in use.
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
    // 1000 samples arrive where 64 were announced. The input is 1 throughout, so neither dry nor
    // processed sound would be zero.
    EXPECT_TRUE(std::all_of(big.begin(), big.end(), [](float x) { return x == 0.0f; }));
    // Called directly, so the engine is unprepared while the fake device can still render through
    // it.
    engine.audioDeviceStopped();
    EXPECT_FALSE(engine.installPendingIr());
    // Processing would double the input to 0.5 at gain 2, so 0.25 can only be the dry signal.
    EXPECT_EQ(device.render(std::vector<float>(64, 0.25f)).back(), 0.25f) << "dry while unprepared";
}

TEST_F(EngineTest, InputDeviceOpensOnceAndClosesForASample)
{
    start(48000.0, 256, false);
    EXPECT_EQ(engine.inputChannelCount(), 0);
    // The counter is static and goes on across tests, so only the difference from here on means
    // anything.
    const int opensBefore = FakeAudioDevice::opens;
    engine.useInput(false);
    EXPECT_EQ(FakeAudioDevice::opens, opensBefore + 1) << "opening the input restarts the device once";
    EXPECT_EQ(engine.inputChannelCount(), 3);
    // One bit per open input channel: channels 0, 1 and 2 give binary 111.
    EXPECT_EQ(engine.activeInputMask(), 0b111u);
    EXPECT_EQ(engine.inputDeviceName(), "Fake Device");
    engine.useInput(true);
    EXPECT_EQ(FakeAudioDevice::opens, opensBefore + 1) << "a second useInput leaves the device alone";

    // Puts the engine into the playing state first, so that the check after loadSample shows
    // loading really stops it.
    engine.setPlaying(true);
    EXPECT_TRUE(engine.isPlaying());
    juce::TemporaryFile file(".wav");
    {
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> buffer(1, 480);
        // An AudioBuffer starts with undefined contents, so it has to be cleared to be silent.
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
    // Used only for its unique path, at which SetUp creates a folder instead of a file.
    juce::TemporaryFile folderFile;
    juce::File folder;
    void SetUp() override
    {
        // The override hides the base version, which must still run to register the fake device
        // type.
        EngineTest::SetUp();
        folder = folderFile.getFile();
        folder.createDirectory();
    }
    void TearDown() override
    {
        // The fixtures have to go before folderFile is destroyed: JUCE's deleteFile removes a
        // folder only when it is empty.
        folder.deleteRecursively();
        EngineTest::TearDown();
    }

    // Decodes without an engine, so a test can look at the mono samples, the rate and the error
    // text directly.
    static std::optional<DecodedSample> decode(const juce::File& file, std::string& error,
                                               const SampleLimits& limits = {})
    {
        return decodeSampleFile(file.getFullPathName().toStdString(), limits, error);
    }

    // Writes a 441 Hz sine of amplitude 0.5. Both channels are equal, so averaging them to mono
    // leaves the signal as it was and tests can compare it with the formula.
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
        // With no label given, the file name stands in for it.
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
    // The fixture has 4800 frames and that many have been played already, so a level of 0.5 here
    // also shows that the sample repeats.
    auto playingLevel = [&] { return peakOf(device.play(4800, silence)); };
    EXPECT_NEAR(playingLevel(), 0.5f, 0.02f);

    const auto garbage = folder.getChildFile("noise.wav");
    garbage.replaceWithText("RIFF this is not a sound file at all");
    juce::MemoryBlock whole;
    wavFile.loadFileAsData(whole);
    // The header still announces the full length. A WAV with half its data is refused, unlike the
    // cut compressed files in the next test.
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
        // Starts behind the 12 bytes of RIFF, size and WAVE. The limit of i + 8 leaves room for
        // the tag and the size field written after it.
        for (std::size_t i = 12; i + 8 < bytes.getSize(); ++i)
            if (std::memcmp(data + i, "data", 4) == 0)
            {
                const std::uint32_t huge = 0x7ffffff0u;
                // Copied bytewise because the field may lie at an unaligned offset. WAV sizes are
                // little-endian, so this relies on a host of the same byte order.
                std::memcpy(static_cast<char*>(bytes.getData()) + i + 4, &huge, 4);
                break;
            }
        boasting.replaceWithData(bytes.getData(), bytes.getSize());
    }
    for (const auto& f : {garbage, cut, empty, missing, boasting})
    {
        // The attempts run while a good sample plays. Each must set an error and leave the current
        // sample and its label in place.
        EXPECT_FALSE(engine.loadSample(f, "Broken")) << f.getFileName();
        EXPECT_TRUE(engine.sampleError().isNotEmpty());
        EXPECT_EQ(engine.sampleLabel(), "Riff");
    }
    EXPECT_NEAR(playingLevel(), 0.5f, 0.02f) << "the engine keeps playing what it had";
}

// What an independent reader (libsndfile) decodes of a file, mixed to mono like the engine.
std::vector<float> readBySndfile(const juce::File& file)
{
    // Zeroed because libsndfile wants the format field to be 0 when it opens a file for reading.
    SF_INFO info{};
    SNDFILE* in = sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    std::vector<float> mono;
    // An unreadable file gives an empty vector, which the caller asserts against.
    if (in == nullptr)
        return mono;
    std::vector<float> frames(static_cast<std::size_t>(4096 * info.channels));
    // sf_readf_float counts frames, not single values, and returns 0 at the end. The buffer is
    // interleaved, hence the stride of info.channels.
    for (sf_count_t n; (n = sf_readf_float(in, frames.data(), 4096)) > 0;)
        for (sf_count_t i = 0; i < n; ++i)
        {
            const float* f = frames.data() + i * info.channels;
            mono.push_back(info.channels > 1 ? (f[0] + f[1]) * 0.5f : f[0]);
        }
    sf_close(in);
    return mono;
}

// A 16-bit mono WAV header for `frames` frames, written by hand: JUCE's writer refuses
// rates such as 1 MHz. The data is zeros, and a file that large stays sparse.
juce::File sparseWav(const juce::File& file, std::uint32_t rate, std::uint64_t frames)
{
    // Appends the low `bytes` bytes of v, least significant first: 0x1234 in two bytes becomes 34
    // 12.
    auto le = [](std::string& out, std::uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const std::uint64_t dataBytes = frames * 2;
    std::string header = "RIFF";
    // The RIFF size leaves out its own 8 bytes: a 44-byte header counts as 36. For 250000 frames
    // that is 500000 bytes of data and a field of 500036.
    le(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    // The format chunk: 16 bytes long, PCM, one channel, the rate and the bytes per second,
    // followed by 2 bytes per frame and 16 bits per sample.
    le(header, 16, 4), le(header, 1, 2), le(header, 1, 2), le(header, rate, 4), le(header, rate * 2, 4);
    le(header, 2, 2), le(header, 16, 2);
    header += "data";
    le(header, dataBytes, 4);
    // The temporary stream is flushed and closed at the end of this statement, so the header is on
    // disk before the file is extended.
    std::ofstream(file.getFullPathName().toStdString(), std::ios::binary) << header;
    std::filesystem::resize_file(file.getFullPathName().toStdString(), header.size() + dataBytes);
    return file;
}

// Writes only the first `count` bytes, which is how the cut fixtures are made. A count beyond the
// data is clamped to its size.
juce::File withBytes(const juce::File& file, const juce::MemoryBlock& bytes, std::size_t count)
{
    file.replaceWithData(bytes.getData(), std::min(count, bytes.getSize()));
    return file;
}

// The offsets of every occurrence of a four-byte tag.
std::vector<std::size_t> offsetsOf(const juce::MemoryBlock& bytes, const char* tag)
{
    std::vector<std::size_t> found;
    const auto* data = static_cast<const char*>(bytes.getData());
    for (std::size_t i = 0; i + 4 <= bytes.getSize(); ++i)
        if (std::memcmp(data + i, tag, 4) == 0)
            found.push_back(i);
    return found;
}

// Where a FLAC file's metadata ends: "fLaC", then blocks of a 4-byte header (the top bit
// of the first byte marks the last one, three bytes of length) and their data.
std::size_t flacMetadataEnd(const juce::MemoryBlock& bytes)
{
    // Unsigned bytes keep the shifts below free of sign extension.
    const auto* b = static_cast<const unsigned char*>(bytes.getData());
    std::size_t at = 4;
    for (bool last = false; !last && at + 4 <= bytes.getSize();)
    {
        last = (b[at] & 0x80) != 0;
        // Skips the 4-byte header and a 24-bit big-endian length. A single STREAMINFO block of 34
        // bytes would end at 4 + 4 + 34 = 42.
        at += 4 + ((std::size_t{b[at + 1]} << 16) | (std::size_t{b[at + 2]} << 8) | b[at + 3]);
    }
    return at;
}

TEST_F(SampleFiles, HostileFilesAreRefusedOrPlayExactlyWhatDecodes)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const int frames = 96000; // 2 s
    const auto wavFile = write(wav, "riff.wav", frames);
    const auto flacFile = write(flac, "riff.flac", frames);
    const auto oggFile = write(ogg, "riff.ogg", frames);
    const auto mp3File = folder.getChildFile("riff.mp3");
    juce::ChildProcess lame;
    ASSERT_TRUE(lame.start(juce::StringArray{"lame", "--quiet", wavFile.getFullPathName(),
                                             mp3File.getFullPathName()}) &&
                lame.waitForProcessToFinish(20000) && mp3File.existsAsFile())
        << "lame (from scripts/setup) is needed to make the MP3 fixture";
    juce::MemoryBlock flacBytes, oggBytes, mp3Bytes;
    flacFile.loadFileAsData(flacBytes);
    oggFile.loadFileAsData(oggBytes);
    mp3File.loadFileAsData(mp3Bytes);
    // Pages: the identification header, the other two headers, then sound. The writer's
    // pages are large, so the cut goes into the last one.
    const auto oggPages = offsetsOf(oggBytes, "OggS");
    // The cases use page 2 as the first sound page and cut into the last page. Four pages leave at
    // least one whole sound page before that cut.
    ASSERT_GE(oggPages.size(), 4u);

    // The total-samples field is the low 36 bits of the eight bytes after STREAMINFO's
    // first ten: claim 2^36 - 1 samples (a day at 48 kHz) for a 2 s stream.
    juce::MemoryBlock boasting(flacBytes);
    // The magic and the block header take 8 bytes, then come the ten skipped ones.
    auto* info = static_cast<unsigned char*>(boasting.getData()) + 8 + 10;
    // Sets only the low four bits, since the upper half of this byte belongs to the
    // bits-per-sample field.
    info[3] |= 0x0f;
    std::memset(info + 4, 0xff, 4);

    const auto fifo = folder.getChildFile("riff.fifo");
    // Opening a FIFO for reading blocks until a writer appears, so a decoder that simply opens it
    // would hang.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto subfolder = folder.getChildFile("riffs.flac");
    subfolder.createDirectory();

    enum Expect
    {
        refused,
        whole,       // every frame of the file, equal to the written signal
        losslessCut, // what the cut data decodes to, equal to the written signal
        lossyCut,    // what the cut data decodes to, as another decoder decodes it
    };
    struct Case
    {
        const char* name;
        juce::File file;
        Expect expect;
        std::size_t frames = 0; // for `whole`
    };
    // An offset plus 64 ends the file 64 bytes into that Ogg page, while oggPages[2] alone ends it
    // just before the first sound.
    const Case cases[] = {
        {"a folder", subfolder, refused},
        {"a FIFO", fifo, refused},
        {"a header-only FLAC",
         withBytes(folder.getChildFile("head.flac"), flacBytes, flacMetadataEnd(flacBytes)), refused},
        {"a FLAC cut in half",
         withBytes(folder.getChildFile("half.flac"), flacBytes, flacBytes.getSize() / 2), losslessCut},
        {"a FLAC claiming 2^36 samples",
         withBytes(folder.getChildFile("claims.flac"), boasting, boasting.getSize()), whole, frames},
        {"an Ogg cut inside its last page",
         withBytes(folder.getChildFile("cut.ogg"), oggBytes, oggPages.back() + 64), lossyCut},
        {"an Ogg cut inside its first sound page",
         withBytes(folder.getChildFile("half.ogg"), oggBytes, oggPages[2] + 64), refused},
        {"an Ogg with only its headers", withBytes(folder.getChildFile("head.ogg"), oggBytes, oggPages[2]),
         refused},
        {"an MP3 cut in half", withBytes(folder.getChildFile("half.mp3"), mp3Bytes, mp3Bytes.getSize() / 2),
         lossyCut},
        {"an MP3 without a whole frame", withBytes(folder.getChildFile("head.mp3"), mp3Bytes, 300), refused},
        {"a WAV at 1 MHz", sparseWav(folder.getChildFile("fast.wav"), 1000000, 250000), whole, 250000},
        // 70 million frames of 1 MHz, 140 MB of file: 280 MB decoded, past the bound.
        {"a WAV past the byte bound", sparseWav(folder.getChildFile("huge.wav"), 1000000, 70000000), refused},
    };

    auto& device = start(48000.0, 256, false);
    engine.setIr(impulseAt(0), 48000.0, 1.0f);
    auto playingLevel = [&] { return peakOf(device.play(4800, silence)); };
    // The formula used by write, computed again at 48 kHz for comparison with the decoded samples.
    const auto signal = [&](std::size_t i)
    {
        return 0.5f * static_cast<float>(
                          std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(i) / 48000.0));
    };

    for (const auto& c : cases)
    {
        // Each case starts from a good, playing sample, so a refusal can be checked to leave it
        // untouched.
        ASSERT_TRUE(engine.loadSample(wavFile, "Riff"));
        engine.setPlaying(true);
        device.play(480, silence);

        std::optional<DecodedSample> decoded;
        std::string error;
        const bool returned = tessaly::test::returnsPromptly(
            [&] { decoded = decode(c.file, error); },
            [&] { tessaly::test::unblockFifo(c.file.getFullPathName().toStdString()); });
        // Stops the test here on a hang, before loadSample would open the same file on this
        // thread.
        ASSERT_TRUE(returned) << c.name;
        if (c.expect == refused)
        {
            EXPECT_FALSE(decoded) << c.name;
            EXPECT_FALSE(error.empty()) << c.name;
            EXPECT_FALSE(engine.loadSample(c.file, "Broken")) << c.name;
            EXPECT_EQ(engine.sampleError().toStdString(), error) << c.name;
            EXPECT_EQ(engine.sampleLabel(), "Riff") << c.name;
            EXPECT_NEAR(playingLevel(), 0.5f, 0.02f) << c.name << ": the previous sample plays on";
            continue;
        }
        ASSERT_TRUE(decoded) << c.name << ": " << error;
        const auto& mono = decoded->mono;
        const auto n = mono.size();
        EXPECT_TRUE(engine.loadSample(c.file, {})) << c.name;
        if (c.expect == whole)
        {
            EXPECT_EQ(n, c.frames) << c.name;
            // The 1 MHz file holds zeros and not the sine, so only its length is checked.
            if (decoded->rate == 48000.0)
                for (std::size_t i = 0; i < n; i += 97)
                    ASSERT_NEAR(mono[i], signal(i), 1e-4) << c.name << " at " << i;
            continue;
        }
        // A cut file plays what its data holds: part of the signal, and no padding after it.
        const auto oracle = readBySndfile(c.file);
        ASSERT_FALSE(oracle.empty()) << c.name;
        EXPECT_GT(n, frames / 4u) << c.name;
        EXPECT_LT(n, std::size_t{frames}) << c.name;
        float tail = 0.0f;
        // Looks at the last 1024 samples, over nine periods of the sine, whose peak would be near
        // 0.5. The min keeps the unsigned subtraction from wrapping on short results.
        for (std::size_t i = n - std::min<std::size_t>(n, 1024); i < n; ++i)
            tail = std::max(tail, std::abs(mono[i]));
        EXPECT_GT(tail, 0.3f) << c.name << ": the last decoded samples are sound, not padding";
        if (c.expect == losslessCut)
        {
            EXPECT_EQ(n, oracle.size()) << c.name;
            for (std::size_t i = 0; i < n; i += 97)
                ASSERT_NEAR(mono[i], signal(i), 1e-4) << c.name << " at " << i;
        }
        else
        {
            // Decoders may differ by a block at the cut; before it, the cut file decodes
            // as the whole one does.
            EXPECT_NEAR(static_cast<double>(n), static_cast<double>(oracle.size()), 2304.0) << c.name;
            // The uncut source in the same format, so that coding losses are equal on both sides.
            const auto full = decode(c.file.getFileExtension() == ".ogg" ? oggFile : mp3File, error);
            ASSERT_TRUE(full) << c.name;
            float worst = 0.0f;
            // Leaves out the last 4096 samples, where the cut may change what is decoded.
            for (std::size_t i = 0; i + 4096 < n; ++i)
                worst = std::max(worst, std::abs(mono[i] - full->mono[i]));
            EXPECT_LT(worst, 1e-4f) << c.name;
        }
    }

    // The byte bound holds for compressed files too, where no header tells the size.
    std::string error;
    // 96000 mono floats take 384000 bytes, well over the 100000 allowed here.
    EXPECT_FALSE(decode(flacFile, error, {600.0, 100000}));
    EXPECT_EQ(error, "the file is too large to play");
    // Exactly the decoded size, so the bound is inclusive.
    EXPECT_TRUE(decode(flacFile, error, {600.0, 4 * 96000})) << error;
    // And the ten-minute cap, here a one-second one: the beginning plays.
    const auto capped = decode(oggFile, error, {1.0, 1u << 20});
    ASSERT_TRUE(capped) << error;
    EXPECT_EQ(capped->mono.size(), 48000u);
}

TEST_F(SampleFiles, SampleAtAnotherRateKeepsItsPitch)
{
    juce::WavAudioFormat wav;
    // One second with 441 whole periods, so the sample repeats without a jump that could add or
    // lose a crossing.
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
    // Played without resampling, the sine would sound at 441 × 48000 / 44100 = 480 Hz, far outside
    // the tolerance of 2.
    EXPECT_NEAR(crossings, 441, 2);
}
} // namespace
} // namespace ravik::app
