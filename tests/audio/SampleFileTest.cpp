// The sample decoder without a toolkit, so that it also runs under the sanitizers: formats
// that other readers play, and damaged files that have made decoders read out of bounds.
#include "audio/SampleFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <stdlib.h>

namespace ravik::app
{
namespace
{
namespace fs = std::filesystem;

class SampleFileTest : public ::testing::Test
{
protected:
    fs::path folder;

    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tessaly-samples-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const char* name, const std::string& bytes) const
    {
        const auto path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// The test signal: 441 Hz at half scale, the right channel a quarter of the left's level.
double signal(std::size_t i, int channel)
{
    return (channel == 0 ? 0.5 : 0.125) *
           std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(i) / 48000.0);
}

void le(std::string& out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A stereo WAV at 48 kHz written by hand: 16-bit PCM, or IEEE float of 64 bits, which not
// every reader takes.
std::string wavBytes(std::size_t frames, bool doubles, double (*sample)(std::size_t, int) = signal)
{
    const int bytesPerSample = doubles ? 8 : 2;
    const std::uint64_t dataBytes = frames * 2 * static_cast<std::uint64_t>(bytesPerSample);
    std::string out = "RIFF";
    le(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    le(out, 16, 4), le(out, doubles ? 3 : 1, 2), le(out, 2, 2), le(out, 48000, 4);
    le(out, 48000 * 2 * static_cast<std::uint64_t>(bytesPerSample), 4), le(out, 2 * bytesPerSample, 2);
    le(out, 8 * bytesPerSample, 2);
    out += "data";
    le(out, dataBytes, 4);
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            if (doubles)
            {
                const double x = sample(i, c);
                std::uint64_t bits = 0;
                std::memcpy(&bits, &x, 8);
                le(out, bits, 8);
            }
            else
                le(out,
                   static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sample(i, c) * 32767.0))),
                   2);
        }
    return out;
}

// What the MP3 fixture encodes: 441 Hz at half scale in both channels, each with a noise of
// one step of 16 bits of its own (std::minstd_rand's sequence is the same everywhere), so that
// lame codes every frame as mid/side stereo.
double nearlyMono(std::size_t i, int)
{
    static std::minstd_rand noise;
    return 0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * static_cast<double>(i) / 48000.0) +
           static_cast<double>(static_cast<int>(noise() % 3) - 1) / 32767.0;
}

// Every frame header of an MPEG-1 Layer III stream from its first byte on (written without an
// ID3 tag or an information frame before it), with `change` applied to the header's fourth byte.
template <typename Change>
std::string withFrameHeaders(std::string mp3, Change change)
{
    static const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int rates[] = {44100, 48000, 32000, 0};
    std::size_t at = 0;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(mp3[i]); };
    while (at + 4 <= mp3.size() && byte(at) == 0xff && (byte(at + 1) & 0xfe) == 0xfa)
    {
        const int rate = rates[(byte(at + 2) >> 2) & 3], bitrate = kbps[byte(at + 2) >> 4];
        if (rate == 0 || bitrate == 0)
            break;
        mp3[at + 3] = static_cast<char>(change(byte(at + 3)));
        at += static_cast<std::size_t>(144000 * bitrate / rate + ((byte(at + 2) >> 1) & 1));
    }
    return mp3;
}

// The WAV's data chunk made two bytes longer, the bytes there: half a 16-bit stereo frame.
std::string withHalfAFrameMore(std::string wav)
{
    auto grow = [&](std::size_t at)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, wav.data() + at, 4);
        v += 2;
        std::memcpy(wav.data() + at, &v, 4);
    };
    grow(4);
    grow(40);
    return wav + std::string(2, '\0');
}

TEST_F(SampleFileTest, FormatsOtherReadersPlayArePlayedExactly)
{
    const std::size_t frames = 24000;
    const struct
    {
        const char* name;
        std::string bytes;
        float tolerance;
    } cases[] = {
        {"a 64-bit float WAV", wavBytes(frames, true), 0.0f},
        {"a 16-bit WAV ending in half a frame", withHalfAFrameMore(wavBytes(frames, false)), 1.0f / 32768.0f},
    };
    for (const auto& c : cases)
    {
        std::string error;
        const auto decoded = decodeSampleFile(write("sample.wav", c.bytes), {}, error);
        ASSERT_TRUE(decoded) << c.name << ": " << error;
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(decoded->rate, 48000.0) << c.name;
        ASSERT_EQ(decoded->mono.size(), frames) << c.name;
        for (std::size_t i = 0; i < frames; ++i)
            ASSERT_NEAR(decoded->mono[i],
                        static_cast<float>(signal(i, 0)) * 0.5f + static_cast<float>(signal(i, 1)) * 0.5f,
                        c.tolerance)
                << c.name << " at " << i;
    }
}

