// The two built modules of the product, loaded as hosts load them: the VST3 bundle
// through JUCE's VST3 hosting, the CLAP module through a small host of our own.
#include "ClapTestHost.h"
#include "HeardIr.h"
#include "HostileChunks.h"
#include "ModuleHost.h"

#include "audio/Convolver.h"
#include "audio/CountingMalloc.h"
#include "state/Catalog.h"
#include "synth/CabSynth.h"

#include <clap/ext/audio-ports.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <set>

using tessaly::test::bundleOf;
using tessaly::test::ClapHost;
using tessaly::test::ClapModule;
using tessaly::test::MemoryStreams;
using tessaly::test::Process;
using tessaly::test::componentStateOf;
using tessaly::test::hostStateWith;
using tessaly::test::processOf;
using tessaly::test::trailerNameBytes;
using tessaly::test::trailerOf;
using tessaly::test::trailerSizeOffset;

namespace
{
// The VST3 component's own answer to a component state, as a host calling setState sees it
// (JUCE's hosting drops it).
Steinberg::tresult componentSetState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& component)
{
    // getExtensions calls back only the visitor method for the format that hosts the instance. For
    // anything but a hosted VST3 plug-in the pointer therefore stays null, and the answer is
    // kNotImplemented, which equals neither of the results the tests compare with.
    struct : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;
    plugin.getExtensions (visitor);
    if (visitor.component == nullptr)
        return Steinberg::kNotImplemented;
    // The stream reads the caller's bytes in place from position 0 and does not own them, so the
    // block has to outlive the call. The cast is there because the constructor takes a non-const
    // pointer, though setState only reads.
    Steinberg::MemoryStream stream (const_cast<void*> (component.getData()), static_cast<Steinberg::TSize> (component.getSize()));
    return visitor.component->setState (&stream);
}

// Loads instances through JUCE's VST3 format. Declare it before the plug-ins it loads: locals are
// destroyed in reverse order, so the instances then go while JUCE is still initialised.
struct Vst3Host
{
    // First member on purpose: it is constructed before the format and destroyed after it, so
    // JUCE's message manager exists for the format's whole life.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;

    // Scans the bundle and makes an instance of the one type found in it. No type, or more than
    // one, gives null, as does a failed creation, so callers check the pointer before they use it.
    // A later load overwrites description, which tells about the last bundle scanned.
    std::unique_ptr<juce::AudioPluginInstance> load (double rate, int block, const juce::String& bundle = bundleOf (TESSALY_VST3_BINARY))
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle);
        if (types.size() != 1)
            return nullptr;
        description = *types[0];
        juce::String error;
        return format.createInstanceFromDescription (description, rate, block, error);
    }
};

// True when no sample is NaN, infinite or subnormal. Zero passes, while 1e-40f fails although it
// is finite: it lies below the smallest normal float, about 1.18e-38, where arithmetic is slow on
// many processors. An empty buffer passes as well.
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

// Sum of the squared samples of one channel. The product is taken in double, so that very quiet
// samples still count: 1e-30f squared would be 0 in float but is 1e-60 here, which matters to
// callers that ask whether the sum is above 0.
double energy (const juce::AudioBuffer<float>& b, int channel)
{
    double e = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        e += double (b.getSample (channel, i)) * b.getSample (channel, i);
    return e;
}

// Between two tries: the modules deliver restored IRs on message threads of their own.
void restBetweenTries() { juce::Thread::sleep (20); }

// Feeds impulses until the restored default IR is heard (the plug-in renders it on its
// own worker as soon as it is created), at most a few seconds. Returns the number of blocks
// it took, 0 when the IR never came.
int waitForWetSignal (const Process& process, int block)
{
    // 400 tries with a pause of 10 ms after each unsuccessful one make at least 4 seconds, plus
    // the time spent in processing.
    for (int attempt = 1; attempt <= 400; ++attempt)
    {
        juce::AudioBuffer<float> buffer (2, block);
        buffer.clear();
        // Impulses go to the left channel alone, 4096 samples apart: a block of 16384 gets four,
        // at 0, 4096, 8192 and 12288, and a block of up to 4096 gets one at its start.
        for (int i = 0; i < block; i += 4096)
            buffer.setSample (0, i, 1.0f);
        process (buffer);
        // Silence has no energy, and an impulse passed through dry leaves exactly 1 in the first
        // sample. Anything else counts as the IR being heard. That can happen while the crossfade
        // is still running, so callers that compare samples must first let it finish and flush the
        // tails of these impulses.
        if (energy (buffer, 0) > 0.0 && buffer.getSample (0, 0) != 1.0f)
            return attempt;
        juce::Thread::sleep (10);
    }
    return 0;
}

bool waitForWetSignal (juce::AudioPluginInstance& plugin, int block)
{
    return waitForWetSignal (processOf (plugin), block) > 0;
}

} // namespace

// The names and the version come from the description that load fills in while scanning, before an
// instance exists. Only the tail length is asked of the running plug-in.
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
    // VST3 gives the tail as a whole number of samples: 0.35 s at 48 kHz is 16800. Dividing 16800
    // by 48000 rounds to the same double as the literal, so an exact comparison holds at the rate
    // passed to load.
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.35);
}

// Reuses one instance for 3 rates times 5 block sizes, 15 setups of 8 blocks each, so it also
// covers going from one setup to the next. The noise has a fixed seed, which makes a failure
// repeat with the same samples.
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
            // The new rate and block size are set before prepareToPlay, and releaseResources
            // closes the setup at the end of the round, so each prepare starts from a released
            // plug-in.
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

