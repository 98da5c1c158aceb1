/*
 * Checks the bytes that writeWav returns and the rounding that quantize24 applies to floats. Small
 * readers pick little-endian fields out of the byte vector at fixed offsets, which works because
 * the header takes 44 bytes and the samples follow at once. The tests pin the header arithmetic,
 * then the conversion of single samples, then the text chunks behind the audio; the last one reads
 * whole files back from disk.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace ravik::synth;

namespace
{
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    // The top byte is widened first because it would otherwise be shifted as an int, where 0x80 <<
    // 24 does not fit. The indexing is unchecked, so b must hold at least at + 4 bytes.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::string textAt(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n)
{
    return {b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n)};
}

// The little-endian two's complement integer of sample i.
std::int32_t sampleAt(const std::vector<std::uint8_t>& b, int bits, std::size_t i)
{
    if (bits == 16)
        return static_cast<std::int16_t>(u16At(b, 44 + 2 * i));
    const std::size_t at = 44 + 3 * i;
    std::int32_t v = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
    // No built-in type has 24 bits, so the upper half of the range is moved down by 2^24: FF FF FF
    // reads as 16777215 and becomes -1.
    return v >= 0x800000 ? v - 0x1000000 : v;
}
} // namespace

TEST(Wav, HeaderSizes)
{
    struct Case
    {
        const char* name;
        std::size_t samples;
        int rate;
        int bits;
        // Header, samples and pad byte together: three 24-bit samples take 9 bytes, an odd count,
        // so the file is 44 + 9 + 1 = 54. dataSize leaves the pad out and stays 9.
        std::size_t fileSize;
        std::uint32_t dataSize;
        // Rate times bytes per sample for one channel, as in 44100 * 3 = 132300.
        std::uint32_t byteRate;
    };
    const Case cases[] = {
        {"3 samples 24 bit, padded", 3, 48000, 24, 54, 9, 144000},
        {"3 samples 16 bit", 3, 48000, 16, 50, 6, 96000},
        {"empty", 0, 48000, 24, 44, 0, 144000},
        {"any other depth is 24 bit", 2, 44100, 8, 50, 6, 132300},
        {"96k 16 bit", 4, 96000, 16, 52, 8, 192000},
    };
    for (const auto& c : cases)
    {
        const auto b = writeWav(std::vector<float>(c.samples, 0.1f), c.rate, c.bits, nullptr);
        const std::uint16_t block = c.bits == 16 ? 2 : 3;
        // Stops the test on a wrong size, so that the reads below stay inside the vector.
        ASSERT_EQ(b.size(), c.fileSize) << c.name;
        EXPECT_EQ(textAt(b, 0, 4), "RIFF") << c.name;
        // The RIFF size leaves out its own id and size field but counts the pad byte: 54 - 8 = 46.
        EXPECT_EQ(u32At(b, 4), c.fileSize - 8) << c.name;
        EXPECT_EQ(textAt(b, 8, 8), "WAVEfmt ") << c.name;
        EXPECT_EQ(u32At(b, 16), 16u) << c.name;
        EXPECT_EQ(u16At(b, 20), 1) << c.name;
        EXPECT_EQ(u16At(b, 22), 1) << c.name;
        EXPECT_EQ(u32At(b, 24), static_cast<std::uint32_t>(c.rate)) << c.name;
        EXPECT_EQ(u32At(b, 28), c.byteRate) << c.name;
        EXPECT_EQ(u16At(b, 32), block) << c.name;
        EXPECT_EQ(u16At(b, 34), block * 8) << c.name;
        EXPECT_EQ(textAt(b, 36, 4), "data") << c.name;
        EXPECT_EQ(u32At(b, 40), c.dataSize) << c.name;
        if (c.fileSize > 44 + c.dataSize)
        {
            EXPECT_EQ(b.back(), 0) << c.name;
        }
    }
}

TEST(Wav, SampleConversion)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        std::int32_t at16;
        std::int32_t at24;
    };
    // Full scale is 32768 or 8388608, rounding goes to nearest with ties away from zero, and
    // results are clamped to the integer range. So 1.0 would give 32768 and is held at 32767, 0.5
    // / 32768 is half a 16-bit step and becomes 1, and the same input is exactly 128 steps at 24
    // bits. NaN becomes 0.
    const Case cases[] = {
        {1.0f, 32767, 8388607},
        {-1.0f, -32768, -8388608},
        {0.5f, 16384, 4194304},
        {2.0f, 32767, 8388607},
        {-3.0f, -32768, -8388608},
        {inf, 32767, 8388607},
        {-inf, -32768, -8388608},
        {nan, 0, 0},
        {0.0f, 0, 0},
        {0.5f / 32768.0f, 1, 128},
        {-0.5f / 32768.0f, -1, -128},
        {0.5f / 8388608.0f, 0, 1},
        {-0.5f / 8388608.0f, 0, -1},
    };
    std::vector<float> samples;
    for (const auto& c : cases)
        samples.push_back(c.in);
    const auto b16 = writeWav(samples, 48000, 16, nullptr);
    const auto b24 = writeWav(samples, 48000, 24, nullptr);
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(sampleAt(b16, 16, i), cases[i].at16) << cases[i].in;
        EXPECT_EQ(sampleAt(b24, 24, i), cases[i].at24) << cases[i].in;
    }
}

TEST(Wav, TextChunks)
{
    const std::vector<float> three{0.1f, 0.2f, 0.3f};
    const auto plain = writeWav(three, 48000, 24, nullptr);
    const WavInfo empty;
    EXPECT_EQ(writeWav(three, 48000, 24, &empty), plain);

    struct Case
    {
        const char* name;
        WavInfo info;
        std::vector<std::uint8_t> tail; // what follows the 54 bytes of header and data
    };
    using B = std::vector<std::uint8_t>;
    // A chunk size counts the text and its terminating zero but not the pad: AB has size 3 and
    // takes 4 bytes. The LIST size does count pads inside it, so ABC and AB both give 4 + 8 + 4 =
    // 16, and four one-letter texts give 4 + 4 * 10 = 44.
    const Case cases[] = {
        {"name ABC", {"ABC", "", "", "", ""}, B{'L', 'I', 'S', 'T', 16, 0, 0, 0, 'I', 'N', 'F', 'O',
                                                'I', 'N', 'A', 'M', 4,  0, 0, 0, 'A', 'B', 'C', 0}},
        {"name AB padded", {"AB", "", "", "", ""}, B{'L', 'I', 'S', 'T', 16, 0, 0, 0, 'I', 'N', 'F', 'O',
                                                     'I', 'N', 'A', 'M', 3,  0, 0, 0, 'A', 'B', 0,   0}},
        {"settings only", {"", "", "", "", "x=1"}, B{'r', 'v', 'i', 'k', 4, 0, 0, 0, 'x', '=', '1', 0}},
        {"settings padded", {"", "", "", "", "ab"}, B{'r', 'v', 'i', 'k', 3, 0, 0, 0, 'a', 'b', 0, 0}},
        {"all four in order, then settings",
         {"N", "A", "S", "C", "T"},
         B{'L', 'I', 'S', 'T', 44,  0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 2, 0, 0,   0,   'N',
           0,   'I', 'A', 'R', 'T', 2, 0, 0, 0,   'A', 0,   'I', 'S', 'F', 'T', 2,   0, 0, 0,   'S', 0,
           'I', 'C', 'M', 'T', 2,   0, 0, 0, 'C', 0,   'r', 'v', 'i', 'k', 2,   0,   0, 0, 'T', 0}},
    };
    for (const auto& c : cases)
    {
        const auto b = writeWav(three, 48000, 24, &c.info);
        ASSERT_EQ(b.size(), plain.size() + c.tail.size()) << c.name;
        EXPECT_EQ(B(b.begin() + 54, b.end()), c.tail) << c.name;
        EXPECT_EQ(u32At(b, 4), b.size() - 8) << c.name;
        // Bytes 4 to 7 hold the RIFF size, which grows with the tail, so the comparison starts
        // after them.
        EXPECT_EQ(B(b.begin() + 8, b.begin() + 54), B(plain.begin() + 8, plain.end())) << c.name;
    }
}

TEST(Wav, Quantize24)
{
    const float nearPointThree = 0.3f;
    // Confirms the premise of the tie case: 0.3f * 2^23 is exactly 2516582.5, halfway between two
    // steps.
    ASSERT_EQ(std::fmod(static_cast<double>(nearPointThree) * 8388608.0, 1.0), 0.5);
    const std::vector<float> in{
        0.25f, nearPointThree, -nearPointThree, 1.0f, 5.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
    const auto out = quantize24(in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_EQ(out[0], 0.25f);
    // The tie goes up to 2516583 here and, for the negative input, down to -2516583.
    EXPECT_EQ(out[1], static_cast<float>(std::ceil(0.3f * 8388608.0) / 8388608.0));
    EXPECT_EQ(out[2], -out[1]);
    EXPECT_EQ(out[3], static_cast<float>(8388607.0 / 8388608.0));
    EXPECT_EQ(out[4], out[3]);
    EXPECT_EQ(out[5], -1.0f);
    EXPECT_EQ(out[6], 0.0f);
    EXPECT_TRUE(quantize24({}).empty());
}

// libsndfile, an independent reader, must see what hosts and IR loaders will see.
TEST(Wav, ReadBackByLibsndfile)
{
    std::vector<float> ir(4800);
    // The peak stays below 0.5, so no sample is clamped and the tolerance further down suits them
    // all.
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = static_cast<float>(0.5 * std::exp(-0.001 * static_cast<double>(i)) *
                                   std::sin(0.05 * static_cast<double>(i)));
    const WavInfo info{"4x12 Closed · SM57", "Some One", "Guitar Tessaly 0.6.3", "made here#cab=1",
                       "ravik = 1\nbox = \"4x12-closed\"\n"};

    for (int bits : {16, 24})
    {
        const auto bytes = writeWav(ir, 48000, bits, &info);
        const auto path =
            std::filesystem::path(testing::TempDir()) / ("tessaly-wav-" + std::to_string(bits) + ".wav");
        {
            // The inner scope closes the stream, which flushes it before sf_open reads the file.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        SF_INFO format{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(format.channels, 1);
        EXPECT_EQ(format.frames, 4800);
        EXPECT_EQ(format.samplerate, 48000);
        EXPECT_EQ(format.format, SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24));

        // These pointers belong to the open file, so they are compared before sf_close.
        const char* title = sf_get_string(file, SF_STR_TITLE);
        const char* artist = sf_get_string(file, SF_STR_ARTIST);
        const char* software = sf_get_string(file, SF_STR_SOFTWARE);
        const char* comment = sf_get_string(file, SF_STR_COMMENT);
        EXPECT_STREQ(title, info.name.c_str());
        EXPECT_STREQ(artist, info.artist.c_str());
        EXPECT_STREQ(software, info.software.c_str());
        EXPECT_STREQ(comment, info.comment.c_str());

        SF_CHUNK_INFO chunk{};
        std::strcpy(chunk.id, "rvik");
        chunk.id_size = 4;
        SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &chunk);
        ASSERT_NE(it, nullptr);
        // This call fills in datalen; the buffer is then sized from it and attached to the chunk
        // before the data can be fetched.
        ASSERT_EQ(sf_get_chunk_size(it, &chunk), SF_ERR_NO_ERROR);
        std::vector<char> data(chunk.datalen);
        chunk.data = data.data();
        ASSERT_EQ(sf_get_chunk_data(it, &chunk), SF_ERR_NO_ERROR);
        // The settings text is 30 bytes, so the chunk must report 31, with the terminating zero
        // and without the pad.
        EXPECT_EQ(std::string(data.data(), data.size()), info.settings + std::string(1, '\0'));

        std::vector<double> read(4800);
        EXPECT_EQ(sf_read_double(file, read.data(), 4800), 4800);
        // One quantization step; rounding to nearest errs by at most half of that.
        const double step = bits == 16 ? 1.0 / 32768.0 : 1.0 / 8388608.0;
        for (std::size_t i = 0; i < ir.size(); i += 97)
            EXPECT_NEAR(read[i], ir[i], step) << i;
        sf_close(file);
        std::filesystem::remove(path);
    }
}
