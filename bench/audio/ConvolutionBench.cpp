// Our partitioned convolver against juce::dsp::Convolution (zero latency), both at
// 48 kHz. One iteration is one second of audio, so the time column is the CPU cost
// per second of audio; the counters add the mean, 99th percentile and worst block.
#include "BenchSupport.h"

#include "audio/Sound.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int secondOfAudio = 48000;
constexpr int randomBlocks = 0;

std::vector<float> cabinetLikeIr(int n)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> ir(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        ir[static_cast<std::size_t>(k)] =
            d(rng) * std::exp(-4.0f * static_cast<float>(k) / static_cast<float>(n));
    return ir;
}

// Block sizes for one second: all equal, or the seeded random sequence of 1..1024.
std::vector<int> blockPlan(int block)
{
    std::vector<int> sizes;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> d(1, 1024);
    for (int done = 0; done < secondOfAudio;)
    {
        const int n = std::min(secondOfAudio - done, block == randomBlocks ? d(rng) : block);
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

struct Ours
{
    ravik::app::Convolver conv;
    Ours(int channels, const std::vector<float>& ir)
    {
        conv.rate = rate;
        conv.channels = channels;
        conv.ready = conv.convolver.configure(128, secondOfAudio, static_cast<int>(std::lround(rate * 0.05)),
                                              channels);
        const float* p[1] = {ir.data()};
        conv.setIr(p, 1, static_cast<int>(ir.size()), rate);
    }
    void process(juce::AudioBuffer<float>& buffer, int n)
    {
        conv.runBlock(buffer.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), n);
    }
    bool settled() const { return conv.convolver.handshakeWord() == ravik::app::PartitionedConvolver::idle; }
};

struct Juce
{
    juce::dsp::Convolution conv;
    std::size_t irLength;
    Juce(int channels, const std::vector<float>& ir, int maxBlock)
        : irLength(ir.size())
    {
        conv.prepare({rate, static_cast<juce::uint32>(maxBlock), static_cast<juce::uint32>(channels)});
        juce::AudioBuffer<float> irBuffer(1, static_cast<int>(ir.size()));
        irBuffer.copyFrom(0, 0, ir.data(), static_cast<int>(ir.size()));
        conv.loadImpulseResponse(std::move(irBuffer), rate, juce::dsp::Convolution::Stereo::no,
                                 juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    }
    void process(juce::AudioBuffer<float>& buffer, int n)
    {
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(),
                                           static_cast<std::size_t>(buffer.getNumChannels()),
                                           static_cast<std::size_t>(n));
        conv.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
    bool settled() const { return static_cast<std::size_t>(conv.getCurrentIRSize()) == irLength; }
};

// Block times over the timed iterations, reported beside the time per second of audio.
struct BlockTimes
{
    std::vector<double> us;
    void report(benchmark::State& state)
    {
        std::sort(us.begin(), us.end());
        double total = 0.0;
        for (const double t : us)
            total += t;
        state.counters["mean_block_us"] = total / static_cast<double>(us.size());
        state.counters["p99_block_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
        state.counters["worst_block_us"] = us.back();
        tessaly::bench::reportPeakMemory(state);
    }
};

// One second of noise, copied block by block into the processing buffer so that the
// convolvers never feed on their own output.
struct Source
{
    std::vector<std::vector<float>> channels;
    explicit Source(int count)
    {
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        channels.assign(static_cast<std::size_t>(count), std::vector<float>(secondOfAudio));
        for (auto& c : channels)
            for (auto& x : c)
                x = d(rng);
    }
    void copyTo(juce::AudioBuffer<float>& buffer, int from, int n) const
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom(c, 0, channels[static_cast<std::size_t>(c)].data() + from, n);
    }
};

// One second of audio through the engine in the planned blocks, each block timed alone;
// `beforeBlock` runs untimed ahead of every block. Returns the summed block time in seconds.
template <typename Engine, typename BeforeBlock>
double timeOneSecond(Engine& engine, const std::vector<int>& sizes, const Source& source,
                     juce::AudioBuffer<float>& buffer, BlockTimes& times, BeforeBlock&& beforeBlock)
{
    double seconds = 0.0;
    int at = 0;
    for (const int n : sizes)
    {
        beforeBlock();
        source.copyTo(buffer, at, n);
        at += n;
        const auto t0 = std::chrono::steady_clock::now();
        engine.process(buffer, n);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        times.us.push_back(us);
        seconds += us * 1e-6;
    }
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    return seconds;
}

template <typename Engine>
void runSteady(benchmark::State& state, Engine& engine, int channels, int block)
{
    const auto sizes = blockPlan(block);
    const Source source(channels);
    juce::AudioBuffer<float> buffer(channels, 1024);
    // Warm-up: the IR is in place (JUCE loads it on its own thread) and its crossfade is over.
    for (int i = 0; i < 20000 && !engine.settled(); ++i)
    {
        // 16: the smallest block any case announces to JUCE.
        engine.process(buffer, 16);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    for (int i = 0; i < 2; ++i)
        for (const int n : sizes)
            engine.process(buffer, n);

    BlockTimes times;
    times.us.reserve(sizes.size() * 64);
    for (auto _ : state)
        state.SetIterationTime(timeOneSecond(engine, sizes, source, buffer, times, [] {}));
    times.report(state);
}

void steadyArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "ir", "block"});
    for (const int channels : {1, 2})
        for (const int ir : {4800, 16384, 48000})
            for (const int block : {16, 32, 64, 128, 256, 512, 1024, randomBlocks})
                b->Args({channels, ir, block});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

#ifndef TESSALY_BENCH_JUCE_FFTW
void ours(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    Ours engine(channels, cabinetLikeIr(static_cast<int>(state.range(1))));
    runSteady(state, engine, channels, static_cast<int>(state.range(2)));
}
BENCHMARK(ours)->Apply(steadyArgs);

void juceBuiltInFft(benchmark::State& state)
#else
void juceFftw(benchmark::State& state)
#endif
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(2));
    Juce engine(channels, cabinetLikeIr(static_cast<int>(state.range(1))),
                block == randomBlocks ? 1024 : block);
    runSteady(state, engine, channels, block);
}
#ifndef TESSALY_BENCH_JUCE_FFTW
BENCHMARK(juceBuiltInFft)->Apply(steadyArgs);
#else
BENCHMARK(juceFftw)->Apply(steadyArgs);
#endif

