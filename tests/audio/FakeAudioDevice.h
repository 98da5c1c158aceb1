/*
 * Stands in for sound hardware so that a test can run an audio callback synchronously, on its own
 * thread. The device type hands devices to JUCE, and a test reaches the newest one through the
 * static pointer and pushes audio with the render and play methods. Those need open() first, since
 * the active channel sets decide how many buffers a callback gets, and start(), since without a
 * callback the outputs keep their filler value. The static members are shared by the whole test
 * program and carry over from one test to the next.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <vector>

namespace ravik::app::test
{
// A device without hardware: the test drives its callbacks one block at a time.
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    // Does not own the device: whoever called createDevice() deletes it, and the destructor then
    // clears the pointer.
    static inline FakeAudioDevice* current = nullptr;
    // Adds up over all devices and is not reset here, so compare it with an earlier reading or
    // zero it first.
    static inline int opens = 0;
    // The input channels of the devices made from now on.
    static inline int inputs = 3;

    FakeAudioDevice(const juce::String& name)
        : juce::AudioIODevice(name, "Fake")
    {
        current = this;
    }
    ~FakeAudioDevice() override
    {
        // A callback that is still attached hears audioDeviceStopped before the device goes away.
        close();
        // A replacement may be built before the old device is deleted; the pointer then names the
        // newer one and must stay.
        if (current == this)
            current = nullptr;
    }

    juce::StringArray getOutputChannelNames() override { return {"Out 1", "Out 2"}; }
    juce::StringArray getInputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 1; i <= inputCount; ++i)
            names.add("In " + juce::String(i));
        return names;
    }
    juce::Array<double> getAvailableSampleRates() override { return {44100.0, 48000.0}; }
    juce::Array<int> getAvailableBufferSizes() override { return {64, 256, 512}; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open(const juce::BigInteger& in, const juce::BigInteger& out, double sampleRate,
                      int bufferSize) override
    {
        activeIn = in;
        // Drops requested channels the device does not have: with 3 inputs, bits 3 to 255 are
        // cleared, so a request for 0 to 7 leaves 0 to 2.
        activeIn.setRange(inputCount, 256 - inputCount, false);
        activeOut = out;
        activeOut.setRange(2, 254, false);
        // A rate or block size of zero or less means no preference and gets the default.
        rate = sampleRate > 0 ? sampleRate : 48000.0;
        block = bufferSize > 0 ? bufferSize : 256;
        opened = true;
        ++opens;
        // An empty string is JUCE's sign for success.
        return {};
    }
    void close() override
    {
        // Stops first, so the callback is told while isOpen() is still true.
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* cb) override
    {
        if (cb == nullptr)
            return;
        // The callback prepares itself before it is stored, so isPlaying() is still false during
        // audioDeviceAboutToStart.
        cb->audioDeviceAboutToStart(this);
        callback = cb;
    }
    void stop() override
    {
        // The pointer is cleared before the call, so stop(), close() and the destructor in a row
        // notify a callback once.
        if (auto* cb = std::exchange(callback, nullptr))
            cb->audioDeviceStopped();
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return block; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOut; }
    juce::BigInteger getActiveInputChannels() const override { return activeIn; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    // One callback: `input` feeds every active input channel; returns output channel 0.
    std::vector<float> render(const std::vector<float>& input)
    {
        return renderEach(
            std::vector<std::vector<float>>(static_cast<std::size_t>(activeIn.countNumberOfSetBits()), input),
            static_cast<int>(input.size()));
    }

    // One callback of n samples: `ins[k]` feeds the k-th active input channel; returns output
    // channel 0.
    std::vector<float> renderEach(std::vector<std::vector<float>> ins, int n)
    {
        // The filler 9.0 makes samples the callback failed to write stand out from silence.
        std::vector<std::vector<float>> outs(static_cast<std::size_t>(activeOut.countNumberOfSetBits()),
                                             std::vector<float>(static_cast<std::size_t>(n), 9.0f));
        std::vector<const float*> inPtrs;
        std::vector<float*> outPtrs;
        for (auto& v : ins)
            inPtrs.push_back(v.data());
        for (auto& v : outs)
            outPtrs.push_back(v.data());
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext(inPtrs.data(), static_cast<int>(inPtrs.size()),
                                                       outPtrs.data(), static_cast<int>(outPtrs.size()), n,
                                                       {});
        return outs.empty() ? std::vector<float>{} : outs[0];
    }

    // Plays `samples` in device blocks of `input`'s value per sample (from a generator).
    template <typename Generator>
    std::vector<float> play(int samples, Generator&& next)
    {
        std::vector<float> out;
        for (int done = 0; done < samples; done += block)
        {
            // The last block is shortened: 600 samples at a block size of 256 run as 256, 256 and
            // 88.
            std::vector<float> in(static_cast<std::size_t>(std::min(block, samples - done)));
            for (auto& x : in)
                x = next();
            const auto o = render(in);
            out.insert(out.end(), o.begin(), o.end());
        }
        return out;
    }

    double rate = 48000.0;
    int block = 256;

private:
    // Taken at construction, so a later change of the static count leaves this device as it is.
    int inputCount = inputs;
    juce::BigInteger activeIn, activeOut;
    juce::AudioIODeviceCallback* callback = nullptr;
    bool opened = false;
};

class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType()
        : juce::AudioIODeviceType("Fake")
    {
    }
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool) const override { return {"Fake Device"}; }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* d, bool) const override { return d != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String& in) override
    {
        // The caller takes ownership. The output name wins when both are given.
        return new FakeAudioDevice(out.isNotEmpty() ? out : in);
    }
};
} // namespace ravik::app::test