// No state is loaded into the first instance, so what it plays is the setting it creates by
// itself. Its output is held against a separately rendered IR, then its saved state goes through a
// second instance, which is also fed broken chunks.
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
    // One silent block of 16384 samples is as long as the IR, so the tails of the four probe
    // impulses run out here. Without it they would add to the measured response below.
    plugin->processBlock (buffer, midi); // flushes what the probe impulses left behind
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    plugin->processBlock (buffer, midi);

    const auto ir = tessaly::test::playedIr (ravik::defaultPresetState());
    ASSERT_FALSE (ir.empty());
    float peak = 0.0f, worst = 0.0f;
    for (size_t i = 0; i < ir.size(); ++i)
    {
        peak = std::max (peak, std::abs (ir[i]));
        // Output sample i is compared with IR sample i with no offset, so a plug-in that delays
        // its output by even one sample fails. The buffer has to be at least as long as the IR for
        // this index to be valid.
        worst = std::max (worst, std::abs (buffer.getSample (0, static_cast<int> (i)) - ir[i]));
    }
    // The tolerance is relative: with a peak of 0.5 the largest error allowed is 0.00005, which is
    // 80 dB below the peak. A silent IR cannot pass, since 0 is not less than 0.
    EXPECT_LT (worst, 1e-4f * peak) << "peak " << peak;
    // Both channels received the same impulse, so the same IR and the same arithmetic give
    // bit-identical samples, and the two sums may be compared exactly.
    EXPECT_EQ (energy (buffer, 0), energy (buffer, 1)) << "both channels use the same IR";

    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    auto second = host.load (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation (again);
    // The comparison is of bytes, not of settings: saving what was just loaded has to reproduce
    // the chunk exactly, which also requires the saved text to be the same on each save.
    EXPECT_EQ (again, chunk);

    // Broken chunks change nothing and crash nothing.
    std::mt19937 random (5);
    // Odd rounds send 0 to 299 random bytes, which rarely resemble a chunk at all. Even rounds
    // send a beginning of the real chunk, from 0 to one byte less than its size, so that reading
    // gets past the header and then runs out of data.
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

// Walks one CLAP plug-in through its whole life, from the factory and descriptor over audio at
// three rates to saving, loading and destruction. The order create, init, activate, process,
// deactivate, destroy is the one CLAP demands of a host.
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
    // The feature list carries no count and ends at a null pointer. The comparison below is of
    // vectors, so the order of the features matters as well as their names.
    for (auto** f = d->features; *f != nullptr; ++f)
        features.emplace_back (*f);
    EXPECT_EQ (features, (std::vector<std::string> {"audio-effect", "mono", "stereo"}));

    ClapHost host ({true, true});
    // The real id with one letter more: a factory that compared only the beginning of the id would
    // accept it. It has to return null for anything but an exact match.
    const std::string suffixed = std::string (d->id) + "x";
    EXPECT_EQ (module.factory()->create_plugin (module.factory(), host.host(), suffixed.c_str()), nullptr);
    const clap_plugin_t* plugin = module.factory()->create_plugin (module.factory(), host.host(), d->id);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->init (plugin));

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        // Announces blocks of 1 to 1024 frames. The sizes drawn below stay within these limits, so
        // this loop covers ordinary use; blocks beyond the announced size have a test of their
        // own.
        ASSERT_TRUE (plugin->activate (plugin, rate, 1, 1024));
        for (int i = 0; i < 30; ++i)
        {
            const uint32_t n = std::uniform_int_distribution<uint32_t> (1, 1024) (random);
            // Input and output are separate buffers here, unlike in processOf, which hands over
            // the same pointers for both. The output starts as zeros, so a channel the plug-in
            // left unwritten would still pass the check for finite samples.
            std::vector<std::vector<float>> in (2, std::vector<float> (n)), out (2, std::vector<float> (n));
            for (auto& c : in)
                for (auto& x : c)
                    x = noise (random);
            std::vector<float*> ip {in[0].data(), in[1].data()}, op {out[0].data(), out[1].data()};
            // The null is the pointer to 64-bit channels, which are not offered; then come 2
            // channels, no latency and a constant mask of 0, which claims no channel to be
            // constant.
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
        // The rate is an argument of activate, so the plug-in has to be deactivated before the
        // next round can activate it at another one.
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
    // The functions of the state extension take the plug-in as their argument, so the table
    // obtained from the first instance serves the second one too. The second is loaded after init
    // but without being activated.
    ASSERT_TRUE (state->load (second, &in));
    MemoryStreams again;
    auto out2 = again.output();
    ASSERT_TRUE (state->save (second, &out2));
    EXPECT_EQ (again.bytes, saved.bytes);

    MemoryStreams failing;
    failing.bytes = saved.bytes;
    failing.failAfter = saved.bytes.size() / 2;
    auto broken = failing.input();
    // The stream is set to fail at half of the saved bytes. A read error has to make load return
    // false; a state cut short must not be taken for a complete one.
    EXPECT_FALSE (state->load (second, &broken));

    second->destroy (second);
    plugin->destroy (plugin);
}

