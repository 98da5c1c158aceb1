/*
 * Convolves the host's audio with an impulse response (IR), blends it with the dry input, and
 * keeps the project's state as text. A state text to be played takes a new generation number and
 * goes to a pool job, which renders the IR and posts it to the message thread; the result is
 * dropped if the number has moved on since. An IR handed in through setIr moves the number too, so
 * the latest request wins. dspMutex guards the stored IR and the convolver's setup, stateMutex the
 * two saved texts. The audio callback takes neither lock.
 */
#include "plugin/Plugin.h"

#include "app/EditorScale.h"
#include "app/MainComponent.h"
#include "plugin/StateChunk.h"
#include "plugin/WindowManagerAtoms.h"
#include "state/Catalog.h"
#include "state/PresetText.h"
#include "state/StateToml.h"

#include <algorithm>
#include <cmath>

namespace ravik::app
{
// What the restore job hands back to the message thread.
struct RestoreResult
{
    Plugin* plugin;
    // Weak on purpose: a result still queued when the plugin is destroyed finds this expired, and
    // the raw pointer beside it is not followed.
    std::weak_ptr<int> alive;
    int generation;
    std::vector<float> ir;
    float gain;
};

// Renders the IR of a restored state on the processor's own worker thread, so a project
// sounds right as soon as the host loads it, with or without an editor.
struct RestoreJob final : juce::ThreadPoolJob
{
    // The text is taken by value, so the job owns it and later edits to the plugin's state cannot
    // reach it.
    RestoreJob (Plugin& p, int g, std::string text)
        : juce::ThreadPoolJob ("Restore"), plugin (p), alive (p.alive), generation (g), toml (std::move (text))
    {
    }

    JobStatus runJob() override
    {
        if (plugin.generation.load() != generation)
            return jobHasFinished; // a newer IR or state superseded this one

        const synth::CancelScope cancel (&plugin.closing);
        const CatalogScope guitar (&guitarCatalog());
        const auto state = stateFromPresetText (toml);
        // A text that does not parse ends the job here, and whatever IR was playing stays.
        if (! state)
            return jobHasFinished;

        // The 48000.0 must match the rate that applyRestoreResult stores, because the result
        // carries no rate of its own.
        auto parts = plugin.renderer.mixed (synth::parseTable(), state->box, synth::Pair (*state), 16384, 48000.0);
        RestoreResult result {&plugin, alive, generation, std::move (parts.mix), parts.mixGain};
        // Posted, not waited for: the destructor waits for this job, so a blocking call to the
        // message thread could lock both up. The lambda is mutable because it moves the samples
        // out of its capture.
        juce::MessageManager::callAsync ([r = std::move (result)]() mutable
                                         {
                                             if (auto owner = r.alive.lock())
                                                 r.plugin->applyRestoreResult (std::move (r));
                                         });
        return jobHasFinished;
    }

    Plugin& plugin;
    std::weak_ptr<int> alive;
    int generation;
    std::string toml;
};

Plugin::Plugin()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // The default text is stored before any host restore, so there is something to save from the
    // start. A restore that follows takes a higher generation and replaces this render.
    stateToml = stateToToml (defaultPresetState());
    playState (stateToml);
    startTimerHz (10);
}

Plugin::~Plugin()
{
    // The flag goes up before the wait below, since it is what makes a running render stop early
    // through its CancelScope.
    closing.exchange (true);
    stopTimer();
    alive.reset();
    // The job uses the renderer and this object: it must be gone before they are.
    // Cancelled renders stop within a frequency bin, so the wait is short; it is not
    // cut off, since destroying the members under a running job would be worse.
    while (! pool.removeAllJobs (true, 4000))
    {
    }
}

bool Plugin::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto out = layout.getMainOutputChannelSet();
    const auto in = layout.getMainInputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (in.isDisabled())
        return false;
    // Mono in with stereo out is accepted, as processBlock copies its one channel to the second.
    // Stereo in with mono out is refused.
    return in == out || in == juce::AudioChannelSet::mono();
}

