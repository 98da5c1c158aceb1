// What a host pays for the plug-in: scanning the modules, and one audio block of the
// processor at 48 kHz with the default cabinet playing.
#include "BenchSupport.h"
#include "support/MessagePump.h"

#include "plugin/Plugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

extern char** environ;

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

struct ProbeResult
{
    double seconds;
    double residentMiB;
    double libraries;
};

// One scan by the probe in a process of its own, where nothing the module needs is loaded
// yet (this process has JUCE and its libraries loaded, which would hide their cost).
ProbeResult probe (const char* format, const char* module)
{
    int out[2];
    if (pipe (out) != 0)
        throw std::runtime_error ("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, out[0]);
    std::array<char*, 4> args {const_cast<char*> (TESSALY_SCAN_PROBE), const_cast<char*> (format),
                               const_cast<char*> (module), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn (&child, TESSALY_SCAN_PROBE, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (out[1]);
    std::string text;
    char piece[256];
    for (ssize_t n; (n = read (out[0], piece, sizeof (piece))) > 0;)
        text.append (piece, static_cast<size_t> (n));
    close (out[0]);
    int status = 0;
    if (spawned != 0 || waitpid (child, &status, 0) != child || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        throw std::runtime_error ("the scan probe failed");
    double seconds = 0.0, residentKiB = 0.0, libraries = 0.0;
    if (std::sscanf (text.c_str(), "%lf %lf %lf", &seconds, &residentKiB, &libraries) != 3)
        throw std::runtime_error ("the scan probe printed " + text);
    return {seconds, residentKiB / 1024.0, libraries};
}

// dlopen through the factory's descriptions and back, in a fresh process each time:
// what a host's scanner pays for each module. The empty module is the floor.
void moduleScan (benchmark::State& state)
{
    const char* const formats[] = {"clap", "clap", "vst3"};
    const char* const modules[] = {TESSALY_EMPTY_CLAP, TESSALY_CLAP_BINARY, TESSALY_VST3_BINARY};
    const auto which = static_cast<size_t> (state.range (0));
    double resident = 0.0, libraries = 0.0;
    for (auto _ : state)
    {
        const auto result = probe (formats[which], modules[which]);
        state.SetIterationTime (result.seconds);
        resident = std::max (resident, result.residentMiB);
        libraries = result.libraries;
    }
    state.SetLabel (which == 0 ? "empty CLAP module" : which == 1 ? "CLAP module" : "VST3 module");
    state.counters["scan_resident_MiB"] = benchmark::Counter (resident);
    state.counters["libraries_loaded"] = benchmark::Counter (libraries);
    tessaly::bench::reportPeakMemory (state);
}
BENCHMARK (moduleScan)->Arg (0)->Arg (1)->Arg (2)->UseManualTime()->Iterations (40)->Unit (benchmark::kMillisecond);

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