// A host hands back whatever it has: every chunk the processor cannot apply is refused by
// the module without a crash, the next save gives the bytes saved before it and the old
// setting plays on; a good chunk then plays its setting.
TEST (Vst3Module, RefusesStatesItCannotApplyAndKeepsWhatItHad)
{
    Vst3Host host;
    auto plugin = host.load (48000.0, 16384);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 16384);
    const auto process = processOf (*plugin);
    // The small cabinet is not the default setting. A module that fell back to its default after a
    // refused state would therefore be noticed, in its sound as well as in its saved bytes.
    const auto smallIr = tessaly::test::playedIr (tessaly::test::smallCabinet());

    const auto small = hostStateWith (tessaly::test::chunkFor (tessaly::test::smallCabinet(), 1200));
    plugin->setStateInformation (small.getData(), static_cast<int> (small.getSize()));
    ASSERT_TRUE (tessaly::test::comesToPlay (process, smallIr, restBetweenTries));
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto component = componentStateOf (saved);
    // Private data of length 0 still takes 31 bytes: 8 zeros, 8 for the size and 15 for the name.
    // A larger state is needed for trailerOf to find a trailer with a chunk before it, and for
    // trailerSizeOffset not to run below zero.
    ASSERT_GT (component.getSize(), trailerNameBytes + 16);
    const auto trailer = trailerOf (component);
    const juce::MemoryBlock chunk (component.getData(), component.getSize() - trailer.getSize());

    std::vector<tessaly::test::HostileChunk> cases;
    for (auto& c : tessaly::test::hostileChunks (chunk))
    {
        // Each hostile chunk is tried bare and with a genuine trailer, since the wrapper strips
        // the trailer before the processor sees the rest. The copy is made first because the
        // original is moved into the list at the end of the round.
        auto withTrailer = c.bytes;
        withTrailer.append (trailer.getData(), trailer.getSize());
        cases.push_back ({c.name + ", with JUCE's trailer", withTrailer});
        cases.push_back (std::move (c));
    }
    // The trailer's size word claiming more than the state holds.
    for (const juce::uint64 lie : {juce::uint64 (1) << 63, juce::uint64 (component.getSize()), juce::uint64 (1) << 32})
    {
        // The three sizes are wrong in different ways: 2^63 is negative when read as signed, 2^32
        // becomes 0 when cut to 32 bits, and the component's own size is too large by the 31 bytes
        // of framing plus the chunk.
        auto lying = component;
        const auto word = juce::ByteOrder::swapIfBigEndian (lie);
        std::memcpy (static_cast<char*> (lying.getData()) + trailerSizeOffset (lying), &word, 8);
        cases.push_back ({"a private-data size of " + std::to_string (lie), lying});
    }
    auto flipped = component;
    // The size is stored with its lowest byte first, so byte 7 holds the highest bits. Flipping
    // 0x80 there turns a size of 40 into 2^63 + 40, while the low bits still look right.
    static_cast<unsigned char*> (flipped.getData())[trailerSizeOffset (flipped) + 7] ^= 0x80;
    cases.push_back ({"a private-data size with its high bit flipped", flipped});
    auto cut = component;
    // Removes the final "a" of "JUCEPrivateData" and puts the lead byte of a three-byte UTF-8
    // sequence in its place. The length is unchanged, but the name no longer matches and the text
    // ends in the middle of a character.
    cut.setSize (component.getSize() - 1);
    cut.append ("\xE2", 1);
    // The rest hold the saved chunk itself, which the processor takes: what the wrapper makes
    // of their trailers must neither crash nor change the setting.
    const auto refusedCases = cases.size();
    // Pushed after refusedCases is taken. The loop below expects kResultFalse from the cases with
    // an index below that count and kResultTrue from this one on, so a new case has to go on the
    // side that fits its answer.
    cases.push_back ({"a trailer ending inside a UTF-8 sequence", cut});
    // Private data of an honest size that is no bypass value: 100000 nested trees, and a
    // tree claiming 2^31 - 1 children.
    const auto withPrivateData = [&chunk] (const juce::MemoryBlock& data)
    {
        juce::MemoryBlock state = chunk;
        // Builds the layout that trailerOf reads: eight zero bytes, the data, its true length in
        // little-endian order and the name. Both words are variables because append needs an
        // address to copy from.
        const auto zero = juce::uint64 (0), size = juce::ByteOrder::swapIfBigEndian (juce::uint64 (data.getSize()));
        state.append (&zero, 8);
        state.append (data.getData(), data.getSize());
        state.append (&size, 8);
        state.append ("JUCEPrivateData", trailerNameBytes);
        return state;
    };
    juce::MemoryBlock nestedTrees;
    // Five bytes per tree: the name "a" with its terminating zero, a property count of 0 in one
    // byte, and a child count written as one length byte and the value 1. The 500000 bytes send a
    // reader that recurses into children 100000 levels deep.
    for (int i = 0; i < 100000; ++i)
        nestedTrees.append ("a\0\0\1\1", 5); // type "a", no properties, one child
    cases.push_back ({"private data of 100000 nested trees", withPrivateData (nestedTrees)});
    // The child count is a 4, for four bytes to follow, and then ff ff ff 7f, which is 0x7fffffff
    // or 2147483647 with the lowest byte first. The length of 25 is passed explicitly because the
    // text contains zeros.
    cases.push_back ({"private data claiming 2^31 - 1 children",
                      withPrivateData (juce::MemoryBlock ("JUCEPrivateData\0\0\4\xff\xff\xff\x7f"
                                                          "a\0\0\0",
                                                          25))});

    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Every case goes in twice: through JUCE's hosting, as a saved host state, and then
        // straight into the component, whose answer the hosting does not pass on.
        const auto& c = cases[i];
        const auto state = hostStateWith (c.bytes);
        plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        juce::MemoryBlock now;
        plugin->getStateInformation (now);
        // The whole host state is compared, not just the processor's chunk, so a change of the
        // wrapper's private data, such as the bypass, fails too. Checking after each case names
        // the one that caused the change.
        EXPECT_EQ (now, saved) << c.name;
        // A host calling the component itself hears which loads failed.
        EXPECT_EQ (componentSetState (*plugin, c.bytes), i < refusedCases ? Steinberg::kResultFalse : Steinberg::kResultTrue)
            << c.name;
    }
    EXPECT_LT (tessaly::test::mismatch (tessaly::test::impulseAnswer (process), smallIr), 1e-4f) << "the setting before the refused states plays on";

    // A state that is fine has to be accepted right after the refused ones. Otherwise a component
    // that answered kResultFalse from then on would have passed many of the cases above.
    EXPECT_EQ (componentSetState (*plugin, component), Steinberg::kResultTrue) << "the state saved before";
    const auto good = hostStateWith (tessaly::test::chunkFor (ravik::defaultPresetState()));
    plugin->setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_TRUE (tessaly::test::comesToPlay (process, tessaly::test::playedIr (ravik::defaultPresetState()), restBetweenTries));
}