#ifndef TESSALY_BENCH_JUCE_FFTW
// The audio thread while it crossfades without pause: a new IR is installed as soon as
// the previous crossfade has ended, so every block carries both IR sets.
void oursCrossfading(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const auto a = cabinetLikeIr(48000), b = cabinetLikeIr(47000);
    Ours engine(channels, a);
    const auto sizes = blockPlan(block);
    const Source source(channels);
    juce::AudioBuffer<float> buffer(channels, 1024);
    BlockTimes times;
    times.us.reserve(sizes.size() * 64);
    bool useA = false;
    // Installing is message-thread work: untimed here, measured by irLoad.
    auto installWhenIdle = [&]
    {
        if (!engine.settled())
            return;
        const float* p[1] = {useA ? a.data() : b.data()};
        engine.conv.convolver.install(1, p, 1, 48000);
        useA = !useA;
    };
    for (auto _ : state)
        state.SetIterationTime(timeOneSecond(engine, sizes, source, buffer, times, installWhenIdle));
    times.report(state);
}
BENCHMARK(oursCrossfading)
    ->ArgNames({"ch", "block"})
    ->ArgsProduct({{1, 2}, {32, 256, 1024, randomBlocks}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// The message thread's cost of taking a 48000-sample IR: copy or resampling, loudness
// gain, and the partition transforms of the install.
void irLoad(benchmark::State& state)
{
    const double irRate = static_cast<double>(state.range(0));
    const auto ir = cabinetLikeIr(48000);
    Ours engine(1, ir);
    for (auto _ : state)
    {
        state.PauseTiming();
        // Let the audio side finish the previous crossfade so that the install is taken at once.
        juce::AudioBuffer<float> buffer(1, 4096);
        buffer.clear();
        while (!engine.settled())
            engine.process(buffer, 4096);
        state.ResumeTiming();
        const float* p[1] = {ir.data()};
        engine.conv.setIr(p, 1, 48000, irRate);
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(irLoad)->ArgName("ir_rate")->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

// What one callback of 32 samples costs by the largest ladder boundary it ends on: every
// 2048 samples all levels transform and the repeating level multiplies all its partitions
// in the same callback. The fastest of many such callbacks is reported per kind, which
// keeps the figures free of scheduling noise.
void oursBoundaryBlocks(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    Ours engine(channels, cabinetLikeIr(static_cast<int>(state.range(1))));
    const Source source(channels);
    juce::AudioBuffer<float> buffer(channels, 1024);
    constexpr int block = 32;
    const int kinds[] = {0, 128, 256, 512, 1024, 2048};
    double fastest[6];
    std::fill(std::begin(fastest), std::end(fastest), 1e9);
    long long processed = 0;
    for (auto _ : state)
    {
        double seconds = 0.0;
        for (int at = 0; at + block <= secondOfAudio; at += block)
        {
            source.copyTo(buffer, at, block);
            const auto t0 = std::chrono::steady_clock::now();
            engine.process(buffer, block);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            seconds += us * 1e-6;
            processed += block;
            int kind = 0;
            for (int k = 1; k < 6; ++k)
                if (processed % kinds[k] == 0)
                    kind = k;
            fastest[kind] = std::min(fastest[kind], us);
        }
        state.SetIterationTime(seconds);
    }
    for (int k = 0; k < 6; ++k)
        state.counters[k == 0 ? std::string("no_boundary_us")
                              : "boundary_" + std::to_string(kinds[k]) + "_us"] = fastest[k];
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(oursBoundaryBlocks)
    ->ArgNames({"ch", "ir"})
    ->ArgsProduct({{1, 2}, {4800, 48000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

// JUCE's load call itself only queues the IR; its own thread does the rest.
void juceIrLoadCall(benchmark::State& state)
{
    const auto ir = cabinetLikeIr(48000);
    Juce engine(1, ir, 256);
    for (auto _ : state)
    {
        juce::AudioBuffer<float> irBuffer(1, 48000);
        irBuffer.copyFrom(0, 0, ir.data(), 48000);
        engine.conv.loadImpulseResponse(std::move(irBuffer), rate, juce::dsp::Convolution::Stereo::no,
                                        juce::dsp::Convolution::Trim::no,
                                        juce::dsp::Convolution::Normalise::no);
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(juceIrLoadCall)->Unit(benchmark::kMicrosecond);
#endif
} // namespace
