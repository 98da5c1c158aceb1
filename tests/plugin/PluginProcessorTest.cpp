// The plug-in processor in this process, driven as a host drives it: the audio path and
// its ramps, what the audio thread may not do, and the state chunk.
#include "HostileChunks.h"
#include "audio/CountingLocks.h"
#include "support/MessagePump.h"

#include "plugin/Plugin.h"
#include "state/Catalog.h"
#include "state/StateToml.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using ravik::app::Plugin;

struct Host
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MidiBuffer midi;

    // Processes one block of `in` (channels × n) and returns the output.
    static juce::AudioBuffer<float> run (Plugin& p, const juce::AudioBuffer<float>& in)
    {
        juce::AudioBuffer<float> b (in);
        juce::MidiBuffer none;
        p.processBlock (b, none);
        return b;
    }

    // Waits until the restored IR is heard: the wet signal differs from the dry one.
    static bool waitForIr (Plugin& p, int block)
    {
        return tessaly::test::pumpUntil ([&]
                                         {
                                             juce::AudioBuffer<float> in (2, block);
                                             in.clear();
                                             in.setSample (0, 0, 1.0f);
                                             const auto out = run (p, in);
                                             return out.getSample (0, 0) != 1.0f && out.getMagnitude (0, 0, block) > 0.0f;
                                         },
                                         10000);
    }
};

juce::AudioBuffer<float> noise (int channels, int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample (c, i, d (random));
    return b;
}

} // namespace

TEST (PluginProcessor, AudioThreadNeitherAllocatesNorLocks)
{
    Host host;
    Plugin plugin;
    plugin.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (Host::waitForIr (plugin, 512));

    juce::AudioBuffer<float> buffer = noise (2, 512, 1);
    juce::MidiBuffer midi;
    const auto process = [&]
    {
        allocation_count::countingHere = true;
        plugin.processBlock (buffer, midi);
        allocation_count::countingHere = false;
    };
    allocation_count::allocations = 0;
    allocation_count::locks = 0;
    for (int i = 0; i < 50; ++i)
        process();
    // A new IR and a bypass while blocks run: the crossfade and the ramps happen inside
    // the callback.
    std::vector<float> ir (4800, 0.0f);
    ir[10] = 0.5f;
    plugin.setIr (ir, 48000.0, 1.5f);
    for (int i = 0; i < 20; ++i)
        process();
    plugin.setBypass (true);
    for (int i = 0; i < 20; ++i)
        process();
    EXPECT_EQ (allocation_count::allocations.load(), 0);
    EXPECT_EQ (allocation_count::locks.load(), 0);
}

TEST (PluginProcessor, RampsAndChannelRules)
{
    Host host;
    Plugin plugin;
    plugin.prepareToPlay (48000.0, 2048);
    ASSERT_TRUE (Host::waitForIr (plugin, 2048));
    const auto in = noise (2, 2048, 2);

    // Bypass: the mix reaches the dry signal after 20 ms (960 samples) and stays there.
    for (int i = 0; i < 4; ++i)
        Host::run (plugin, in); // past the crossfade
    plugin.setBypass (true);
    auto out = Host::run (plugin, in);
    EXPECT_NE (out.getSample (0, 100), in.getSample (0, 100));
    for (int i = 962; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
    plugin.setBypass (false);

    // A block larger than announced passes through untouched.
    const auto large = noise (2, 4096, 3);
    out = Host::run (plugin, large);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (1, i), large.getSample (1, i));

    // Both channels use one IR: equal inputs give equal outputs.
    juce::AudioBuffer<float> same (2, 2048);
    same.copyFrom (0, 0, in, 0, 0, 2048);
    same.copyFrom (1, 0, in, 0, 0, 2048);
    for (int i = 0; i < 40; ++i)
        out = Host::run (plugin, same);
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
}

