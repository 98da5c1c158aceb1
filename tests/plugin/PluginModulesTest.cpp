// The two built modules of the product, loaded as hosts load them: the VST3 bundle
// through JUCE's VST3 hosting, the CLAP module through a small host of our own.
#include "ClapTestHost.h"

#include "audio/Convolver.h"
#include "state/Catalog.h"
#include "synth/CabSynth.h"

#include <clap/ext/audio-ports.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>

using tessaly::test::ClapHost;
using tessaly::test::ClapModule;
using tessaly::test::MemoryStreams;

namespace
{
juce::String bundleOf (const char* binary)
{
    // <bundle>.vst3/Contents/<arch>-linux/<name>.so
    return juce::File (binary).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

struct Vst3Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;

    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundleOf (TESSALY_VST3_BINARY));
        if (types.size() != 1)
            return nullptr;
        description = *types[0];
        juce::String error;
        return format.createInstanceFromDescription (description, rate, block, error);
    }
};

bool finiteAndNormal (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float x = b.getSample (c, i);
            if (! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL))
                return false;
        }
    return true;
}

double energy (const juce::AudioBuffer<float>& b, int channel)
{
    double e = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        e += double (b.getSample (channel, i)) * b.getSample (channel, i);
    return e;
}

// Feeds impulses until the restored default IR is heard (the plug-in renders it on its
// own worker as soon as it is created), at most a few seconds.
bool waitForWetSignal (juce::AudioPluginInstance& plugin, int block)
{
    juce::MidiBuffer midi;
    for (int attempt = 0; attempt < 400; ++attempt)
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        for (int i = 0; i < block; i += 4096)
            buffer.setSample (0, i, 1.0f);
        plugin.processBlock (buffer, midi);
        if (energy (buffer, 0) > 0.0 && buffer.getSample (0, 0) != 1.0f)
            return true;
        juce::Thread::sleep (10);
    }
    return false;
}
} // namespace

TEST (Vst3Module, IdentityAndClassInfo)
{
    Vst3Host host;
    auto plugin = host.load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (host.description.name, "Guitar Tessaly");
    EXPECT_EQ (host.description.manufacturerName, "Halvorn");
    EXPECT_EQ (host.description.version, "0.6.3");
    EXPECT_TRUE (host.description.category.contains ("Fx")) << host.description.category;
    EXPECT_FALSE (host.description.isInstrument);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.35);
}

TEST (Vst3Module, ProcessesAtEveryRateAndBlockSizeWithCleanOutput)
{
    Vst3Host host;
    auto plugin = host.load (48000.0, 2048);
    ASSERT_NE (plugin, nullptr);
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::MidiBuffer midi;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (int block : {1, 7, 64, 441, 2048})
        {
            plugin->setPlayConfigDetails (2, 2, rate, block);
            plugin->prepareToPlay (rate, block);
            for (int i = 0; i < 8; ++i)
            {
                juce::AudioBuffer<float> buffer (2, block);
                for (int c = 0; c < 2; ++c)
                    for (int s = 0; s < block; ++s)
                        buffer.setSample (c, s, noise (random));
                plugin->processBlock (buffer, midi);
                ASSERT_TRUE (finiteAndNormal (buffer)) << rate << " Hz, block " << block;
            }
            plugin->releaseResources();
        }
}

TEST (Vst3Module, PlaysTheDefaultCabinetWithoutAnEditorAndKeepsItsState)
{
    Vst3Host host;
    auto plugin = host.load (48000.0, 16384);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 16384);
    ASSERT_TRUE (waitForWetSignal (*plugin, 16384)) << "the default IR never arrived";

    // Once the crossfade is over an impulse comes out as the default preset's IR at the
    // level the convolver gives it: rendered here independently, at 48 kHz, 16384 samples.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 16384);
    buffer.clear();
    plugin->processBlock (buffer, midi); // flushes what the probe impulses left behind
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    plugin->processBlock (buffer, midi);

    ravik::synth::PairRenderer renderer;
    const ravik::CatalogScope guitar (&ravik::guitarCatalog());
    const auto state = ravik::defaultPresetState();
    const auto parts = renderer.mixed (ravik::synth::parseTable(), state.box, ravik::synth::Pair (state), 16384, 48000.0);
    ASSERT_FALSE (parts.mix.empty());
    ravik::app::Convolver reference;
    reference.rate = 48000.0;
    const float level = reference.normalisationGain ({parts.mix}, static_cast<int> (parts.mix.size())) * parts.mixGain;
    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < parts.mix.size(); ++i)
    {
        peak = std::max (peak, std::abs (parts.mix[i] * level));
        worst = std::max (worst, std::abs (buffer.getSample (0, static_cast<int> (i)) - parts.mix[i] * level));
    }
    EXPECT_LT (worst, 1e-4f * peak) << "peak " << peak;
    EXPECT_EQ (energy (buffer, 0), energy (buffer, 1)) << "both channels use the same IR";

    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    auto second = host.load (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation (again);
    EXPECT_EQ (again, chunk);

    // Broken chunks change nothing and crash nothing.
    std::mt19937 random (5);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock junk (static_cast<size_t> (random() % 300));
        for (size_t b = 0; b < junk.getSize(); ++b)
            junk[b] = static_cast<char> (random());
        if (i % 2 == 0 && chunk.getSize() > 4)
            junk = juce::MemoryBlock (chunk.getData(), static_cast<size_t> (random() % chunk.getSize()));
        second->setStateInformation (junk.getData(), static_cast<int> (junk.getSize()));
    }
    juce::MemoryBlock after;
    second->getStateInformation (after);
    EXPECT_TRUE (after.getSize() > 9);
}

