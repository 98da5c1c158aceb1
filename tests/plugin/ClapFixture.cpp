// A small processor behind the CLAP wrapper, so the wrapper is tested on its own:
// halves its input, keeps its state as opaque bytes (refusing an empty one), and counts the
// ticks of a JUCE timer (reported as its latency) to show whether JUCE's message loop runs.
// Its editor is shaped like the product's: resizable at a fixed 960:530, from 60 % to 300 %
// of that size, with a timer that keeps repainting it; loading the state text
// "zoom <width>" while it is open makes it resize itself, as the product's zoom menu does.
#include "plugin/StateVerdict.h"
#include "plugin/clap/ClapWrapper.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
class FixtureEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit FixtureEditor (juce::AudioProcessor& processor) : AudioProcessorEditor (processor)
    {
        setResizable (true, true);
        setResizeLimits (designWidth * 6 / 10, designHeight * 6 / 10, designWidth * 3, designHeight * 3);
        getConstrainer()->setFixedAspectRatio (double (designWidth) / double (designHeight));
        setSize (designWidth, designHeight);
        startTimerHz (30);
    }
    ~FixtureEditor() override { stopTimer(); }

    void zoomTo (int width) { setSize (width, juce::roundToInt (width * double (designHeight) / designWidth)); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff111119));
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (frames), getLocalBounds(), juce::Justification::centred);
    }

    static constexpr int designWidth = 960, designHeight = 530;

private:
    void timerCallback() override
    {
        ++frames;
        repaint();
    }

    int frames = 0;
};

class Fixture final : public juce::AudioProcessor, public ravik::app::StateVerdict, private juce::Timer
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
    juce::AudioProcessorEditor* createEditor() override { return new FixtureEditor (*this); }
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& out) override { out = state; }
    void setStateInformation (const void* data, int size) override { accepted = restoreState (data, size); }
    bool lastStateAccepted() const override { return accepted; }
    bool restoreState (const void* data, int size)
    {
        if (size <= 0)
            return false;
        const auto* bytes = static_cast<const char*> (data);
        if (size > 5 && size < 16 && std::memcmp (bytes, "zoom ", 5) == 0)
        {
            if (auto* editor = dynamic_cast<FixtureEditor*> (getActiveEditor()))
                editor->zoomTo (std::atoi (std::string (bytes + 5, (size_t) size - 5).c_str()));
            return true;
        }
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
    bool accepted = true;
};

const char* const features[] = {"audio-effect", "stereo", nullptr};
const clap_plugin_descriptor_t descriptor {ravik::app::clap::clapVersion, "org.tessaly.test.fixture", "Fixture", "Tests", "",
                                           "", "", "1.0.0", "wrapper fixture", const_cast<const char**> (features)};
} // namespace

const clap_plugin_descriptor_t& ravik::app::clap::pluginDescriptor() { return descriptor; }
juce::AudioProcessor* ravik::app::clap::createProcessor() { return new Fixture(); }
