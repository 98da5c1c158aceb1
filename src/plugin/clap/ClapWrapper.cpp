/*
 * Lets a CLAP host run a JUCE processor. The host gets the factory from `clap_entry` and creates
 * an `Instance`, whose function table recovers the object from `plugin_data` and forwards to its
 * methods. `init` decides who drives JUCE's message loop, then builds the processor and the editor
 * glue; `activate` sizes the scratch buffer that `process` runs the audio through. In a
 * host-driven loop, JUCE's pending events are served from the host's timer and descriptor
 * callbacks, and `syncDescriptors` keeps the host's descriptor list in step. Teardown goes the
 * other way, editor first and JUCE itself last.
 */
#include "plugin/clap/ClapWrapper.h"
#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapGui.h"
#include "plugin/StateVerdict.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

// The Linux message-loop helpers of JUCE's plug-in client need the X11 declarations.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

namespace ravik::app::clap
{
namespace
{
// Who runs JUCE's message loop. A host that offers timer or file-descriptor support
// drives it from its own main thread; otherwise JUCE's plug-in message thread does, as
// in JUCE's other Linux plug-in formats. One host-driven loop serves every instance of
// the process, so closing one instance cannot restart the background thread under another.
class MessageLoop
{
public:
    // The first host-driven user creates the shared loop and later ones just raise the count:
    // three instances take `users` to 1, 2 and 3, and `emplace` runs once. In the other mode the
    // SharedResourcePointer shares one MessageThread among the instances that hold it.
    explicit MessageLoop (bool hostDriven) : hostDriven (hostDriven)
    {
        if (hostDriven)
        {
            if (driven().users++ == 0)
                driven().loop.emplace();
        }
        else
            background = std::make_unique<juce::SharedResourcePointer<juce::MessageThread>>();
    }

    // Closing two of three instances takes `users` from 3 to 1 and leaves the loop running for the
    // third. A share in the background thread is released by the member's own destructor.
    ~MessageLoop()
    {
        if (hostDriven && --driven().users == 0)
            driven().loop.reset();
    }

    // Has no effect in background mode, where JUCE's own thread dispatches the messages. The host
    // can still reach this then, because `extension` hands out the timer and descriptor tables
    // whatever the mode.
    void processPendingEvents()
    {
        if (hostDriven && driven().loop)
            driven().loop->processPendingEvents();
    }

private:
    // The count is a plain int without a lock: CLAP calls a plug-in's init and destroy on the main
    // thread, and a MessageLoop is made and destroyed within those two.
    struct Driven
    {
        int users = 0;
        std::optional<juce::HostDrivenEventLoop> loop;
    };
    static Driven& driven()
    {
        static Driven d;
        return d;
    }

    bool hostDriven;
    std::unique_ptr<juce::SharedResourcePointer<juce::MessageThread>> background;
};

bool versionCompatible (const clap_version_t& v) { return v.major >= 1; }

// One plug-in as the host sees it. The factory creates it on the heap and the host's destroy call
// deletes it. It must stay at one address, since `plugin_data` and the pointer the host holds both
// point into it.
class Instance final : private juce::LinuxEventLoopInternal::Listener
{
public:
    // Fills the function table and starts nothing: CLAP forbids asking the host for extensions
    // before init, so the choice of message loop, and with it JUCE and the processor, has to wait
    // until then.
    Instance (const clap_host_t* h, const clap_plugin_descriptor_t* descriptor) : host (h)
    {
        plugin.desc = descriptor;
        plugin.plugin_data = this;
        plugin.init = [] (const clap_plugin_t* p) { return from (p).init(); };
        plugin.destroy = [] (const clap_plugin_t* p) { delete &from (p); };
        plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        { return from (p).activate (rate, minFrames, maxFrames); };
        plugin.deactivate = [] (const clap_plugin_t* p) { from (p).deactivate(); };
        plugin.start_processing = [] (const clap_plugin_t*) { return true; };
        plugin.stop_processing = [] (const clap_plugin_t*) {};
        plugin.reset = [] (const clap_plugin_t* p) { from (p).reset(); };
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process)
        { return from (p).process (process); };
        plugin.get_extension = [] (const clap_plugin_t* p, const char* id) { return from (p).extension (id); };
        // Answers the callback that `fdCallbacksChanged` requests.
        plugin.on_main_thread = [] (const clap_plugin_t* p) { from (p).syncDescriptors(); };
    }

