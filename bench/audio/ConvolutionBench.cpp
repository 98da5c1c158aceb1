// Our partitioned convolver against the zero-latency convolvers a Linux user can pick:
// juce::dsp::Convolution uniform and NonUniform {head} (with JUCE's built-in FFT here,
// with FFTW in the audio_bench_fftw build) and zita-convolver with and without its
// vector mode, all at 48 kHz.
//
// One benchmark run streams 48 cycles of 8192 samples in the case's block sizes and
// reports:
//   - the time column and cpu_ms_per_s: the process's CPU time (every thread, so
//     zita-convolver's worker threads count) per second of audio;
//   - worst_median_us: the median time of the callback at each position within the
//     8192-sample cycle, over the cycles, and the largest of those medians: what the
//     convolver does at its heaviest callback, which a preemption of the benchmark
//     cannot fake;
//   - typical_us: the median of those medians, and peak_MiB;
//   - with TESSALY_BENCH_PACED_CYCLES=k in the environment, a further k cycles whose
//     callbacks come at their blocks' real period, on a SCHED_FIFO thread where the
//     system allows one (paced_rt 1; zita-convolver's workers then run SCHED_FIFO below
//     it): paced_max_us and paced_p999_us, the largest callback and the 99.9th
//     percentile, which is what decides a dropout on a device.
// The random case repeats one seeded sequence of 1..1024-sample blocks per cycle, so
// that its positions repeat too. Run pinned to one core (taskset) and interleaved with
// the other build by scripts/convolution-table.
#include "BenchSupport.h"

#include "audio/Convolver.h"

#include <juce_dsp/juce_dsp.h>

#if TESSALY_BENCH_ZITA
#include <unistd.h>
#include <zita-convolver.h>
#endif

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int cycleSamples = 8192;
constexpr int cycles = 48;
constexpr int randomBlocks = 0;
constexpr int largestRandomBlock = 1024;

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

// The block sizes of one cycle: all equal, or the seeded random sequence of 1..1024.
std::vector<int> cyclePlan(int block)
{
    std::vector<int> sizes;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> d(1, largestRandomBlock);
    for (int done = 0; done < cycleSamples;)
    {
        const int n = std::min(cycleSamples - done, block == randomBlocks ? d(rng) : block);
        sizes.push_back(n);
        done += n;
    }
    return sizes;
}

int maxBlockOf(int block)
{
    return block == randomBlocks ? largestRandomBlock : block;
}

// Cycles of the paced run, from the environment (0: none).
int pacedCycles()
{
    static const int cycles = []
    {
        const char* value = std::getenv("TESSALY_BENCH_PACED_CYCLES");
        return value == nullptr ? 0 : std::max(0, std::atoi(value));
    }();
    return cycles;
}

// The paced callbacks' priority, as an audio server gives its clients; zita-convolver's
// workers run below it.
constexpr int callbackPriority = 80;