// JUCE's bypass parameter travels in the wrapper's private data: a state saved with it on
// brings it back on in another instance.
TEST (Vst3Module, BypassSurvivesASaveAndALoad)
{
    Vst3Host host;
    auto first = host.load (48000.0, 512), second = host.load (48000.0, 512);
    ASSERT_TRUE (first != nullptr && second != nullptr);
    auto* bypass = first->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // On, off and on again: the second instance has to follow in both directions, not merely keep
    // its starting value. The last value leaves the first instance bypassed, which the part below
    // relies on when it saves the trailer.
    for (const float value : {1.0f, 0.0f, 1.0f})
    {
        bypass->setValueNotifyingHost (value);
        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (second->getBypassParameter()->getValue(), value);
    }

    // A state the processor refuses brings none of its bypass: a setting text that is not
    // TOML, with the trailer of a bypassed instance.
    second->getBypassParameter()->setValueNotifyingHost (0.0f);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto component = componentStateOf (saved);
    const auto trailer = trailerOf (component);
    auto refused = tessaly::test::chunkWith ({}, "box = ", 0);
    refused.append (trailer.getData(), trailer.getSize());
    const auto state = hostStateWith (refused);
    second->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    // The trailer asks for the bypass to be on, and the value set just before was 0. Still reading
    // 0 shows that the wrapper did not apply its private data once the processor had refused the
    // chunk.
    EXPECT_EQ (second->getBypassParameter()->getValue(), 0.0f);
    EXPECT_EQ (componentSetState (*second, refused), Steinberg::kResultFalse);
    // The same trailer behind a chunk the processor accepts does bring the bypass on, so it was
    // the refused chunk and not an unusable trailer that kept it at 0 above.
    EXPECT_EQ (componentSetState (*second, component), Steinberg::kResultTrue);
    second->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (second->getBypassParameter()->getValue(), 1.0f);
}

// The CLAP counterpart of the VST3 test, without a wrapper's trailer: the saved bytes are
// themselves the chunk from which the hostile ones are made. Here load reports a refusal directly
// by returning false.
TEST (ClapModule, RefusesStatesItCannotApplyAndKeepsWhatItHad)
{
    ClapModule module (TESSALY_CLAP_BINARY);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost host ({false, false}); // JUCE's own message thread delivers the restored IRs
    const clap_plugin_t* plugin = module.createPlugin (host.host());
    ASSERT_TRUE (plugin->init (plugin));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 16384));
    const auto* state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
    // Each call makes a new stream with its own copy of the bytes, so a load that stopped partway
    // leaves no reading position behind for the next one.
    const auto load = [&] (const juce::MemoryBlock& chunk)
    {
        MemoryStreams streams;
        streams.bytes.assign (static_cast<const uint8_t*> (chunk.getData()),
                              static_cast<const uint8_t*> (chunk.getData()) + chunk.getSize());
        auto in = streams.input();
        return state->load (plugin, &in);
    };
    // EXPECT rather than ASSERT, because googletest's ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    const auto save = [&]
    {
        MemoryStreams streams;
        auto out = streams.output();
        EXPECT_TRUE (state->save (plugin, &out));
        return streams.bytes;
    };
    const auto process = processOf (plugin);
    const auto smallIr = tessaly::test::playedIr (tessaly::test::smallCabinet());

    ASSERT_TRUE (load (tessaly::test::chunkFor (tessaly::test::smallCabinet(), 1200)));
    ASSERT_TRUE (tessaly::test::comesToPlay (process, smallIr, restBetweenTries));
    const auto saved = save();
    for (const auto& c : tessaly::test::hostileChunks (juce::MemoryBlock (saved.data(), saved.size())))
    {
        EXPECT_FALSE (load (c.bytes)) << c.name;
        // Saving after each refusal shows the setting unchanged in its bytes. The impulse after
        // the loop then shows it unchanged in the audio too, which the bytes alone would not
        // prove.
        EXPECT_EQ (save(), saved) << c.name;
    }
    EXPECT_LT (tessaly::test::mismatch (tessaly::test::impulseAnswer (process), smallIr), 1e-4f) << "the setting before the refused states plays on";

    EXPECT_TRUE (load (tessaly::test::chunkFor (ravik::defaultPresetState())));
    EXPECT_TRUE (tessaly::test::comesToPlay (process, tessaly::test::playedIr (ravik::defaultPresetState()), restBetweenTries));
    plugin->deactivate (plugin);
    plugin->destroy (plugin);
}