TEST_F(SampleFileTest, BrokenFilesAreRefusedWithTheirReason)
{
    const auto wav64 = wavBytes(24000, true);
    const struct
    {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"a missing file", (folder / "missing.wav").string(), "cannot open the file"},
        {"a folder", folder.string(), "cannot open the file"},
        {"an empty file", write("empty.mp3", ""), "the file holds no sound"},
        {"text", write("words.wav", "RIFF this is not a sound file at all"),
         "not a sound file this program reads"},
        {"a 64-bit WAV cut in half", write("cut.wav", wav64.substr(0, wav64.size() / 2)),
         "the file is cut off or damaged"},
        {"a 64-bit WAV with its header only", write("head.wav", wav64.substr(0, 44)),
         "the file is cut off or damaged"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_FALSE(decodeSampleFile(c.path, {}, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
}

// Damaged MP3 files play what decodes or are refused: finite sound no longer than the file's,
// or a reason, and nothing read out of bounds (this test runs under the sanitizers too). A
// first frame that claims intensity stereo while its data is mid/side made JUCE's own decoder
// index past its 576-line arrays as soon as it looked at the file.
TEST_F(SampleFileTest, DamagedMp3FilesPlayWhatDecodesOrAreRefused)
{
    const auto wav = write("riff.wav", wavBytes(96000, false, nearlyMono));
    const auto mp3Path = (folder / "riff.mp3").string();
    ASSERT_EQ(std::system(("lame --quiet -m j -t '" + wav + "' '" + mp3Path + "'").c_str()), 0)
        << "lame (from scripts/setup) is needed to make the MP3 fixture";
    std::string mp3;
    {
        std::ifstream in(mp3Path, std::ios::binary);
        mp3.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(mp3.size(), 4096u);

    struct Case
    {
        std::string name;
        std::string bytes;
    };
    std::vector<Case> cases{
        // Joint stereo (mode 01): mode extension 01, intensity stereo without mid/side.
        {"every frame claiming intensity stereo",
         withFrameHeaders(mp3, [](unsigned char b) { return (b >> 6) == 1 ? (b & 0xcf) | 0x10 : b; })},
        {"every frame claiming both stereo codings",
         withFrameHeaders(mp3, [](unsigned char b) { return (b >> 6) == 1 ? b | 0x30 : b; })},
        {"every frame claiming dual channel",
         withFrameHeaders(mp3, [](unsigned char b) { return (b & 0x3f) | 0x80; })},
    };
    std::mt19937 random(261);
    for (int damaged : {1, 16, 256})
        for (int copy = 0; copy < 4; ++copy)
        {
            auto bytes = mp3;
            for (int k = 0; k < damaged; ++k)
                bytes[std::uniform_int_distribution<std::size_t>(400, bytes.size() - 1)(random)] =
                    static_cast<char>(random() & 0xff);
            cases.push_back(
                {std::to_string(damaged) + " bytes overwritten, copy " + std::to_string(copy), bytes});
        }

    for (const auto& c : cases)
    {
        std::string error;
        const auto decoded = decodeSampleFile(write("damaged.mp3", c.bytes), {}, error);
        if (!decoded)
        {
            EXPECT_FALSE(error.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(error, "") << c.name;
        // Frames of 1152 samples, with the encoder's delay and padding: without an information
        // frame nothing says to drop them.
        EXPECT_LE(decoded->mono.size(), (96000u / 1152u + 3u) * 1152u) << c.name;
        for (std::size_t i = 0; i < decoded->mono.size(); ++i)
            ASSERT_TRUE(std::isfinite(decoded->mono[i])) << c.name << " at " << i;
    }
}
} // namespace
} // namespace ravik::app