TEST (ClapModule, DescriptorFactoryAndAudio)
{
    ClapModule module (TESSALY_CLAP_BINARY);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ASSERT_EQ (module.factory()->get_plugin_count (module.factory()), 1u);
    const auto* d = module.factory()->get_plugin_descriptor (module.factory(), 0);
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 7u);
    EXPECT_EQ (module.entry()->clap_version.minor, 2u);
    EXPECT_EQ (module.entry()->clap_version.revision, 7u);
    EXPECT_STREQ (d->name, "Guitar Tessaly");
    EXPECT_STREQ (d->vendor, "Halvorn");
    EXPECT_STREQ (d->version, "0.6.3");
    EXPECT_STREQ (d->description, "Guitar cabinet IR generator and cab sim");
    std::vector<std::string> features;
    for (auto** f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> {"audio-effect", "mono", "stereo"}));

    ClapHost host ({true, true});
    const std::string suffixed = std::string (d->id) + "x";
    EXPECT_EQ (module.factory()->create_plugin (module.factory(), host.host(), suffixed.c_str()), nullptr);
    const clap_plugin_t* plugin = module.factory()->create_plugin (module.factory(), host.host(), d->id);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, 1024));
        for (int i = 0; i < 30; ++i)
        {
            const uint32_t n = std::uniform_int_distribution<uint32_t> (1, 1024) (random);
            std::vector<std::vector<float>> in (2, std::vector<float> (n)), out (2, std::vector<float> (n));
            for (auto& c : in)
                for (auto& x : c)
                    x = noise (random);
            std::vector<float*> ip {in[0].data(), in[1].data()}, op {out[0].data(), out[1].data()};
            clap_audio_buffer_t ib {ip.data(), nullptr, 2, 0, 0}, ob {op.data(), nullptr, 2, 0, 0};
            clap_process_t p {};
            p.frames_count = n;
            p.audio_inputs = &ib;
            p.audio_inputs_count = 1;
            p.audio_outputs = &ob;
            p.audio_outputs_count = 1;
            ASSERT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
            for (const auto& c : out)
                for (float x : c)
                    ASSERT_TRUE (std::isfinite (x) && (x == 0.0f || std::fpclassify (x) != FP_SUBNORMAL));
        }
        host.pump (plugin, 20);
        plugin->deactivate (plugin);
    }

    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    ASSERT_NE (state, nullptr);
    MemoryStreams saved;
    saved.chunk = 100;
    auto out = saved.output();
    ASSERT_TRUE (state->save (plugin, &out));
    const clap_plugin_t* second = module.factory()->create_plugin (module.factory(), host.host(), d->id);
    ASSERT_TRUE (second->init (second));
    auto in = saved.input();
    ASSERT_TRUE (state->load (second, &in));
    MemoryStreams again;
    auto out2 = again.output();
    ASSERT_TRUE (state->save (second, &out2));
    EXPECT_EQ (again.bytes, saved.bytes);

    MemoryStreams failing;
    failing.bytes = saved.bytes;
    failing.failAfter = saved.bytes.size() / 2;
    auto broken = failing.input();
    EXPECT_FALSE (state->load (second, &broken));

    second->destroy (second);
    plugin->destroy (plugin);
}

// Every symbol a module exports can bind to a same-named symbol of another plug-in built
// from this code: only the format's entry points may be visible. Read by binutils' nm,
// not by the loader we test against.
TEST (PluginModules, ExportOnlyTheirEntryPoints)
{
    const struct
    {
        const char* module;
        std::set<std::string> exports;
    } cases[] = {
        {TESSALY_CLAP_BINARY, {"clap_entry"}},
        {TESSALY_VST3_BINARY, {"GetPluginFactory", "ModuleEntry", "ModuleExit"}},
    };
    for (const auto& c : cases)
    {
        const std::string command = std::string ("nm -D --defined-only --format=posix '") + c.module + "'";
        FILE* nm = popen (command.c_str(), "r");
        ASSERT_NE (nm, nullptr);
        std::set<std::string> exported;
        char line[4096];
        while (std::fgets (line, sizeof (line), nm) != nullptr)
            exported.insert (std::string (line).substr (0, std::string (line).find (' ')));
        ASSERT_EQ (pclose (nm), 0) << command;
        EXPECT_EQ (exported, c.exports) << c.module;
    }
}

// A host may load both modules into one process: neither may disturb the other.
TEST (PluginModules, BothLoadIntoOneProcess)
{
    Vst3Host host;
    auto vst3 = host.load (48000.0, 256);
    ASSERT_NE (vst3, nullptr);
    ClapModule module (TESSALY_CLAP_BINARY);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost clapHost ({false, false});
    const auto* d = module.factory()->get_plugin_descriptor (module.factory(), 0);
    const clap_plugin_t* clap = module.factory()->create_plugin (module.factory(), clapHost.host(), d->id);
    ASSERT_NE (clap, nullptr);
    ASSERT_TRUE (clap->init (clap));
    ASSERT_TRUE (clap->activate (clap, 48000.0, 1, 256));
    vst3->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    vst3->processBlock (buffer, midi);
    EXPECT_TRUE (finiteAndNormal (buffer));
    clap->deactivate (clap);
    clap->destroy (clap);
}
