// Loading a sample file runs on the message thread: refusing a hostile file must cost
// next to nothing, and a long file's memory must stay near its decoded size.

#include "BenchSupport.h"

#include "audio/SampleFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

struct Fixtures
{
    fs::path folder;

    Fixtures()
    {
        std::string pattern = (fs::temp_directory_path() / "tessaly-bench-XXXXXX").string();
        // mkdtemp replaces the six X's inside the buffer it is given, so the pattern must be a
        // writable string.
        folder = ::mkdtemp(pattern.data());
        ::mkfifo((folder / "riff.fifo").c_str(), 0600);
        fs::create_directories(folder / "folder.flac");
        writeSparseWav("fast.wav", 1000000, 900000000); // 1.8 GB at 1 MHz
        juce::FlacAudioFormat flac;
        juce::OggVorbisAudioFormat ogg;
        juce::WavAudioFormat wav;
        write(wav, "riff.wav", 480000, 2);
        write(flac, "riff.flac", 480000, 2);
        write(ogg, "riff.ogg", 480000, 2);
        std::system(
            ("lame --quiet '" + (folder / "riff.wav").string() + "' '" + (folder / "riff.mp3").string() + "'")
                .c_str());
        juce::MemoryBlock bytes;
        juce::File(path("riff.flac")).loadFileAsData(bytes);
        // The front half keeps the FLAC header but loses the later audio frames.
        juce::File(path("cut.flac")).replaceWithData(bytes.getData(), bytes.getSize() / 2);
        write(flac, "long.flac", 48000 * 600, 1); // ten minutes
    }
    ~Fixtures() { fs::remove_all(folder); }

    juce::String path(const char* name) const { return juce::String((folder / name).string()); }

    // Writes a 441 Hz sine at half scale, one second of 48 kHz audio at a time, so even the 28.8
    // million frames of long.flac need only one block in memory. The writer takes over the raw
    // stream pointer, and its destructor finishes the file on return.
    void write(juce::AudioFormat& format, const char* name, int frames, int channels)
    {
        auto* stream = new juce::FileOutputStream(juce::File(path(name)));
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(stream, 48000.0, static_cast<unsigned>(channels), 16, {}, 0));
        juce::AudioBuffer<float> block(channels, 48000);
        // Using at + i keeps the sine's phase continuous across blocks, and the min below trims a
        // last partial block.
        for (int at = 0; at < frames; at += block.getNumSamples())
        {
            for (int i = 0; i < block.getNumSamples(); ++i)
                for (int c = 0; c < channels; ++c)
                    block.setSample(c, i,
                                    0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 441.0 *
                                                                       (at + i) / 48000.0)));
            writer->writeFromAudioSampleBuffer(block, 0, std::min(block.getNumSamples(), frames - at));
        }
    }

    // The size fields are 32 bits wide, so 36 + 2 * frames must stay below 2^32. Here it is
    // 1,800,000,036.
    void writeSparseWav(const char* name, std::uint32_t rate, std::uint64_t frames)
    {
        // Appends the low n bytes of v, lowest first: 1000000 in 4 bytes becomes 40 42 0f 00.
        auto le = [](std::string& out, std::uint64_t v, int n)
        {
            for (int i = 0; i < n; ++i)
                out += static_cast<char>((v >> (8 * i)) & 0xff);
        };
        std::string h = "RIFF";
        le(h, 36 + 2 * frames, 4);
        h += "WAVEfmt ";
        // 16-byte PCM format chunk: one channel, 2 bytes per frame, 16 bits per sample.
        le(h, 16, 4), le(h, 1, 2), le(h, 1, 2), le(h, rate, 4), le(h, 2 * rate, 4), le(h, 2, 2), le(h, 16, 2);
        h += "data";
        le(h, 2 * frames, 4);
        // The temporary stream closes at the end of this statement, so the 44 header bytes are in
        // the file before it is resized.
        std::ofstream(folder / name, std::ios::binary) << h;
        // The extension reads back as zeros, which is silence, without 1.8 GB being written.
        fs::resize_file(folder / name, h.size() + 2 * frames);
    }
};

Fixtures& fixtures()
{
    // Built on the first call and kept until exit, as the library may call a benchmark function
    // several times.
    static Fixtures f;
    return f;
}

void decode(benchmark::State& state, const char* name)
{
    // Fetched before the loop so that creating the files is not timed.
    auto& f = fixtures();
    const std::string file = f.path(name).toStdString();
    std::string error;
    std::size_t frames = 0;
    for (auto _ : state)
    {
        auto sample = ravik::app::decodeSampleFile(file, {}, error);
        // A null sample counts as 0 frames, which the label below reports as a refusal with the
        // last error.
        frames = sample ? sample->mono.size() : 0;
        benchmark::DoNotOptimize(sample);
    }
    state.SetLabel(frames == 0 ? "refused: " + error : std::to_string(frames) + " frames");
    tessaly::bench::reportPeakMemory(state);
}
} // namespace

// Refusals first, the ten-minute file last: peak memory is the process's so far.
BENCHMARK_CAPTURE(decode, fifo, "riff.fifo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode, folder, "folder.flac")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode, wav1MHz1800MB, "fast.wav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode, flacCutInHalf, "cut.flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, wav10s, "riff.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, flac10s, "riff.flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, ogg10s, "riff.ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, mp310s, "riff.mp3")->Unit(benchmark::kMillisecond);
// A fixed count spares this slow case the library's trial runs.
BENCHMARK_CAPTURE(decode, flac10min, "long.flac")->Unit(benchmark::kMillisecond)->Iterations(3);