// Hosts that send more frames than they announced, and samples that are not numbers: the
// output equals that of an instance fed the same audio in announced blocks (and a 0 for
// each bad sample), sample for sample, in both formats.
TEST (PluginModules, OversizedBlocksAndBadSamplesGiveTheAnnouncedBlocksOutput)
{
    // Each format gets two instances prepared for 256 frames: one receives blocks of many sizes,
    // the other the same samples cut into pieces of at most 256. Exact equality of the output is
    // possible only after both have been brought to the same internal position.
    constexpr int announced = 256;
    Vst3Host vst3Host;
    auto vst3 = vst3Host.load (48000.0, announced), vst3Reference = vst3Host.load (48000.0, announced);
    ASSERT_TRUE (vst3 != nullptr && vst3Reference != nullptr);
    for (auto* p : {vst3.get(), vst3Reference.get()})
        p->prepareToPlay (48000.0, announced);

    ClapModule module (TESSALY_CLAP_BINARY);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost clapHost ({false, false});
    const clap_plugin_t* clap = module.createPlugin (clapHost.host());
    const clap_plugin_t* clapReference = module.createPlugin (clapHost.host());
    for (const auto* p : {clap, clapReference})
        ASSERT_TRUE (p->init (p) && p->activate (p, 48000.0, 1, announced));

    // The process functions keep a reference or a pointer to their plug-in and do not own it, so
    // the instances have to live until the loop over the formats is done.
    const struct
    {
        const char* format;
        Process tested, reference;
    } formats[] = {{"VST3", processOf (*vst3), processOf (*vst3Reference)},
                   {"CLAP", processOf (clap), processOf (clapReference)}};
    for (const auto& f : formats)
    {
        const int testedBlocks = waitForWetSignal (f.tested, announced);
        const int referenceBlocks = waitForWetSignal (f.reference, announced);
        ASSERT_TRUE (testedBlocks > 0 && referenceBlocks > 0) << f.format;
        // Past the crossfade and the IR's length, with both convolvers at the same place in
        // their 2048-sample partitions (rounding depends on it): from here on, equal input
        // gives equal output.
        const int partition = 2048 / announced;
        // With 8 blocks to a partition, 5 tested and 7 reference blocks give a lag of 2: 5 + 102
        // and 7 + 100 both make 107. With 9 and 4 the difference is -5, whose remainder is
        // negative in C++; adding 8 gives 3, and the totals 112 and 104 are both multiples of 8.
        const int lag = ((referenceBlocks - testedBlocks) % partition + partition) % partition;
        juce::AudioBuffer<float> silence (2, announced);
        for (int i = 0; i < 100 + lag; ++i)
        {
            // Cleared in each round because processing is in place: after the call the buffer
            // holds the output, which would otherwise be fed back in as input. 100 blocks are
            // 25600 samples, longer than the IR of 16384.
            silence.clear();
            f.tested (silence);
        }
        for (int i = 0; i < 100; ++i)
        {
            silence.clear();
            f.reference (silence);
        }

        std::mt19937 random (17);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        // The sizes are 2048, 257, 767, 1, 1280, 2047 and 256. Most do not divide into whole
        // announced blocks, so the leftovers move the block starts around within a partition, and
        // ordinary blocks follow oversized ones.
        const int sizes[] = {8 * announced, announced + 1, 3 * announced - 1, 1, 5 * announced, 2047, announced};
        for (int round = 0; round < 3; ++round)
            for (const int n : sizes)
            {
                juce::AudioBuffer<float> in (2, n);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        in.setSample (c, i, noise (random));
                // Copied before the bad samples are put in and before the tested instance
                // overwrites its input, since both instances must start from the same noise.
                auto expected = in;
                // Index 100 does not exist in the block of one sample, hence the size check. The
                // last sample of a longer block lies beyond the first 256 frames, so cleaning only
                // the announced part would be noticed. The round after this one shows whether a
                // bad value lingers in the convolver's history.
                if (round == 1 && n > 100)
                {
                    // One bad sample of each kind in the middle round.
                    in.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
                    in.setSample (1, n - 1, std::numeric_limits<float>::infinity());
                    expected.setSample (0, 100, 0.0f);
                    expected.setSample (1, n - 1, 0.0f);
                }
                f.tested (in);
                for (int from = 0; from < n; from += announced)
                {
                    // A view onto part of the expected buffer, not a copy: the reference writes
                    // its output straight back into it. The last piece is whatever remains, so 257
                    // samples become 256 and 1, and 2047 end with a piece of 255.
                    juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 2, from,
                                                    std::min (announced, n - from));
                    f.reference (piece);
                }
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (in.getSample (c, i), expected.getSample (c, i))
                            << f.format << ", block of " << n << ", sample " << i << ", round " << round;
            }
    }
    for (const auto* p : {clap, clapReference})
    {
        // Deactivated before being destroyed, and both done while the module and the host,
        // declared earlier, still exist.
        p->deactivate (p);
        p->destroy (p);
    }
}

namespace
{
// What the thread armed below allocated and freed since the last look.
struct HeapUse
{
    long allocations = 0, frees = 0;
    bool operator== (const HeapUse&) const = default;
};

std::ostream& operator<< (std::ostream& out, const HeapUse& use)
{
    return out << use.allocations << " allocations and " << use.frees << " frees";
}

// Reads both counters and sets them back to zero, so a check sees just what was counted since the
// previous one. Calling it for its effect alone discards what earlier work left behind.
HeapUse takeHeapUse()
{
    return {allocation_count::allocations.exchange (0), allocation_count::frees.exchange (0)};
}

// Runs `call` with the counter armed on this thread alone: the modules' own threads (message
// loop, renders) and the test's work between calls are not counted.
template <typename Call>
void armed (Call&& call)
{
    // A failed ASSERT inside the call returns from the function it stands in and not from here, so
    // the counter is switched off again in that case too.
    allocation_count::countingHere = true;
    call();
    allocation_count::countingHere = false;
}

// One change of one parameter at the start of a block, as a host hands it to process.
class OneParameterChange final : public Steinberg::Vst::IParameterChanges, public Steinberg::Vst::IParamValueQueue
{
public:
    // The object is the list of changes and also the single queue in that list. It therefore needs
    // no memory of its own on the heap, which would disturb the very count it is used for.
    OneParameterChange (Steinberg::Vst::ParamID id, double value) : id (id), value (value) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    // The object lives on the caller's stack, so reference counting does nothing and release must
    // not delete. The component may use it during the process call but cannot keep it beyond that.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        // One queue exists, so any other index gives null. The methods that would add a queue or a
        // point refuse, which makes the list read-only for the component.
        return index == 0 ? this : nullptr;
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
    {
        return nullptr;
    }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
    {
        if (index != 0)
            return Steinberg::kResultFalse;
        // The change takes effect at the first sample of the block, so the whole block belongs to
        // the new bypass value.
        offset = 0;
        v = value;
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }

private:
    Steinberg::Vst::ParamID id;
    double value;
};

// A host's audio thread on the VST3 component: IAudioProcessor::process itself, one stereo
// bus each way in place, past JUCE's hosting, whose own queues and buffers are the host's.
class Vst3AudioThread
{
public:
    explicit Vst3AudioThread (juce::AudioPluginInstance& plugin)
    {
        struct : juce::ExtensionsVisitor
        {
            Steinberg::Vst::IComponent* component = nullptr;
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        } visitor;
        plugin.getExtensions (visitor);
        component = visitor.component;
        // queryInterface adds a reference to the processor, which the destructor gives back. The
        // component pointer is merely borrowed from the instance, so this object must be destroyed
        // before the plug-in.
        if (component != nullptr)
            component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        // A VST3 parameter's id comes as decimal text and is read as a 64-bit number, because ids
        // are unsigned 32-bit values: 3000000000 would not fit an int. Without a bypass parameter
        // the cast gives null and the id stays empty.
        if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (plugin.getBypassParameter()))
            bypassId = static_cast<Steinberg::Vst::ParamID> (hosted->getParameterID().getLargeIntValue());
    }