    // Also runs for an instance whose `init` failed or was never called, so the registrations are
    // undone only when `initialised` says that they were made.
    ~Instance() override
    {
        // The editor goes first: it may still point into the processor and use the loop.
        gui.reset();
        if (initialised)
        {
            // The listener goes before the descriptors are handed back, so a descriptor that JUCE
            // closes during the rest of the teardown no longer makes this object call the host.
            juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);
            unregisterTimerAndDescriptors();
        }
        // The processor is destroyed while the loop and JUCE's initialiser still exist. The
        // remaining members follow in reverse order of declaration, `loop` before `juceInit`.
        processor.reset();
    }

    clap_plugin_t plugin {};
    std::unique_ptr<Gui> gui;

private:
    static Instance& from (const clap_plugin_t* p) { return *static_cast<Instance*> (p->plugin_data); }

    // The caller must name the type that belongs to the id: the host returns an untyped pointer
    // and nothing checks the cast.
    template <typename T>
    const T* hostExtension (const char* id) const
    {
        return host->get_extension != nullptr ? static_cast<const T*> (host->get_extension (host, id)) : nullptr;
    }

    // A false return leaves `initialised` unset and `gui` null, so no editor is offered and the
    // destructor has nothing to unregister. What was already built is freed when the host calls
    // destroy.
    bool init()
    {
        hostTimers = hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
        hostFds = hostExtension<clap_host_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
        // A table with a missing function counts as absent, so later code needs to test just the
        // pointer. This must be settled before the loop is chosen: a host left with neither table
        // gets the background thread.
        if (hostTimers != nullptr && (hostTimers->register_timer == nullptr || hostTimers->unregister_timer == nullptr))
            hostTimers = nullptr;
        if (hostFds != nullptr && (hostFds->register_fd == nullptr || hostFds->unregister_fd == nullptr))
            hostFds = nullptr;

        // JUCE and its loop come before the processor, whose constructor may already start timers
        // or post messages.
        juceInit = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        loop = std::make_unique<MessageLoop> (hostTimers != nullptr || hostFds != nullptr);
        processor.reset (createProcessor());
        if (processor == nullptr)
            return false;

        // One main stereo bus each way; a processor that refuses it cannot be offered.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (! processor->setBusesLayout (layout))
            return false;

        // Set before `syncDescriptors`, which returns early without it. The listener is registered
        // ahead of that first sync too, so a descriptor opened in between leads to a callback
        // instead of being missed.
        initialised = true;
        gui = std::make_unique<Gui> (*processor, host);
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        // A refused timer does not fail `init`; the invalid id keeps the teardown from
        // unregistering a timer that was never granted.
        if (hostTimers != nullptr && ! hostTimers->register_timer (host, timerPeriodMs, &timerId))
            timerId = CLAP_INVALID_ID;
        syncDescriptors();
        return true;
    }

    // Writing the test as `! (rate > 0.0)` rejects NaN along with zero and negative rates. The
    // upper limit of 1048576 frames also keeps the casts to int in range.
    bool activate (double rate, uint32_t, uint32_t maxFrames)
    {
        if (! (rate > 0.0) || maxFrames == 0 || maxFrames > (1u << 20))
            return false;
        blockSize = maxFrames;
        // Allocated here for the largest block, so that `process` does not have to allocate on the
        // audio thread.
        scratch.setSize (channelCount, static_cast<int> (blockSize), false, true, false);
        midi.ensureSize (256);
        processor->setRateAndBufferSizeDetails (rate, static_cast<int> (blockSize));
        processor->prepareToPlay (rate, static_cast<int> (blockSize));
        sampleRate = rate;
        active = true;
        return true;
    }

