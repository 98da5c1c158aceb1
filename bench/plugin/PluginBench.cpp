// What a host pays for the plug-in: scanning the CLAP module, and one audio block of the
// processor at 48 kHz with the default cabinet playing.
#include "BenchSupport.h"
#include "support/MessagePump.h"

#include "plugin/Plugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <random>

namespace
{
// dlopen, entry init, factory, descriptor, deinit, dlclose: what a host's scan does.
void clapScan (benchmark::State& state)
{
    for (auto _ : state)
    {
        void* module = dlopen (TESSALY_CLAP_BINARY, RTLD_NOW | RTLD_LOCAL);
        const auto* entry = static_cast<const clap_plugin_entry_t*> (dlsym (module, "clap_entry"));
        entry->init (TESSALY_CLAP_BINARY);
        const auto* factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        benchmark::DoNotOptimize (factory->get_plugin_descriptor (factory, 0));
        entry->deinit();
        dlclose (module);
    }
    tessaly::bench::reportPeakMemory (state);
}
BENCHMARK (clapScan)->Unit (benchmark::kMillisecond);

void processBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int block = static_cast<int> (state.range (0));
    const int channels = static_cast<int> (state.range (1));
    ravik::app::Plugin plugin;
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        plugin.setBusesLayout (mono);
    }
    plugin.prepareToPlay (48000.0, block);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    // Until the default cabinet's IR has been rendered and installed.
    tessaly::test::pumpUntil ([&]
                              {
                                  buffer.clear();
                                  buffer.setSample (0, 0, 1.0f);
                                  plugin.processBlock (buffer, midi);
                                  return buffer.getSample (0, 0) != 1.0f;
                              },
                              20000);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, noise (random));
        state.ResumeTiming();
        plugin.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    // Share of the block's own duration spent processing it, in per cent.
    state.counters["load_%"] = benchmark::Counter (
        block / 48000.0 / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    tessaly::bench::reportPeakMemory (state);
}
BENCHMARK (processBlock)->Args ({64, 2})->Args ({64, 1})->Args ({256, 2})->Args ({1024, 2})->Unit (benchmark::kMicrosecond);
} // namespace
