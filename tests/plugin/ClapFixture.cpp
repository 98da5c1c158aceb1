// A small processor behind the CLAP wrapper, so the wrapper is tested on its own:
// halves its input, keeps its state as opaque bytes (refusing an empty one), and counts the
// ticks of a JUCE timer (reported as its latency) to show whether JUCE's message loop runs.
#include "plugin/clap/ClapWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
class Fixture final : public juce::AudioProcessor, private juce::Timer
{
public:
    Fixture()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        state.append ("fixture-state", 13);
        startTimerHz (100);
    }
    ~Fixture() override { stopTimer(); }

    const juce::String getName() const override { return "Fixture"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (0.5f); }
    double getTailLengthSeconds() const override { return 0.35; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& out) override { out = state; }
    void setStateInformation (const void* data, int size) override { restoreState (data, size); }
    bool restoreState (const void* data, int size)
    {
        if (size <= 0)
            return false;
        state.replaceAll (data, (size_t) size);
        return true;
    }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }

private:
    void timerCallback() override { setLatencySamples (getLatencySamples() + 1); }

    juce::MemoryBlock state;
};

const char* const features[] = {"audio-effect", "stereo", nullptr};
const clap_plugin_descriptor_t descriptor {ravik::app::clap::clapVersion, "org.tessaly.test.fixture", "Fixture", "Tests", "",
                                           "", "", "1.0.0", "wrapper fixture", const_cast<const char**> (features)};
} // namespace

const clap_plugin_descriptor_t& ravik::app::clap::pluginDescriptor() { return descriptor; }
juce::AudioProcessor* ravik::app::clap::createProcessor() { return new Fixture(); }
bool ravik::app::clap::loadState (juce::AudioProcessor& processor, const void* data, int size)
{
    return static_cast<Fixture&> (processor).restoreState (data, size);
}