    ~Vst3AudioThread()
    {
        if (processor != nullptr)
            processor->release();
    }

    // To be checked before process, which uses the processor pointer without a test of its own and
    // would send a bypass change to parameter 0 if no id had been found.
    bool valid() const { return processor != nullptr && bypassId.has_value(); }

    // One block; `bypass`, when given, goes with it as a change of the bypass parameter.
    void process (juce::AudioBuffer<float>& buffer, std::optional<bool> bypass = {})
    {
        Steinberg::Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = buffer.getNumChannels();
        // Input and output share the channel pointers, so the component processes in place and the
        // buffer holds the result afterwards.
        in.channelBuffers32 = out.channelBuffers32 = const_cast<float**> (buffer.getArrayOfWritePointers());
        OneParameterChange change (bypassId.value_or (0), bypass.value_or (false) ? 1.0 : 0.0);
        Steinberg::Vst::ProcessData data {};
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = buffer.getNumSamples();
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        // Null means that the block carries no parameter changes. This keeps "leave the bypass as
        // it is" apart from "switch it off", which is a change to 0; an optional bool can tell the
        // two apart and a plain bool could not.
        data.inputParameterChanges = bypass.has_value() ? &change : nullptr;
        ASSERT_EQ (processor->process (data), Steinberg::kResultTrue);
    }

    Steinberg::Vst::IComponent* component = nullptr;

private:
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    std::optional<Steinberg::Vst::ParamID> bypassId;
};

// What one format gives the audio thread test: its process call and the host's other doings.
struct AudioThreadCase
{
    const char* format;
    std::function<void (juce::AudioBuffer<float>&, std::optional<bool> bypass)> process;
    std::function<void (double rate)> setRate;
    std::function<void (const juce::MemoryBlock& chunk)> load;
    bool hasBypass;
};

// Runs the phases in a fixed order on one instance, with a check after each that names the phase
// in its message. Everything the test allocates for itself, such as the noise buffers, is made
// outside the armed calls and is not counted.
void expectNoHeapUseOnTheAudioThread (const AudioThreadCase& f)
{
    constexpr int announced = 512;
    int blocks = 0;
    // Counts the block and arms the counter around the process call alone. Helpers that take a
    // Process, such as waitForWetSignal and comesToPlay, are thus measured without knowing it, and
    // their own buffers and pauses stay out of the count.
    const Process process = [&] (juce::AudioBuffer<float>& buffer)
    {
        ++blocks;
        armed ([&] { f.process (buffer, std::nullopt); });
    };
    const auto check = [&] (const char* what)
    {
        const auto use = takeHeapUse();
        EXPECT_EQ (use, HeapUse {}) << f.format << ", " << what << ": " << blocks << " blocks";
        blocks = 0;
    };
    std::mt19937 random (23);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto noiseBlock = [&] (int n)
    {
        juce::AudioBuffer<float> b (2, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                b.setSample (c, i, noise (random));
        return b;
    };

    // Drops whatever was counted before this format's turn, so that the first check starts from
    // zero.
    takeHeapUse();
    ASSERT_GT (waitForWetSignal (process, announced), 0) << f.format << ": the default IR never arrived";
    check ("waiting for the default IR");

    for (const int n : {announced, announced, 1, 7, 64, 441, announced})
        for (int i = 0; i < 10; ++i)
        {
            auto b = noiseBlock (n);
            process (b);
        }
    check ("ordinary blocks");

    if (f.hasBypass)
    {
        // Ends with the bypass off, because the phases after this one need to hear the convolver
        // again.
        for (const bool on : {true, false, true, false})
        {
            auto b = noiseBlock (announced);
            ++blocks;
            // Only this block carries the change; the ten after it are sent without one and have
            // to keep the value. It goes past the process lambda, which sends no bypass, so it is
            // counted and armed by hand.
            armed ([&] { f.process (b, on); });
            for (int i = 0; i < 10; ++i)
            {
                auto more = noiseBlock (announced);
                const auto dry = more;
                process (more);
                // Looked at in the tenth block after the switch, 5120 samples later, so that a
                // fade between dry and wet has time to end. With the bypass on the last sample
                // equals the input exactly; with it off the convolved sample differs.
                if (i == 9)
                    EXPECT_EQ (more.getSample (0, announced - 1) == dry.getSample (0, announced - 1), on)
                        << f.format << ": the bypass " << (on ? "on" : "off") << " was not heard";
            }
        }
        check ("bypass switched with the block");
    }

    for (const int n : {8 * announced, announced + 1, 3 * announced - 1, 2047})
    {
        auto b = noiseBlock (n);
        process (b);
    }
    check ("blocks longer than announced");

    // A host loads states outside its audio callback, so this call is not armed. What is measured
    // are the blocks that run while the new IR arrives and fades in.
    f.load (tessaly::test::chunkFor (tessaly::test::smallCabinet(), 1200));
    EXPECT_TRUE (tessaly::test::comesToPlay (process, tessaly::test::playedIr (tessaly::test::smallCabinet()), restBetweenTries))
        << f.format;
    check ("a new setting's IR crossfading in");

    for (const double rate : {96000.0, 44100.0})
    {
        f.setRate (rate);
        // 40 blocks of 512 are 20480 samples at each rate. The pauses of 20 ms after blocks 0, 10,
        // 20 and 30 give the modules' other threads time to work in between, so audio also runs
        // while they deliver something.
        for (int i = 0; i < 40; ++i)
        {
            auto b = noiseBlock (announced);
            process (b);
            if (i % 10 == 0)
                restBetweenTries();
        }
    }
    check ("new sample rates");
}
} // namespace

