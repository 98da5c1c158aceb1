#pragma once

#include "audio/SampleFile.h"
#include "audio/Sound.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace ravik::app
{
// The standalone program's audio engine: plays a looping sample or live input through
// the current IR, ramps between processed and dry signal for bypass, feeds both
// analyser taps and sends the same mono result to every output.
class Engine : public juce::AudioIODeviceCallback, public Sound
{
public:
    // Destroyed last: the device must stop before anything it calls back into goes.
    juce::AudioDeviceManager deviceManager;

    Engine();
    ~Engine() override;

    // Audio device callbacks.
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceStopped() override;
    void audioDeviceError(const juce::String&) override {}

    // Message thread. Decodes the whole file here, so the audio thread never reads it;
    // false (and the previous sample plays on) when the file is no regular file, cannot be
    // read in full, decodes to nothing or needs more than SampleLimits' byte bound.
    bool loadSample(const juce::File& file, const juce::String& label);
    // Why the last loadSample failed, for the caller's message.
    const juce::String& sampleError() const { return lastSampleError; }
    void setPlaying(bool on);
    bool selectInput();
    // False when the input device does not open: the source and what it plays stay.
    bool useInput(bool keepPlaying);
    // False when the device setup could not be applied; the setup that played before is
    // applied again, so a device that does not open never leaves the program without sound.
    bool openInputDevice(bool on);
    // Why the last opening or closing of the input device failed; empty once one succeeded.
    const juce::String& deviceError() const { return lastDeviceError; }
    void openAllInputs();
    int inputChannelCount() const;
    juce::String inputDeviceName() const;
    std::uint64_t activeInputMask() const;

    bool isInputSelected() const { return inputSelected.load(); }
    bool isPlaying() const { return isInputSelected() ? inputRunning.load() : samplePlaying.load(); }
    bool hasSource() const { return isInputSelected() || hasSample; }
    const juce::String& sampleLabel() const { return label; }
    bool isPrepared() const { return prepared.load(); }
    double deviceRate() const { return rate; }

    InputRouter router;

    // Sound
    void setIr(std::vector<float> ir, double irRate, float gain) override;
    bool installPendingIr() override;
    void setBypass(bool on) override { bypass.exchange(on); }
    AnalyserTap& outputTap() override { return outTap; }
    AnalyserTap& inputTap() override { return inTap; }

private:
    using Sample = DecodedSample;

    // Applies a device setup; when it does not open (or opens none of the inputs it needs),
    // the setup that played is applied again and the reason kept.
    bool applySetup(juce::AudioDeviceManager::AudioDeviceSetup setup, bool needsInput);
    void playSample(float* out, int n);
    void freeRetiredSample();

    // Handed to the audio thread by exchange; what it lets go waits in `retired` until
    // the message thread frees it, so the audio thread never frees memory.
    std::atomic<Sample*> nextSample{nullptr};
    std::atomic<Sample*> retiredSample{nullptr};
    Sample* playing = nullptr; // audio thread
    double playPosition = 0.0; // audio thread
    bool hasSample = false;
    std::atomic<bool> samplePlaying{false};
    juce::String label;
    juce::String lastSampleError;
    juce::String lastDeviceError;

    std::atomic<bool> inputSelected{false};
    std::atomic<bool> inputRunning{false};
    juce::String rememberedInputDevice;
    juce::String lastAllInputsKey;

    Convolver convolver;
    std::atomic<bool> prepared{false};
    std::atomic<bool> bypass{false};
    float mix = 1.0f;
    std::atomic<float> gainTarget{1.0f};
    float gain = 1.0f;
    double rate = 48000.0;
    std::vector<float> storedIr;
    double storedIrRate = 48000.0;
    juce::AudioBuffer<float> scratch;
    AnalyserTap outTap, inTap;
};

// The remembered input choice over the settings file.
velmora::appkit::InputMemory inputMemory(juce::PropertiesFile& settings);
} // namespace ravik::app