    // A call without a preceding `activate` does nothing, so the processor is not asked to release
    // what it never prepared.
    void deactivate()
    {
        if (! active)
            return;
        active = false;
        processor->releaseResources();
    }

    void reset()
    {
        if (processor != nullptr)
            processor->reset();
    }

    // Audio thread: no locks, no allocation. Only the buffers the host actually passes
    // are read or written: their channel counts and pointers, never the announced ports.
    clap_process_status process (const clap_process_t* p)
    {
        if (! active || p == nullptr)
            return CLAP_PROCESS_ERROR;

        // Audio passes through the first port of each direction. A missing port, or one without
        // 32-bit data, counts as zero channels: the processor then gets silence or its output is
        // dropped, but it still runs.
        const clap_audio_buffer_t* in = p->audio_inputs_count > 0 ? p->audio_inputs : nullptr;
        clap_audio_buffer_t* out = p->audio_outputs_count > 0 ? p->audio_outputs : nullptr;
        const uint32_t inChannels = in != nullptr && in->data32 != nullptr ? in->channel_count : 0;
        const uint32_t outChannels = out != nullptr && out->data32 != nullptr ? out->channel_count : 0;

        float* const* work = scratch.getArrayOfWritePointers();
        // With a `blockSize` of 1024 and 2500 frames, the passes handle 1024, 1024 and 452 frames.
        // `done` is the offset into the host's buffers, while the scratch buffer is filled from
        // its start on each pass.
        for (uint32_t done = 0; done < p->frames_count;)
        {
            // A host that exceeds the announced block size gets it processed in pieces.
            const uint32_t n = std::min (blockSize, p->frames_count - done);
            // Both channels are copied out before any output is written, so the host may pass the
            // same memory as input and output. A mono input fills the left channel and leaves the
            // right one silent.
            for (int c = 0; c < channelCount; ++c)
            {
                const float* source = static_cast<uint32_t> (c) < inChannels ? in->data32[c] : nullptr;
                if (source != nullptr)
                    std::memcpy (work[c], source + done, n * sizeof (float));
                else
                    std::fill_n (work[c], n, 0.0f);
            }

            juce::AudioBuffer<float> block (work, channelCount, static_cast<int> (n));
            // Emptied on each pass, since the processor may leave events of its own in it. The
            // host's events are not forwarded.
            midi.clear();
            processor->processBlock (block, midi);

            // The source index is capped at 1: outputs beyond the second repeat the right channel,
            // and a mono output gets the left channel alone, without a mix-down.
            for (uint32_t c = 0; c < outChannels; ++c)
                if (float* target = out->data32[c])
                    std::memcpy (target + done, work[std::min<uint32_t> (c, channelCount - 1)], n * sizeof (float));
            done += n;
        }
        // A set bit would tell the host that a channel holds one constant value, so a mask left
        // over from earlier could make it ignore real audio.
        if (out != nullptr)
            for (uint32_t i = 0; i < p->audio_outputs_count; ++i)
                p->audio_outputs[i].constant_mask = 0;
        return CLAP_PROCESS_CONTINUE;
    }