// Raises the calling thread to SCHED_FIFO for its lifetime, where the system allows it.
class RealTimeThread
{
public:
    explicit RealTimeThread(int priority)
    {
        pthread_getschedparam(pthread_self(), &oldPolicy, &oldParam);
        sched_param param{};
        param.sched_priority = priority;
        raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    ~RealTimeThread()
    {
        if (raised)
            pthread_setschedparam(pthread_self(), oldPolicy, &oldParam);
    }
    RealTimeThread(const RealTimeThread&) = delete;
    RealTimeThread& operator=(const RealTimeThread&) = delete;
    bool raised = false;

private:
    int oldPolicy = SCHED_OTHER;
    sched_param oldParam{};
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

#ifndef TESSALY_BENCH_JUCE_FFTW
struct Ours
{
    ravik::app::Convolver conv;
    Ours(int channels, const std::vector<float>& ir, int maxBlock)
    {
        conv.prepare(rate, maxBlock, channels);
        const float* p[1] = {ir.data()};
        conv.setIr(p, 1, static_cast<int>(ir.size()), rate);
    }
    void process(float* const* io, int n) { conv.runBlock(io, io, n); }
    bool settled() const { return conv.convolver.handshakeWord() == ravik::app::PartitionedConvolver::idle; }
};
#endif

struct Juce
{
    juce::dsp::Convolution conv;
    std::size_t irLength;
    int channels;
    Juce(int channelCount, const std::vector<float>& ir, int maxBlock, int head)
        : conv(juce::dsp::Convolution::NonUniform{head})
        , irLength(ir.size())
        , channels(channelCount)
    {
        conv.prepare({rate, static_cast<juce::uint32>(maxBlock), static_cast<juce::uint32>(channels)});
        load(ir);
    }
    void load(const std::vector<float>& ir)
    {
        juce::AudioBuffer<float> irBuffer(1, static_cast<int>(ir.size()));
        irBuffer.copyFrom(0, 0, ir.data(), static_cast<int>(ir.size()));
        conv.loadImpulseResponse(std::move(irBuffer), rate, juce::dsp::Convolution::Stereo::no,
                                 juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    }
    void process(float* const* io, int n)
    {
        juce::dsp::AudioBlock<float> block(io, static_cast<std::size_t>(channels),
                                           static_cast<std::size_t>(n));
        conv.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
    bool settled() const { return static_cast<std::size_t>(conv.getCurrentIRSize()) == irLength; }
};

#if TESSALY_BENCH_ZITA
constexpr int zitaWorkerPriority = 70;

bool pacedRunIsRealTime()
{
    static const bool allowed = pacedCycles() > 0 && RealTimeThread(callbackPriority).raised;
    return allowed;
}

// zita-convolver runs in periods of a fixed quantum. Its zero-latency form needs the
// smallest partition equal to the quantum and at least 64, so blocks of 16 and 32 run
// with 2·64 − block samples of latency (112 and 96) and the random sequence goes through
// a FIFO of 64 (64 samples of latency): both reported beside its figures. `options` adds
// to FFTW's measured plans, e.g. its vector mode (SSE products).
struct Zita
{
    Convproc proc;
    int channels;
    int quantum;
    int have = 0;
    std::vector<std::vector<float>> ready;
    Zita(int channelCount, const std::vector<float>& ir, int block, unsigned options)
        : channels(channelCount)
        , quantum(block == randomBlocks ? 64 : block)
    {
        const auto length = static_cast<unsigned>(ir.size());
        proc.set_options(Convproc::OPT_FFTW_MEASURE | options);
        proc.configure(static_cast<unsigned>(channels), static_cast<unsigned>(channels), length,
                       static_cast<unsigned>(quantum), static_cast<unsigned>(std::max(64, quantum)),
                       Convproc::MAXPART, 0.0f);
        auto copy = ir;
        for (int c = 0; c < channels; ++c)
            proc.impdata_create(static_cast<unsigned>(c), static_cast<unsigned>(c), 1, copy.data(), 0,
                                static_cast<int>(length));
        // Its workers run at real-time priority as under an audio server whenever the paced
        // callbacks do, so that other load on the core never delays them either.
        if (pacedRunIsRealTime())
            proc.start_process(zitaWorkerPriority, SCHED_FIFO);
        else
            proc.start_process(0, SCHED_OTHER);
        ready.assign(static_cast<std::size_t>(channels),
                     std::vector<float>(static_cast<std::size_t>(quantum)));
    }
    ~Zita()
    {
        proc.stop_process();
        while (!proc.check_stop())
            usleep(1000);
        proc.cleanup();
    }
    void process(float* const* io, int n)
    {
        // Waits for the worker threads whose output is due, as an offline host would.
        for (int done = 0; done < n;)
        {
            const int take = std::min(n - done, quantum - have);
            for (int c = 0; c < channels; ++c)
            {
                float* x = io[c] + done;
                std::copy(x, x + take, proc.inpdata(static_cast<unsigned>(c)) + have);
                std::copy(ready[static_cast<std::size_t>(c)].begin() + have,
                          ready[static_cast<std::size_t>(c)].begin() + have + take, x);
            }
            have += take;
            done += take;
            if (have == quantum)
            {
                proc.process(true);
                for (int c = 0; c < channels; ++c)
                {
                    const float* y = proc.outdata(static_cast<unsigned>(c));
                    std::copy(y, y + quantum, ready[static_cast<std::size_t>(c)].begin());
                }
                have = 0;
                // A whole block of one quantum leaves the FIFO out: zero added latency.
                if (n == quantum)
                    for (int c = 0; c < channels; ++c)
                        std::copy(ready[static_cast<std::size_t>(c)].begin(),
                                  ready[static_cast<std::size_t>(c)].end(), io[c]);
            }
        }
    }
    bool settled() const { return proc.state() == Convproc::ST_PROC; }
};
#endif

// Noise, copied block by block into the processing buffer so that no convolver feeds on
// its own output.
struct Source
{
    std::vector<std::vector<float>> channels;
    explicit Source(int count)
    {
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> d(-0.5f, 0.5f);
        channels.assign(static_cast<std::size_t>(count), std::vector<float>(cycleSamples));
        for (auto& c : channels)
            for (auto& x : c)
                x = d(rng);
    }
    // The n samples from `at` into every channel's buffer.
    void copyTo(const std::vector<float*>& io, int at, int n) const
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
            std::copy_n(channels[c].data() + at, n, io[c]);
    }
};

// `beforeBlock` runs ahead of every block, outside the block's time; with it, the time
// column is the sum of the block times instead of the process's CPU time.
template <typename Engine, typename BeforeBlock = void (*)()>
void runCase(benchmark::State& state, Engine& engine, int channels, int block,
             BeforeBlock beforeBlock = nullptr)
{
    const auto sizes = cyclePlan(block);
    const Source source(channels);
    std::vector<std::vector<float>> buffer(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(largestRandomBlock)));
    std::vector<float*> io;
    for (auto& b : buffer)
        io.push_back(b.data());
    double blockSeconds = 0.0;
    auto oneCycle = [&](std::vector<double>* times)
    {
        int at = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i)
        {
            const int n = sizes[i];
            source.copyTo(io, at, n);
            at += n;
            if constexpr (!std::is_same_v<BeforeBlock, void (*)()>)
                beforeBlock();
            const auto t0 = std::chrono::steady_clock::now();
            engine.process(io.data(), n);
            const double us =
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
            blockSeconds += 1e-6 * us;
            if (times != nullptr)
                times[i].push_back(us);
        }
        benchmark::DoNotOptimize(io[0][0]);
    };
    // Warm-up: the IR is in place (JUCE loads it on its own thread), every crossfade is
    // over and every level of every plan has gone round.
    const bool onlyBlocks = !std::is_same_v<BeforeBlock, void (*)()>;
    for (int i = 0; i < 5000 && !onlyBlocks && !engine.settled(); ++i)
    {
        oneCycle(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 12; ++i)
        oneCycle(nullptr);

    std::vector<std::vector<double>> times(sizes.size());
    for (auto& t : times)
        t.reserve(cycles);
    for (auto _ : state)
    {
        const double cpu0 = processCpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        blockSeconds = 0.0;
        for (int k = 0; k < cycles; ++k)
            oneCycle(times.data());
        const double cpu = processCpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double audioSeconds = static_cast<double>(cycles) * cycleSamples / rate;
        state.SetIterationTime((onlyBlocks ? blockSeconds : cpu) / audioSeconds);
        state.counters["cpu_ms_per_s"] = 1e3 * cpu / audioSeconds;
        state.counters["blocks_ms_per_s"] = 1e3 * blockSeconds / audioSeconds;
        state.counters["wall_ms_per_s"] = 1e3 * wall / audioSeconds;
    }
    if (const int paced = pacedCycles(); paced > 0 && !onlyBlocks)
    {
        // Each callback starts when its block would have arrived from a device; one that
        // overruns its period makes the next start late, as a device would.
        std::vector<double> callbacks;
        callbacks.reserve(sizes.size() * static_cast<std::size_t>(paced));
        const RealTimeThread realTime(callbackPriority);
        timespec due{};
        clock_gettime(CLOCK_MONOTONIC, &due);
        long long dueNs = static_cast<long long>(due.tv_sec) * 1000000000LL + due.tv_nsec;
        for (int k = 0; k < paced; ++k)
        {
            int at = 0;
            for (const int n : sizes)
            {
                source.copyTo(io, at, n);
                at += n;
                dueNs += std::llround(1e9 * n / rate);
                due.tv_sec = static_cast<time_t>(dueNs / 1000000000LL);
                due.tv_nsec = static_cast<long>(dueNs % 1000000000LL);
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
                const auto t0 = std::chrono::steady_clock::now();
                engine.process(io.data(), n);
                callbacks.push_back(
                    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
            }
            benchmark::DoNotOptimize(io[0][0]);
        }
        std::sort(callbacks.begin(), callbacks.end());
        const auto p999 =
            static_cast<std::size_t>(std::ceil(0.999 * static_cast<double>(callbacks.size()))) - 1;
        state.counters["paced_max_us"] = callbacks.back();
        state.counters["paced_p999_us"] = callbacks[p999];
        state.counters["paced_rt"] = realTime.raised ? 1.0 : 0.0;
    }

    std::vector<double> medians;
    for (auto& t : times)
    {
        std::nth_element(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(t.size() / 2), t.end());
        medians.push_back(t[t.size() / 2]);
    }
    state.counters["worst_median_us"] = *std::max_element(medians.begin(), medians.end());
    std::nth_element(medians.begin(), medians.begin() + static_cast<std::ptrdiff_t>(medians.size() / 2),
                     medians.end());
    state.counters["typical_us"] = medians[medians.size() / 2];
    tessaly::bench::reportPeakMemory(state);
}

void caseArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"ch", "ir", "block"});
    for (const int channels : {1, 2})
        for (const int ir : {4800, 16384, 48000})
            for (const int block : {16, 32, 64, 128, 256, 512, 1024, randomBlocks})
                b->Args({channels, ir, block});
    b->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
}