// A host's audio thread neither allocates nor frees in either module: ordinary blocks of any
// size, bypass switched with a block, blocks longer than announced, a new setting's IR
// crossfading in and new sample rates. The counter sees only the thread that calls process,
// and is seen to count what a module's own code allocates there.
TEST (PluginModules, AudioThreadNeitherAllocatesNorFrees)
{
    constexpr int announced = 512;
    Vst3Host vst3Host;
    auto vst3 = vst3Host.load (48000.0, announced);
    ASSERT_NE (vst3, nullptr);
    vst3->prepareToPlay (48000.0, announced);
    // Declared after the instance it looks into, so it gives its reference to the processor back
    // before the plug-in is destroyed.
    Vst3AudioThread vst3Thread (*vst3);
    ASSERT_TRUE (vst3Thread.valid());

    ClapModule module (TESSALY_CLAP_BINARY);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost clapHost ({false, false}); // JUCE's own message thread delivers the restored IRs
    const clap_plugin_t* clap = module.createPlugin (clapHost.host());
    ASSERT_TRUE (clap->init (clap) && clap->activate (clap, 48000.0, 1, announced));
    const auto* clapState = static_cast<const clap_plugin_state_t*> (clap->get_extension (clap, CLAP_EXT_STATE));
    ASSERT_NE (clapState, nullptr);

    // The counter sees the modules' own allocations: a state save, on the armed thread.
    takeHeapUse();
    // A counter that stayed at zero here would make the later zero counts worthless, since it
    // might simply not reach into the modules. Saving a state allocates and frees, so both numbers
    // have to be above zero.
    Steinberg::MemoryStream vst3Saved;
    armed ([&] { EXPECT_EQ (vst3Thread.component->getState (&vst3Saved), Steinberg::kResultTrue); });
    auto use = takeHeapUse();
    EXPECT_GT (use.allocations, 0) << "VST3 getState";
    EXPECT_GT (use.frees, 0) << "VST3 getState";
    MemoryStreams clapSaved;
    auto out = clapSaved.output();
    armed ([&] { EXPECT_TRUE (clapState->save (clap, &out)); });
    use = takeHeapUse();
    EXPECT_GT (use.allocations, 0) << "CLAP state save";
    EXPECT_GT (use.frees, 0) << "CLAP state save";

    const auto clapProcess = processOf (clap);
    const AudioThreadCase cases[] = {
        {"VST3",
         [&] (juce::AudioBuffer<float>& b, std::optional<bool> bypass) { vst3Thread.process (b, bypass); },
         [&] (double rate)
         {
             // Changing the rate means stopping first in either format: release and prepare for
             // the VST3 plug-in, deactivate and activate for the CLAP one. Neither is armed, since
             // hosts do this outside the audio callback.
             vst3->releaseResources();
             vst3->prepareToPlay (rate, announced);
         },
         [&] (const juce::MemoryBlock& chunk)
         {
             const auto state = hostStateWith (chunk);
             vst3->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
         },
         true},
        {"CLAP",
         [&] (juce::AudioBuffer<float>& b, std::optional<bool>) { clapProcess (b); },
         [&] (double rate)
         {
             clap->deactivate (clap);
             ASSERT_TRUE (clap->activate (clap, rate, 1, announced));
         },
         [&] (const juce::MemoryBlock& chunk)
         {
             MemoryStreams streams;
             streams.bytes.assign (static_cast<const uint8_t*> (chunk.getData()),
                                   static_cast<const uint8_t*> (chunk.getData()) + chunk.getSize());
             auto in = streams.input();
             ASSERT_TRUE (clapState->load (clap, &in));
         },
         false},
    };
    for (const auto& c : cases)
        expectNoHeapUseOnTheAudioThread (c);

    vst3->releaseResources();
    clap->deactivate (clap);
    clap->destroy (clap);
}

// The names a module exports, read by binutils' nm, not by the loader we test against.
std::set<std::string> exportsOf (const std::string& module)
{
    // Lists the dynamic symbols and leaves out those the module merely imports. In the posix
    // format a line starts with the symbol's name and a space, so the text before the first space
    // is the name.
    const std::string command = "nm -D --defined-only --format=posix '" + module + "'";
    FILE* nm = popen (command.c_str(), "r");
    EXPECT_NE (nm, nullptr) << command;
    if (nm == nullptr)
        return {};
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets (line, sizeof (line), nm) != nullptr)
        exported.insert (std::string (line).substr (0, std::string (line).find (' ')));
    // A failed nm would print nothing and give an empty set. Its exit status is checked so that
    // the message names the command and not just a missing entry point.
    EXPECT_EQ (pclose (nm), 0) << command;
    return exported;
}

// The sets are compared for equality, so a missing entry point fails as much as an extra symbol
// does.
const std::set<std::string> clapExports {"clap_entry"}, vst3Exports {"GetPluginFactory", "ModuleEntry", "ModuleExit"};

// Every symbol a module exports can bind to a same-named symbol of another plug-in built
// from this code: only the format's entry points may be visible.
TEST (PluginModules, ExportOnlyTheirEntryPoints)
{
    EXPECT_EQ (exportsOf (TESSALY_CLAP_BINARY), clapExports);
    EXPECT_EQ (exportsOf (TESSALY_VST3_BINARY), vst3Exports);
}

