// The CLAP wrapper, through a real module loaded with dlopen and driven by a small host.
#include "ClapTestHost.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

using tessaly::test::ClapHost;
using tessaly::test::ClapModule;
using tessaly::test::MemoryStreams;

namespace
{
// The id handed to create_plugin by default and expected in the module's descriptor; the cases
// that try wrong ids derive theirs from its spelling.
const char* const fixtureId = "org.tessaly.test.fixture";

// Owns one plug-in made by the module's factory and destroys it at the end of the scope. It does
// not call init, so each test does that itself. Declare it after the ClapModule and the ClapHost:
// locals go in reverse order, so the plug-in is destroyed while its code is still loaded and its
// host still exists.
struct Instance
{
    Instance (const ClapModule& module, ClapHost& host, const char* id = fixtureId)
        : plugin (module.factory()->create_plugin (module.factory(), host.host(), id))
    {
    }
    ~Instance()
    {
        // Null when the factory refused to create the plug-in, or when a test destroyed it by hand
        // and cleared the pointer.
        if (plugin != nullptr)
            plugin->destroy (plugin);
    }
    // Nothing checks T against the id, as get_extension returns an untyped pointer; the caller
    // must name the struct that belongs to the id. A null answer stays null.
    template <typename T>
    const T* extension (const char* id) const
    {
        return static_cast<const T*> (plugin->get_extension (plugin, id));
    }
    const clap_plugin_t* plugin;
};

// Runs one block through the plug-in with the given buffers (any of them may be absent).
clap_process_status run (const clap_plugin_t* plugin, uint32_t frames, std::vector<std::vector<float>>* in,
                         std::vector<std::vector<float>>* out)
{
    // These arrays hold pointers into the caller's vectors and must live until process returns.
    // They are filled before data() is taken below, because a push_back may move them.
    std::vector<float*> inPointers, outPointers;
    if (in != nullptr)
        for (auto& c : *in)
            inPointers.push_back (c.data());
    if (out != nullptr)
        for (auto& c : *out)
            outPointers.push_back (c.data());
    clap_audio_buffer_t inBuffer {inPointers.data(), nullptr, static_cast<uint32_t> (inPointers.size()), 0, 0};
    clap_audio_buffer_t outBuffer {outPointers.data(), nullptr, static_cast<uint32_t> (outPointers.size()), 0, 0};
    // Zeroed first, so the fields not set here, such as the event lists and the transport, are
    // null.
    clap_process_t process {};
    // The channels must hold at least this many samples; nothing here compares the count with
    // their sizes.
    process.frames_count = frames;
    // An absent buffer is passed as a null pointer with a port count of 0, not as a port without
    // channels.
    process.audio_inputs = in != nullptr ? &inBuffer : nullptr;
    process.audio_inputs_count = in != nullptr ? 1 : 0;
    process.audio_outputs = out != nullptr ? &outBuffer : nullptr;
    process.audio_outputs_count = out != nullptr ? 1 : 0;
    return plugin->process (plugin, &process);
}
} // namespace

TEST (ClapWrapper, EntryFactoryAndDescriptor)
{
    ClapModule module (CLAP_FIXTURE_PATH);
    // Fatal on purpose: the lines after it go through the factory pointer. The module's error text
    // tells why loading failed.
    ASSERT_NE (module.factory(), nullptr) << module.error;
    EXPECT_TRUE (clap_version_is_compatible (module.entry()->clap_version));
    const auto announced = module.entry()->clap_version;
    EXPECT_EQ (module.entry()->get_factory ("clap.unknown-factory"), nullptr);
    ASSERT_EQ (module.factory()->get_plugin_count (module.factory()), 1u);
    // With one plug-in, index 0 is the last valid one, so 1 is just past the end.
    EXPECT_EQ (module.factory()->get_plugin_descriptor (module.factory(), 1), nullptr);
    const auto* d = module.factory()->get_plugin_descriptor (module.factory(), 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->id, fixtureId);
    EXPECT_EQ (std::tie (d->clap_version.major, d->clap_version.minor, d->clap_version.revision),
               std::tie (announced.major, announced.minor, announced.revision))
        << "the entry and the descriptor announce one version";

    ClapHost host ({});
    // Near misses: one with a trailing space, one with an extra letter and one cut short.
    // Comparing only a prefix, in either direction, would let some of them through.
    const char* const wrongIds[] = {"org.tessaly.test.fixture ", "org.tessaly.test.fixturex", "org.tessaly.test",
                                    ""};
    for (const char* id : wrongIds)
        EXPECT_EQ (module.factory()->create_plugin (module.factory(), host.host(), id), nullptr) << id;
    EXPECT_EQ (module.factory()->create_plugin (module.factory(), nullptr, fixtureId), nullptr);
}