// Head 0 is JUCE's uniform mode; otherwise its non-uniform mode: a uniform zero-latency
// head of `head` samples, the rest in partitions of `head` computed in the callback that
// completes them.
void juceCase(benchmark::State& state, int head)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(2));
    if (head != 0 && head <= maxBlockOf(block))
    {
        state.SkipWithError("a head no longer than the block is the uniform mode");
        return;
    }
    Juce engine(channels, cabinetLikeIr(static_cast<int>(state.range(1))), maxBlockOf(block), head);
    runCase(state, engine, channels, block);
}

#ifdef TESSALY_BENCH_JUCE_FFTW
constexpr const char* juceFft = "Fftw";
#else
constexpr const char* juceFft = "BuiltInFft";
#endif

const bool juceRegistered = []
{
    for (const int head : {0, 256, 1024, 4096})
    {
        const std::string name =
            (head == 0 ? std::string("juceUniform") : "juceNonUniform" + std::to_string(head)) + juceFft;
        benchmark::RegisterBenchmark(name.c_str(), juceCase, head)->Apply(caseArgs);
    }
    return true;
}();

#ifndef TESSALY_BENCH_JUCE_FFTW
void ours(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(2));
    Ours engine(channels, cabinetLikeIr(static_cast<int>(state.range(1))), maxBlockOf(block));
    runCase(state, engine, channels, block);
}
BENCHMARK(ours)->Apply(caseArgs);