TEST (PluginProcessor, MonoInStereoOutCopiesTheProcessedChannel)
{
    Host host;
    Plugin plugin;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (plugin.setBusesLayout (layout));
    juce::AudioProcessor::BusesLayout refused;
    refused.inputBuses.add (juce::AudioChannelSet::stereo());
    refused.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (plugin.checkBusesLayoutSupported (refused));

    plugin.prepareToPlay (44100.0, 1024);
    ASSERT_TRUE (Host::waitForIr (plugin, 1024));
    juce::AudioBuffer<float> buffer = noise (2, 1024, 4);
    buffer.clear (1, 0, 1024); // the host's second channel is an output only
    const auto out = Host::run (plugin, buffer);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (out.getSample (1, i), out.getSample (0, i));
}

// A plug-in before this one may send NaN, infinities or values that overflow once
// convolved. Non-finite samples are heard as silence: the output equals that of an instance
// fed 0 there, in that block and after. Huge ones leave every later block finite.
TEST (PluginProcessor, BadInputSamplesLeaveTheFollowingBlocksClean)
{
    Host host;
    std::mt19937 random (8);
    std::normal_distribution<float> spread (0.0f, 0.3f);
    std::vector<float> ir (4800);
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = spread (random) * std::exp (-static_cast<float> (i) / 800.0f);
    Plugin tested, reference;
    for (Plugin* p : {&tested, &reference})
    {
        p->prepareToPlay (48000.0, 512);
        p->setIr (ir, 48000.0, 1.0f);
        for (int i = 0; i < 8; ++i)
            Host::run (*p, juce::AudioBuffer<float> (noise (2, 512, 9))); // past the crossfade
    }
    const auto finite = [] (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    };

    const float inf = std::numeric_limits<float>::infinity();
    const float quietCases[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf};
    for (const float bad : quietCases)
    {
        auto in = noise (2, 512, 10);
        auto standIn = in;
        in.setSample (0, 100, bad);
        in.setSample (1, 511, bad);
        standIn.setSample (0, 100, 0.0f);
        standIn.setSample (1, 511, 0.0f);
        for (int block = 0; block < 12; ++block) // the IR's length and more
        {
            const auto out = Host::run (tested, block == 0 ? in : noise (2, 512, 11 + block));
            const auto expected = Host::run (reference, block == 0 ? standIn : noise (2, 512, 11 + block));
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << bad << ", block " << block;
        }
    }

    const float hugeCases[] = {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1.0e30f};
    for (const float huge : hugeCases)
    {
        auto in = noise (2, 512, 30);
        for (int i = 0; i < 512; i += 3)
            in.setSample (i % 2, i, huge);
        for (int block = 0; block < 12; ++block)
            ASSERT_TRUE (finite (Host::run (tested, block == 0 ? in : noise (2, 512, 31 + block))))
                << huge << ", block " << block;
    }
}

TEST (PluginProcessor, GainTargetIsReachedAfterItsRamp)
{
    Host host;
    Plugin plugin;
    plugin.prepareToPlay (48000.0, 4096);
    // An impulse IR with a known level: what comes out is the input times gain and the
    // convolver's loudness factor, so the ramp shows as the ratio of two outputs.
    std::vector<float> ir (64, 0.0f);
    ir[0] = 1.0f;
    plugin.setIr (ir, 48000.0, 1.0f);
    juce::AudioBuffer<float> ones (2, 4096);
    ones.clear();
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (ones.getWritePointer (c), 1.0f, 4096);
    for (int i = 0; i < 3; ++i)
        Host::run (plugin, ones);
    const float before = Host::run (plugin, ones).getSample (0, 4095);
    plugin.setIr (ir, 48000.0, 2.5f);
    for (int i = 0; i < 3; ++i)
        Host::run (plugin, ones); // crossfade between equal IRs, and 1.5 / step = 1440 samples of ramp
    const float after = Host::run (plugin, ones).getSample (0, 4095);
    EXPECT_NEAR (after / before, 2.5f, 1e-4f);
}