TEST (ClapWrapper, ProcessesWhatTheHostPassesAtEveryRate)
{
    ClapModule module (CLAP_FIXTURE_PATH);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost host ({});
    Instance instance (module, host);
    ASSERT_TRUE (instance.plugin->init (instance.plugin));

    const auto* ports = instance.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);
    clap_audio_port_info_t info {};
    ASSERT_TRUE (ports->get (instance.plugin, 0, true, &info));
    EXPECT_EQ (info.channel_count, 2u);
    // Masked, so the port may carry other flags as well. The cast gives both sides the same
    // unsigned type.
    EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_IS_MAIN, uint32_t (CLAP_AUDIO_PORT_IS_MAIN));
    // Index 1 must fail, which shows that there is a single input port.
    EXPECT_FALSE (ports->get (instance.plugin, 1, true, &info));

    // A fixed seed, so a failing block comes back on the next run.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Each rate goes through the full cycle of activate, start, stop and deactivate, because CLAP
    // allows activate only on a plug-in that is not active.
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        const uint32_t maxFrames = 512;
        ASSERT_TRUE (instance.plugin->activate (instance.plugin, rate, 1, maxFrames));
        ASSERT_TRUE (instance.plugin->start_processing (instance.plugin));
        for (int block = 0; block < 50; ++block)
        {
            // Both ends are included, so block lengths run from a single frame to the announced
            // maximum of 512.
            const uint32_t n = std::uniform_int_distribution<uint32_t> (1, maxFrames) (random);
            std::vector<std::vector<float>> in (2, std::vector<float> (n)), out (2, std::vector<float> (n));
            for (auto& c : in)
                for (auto& x : c)
                    x = noise (random);
            ASSERT_EQ (run (instance.plugin, n, &in, &out), CLAP_PROCESS_CONTINUE);
            // Exact equality works here because halving a float only lowers its exponent, so
            // nothing is rounded at these values.
            for (int c = 0; c < 2; ++c)
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ (out[c][i], in[c][i] * 0.5f);
        }
        instance.plugin->stop_processing (instance.plugin);
        instance.plugin->deactivate (instance.plugin);
    }
}

TEST (ClapWrapper, HostsThatPassLessThanTheyAnnouncedGetACleanResult)
{
    ClapModule module (CLAP_FIXTURE_PATH);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost host ({});
    Instance instance (module, host);
    ASSERT_TRUE (instance.plugin->init (instance.plugin));
    EXPECT_EQ (run (instance.plugin, 64, nullptr, nullptr), CLAP_PROCESS_ERROR) << "not active yet";
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 256));

    // One channel each way, although the fixture's main input port announces two.
    std::vector<std::vector<float>> mono (1, std::vector<float> (256, 1.0f)), out (1, std::vector<float> (256));
    EXPECT_EQ (run (instance.plugin, 256, &mono, &out), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (out[0][255], 0.5f);
    EXPECT_EQ (run (instance.plugin, 256, nullptr, nullptr), CLAP_PROCESS_CONTINUE);
    // The output still holds 0.5 from the mono run, so reading 0 below proves that silence was
    // written and not that the buffer was left alone.
    EXPECT_EQ (run (instance.plugin, 256, nullptr, &out), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (out[0][0], 0.0f);

    // More frames than announced: processed in pieces, every sample still right.
    std::vector<std::vector<float>> in (2, std::vector<float> (1000, 0.25f)), wide (2, std::vector<float> (1000));
    // 1000 frames against an announced maximum of 256 need at least four pieces, for instance
    // three of 256 and one of 232. The last sample of the second channel is checked because it
    // lies in the final piece.
    EXPECT_EQ (run (instance.plugin, 1000, &in, &wide), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (wide[1][999], 0.125f);

    // Null channel pointers inside the arrays are skipped, not written.
    std::vector<float*> holes {nullptr, nullptr};
    // Announces two channels whose pointers are both null, and serves as input and output at once.
    clap_audio_buffer_t buffer {holes.data(), nullptr, 2, 0, 0};
    clap_process_t process {};
    process.frames_count = 16;
    process.audio_inputs = &buffer;
    process.audio_inputs_count = 1;
    process.audio_outputs = &buffer;
    process.audio_outputs_count = 1;
    EXPECT_EQ (instance.plugin->process (instance.plugin, &process), CLAP_PROCESS_CONTINUE);

    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 0.0, 1, 256));
    EXPECT_FALSE (instance.plugin->activate (instance.plugin, 48000.0, 1, 0));
}