namespace
{
// The host's window onto the editor component: resizable by the host and by its corner at
// the component's aspect, from 60 % to 300 % of its size, reopening at the width it had.
class Editor final : public juce::AudioProcessorEditor
{
public:
    explicit Editor (Plugin& p) : juce::AudioProcessorEditor (p), plugin (&p), component (&p, true)
    {
        // Read first: every resize below stores the width it makes.
        const int saved = plugin->editorWidth.load();
        addAndMakeVisible (component);
        const int w = component.getWidth();
        const int h = component.getHeight();
        setResizable (true, true);
        constexpr int least = MainComponent::minZoomPercent, most = MainComponent::maxZoomPercent;
        setResizeLimits (w * least / 100, h * least / 100, w * most / 100, h * most / 100);
        getConstrainer()->setFixedAspectRatio (static_cast<double> (w) / static_cast<double> (h));
        // A saved width outside the limits falls back to the natural size. With a component of
        // 1000 by 600, a saved 1500 gives a height of 1500 * 600 / 1000 = 900.
        if (saved >= getConstrainer()->getMinimumWidth() && saved <= getConstrainer()->getMaximumWidth())
            setSize (saved, static_cast<int> (std::lround (static_cast<double> (saved) * h / w)));
        else
            setSize (w, h);
    }

    void paint (juce::Graphics& g) override { g.fillAll (look().palette (3)); }

    void resized() override
    {
        fitEditor (component, getWidth(), getHeight());
        plugin->editorWidth.store (getWidth());
    }

private:
    Plugin* plugin;
    MainComponent component;
};
} // namespace

bool Plugin::hasEditor() const { return true; }
juce::AudioProcessorEditor* Plugin::createEditor()
{
    giveServerWindowManagerAtoms();
    return new Editor (*this);
}

void Plugin::prepareToPlay (double sampleRate, int maximumBlock)
{
    const std::lock_guard<std::mutex> lock (dspMutex);
    // Blocks that start from here on pass their input through until the convolver is prepared
    // again.
    ready.exchange (false);
    hostRate = sampleRate;

    const int inputChannels = getBusCount (true) > 0 ? getChannelCountOfBus (true, 0) : 0;
    // Six inputs give 2 channels and none gives 1, so the buffers always have a size; with no
    // input, processBlock then returns early.
    channels = inputChannels >= 1 ? std::min (2, inputChannels) : 1;
    const int block = std::max (1, maximumBlock);
    if (dry.getNumChannels() != channels || dry.getNumSamples() != block)
        dry.setSize (channels, block, false, false, false);
    // Starts at its target, so playback does not open with a bypass fade.
    mix = bypass.load() ? 0.0f : 1.0f;

    convolver.prepare (sampleRate, block, channels);
    outTap.setRate (sampleRate);
    inTap.setRate (sampleRate);
    // Picks up an IR that arrived before the convolver was ready, and reloads the current one
    // after a change of rate or block size.
    if (convolver.ready && ! storedIr.empty())
        applyStoredIrLocked();
    ready.exchange (convolver.ready);
}

// The caller must hold dspMutex and have checked that storedIr is not empty. The samples stay in
// storedIr for the next prepareToPlay.
void Plugin::applyStoredIrLocked()
{
    const float* channel = storedIr.data();
    convolver.setIr (&channel, 1, static_cast<int> (storedIr.size()), storedIrRate);
}

// Audio thread: no locks, no allocation, nothing that may block.
void Plugin::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int inputs = getTotalNumInputChannels();
    // Outputs without a matching input may hold leftovers, so they are silenced before any early
    // return.
    for (int c = inputs; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, n);

    // A block longer than the dry buffer cannot be kept without allocating, so it is passed
    // through too.
    if (! ready.load() || inputs < channels || n > dry.getNumSamples() || buffer.getNumChannels() < channels)
        return; // the host hears its input unprocessed

    for (int c = 0; c < channels; ++c)
    {
        // Cleaned before the copy, so the dry and the convolved path get the same samples. The
        // copy is needed because the convolver writes over its input.
        sanitiseInput (buffer.getWritePointer (c), n);
        dry.copyFrom (c, 0, buffer, c, 0, n);
    }
    inTap.push (dry.getReadPointer (0), channels == 2 ? dry.getReadPointer (1) : nullptr, n);

    float* const* io = buffer.getArrayOfWritePointers();
    // Without a configured convolver the wet signal is silence, not the raw input.
    if (convolver.ready && convolver.convolver.isConfigured() && convolver.convolver.channelCount() == channels)
        convolver.convolver.runBlock (io, io, n);
    else
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (io[c], n);

    const float target = bypass.load() ? 0.0f : 1.0f;
    const float goal = gainTarget.load();
    // A full bypass fade takes 20 ms: at 48000 Hz the step is 1/960, so mix goes from 0 to 1 in
    // 960 samples. Gain uses the same step, so a change of 2 takes 1920.
    const auto step = static_cast<float> (1.0 / (hostRate * 0.02));
    const auto toward = [step] (float value, float to)
    { return value < to ? std::min (to, value + step) : std::max (to, value - step); };
    for (int t = 0; t < n; ++t)
    {
        // Both ramps advance once per sample, outside the channel loop, so the channels stay
        // level. Gain scales the wet part only.
        mix = toward (mix, target);
        gain = toward (gain, goal);
        for (int c = 0; c < channels; ++c)
            io[c][t] = (1.0f - mix) * dry.getSample (c, t) + mix * gain * io[c][t];
    }

    outTap.push (io[0], channels == 2 ? io[1] : nullptr, n);
    if (n > 0)
        for (int c = channels; c < buffer.getNumChannels(); ++c)
            buffer.copyFrom (c, 0, buffer, 0, 0, n);
}