    // Apart from the editor's static table, the tables are members of the instance, so their
    // pointers hold until destroy. Null is CLAP's answer for an unsupported extension.
    const void* extension (const char* id)
    {
        if (id == nullptr)
            return nullptr;
        if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)
            return &audioPorts;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0)
            return &state;
        if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)
            return &latency;
        if (std::strcmp (id, CLAP_EXT_TAIL) == 0)
            return &tail;
        if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)
            return &timers;
        if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
            return &fds;
        if (std::strcmp (id, CLAP_EXT_GUI) == 0)
            return offersGui() ? &Gui::extension : nullptr;
        return nullptr;
    }

    // The editor's components belong to JUCE's message thread and every gui call comes on
    // the host's main thread: the editor is offered only to a host that drives JUCE's loop
    // with both its timers and its descriptor watch, so that the two threads are one and
    // the display connection and JUCE's timers are each served at once.
    bool offersGui() const
    {
        return initialised && hostTimers != nullptr && hostFds != nullptr && processor->hasEditor();
    }

    //==============================================================================
    static bool portInfo (uint32_t index, bool isInput, clap_audio_port_info_t* info)
    {
        if (index != 0 || info == nullptr)
            return false;
        *info = {};
        // `in_place_pair` below refers to these ids: the input names port 1 and the output port 0,
        // which tells the host that both may share one buffer.
        info->id = isInput ? 0 : 1;
        // The struct was zeroed above and the copy stops one byte short of the array, so the name
        // stays terminated.
        std::strncpy (info->name, isInput ? "Input" : "Output", sizeof (info->name) - 1);
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = channelCount;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = isInput ? 1 : 0;
        return true;
    }

    bool save (const clap_ostream_t* stream)
    {
        if (stream == nullptr || stream->write == nullptr)
            return false;
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        const auto* bytes = static_cast<const char*> (chunk.getData());
        for (size_t written = 0; written < chunk.getSize();)
        {
            // A stream may take less than it is offered: 10000 bytes into one that accepts 4096 at
            // a time go out as 4096, 4096 and 1808. Zero counts as failure, since retrying it
            // could loop for ever.
            const int64_t n = stream->write (stream, bytes + written, chunk.getSize() - written);
            if (n <= 0)
                return false;
            written += static_cast<size_t> (n);
        }
        return true;
    }

    // The whole chunk is read before any of it is applied: a stream that fails part-way
    // leaves the processor as it was.
    bool load (const clap_istream_t* stream)
    {
        if (stream == nullptr || stream->read == nullptr)
            return false;
        juce::MemoryBlock chunk;
        char piece[4096];
        for (;;)
        {
            const int64_t n = stream->read (stream, piece, sizeof (piece));
            // A count larger than the buffer is refused before it serves as a length, or `append`
            // would read past the end of `piece`.
            if (n < 0 || n > static_cast<int64_t> (sizeof (piece)))
                return false;
            if (n == 0)
                break;
            // Tested before appending, so the chunk never grows beyond `maxStateBytes`. That
            // bound, 67108864, also lets the size fit the int used below.
            if (chunk.getSize() + static_cast<size_t> (n) > maxStateBytes)
                return false;
            chunk.append (piece, static_cast<size_t> (n));
        }
        // JUCE's setStateInformation returns nothing: a processor that can refuse a state
        // says what it did through StateVerdict.
        const int size = static_cast<int> (chunk.getSize());
        if (size == 0)
            return false;
        processor->setStateInformation (chunk.getData(), size);
        // A processor without StateVerdict is taken to have accepted the state. The verdict is
        // read straight after the call, because it speaks of the last state given.
        const auto* verdict = dynamic_cast<const StateVerdict*> (processor.get());
        return verdict == nullptr || verdict->lastStateAccepted();
    }

    // Rounds up so that a partial last frame still counts: 0.5 s at 48000 Hz gives 24000 frames.
    // INT32_MAX is CLAP's mark for an endless tail and also caps long finite ones; zero, negative
    // and NaN lengths give 0.
    uint32_t tailFrames() const
    {
        const double seconds = processor->getTailLengthSeconds();
        if (std::isinf (seconds))
            return INT32_MAX;
        if (! (seconds > 0.0))
            return 0;
        return static_cast<uint32_t> (std::min (std::ceil (seconds * sampleRate), double (INT32_MAX)));
    }

    //==============================================================================
    // Keeps the host's watch list equal to the descriptors JUCE's event loop has open.
    void syncDescriptors()
    {
        if (hostFds == nullptr || ! initialised)
            return;
        const auto now = juce::LinuxEventLoopInternal::getRegisteredFds();
        const std::set<int> wanted (now.begin(), now.end());
        // If the host watches 5 and 7 while JUCE has 7 and 9 open, this loop drops 5, the next
        // adds 9, and 7 is left alone. `erase` returns the following iterator, so that branch must
        // not advance it again.
        for (auto it = watchedFds.begin(); it != watchedFds.end();)
        {
            if (wanted.count (*it) == 0)
            {
                hostFds->unregister_fd (host, *it);
                it = watchedFds.erase (it);
            }
            else
                ++it;
        }
        // A descriptor is recorded only once the host has accepted it, so a refused one is offered
        // again at the next sync.
        for (int fd : wanted)
            if (watchedFds.count (fd) == 0 && hostFds->register_fd (host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR))
                watchedFds.insert (fd);
    }

    void unregisterTimerAndDescriptors()
    {
        if (hostTimers != nullptr && timerId != CLAP_INVALID_ID)
            hostTimers->unregister_timer (host, timerId);
        timerId = CLAP_INVALID_ID;
        if (hostFds != nullptr)
            for (int fd : watchedFds)
                hostFds->unregister_fd (host, fd);
        watchedFds.clear();
    }

    // JUCE may open or close descriptors on any thread: the host is asked to call back
    // on its main thread, where the watch list may be changed.
    void fdCallbacksChanged() override
    {
        if (host->request_callback != nullptr)
            host->request_callback (host);
    }

    //==============================================================================
    static constexpr int channelCount = 2;
    static constexpr uint32_t timerPeriodMs = 10;

    const clap_host_t* host;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInit;
    std::unique_ptr<MessageLoop> loop;
    std::unique_ptr<juce::AudioProcessor> processor;
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;
    // Gives `tailFrames` a rate to work with before the first `activate`.
    double sampleRate = 48000.0;
    // Must match the length of `scratch`: `process` writes up to this many samples per channel
    // without a further check.
    uint32_t blockSize = 0;
    bool active = false;
    bool initialised = false;
    clap_id timerId = CLAP_INVALID_ID;
    std::set<int> watchedFds;

    const clap_plugin_audio_ports_t audioPorts {
        [] (const clap_plugin_t*, bool) -> uint32_t { return 1; },
        [] (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        { return portInfo (index, isInput, info); }};
    const clap_plugin_state_t state {
        [] (const clap_plugin_t* p, const clap_ostream_t* s) { return from (p).save (s); },
        [] (const clap_plugin_t* p, const clap_istream_t* s) { return from (p).load (s); }};
    // A negative latency is raised to 0, because the cast would turn -1 into 4294967295 samples.
    const clap_plugin_latency_t latency {
        [] (const clap_plugin_t* p) { return static_cast<uint32_t> (std::max (0, from (p).processor->getLatencySamples())); }};
    const clap_plugin_tail_t tail {[] (const clap_plugin_t* p) { return from (p).tailFrames(); }};
    const clap_plugin_timer_support_t timers {
        [] (const clap_plugin_t* p, clap_id) { from (p).loop->processPendingEvents(); }};
    // Which descriptor became ready does not matter: JUCE's loop handles whatever is pending on
    // its own descriptors.
    const clap_plugin_posix_fd_support_t fds {
        [] (const clap_plugin_t* p, int, clap_posix_fd_flags_t) { from (p).loop->processPendingEvents(); }};
};

//==============================================================================
const clap_plugin_factory_t factory {
    [] (const clap_plugin_factory_t*) -> uint32_t { return 1; },
    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &pluginDescriptor() : nullptr; },
    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        const auto& descriptor = pluginDescriptor();
        if (host == nullptr || id == nullptr || ! versionCompatible (host->clap_version)
            || std::strcmp (id, descriptor.id) != 0)
            return nullptr;
        return &(new Instance (host, &descriptor))->plugin;
    }};
} // namespace

// Null until `init` has got as far as building the editor glue, and the plug-in must be one that
// this wrapper's factory made.
Gui* guiOf (const clap_plugin_t* plugin) { return static_cast<Instance*> (plugin->plugin_data)->gui.get(); }
} // namespace ravik::app::clap

// Loading and scanning the module does no work beyond handing out the factory: JUCE
// starts only when the host creates an instance.
extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    ravik::app::clap::clapVersion,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void*
    {
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &ravik::app::clap::factory
                                                                               : nullptr;
    }};
