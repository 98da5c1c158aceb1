/*
 * Times how long a PairRenderer takes to mix two microphones on one 4x12 box into 16384 samples at
 * 48 kHz. The cases differ in what the renderer already holds: nothing, both microphones, or both
 * with B then moved. The last two call mixed() once before the loop, so that first render stays
 * out of the time. All are registered with wall time, since CPU time would miss work done on other
 * threads.
 */
#include "BenchSupport.h"

#include "synth/CabSynth.h"

using namespace ravik::synth;

namespace
{
ravik::State bothMics(const char* box)
{
    ravik::State s = ravik::defaultPresetState();
    s.box = box;
    s.micB.on = true;
    return s;
}

// Both microphones new: the two renders run at once.
void mixedCold(benchmark::State& state)
{
    const Pair pair(bothMics("4x12-closed"));
    for (auto _ : state)
    {
        // A new renderer in each pass starts with an empty cache; the pair is built once outside,
        // untimed.
        PairRenderer renderer;
        benchmark::DoNotOptimize(renderer.mixed(parseTable(), "4x12-closed", pair, 16384, 48000.0));
    }
    tessaly::bench::reportPeakMemory(state);
}

// Blend, shift and EQ edits: everything comes from the cache, nothing is rendered.
void mixedWarm(benchmark::State& state)
{
    PairRenderer renderer;
    ravik::State s = bothMics("4x12-closed");
    const auto edit = state.range(0);
    s.eq.on = edit == 2;
    renderer.mixed(parseTable(), s.box, Pair(s), 16384, 48000.0);
    // Read after the first mix, so the counter below shows only renders made inside the loop.
    const std::size_t rendersBefore = renderer.renders();
    int step = 0;
    for (auto _ : state)
    {
        // Stepping first makes each pass differ from the one before: blend runs 0.4, 0.5, 0.6, 0.3
        // and the bell 3, 5, 1 dB.
        ++step;
        if (edit == 0)
            s.blend = 0.3 + 0.1 * (step % 4);
        else if (edit == 1)
            s.shift = 0.05 * (step % 5);
        else
            s.eq.bells[1].db = 1.0 + (step % 3) * 2.0;
        benchmark::DoNotOptimize(renderer.mixed(parseTable(), s.box, Pair(s), 16384, 48000.0));
    }
    state.SetLabel(edit == 0 ? "blend" : edit == 1 ? "shift" : "eq");
    state.counters["renders"] = benchmark::Counter(static_cast<double>(renderer.renders() - rendersBefore));
    tessaly::bench::reportPeakMemory(state);
}

// Moving microphone B with align on renders B alone.
void mixedMoveB(benchmark::State& state)
{
    PairRenderer renderer;
    ravik::State s = bothMics("4x12-closed");
    renderer.mixed(parseTable(), s.box, Pair(s), 16384, 48000.0);
    int step = 0;
    for (auto _ : state)
    {
        s.micB.x = (++step % 2) == 0 ? 0.4 : 0.35;
        benchmark::DoNotOptimize(renderer.mixed(parseTable(), s.box, Pair(s), 16384, 48000.0));
    }
    tessaly::bench::reportPeakMemory(state);
}
} // namespace

BENCHMARK(mixedCold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(mixedWarm)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(mixedMoveB)->Unit(benchmark::kMillisecond)->UseRealTime();