// The README's install line into a folder of the test's own (DESTDIR): both modules land
// where Linux hosts look, without their debug information (nearly all of a built module),
// and still load, export their entry points and process; the build tree keeps its own.
TEST (PluginModules, InstallWithoutDebugInformationAndStillLoad)
{
    const struct Folder
    {
        // createTempFile only picks an unused name, and the folder itself is created below.
        // Holding it in a struct with a destructor removes the installed files even when an ASSERT
        // leaves the test early.
        juce::File root = juce::File::createTempFile ("install");
        ~Folder() { root.deleteRecursively(); }
    } folder;
    const auto& root = folder.root;
    ASSERT_TRUE (root.createDirectory());
    // DESTDIR is put in front of the absolute install paths, so nothing is written to the real
    // system folders. The single quotes keep paths with spaces together, and errors still appear
    // because only standard output is discarded.
    const std::string command = "DESTDIR='" + root.getFullPathName().toStdString() + "' '" TESSALY_CMAKE_COMMAND
                                "' --install '" TESSALY_BINARY_DIR "' > /dev/null";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    // Plain concatenation, because the install folders are absolute paths: getChildFile would take
    // such a path as it stands and drop the root in front of it.
    const auto installed = [&root] (const juce::String& path) { return root.getFullPathName() + path; };
    const auto builtBundle = juce::File (bundleOf (TESSALY_VST3_BINARY));
    const auto vst3Bundle = installed (TESSALY_VST3_INSTALL_DIR);
    // Takes the binary's place inside the built bundle, of the form
    // Contents/<arch>-linux/<name>.so, and looks for it at the same place inside the installed
    // one, so the architecture's name need not be known here.
    const auto vst3 = juce::File (vst3Bundle).getChildFile (juce::File (TESSALY_VST3_BINARY).getRelativePathFrom (builtBundle));
    const auto clap = juce::File (installed (TESSALY_CLAP_INSTALL_DIR)).getChildFile (juce::File (TESSALY_CLAP_BINARY).getFileName());

    const auto debugSections = [] (const juce::File& module)
    {
        const std::string readelf = "readelf -S -W '" + module.getFullPathName().toStdString() + "'";
        FILE* out = popen (readelf.c_str(), "r");
        std::vector<std::string> found;
        char line[4096];
        // With -W each section takes one line. The search includes the space before the name and
        // the copy starts one character later, up to the next space, so a line with " .debug_info
        // PROGBITS" gives ".debug_info".
        while (out != nullptr && std::fgets (line, sizeof (line), out) != nullptr)
            if (const char* name = std::strstr (line, " .debug_"))
                found.emplace_back (name + 1, std::strcspn (name + 1, " \n"));
        EXPECT_TRUE (out != nullptr && pclose (out) == 0) << readelf;
        return found;
    };
    const struct
    {
        juce::File installed, built;
        const std::set<std::string>& exports;
    } modules[] = {{vst3, juce::File (TESSALY_VST3_BINARY), vst3Exports}, {clap, juce::File (TESSALY_CLAP_BINARY), clapExports}};
    for (const auto& m : modules)
    {
        ASSERT_TRUE (m.installed.existsAsFile()) << m.installed.getFullPathName();
        EXPECT_EQ (debugSections (m.installed), std::vector<std::string> {}) << m.installed.getFullPathName();
        EXPECT_LT (m.installed.getSize(), m.built.getSize() / 4) << m.installed.getFullPathName();
        // Besides showing that installing left the build tree alone, this proves that
        // debugSections can find such sections, without which the empty list for the installed
        // module would mean little.
        EXPECT_FALSE (debugSections (m.built).empty()) << "the build tree keeps its debug information";
        EXPECT_EQ (exportsOf (m.installed.getFullPathName().toStdString()), m.exports);
    }

    {
        Vst3Host host;
        // The bundle is passed explicitly, as the default argument would load the module from the
        // build tree and say nothing about the installed one.
        auto plugin = host.load (48000.0, 256, vst3Bundle);
        ASSERT_NE (plugin, nullptr) << vst3Bundle;
        EXPECT_EQ (host.description.name, "Guitar Tessaly");
        plugin->prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        EXPECT_TRUE (finiteAndNormal (buffer));
    }
    {
        ClapModule module (clap.getFullPathName().toStdString());
        ASSERT_NE (module.factory(), nullptr) << module.error;
        ClapHost host ({false, false});
        const auto* d = module.factory()->get_plugin_descriptor (module.factory(), 0);
        ASSERT_NE (d, nullptr);
        EXPECT_STREQ (d->name, "Guitar Tessaly");
        const clap_plugin_t* plugin = module.factory()->create_plugin (module.factory(), host.host(), d->id);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->init (plugin) && plugin->activate (plugin, 48000.0, 1, 256));
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        // The input is silent and the default IR may not have arrived yet, so this shows that the
        // stripped module runs and gives finite output, not how it sounds.
        processOf (plugin) (buffer);
        EXPECT_TRUE (finiteAndNormal (buffer));
        plugin->deactivate (plugin);
        plugin->destroy (plugin);
    }
}

// A host may load both modules into one process: neither may disturb the other.
TEST (PluginModules, BothLoadIntoOneProcess)
{
    // Both modules stay loaded together until the test ends, and the VST3 plug-in processes its
    // block while the CLAP instance is active. A clash of symbols or of shared JUCE state between
    // them would have its chance to show in that span.
    Vst3Host host;
    auto vst3 = host.load (48000.0, 256);
    ASSERT_NE (vst3, nullptr);
    ClapModule module (TESSALY_CLAP_BINARY);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost clapHost ({false, false});
    const clap_plugin_t* clap = module.createPlugin (clapHost.host());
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