void Plugin::setIr (std::vector<float> ir, double sampleRate, float irGain)
{
    // Raised before waiting for the lock, so a restore still rendering is already out of date.
    generation.fetch_add (1);
    const std::lock_guard<std::mutex> lock (dspMutex);
    storedIr = std::move (ir);
    storedIrRate = sampleRate;
    gainTarget.exchange (irGain);
    if (ready.load() && ! storedIr.empty())
        applyStoredIrLocked();
}

// True means nothing is left to install, or installPending reported success. A pending IR gives
// false while the plugin is not ready.
bool Plugin::installPendingIr()
{
    const std::lock_guard<std::mutex> lock (dspMutex);
    if (ready.load() && convolver.pending && convolver.ready)
        return convolver.installPending();
    return ! convolver.pending;
}

void Plugin::applyRestoreResult (RestoreResult&& result)
{
    if (generation.load() != result.generation)
        return;
    const std::lock_guard<std::mutex> lock (dspMutex);
    storedIr = std::move (result.ir);
    storedIrRate = 48000.0;
    gainTarget.exchange (result.gain);
    if (ready.load() && ! storedIr.empty())
        applyStoredIrLocked();
}

//==============================================================================
static const juce::Identifier chunkType {"CarrowenTessaly"};

void Plugin::getStateInformation (juce::MemoryBlock& destination)
{
    juce::ValueTree tree (chunkType);
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        tree.setProperty ("workspace", workspace, nullptr);
        tree.setProperty ("state", juce::String::fromUTF8 (stateToml.data(), static_cast<int> (stateToml.size())),
                          nullptr);
    }
    tree.setProperty ("width", editorWidth.load(), nullptr);
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destination);
}

void Plugin::setStateInformation (const void* data, int size) { stateAccepted = restoreState (data, size); }

// A refused chunk changes nothing: texts, width and sound stay. Sizes of zero or below are
// rejected before the cast, which would turn -1 into a huge length.
bool Plugin::restoreState (const void* data, int size)
{
    // The whole chunk is read and checked here, never by JUCE's recursive XML parser.
    auto texts = size > 0 ? readStateChunk (data, static_cast<size_t> (size)) : std::nullopt;
    if (! texts)
        return false;
    {
        const std::lock_guard<std::mutex> lock (stateMutex);
        workspace = juce::String::fromUTF8 (texts->workspace.data(), static_cast<int> (texts->workspace.size()));
        stateToml = texts->state;
    }
    editorWidth.store (texts->width);
    playState (texts->state);
    sendChangeMessage();
    return true;
}

void Plugin::playState (const std::string& text)
{
    // fetch_add returns the old value, so 4 gives g = 5, and jobs holding 4 or less no longer
    // count.
    const int g = generation.fetch_add (1) + 1;
    // The true hands the job to the pool, which deletes it.
    pool.addJob (new RestoreJob (*this, g, text), true);
}

juce::String Plugin::loadWorkspace()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return workspace;
}

std::string Plugin::loadState()
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    return stateToml;
}

// Both texts change under one lock, so a save by the host cannot pair a new one with an old one.
// No render starts here.
void Plugin::saveWorkspace (const juce::String& newWorkspace, const std::string& newStateToml)
{
    const std::lock_guard<std::mutex> lock (stateMutex);
    workspace = newWorkspace;
    stateToml = newStateToml;
}

void Plugin::playStoredState()
{
    // loadState returns a copy and releases stateMutex before the job is queued.
    playState (loadState());
}

juce::String Plugin::formatName()
{
    // The CLAP module is our own wrapper, which JUCE knows no wrapper type for.
    if (wrapperType == wrapperType_Undefined)
        return "CLAP";
    return getWrapperTypeDescription (wrapperType);
}
} // namespace ravik::app
