#pragma once

// The plug-in processor shared by the VST3 and the CLAP module; the editor reaches it
// through its Session.

#include "app/Session.h"
#include "audio/Sound.h"
#include "plugin/StateVerdict.h"
#include "synth/CabSynth.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ravik::app
{
struct RestoreResult;

class Plugin final : public juce::AudioProcessor, public Session, public StateVerdict, private juce::Timer
{
public:
    Plugin();
    ~Plugin() override;

    // juce::AudioProcessor
    const juce::String getName() const override { return "Guitar Tessaly"; }
    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override {}
    void reset() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override {}
    bool supportsDoublePrecisionProcessing() const override { return false; }
    double getTailLengthSeconds() const override { return 0.35; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool canAddBus (bool) const override { return false; }
    bool canRemoveBus (bool) const override { return false; }
    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // Sound
    void setIr (std::vector<float> ir, double sampleRate, float gain) override;
    bool installPendingIr() override;
    void setBypass (bool on) override { bypass.exchange (on); }
    AnalyserTap& outputTap() override { return outTap; }
    AnalyserTap& inputTap() override { return inTap; }

    // Session
    juce::String loadWorkspace() override;
    std::string loadState() override;
    void saveWorkspace (const juce::String& workspace, const std::string& stateToml) override;
    juce::String formatName() override;
    void playStoredState() override;

    // What setStateInformation does, with its result: true when the chunk was applied.
    // A chunk that is refused changes nothing, so the next save gives the bytes saved
    // before it; both wrappers report the result through `lastStateAccepted`.
    bool restoreState (const void* data, int size);
    bool lastStateAccepted() const override { return stateAccepted; }

    // Last width of the editor in pixels, 0 when none was shown. Written by the editor
    // on the message thread and by a restored chunk on the host's thread.
    std::atomic<int> editorWidth {0};

private:
    void timerCallback() override { installPendingIr(); }
    bool stateAccepted = true; // what the last setStateInformation did
    void playState (const std::string& stateToml);
    void applyRestoreResult (RestoreResult&& result);
    // Under dspMutex: prepares the stored IR at the host's rate and installs it.
    void applyStoredIrLocked();

    friend struct RestoreJob;

    Convolver convolver;
    std::mutex dspMutex;
    std::atomic<bool> ready {false};
    std::atomic<bool> bypass {false};
    float mix = 1.0f;
    std::atomic<float> gainTarget {1.0f};
    float gain = 1.0f;
    double hostRate = 48000.0;
    int channels = 1;
    std::vector<float> storedIr;
    double storedIrRate = 48000.0;
    juce::AudioBuffer<float> dry;
    AnalyserTap outTap;
    AnalyserTap inTap;

    std::mutex stateMutex;
    juce::String workspace;
    std::string stateToml;

    std::atomic<bool> closing {false};
    juce::ThreadPool pool {1};
    synth::PairRenderer renderer;
    std::atomic<int> generation {0};
    std::shared_ptr<int> alive = std::make_shared<int> (0);
};
} // namespace ravik::app