TEST (ClapWrapper, StateRoundTripsExactBytesAndRefusesBrokenStreams)
{
    ClapModule module (CLAP_FIXTURE_PATH);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    ClapHost host ({});
    Instance first (module, host), second (module, host);
    ASSERT_TRUE (first.plugin->init (first.plugin));
    ASSERT_TRUE (second.plugin->init (second.plugin));
    const auto* state1 = first.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    const auto* state2 = second.extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    ASSERT_NE (state1, nullptr);

    std::vector<uint8_t> chunk (10000);
    // The values run 3, 10, 17 and so on, and repeat only after 256 bytes, since 7 and 256 share
    // no factor. A piece of 333 or 17 bytes that is lost, doubled or misplaced therefore changes
    // the result.
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<uint8_t> (i * 7 + 3);
    MemoryStreams source;
    source.bytes = chunk;
    source.chunk = 333; // a host that hands the data over in short pieces
    auto in = source.input();
    ASSERT_TRUE (state1->load (first.plugin, &in));

    MemoryStreams saved;
    // At 17 bytes a call, 10000 bytes take at least 589 writes, so save has to continue after a
    // short write.
    saved.chunk = 17;
    auto out = saved.output();
    ASSERT_TRUE (state1->save (first.plugin, &out));
    EXPECT_EQ (saved.bytes, chunk);

    // What an instance saves now, through a stream that takes everything at once.
    const auto savedNow = [] (const clap_plugin_state_t* state, const clap_plugin_t* plugin)
    {
        MemoryStreams streams;
        auto stream = streams.output();
        EXPECT_TRUE (state->save (plugin, &stream));
        return streams.bytes;
    };

    // Loading starts at the first byte. The limit of 17 still applies, so this load reads in short
    // pieces too.
    saved.readPosition = 0;
    auto back = saved.input();
    ASSERT_TRUE (state2->load (second.plugin, &back));
    EXPECT_EQ (savedNow (state2, second.plugin), chunk);

    // A stream that fails part-way loads nothing: the instance keeps its state.
    MemoryStreams broken;
    broken.bytes = std::vector<uint8_t> (5000, 0xee);
    // The failure comes after 4000 of 5000 bytes, when the plug-in has already received data. The
    // filler differs from the saved pattern, so anything taken over from it would show in the next
    // save.
    broken.failAfter = 4000;
    auto brokenIn = broken.input();
    EXPECT_FALSE (state2->load (second.plugin, &brokenIn));
    EXPECT_EQ (savedNow (state2, second.plugin), chunk);

    // A stream the processor refuses (the fixture refuses an empty one) is no success.
    MemoryStreams empty;
    auto emptyIn = empty.input();
    EXPECT_FALSE (state2->load (second.plugin, &emptyIn));
    EXPECT_EQ (savedNow (state2, second.plugin), chunk);

    MemoryStreams full;
    // Room for 100 of the 10000 bytes: save must report the failure and not a shortened success.
    full.failAfter = 100;
    auto fullOut = full.output();
    EXPECT_FALSE (state2->save (second.plugin, &fullOut));
    EXPECT_FALSE (state2->load (second.plugin, nullptr));
}

TEST (ClapWrapper, LatencyAndTail)
{
    ClapModule module (CLAP_FIXTURE_PATH);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    // Offers neither timers nor descriptors; the gui offer keeps its default of true.
    ClapHost host ({false, false});
    Instance instance (module, host);
    ASSERT_TRUE (instance.plugin->init (instance.plugin));
    // Activated before the tail is read, because the tail is counted in samples and so depends on
    // the rate.
    ASSERT_TRUE (instance.plugin->activate (instance.plugin, 48000.0, 1, 128));
    const auto* tail = instance.extension<clap_plugin_tail_t> (CLAP_EXT_TAIL);
    ASSERT_NE (tail, nullptr);
    EXPECT_EQ (tail->get (instance.plugin), 16800u); // 0.35 s at 48 kHz
    EXPECT_NE (instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY), nullptr);
    EXPECT_EQ (instance.extension<void> ("clap.gui-nonexistent"), nullptr);
}

// JUCE's timers and messages must run whether the host drives the loop through
// descriptors, through timers, or not at all (JUCE's own message thread then).
TEST (ClapWrapper, JuceMessageLoopRunsUnderEveryKindOfHost)
{
    ClapModule module (CLAP_FIXTURE_PATH);
    ASSERT_NE (module.factory(), nullptr) << module.error;
    struct Case
    {
        const char* name;
        ClapHost::Offers offers;
    };
    // The flags are timers first, then descriptors.
    const Case cases[] = {{"descriptors", {false, true}}, {"timers", {true, false}}, {"both", {true, true}},
                          {"neither", {false, false}}};
    for (const auto& c : cases)
    {
        ClapHost host (c.offers);
        Instance instance (module, host);
        ASSERT_TRUE (instance.plugin->init (instance.plugin)) << c.name;
        if (c.offers.fds)
        {
            EXPECT_FALSE (host.fds.empty()) << c.name;
        }
        if (c.offers.timers)
        {
            // One timer is expected even when descriptors are offered too.
            EXPECT_EQ (host.timers.size(), 1u) << c.name;
        }
        const auto* latency = instance.extension<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
        // A 100 Hz timer is due about 30 times in 300 ms. The bound of more than 5 leaves room for
        // a slow machine and still fails if the timer stands still.
        host.pump (instance.plugin, 300);
        EXPECT_GT (latency->get (instance.plugin), 5u) << c.name << ": the fixture's 100 Hz timer hardly ran";
        // Destroyed by hand, ahead of the end of the scope, so that the host's lists can be
        // checked afterwards. The pointer is then cleared, or the destructor would destroy the
        // plug-in a second time.
        instance.plugin->destroy (instance.plugin);
        instance.plugin = nullptr;
        // Whatever the plug-in registered must be gone by now; an entry left behind would have the
        // host call into a destroyed instance.
        EXPECT_TRUE (host.fds.empty()) << c.name;
        EXPECT_TRUE (host.timers.empty()) << c.name;
    }
}