TEST (PluginProcessor, StateChunk)
{
    Host host;
    Plugin plugin;
    juce::MemoryBlock fresh;
    plugin.getStateInformation (fresh);
    const std::string defaultText = ravik::stateToToml (ravik::defaultPresetState());
    auto xml = juce::AudioProcessor::getXmlFromBinary (fresh.getData(), static_cast<int> (fresh.getSize()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "CarrowenTessaly");
    EXPECT_EQ (xml->getStringAttribute ("workspace"), "");
    EXPECT_EQ (xml->getStringAttribute ("state").toStdString(), defaultText);
    EXPECT_EQ (xml->getIntAttribute ("width", -1), 0);
    EXPECT_EQ (plugin.formatName(), "CLAP") << "no JUCE wrapper type: our own CLAP wrapper";

    const std::string smallText = ravik::stateToToml (tessaly::test::smallCabinet());
    plugin.saveWorkspace ("<Workspace/>", smallText);
    plugin.editorWidth = 1440;
    juce::MemoryBlock saved;
    plugin.getStateInformation (saved);

    // A second instance restores the same three values.
    Plugin second;
    EXPECT_TRUE (second.restoreState (saved.getData(), static_cast<int> (saved.getSize())));
    EXPECT_EQ (second.loadWorkspace(), "<Workspace/>");
    EXPECT_EQ (second.editorWidth.load(), 1440);
    juce::MemoryBlock again;
    second.getStateInformation (again);
    EXPECT_EQ (again, saved);

    // A chunk the processor cannot apply changes nothing at all, the texts included: a
    // project saved after it must reopen with the sound that played (a kept setting text
    // that does not play would reopen as the default cabinet).
    for (const auto& chunk : tessaly::test::hostileChunks (saved))
    {
        EXPECT_FALSE (second.restoreState (chunk.bytes.getData(), static_cast<int> (chunk.bytes.getSize())))
            << chunk.name;
        second.setStateInformation (chunk.bytes.getData(), static_cast<int> (chunk.bytes.getSize()));
        juce::MemoryBlock now;
        second.getStateInformation (now);
        EXPECT_EQ (now, saved) << chunk.name;
    }
    EXPECT_FALSE (second.restoreState (nullptr, 100));
}

// Of two states restored in a row, only the second is heard, and an IR handed in by the
// editor afterwards wins over both.
TEST (PluginProcessor, NewestStateOrIrWins)
{
    Host host;
    Plugin plugin;
    plugin.prepareToPlay (48000.0, 16384);
    ASSERT_TRUE (Host::waitForIr (plugin, 16384));

    using tessaly::test::chunkFor;
    const auto small = tessaly::test::smallCabinet();
    const auto first = chunkFor (ravik::defaultPresetState());
    const auto second = chunkFor (small);
    plugin.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    plugin.setStateInformation (second.getData(), static_cast<int> (second.getSize()));

    ravik::synth::PairRenderer renderer;
    const ravik::CatalogScope guitar (&ravik::guitarCatalog());
    const auto expected = renderer.mixed (ravik::synth::parseTable(), small.box, ravik::synth::Pair (small), 16384, 48000.0);
    ASSERT_FALSE (expected.mix.empty());
    ravik::app::Convolver reference;
    const float level = reference.normalisationGain ({expected.mix}, static_cast<int> (expected.mix.size()));

    juce::AudioBuffer<float> impulse (2, 16384);
    const auto heardIsSmall = [&]
    {
        impulse.clear();
        Host::run (plugin, impulse);
        impulse.setSample (0, 0, 1.0f);
        const auto out = Host::run (plugin, impulse);
        for (int i = 0; i < 64; ++i)
            if (std::abs (out.getSample (0, i) - expected.mix[static_cast<size_t> (i)] * level) > 1e-4f)
                return false;
        return true;
    };
    EXPECT_TRUE (tessaly::test::pumpUntil (heardIsSmall, 10000));

    std::vector<float> editorIr (100, 0.0f);
    editorIr[50] = 0.25f;
    plugin.setIr (editorIr, 48000.0, 1.0f);
    plugin.setStateInformation (first.getData(), static_cast<int> (first.getSize())); // a restore after it wins again
    plugin.setIr (editorIr, 48000.0, 1.0f);
    tessaly::test::pumpFor (1500); // the superseded restore finishes meanwhile
    impulse.clear();
    Host::run (plugin, impulse);
    impulse.setSample (0, 0, 1.0f);
    const auto out = Host::run (plugin, impulse);
    EXPECT_NEAR (out.getSample (0, 10), 0.0f, 1e-6f); // transform rounding only
    EXPECT_NE (out.getSample (0, 50), 0.0f);
}