#if TESSALY_BENCH_ZITA
void zitaCase(benchmark::State& state, unsigned options)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(2));
    Zita engine(channels, cabinetLikeIr(static_cast<int>(state.range(1))), block, options);
    runCase(state, engine, channels, block);
}
const bool zitaRegistered = []
{
    benchmark::RegisterBenchmark("zita", zitaCase, 0u)->Apply(caseArgs);
    benchmark::RegisterBenchmark("zitaVector", zitaCase, static_cast<unsigned>(Convproc::OPT_VECTOR_MODE))
        ->Apply(caseArgs);
    return true;
}();
#endif

// The audio thread while it crossfades without pause: a new IR is installed as soon as
// the previous crossfade has ended, so nearly every callback carries both IR sets and a
// new crossfade starts every 2400 samples. The time column is the callbacks' own time.
void oursCrossfading(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const auto a = cabinetLikeIr(48000), b = cabinetLikeIr(47000);
    Ours engine(channels, a, maxBlockOf(block));
    bool useA = false;
    // Installing is message-thread work, measured by irLoad: done here between blocks.
    auto installWhenIdle = [&]
    {
        if (!engine.settled())
            return;
        const auto& ir = useA ? a : b;
        // One IR per output channel, as the plug-in installs its mono IR.
        const float* p[2] = {ir.data(), ir.data()};
        engine.conv.convolver.install(1, p, 2, static_cast<int>(ir.size()));
        useA = !useA;
    };
    runCase(state, engine, channels, block, installWhenIdle);
}
BENCHMARK(oursCrossfading)
    ->ArgNames({"ch", "block"})
    ->ArgsProduct({{1, 2}, {32, 256, 1024, randomBlocks}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The callback in which a long IR takes over from a short one, whose later levels were
// idle: where idle levels rest, it transforms their history from the input ring. Each
// round plays the short IR until its crossfade is over and a few periods beyond, then
// installs the 48000-sample IR and times the callback that starts its crossfade, and the
// one before it. takeover_us and steady_us are medians over the rounds, takeover_max_us
// the largest; takeover_share is takeover_us over the block's real period. The time
// column is the takeover callbacks' own time per round.
void oursTakeover(benchmark::State& state)
{
    const int channels = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    const auto shortIr = cabinetLikeIr(4800), longIr = cabinetLikeIr(48000);
    Ours engine(channels, shortIr, block);
    const Source source(channels);
    std::vector<std::vector<float>> buffer(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(block)));
    std::vector<float*> io;
    for (auto& b : buffer)
        io.push_back(b.data());
    int at = 0;
    auto timedBlock = [&]
    {
        source.copyTo(io, at, block);
        at = (at + block) % (cycleSamples - block);
        const auto t0 = std::chrono::steady_clock::now();
        engine.process(io.data(), block);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    };
    auto install = [&](const std::vector<float>& ir)
    {
        const float* p[2] = {ir.data(), ir.data()};
        engine.conv.convolver.install(1, p, 2, static_cast<int>(ir.size()));
    };
    auto playUntilSettled = [&]
    {
        while (!engine.settled())
            timedBlock();
        for (int i = 0; i < 16384 / block + 4; ++i)
            timedBlock();
    };
    std::vector<double> takeovers, steady;
    for (auto _ : state)
    {
        double total = 0.0;
        for (int round = 0; round < 40; ++round)
        {
            playUntilSettled();
            steady.push_back(timedBlock());
            install(longIr);
            const double us = timedBlock();
            takeovers.push_back(us);
            total += 1e-6 * us;
            playUntilSettled();
            install(shortIr);
        }
        state.SetIterationTime(total / 40);
    }
    auto median = [](std::vector<double> v)
    {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["takeover_us"] = median(takeovers);
    state.counters["takeover_max_us"] = *std::max_element(takeovers.begin(), takeovers.end());
    state.counters["steady_us"] = median(steady);
    state.counters["takeover_share"] = median(takeovers) * 1e-6 * rate / block;
    state.counters["resting"] = engine.conv.convolver.idleLevelsRest() ? 1.0 : 0.0;
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(oursTakeover)
    ->ArgNames({"ch", "block"})
    ->ArgsProduct({{1, 2}, {256, 512, 1024}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

// The message thread's cost of taking a 48000-sample IR: copy or resampling, loudness
// gain, and the partition transforms of the install.
void irLoad(benchmark::State& state)
{
    const double irRate = static_cast<double>(state.range(0));
    const auto ir = cabinetLikeIr(48000);
    Ours engine(1, ir, 256);
    std::vector<float> silence(4096);
    float* io[1] = {silence.data()};
    for (auto _ : state)
    {
        state.PauseTiming();
        // Let the audio side finish the previous crossfade so that the install is taken at once.
        while (!engine.settled())
            engine.process(io, 4096);
        state.ResumeTiming();
        const float* p[1] = {ir.data()};
        engine.conv.setIr(p, 1, 48000, irRate);
    }
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(irLoad)->ArgName("ir_rate")->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond);

// JUCE's load call itself only queues the IR; its own thread does the rest.
void juceIrLoadCall(benchmark::State& state)
{
    const auto ir = cabinetLikeIr(48000);
    Juce engine(1, ir, 256, 0);
    for (auto _ : state)
        engine.load(ir);
    tessaly::bench::reportPeakMemory(state);
}
BENCHMARK(juceIrLoadCall)->Unit(benchmark::kMicrosecond);
#endif
} // namespace
