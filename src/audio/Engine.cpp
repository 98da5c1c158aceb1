/*
 * Runs the audio device: each block takes a looping sample or the routed live input, convolves it
 * in mono and copies the result to every output the device offers. The message thread opens and
 * closes inputs, loads samples and sets IRs, and talks to the audio callback through atomics.
 * Sample objects cross between the threads by pointer exchange, and the callback hands a replaced
 * one back rather than deleting it. The IR and its own rate are kept, because each device start
 * prepares the convolver anew and needs them again.
 */
#include "audio/Engine.h"

#include <algorithm>
#include <cmath>

namespace ravik::app
{
namespace
{
// Moves by at most one step and never past the goal: from 0.98 toward 1 with a step of 0.05 it
// returns exactly 1.
float toward(float value, float goal, float step)
{
    return value < goal ? std::min(goal, value + step) : std::max(goal, value - step);
}
} // namespace

Engine::Engine()
{
    router.choiceWord.store(0);
    router.reset(48000.0, ~std::uint64_t(0));
    convolver.rate = 48000.0;
    convolver.channels = 2;
    convolver.ready = false;
}

Engine::~Engine()
{
    // The callback must be gone before the samples are deleted, since until then the audio thread
    // may be reading `playing`.
    deviceManager.removeAudioCallback(this);
    deviceManager.closeAudioDevice();
    delete nextSample.exchange(nullptr);
    freeRetiredSample();
    delete playing;
}

void Engine::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    // Without a device the rate is 0, which the convolver refuses, so `prepared` ends up false.
    const double deviceRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const int block = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    rate = deviceRate;

    std::uint64_t mask = 0;
    if (device != nullptr)
    {
        const auto active = device->getActiveInputChannels();
        // Bit i stands for device input i: with inputs 0 and 2 active the mask is 5. Inputs past
        // the 64th have no bit.
        for (int i = 0; i < 64; ++i)
            if (active[i])
                mask |= std::uint64_t(1) << i;
    }
    router.reset(deviceRate, mask);

    // The buffer is sized here because the callback may not allocate; a block larger than this is
    // answered with silence.
    if (block != scratch.getNumSamples() || scratch.getNumChannels() != 2)
        scratch.setSize(2, std::max(0, block));

    const bool ok = convolver.prepare(deviceRate, block, 1);
    prepared.exchange(ok);

    for (auto* tap : {&outTap, &inTap})
        tap->setRate(deviceRate);

    // Preparing dropped any pending IR, so the stored one is sent again and resampled from its
    // original rate to the new device rate.
    if (ok && !storedIr.empty())
    {
        const float* channels[1] = {storedIr.data()};
        convolver.setIr(channels, 1, static_cast<int>(storedIr.size()), storedIrRate);
    }
}

void Engine::playSample(float* out, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    // A new sample is taken only once the message thread has freed the last one let go.
    Sample* next = retiredSample.load() == nullptr ? nextSample.exchange(nullptr) : nullptr;
    if (next != nullptr)
    {
        // The slot was seen empty above and only this thread fills it, so no waiting sample is
        // overwritten. The message thread does the delete, since freeing memory does not belong in
        // the callback.
        if (playing != nullptr)
            retiredSample.store(playing);
        playing = next;
        playPosition = 0.0;
    }
    if (playing == nullptr || !samplePlaying.load(std::memory_order_relaxed) || playing->mono.empty())
        return;
    const auto& x = playing->mono;
    const auto length = static_cast<long long>(x.size());
    // A 44100 Hz file on a 48000 Hz device advances 0.91875 samples per output sample, which keeps
    // its pitch.
    const double step = rate > 0.0 ? playing->rate / rate : 1.0;
    // The remainder of a negative index is negative in C++, hence the second one: with length 10,
    // index -1 gives -1, then 9, the last sample of the loop.
    auto at = [&](long long i) { return x[static_cast<std::size_t>(((i % length) + length) % length)]; };
    for (int t = 0; t < n; ++t)
    {
        // Four-point Lagrange interpolation, looping: the file's rate rarely is the device's.
        const auto i = static_cast<long long>(playPosition);
        // At position 2.25, i is 2 and f is 0.25, so the curve is read a quarter of the way from
        // y1 to y2. With f at 0 the result is y1 itself.
        const float f = static_cast<float>(playPosition - static_cast<double>(i));
        const float y0 = at(i - 1), y1 = at(i), y2 = at(i + 1), y3 = at(i + 2);
        out[t] = y1 + f * (-(y0 / 3.0f) - y1 / 2.0f + y2 - y3 / 6.0f +
                           f * ((y0 + y2) / 2.0f - y1 + f * ((y3 - y0) / 6.0f + (y1 - y2) / 2.0f)));
        playPosition += step;
        if (playPosition >= static_cast<double>(length))
            playPosition -= static_cast<double>(length);
    }
}

void Engine::audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs,
                                              float* const* outputs, int numOutputs, int n,
                                              const juce::AudioIODeviceCallbackContext&)
{
    // Audio thread: no locks, no allocation, no system calls.
    auto silenceOutputs = [&]
    {
        for (int o = 0; o < numOutputs; ++o)
            if (outputs[o] != nullptr)
                juce::FloatVectorOperations::clear(outputs[o], std::max(0, n));
    };
    if (n > scratch.getNumSamples() || numOutputs < 1 || n < 0)
    {
        silenceOutputs();
        return;
    }
    // Both working channels start silent, because playSample returns without writing when there is
    // nothing to play.
    scratch.clear(0, n);
    float* wet = scratch.getWritePointer(0);
    float* dry = scratch.getWritePointer(1);

    if (!inputSelected.load(std::memory_order_relaxed))
        playSample(wet, n);
    else
    {
        float* routed[1] = {wet};
        // Routing goes on while the input is paused, and only its result is cleared. Sanitising
        // comes before anything that keeps a history, such as the convolver.
        router.process(inputs, numInputs, routed, 1, n);
        sanitiseInput(wet, n);
        if (!inputRunning.load(std::memory_order_relaxed))
            juce::FloatVectorOperations::clear(wet, n);
    }

    // Outputs are touched only after the inputs have been read into the scratch buffer.
    silenceOutputs();
    // Without a prepared convolver the source is passed through dry, with neither gain nor mix
    // applied. This return also keeps a rate of 0 away from the division below.
    if (!prepared.load(std::memory_order_relaxed))
    {
        for (int o = 0; o < numOutputs; ++o)
            if (outputs[o] != nullptr)
                juce::FloatVectorOperations::copy(outputs[o], wet, n);
        return;
    }

    // The convolver works in place on `wet`, so the dry signal has to be saved first.
    juce::FloatVectorOperations::copy(dry, wet, n);
    inTap.push(dry, nullptr, n);

    float* io[1] = {wet};
    convolver.runBlock(io, io, n);

    const float mixTarget = bypass.load(std::memory_order_relaxed) ? 0.0f : 1.0f;
    const float g = gainTarget.load(std::memory_order_relaxed);
    // A full change from 0 to 1 takes 20 ms, 960 samples at 48000 Hz, which avoids clicks. Bypass
    // is a crossfade to the dry signal, and the gain acts on the wet part only.
    const float step = static_cast<float>(1.0 / (rate * 0.02));
    for (int t = 0; t < n; ++t)
    {
        mix = toward(mix, mixTarget, step);
        gain = toward(gain, g, step);
        wet[t] = gain * mix * wet[t] + (1.0f - mix) * dry[t];
    }
    outTap.push(wet, nullptr, n);
    for (int o = 0; o < numOutputs; ++o)
        if (outputs[o] != nullptr)
            juce::FloatVectorOperations::copy(outputs[o], wet, n);
}

void Engine::audioDeviceStopped()
{
    prepared.exchange(false);
}

void Engine::freeRetiredSample()
{
    // The exchange empties the slot, and an empty slot is what lets playSample take the next
    // sample. Deleting null does nothing, so calling this at any time on the message thread is
    // fine.
    delete retiredSample.exchange(nullptr);
}

bool Engine::loadSample(const juce::File& file, const juce::String& newLabel)
{
    freeRetiredSample();
    std::string error;
    // Nothing that plays is changed until decoding has succeeded, so a bad file leaves the current
    // sample and source as they were.
    auto decoded = decodeSampleFile(file.getFullPathName().toStdString(), SampleLimits{}, error);
    lastSampleError = juce::String::fromUTF8(error.c_str());
    if (!decoded)
        return false;
    auto sample = std::unique_ptr<Sample>(new (std::nothrow) Sample(std::move(*decoded)));
    if (sample == nullptr)
    {
        lastSampleError = "the file is too large to play";
        return false;
    }
    samplePlaying.exchange(false);
    // Whichever thread exchanges the pointer out owns it. A non-null result here is a sample
    // queued earlier that the callback never took, so it is deleted at once.
    delete nextSample.exchange(sample.release());
    hasSample = true;
    label = newLabel.isNotEmpty() ? newLabel : file.getFileName();
    inputSelected.exchange(false);
    inputRunning.exchange(false);
    // Closing the input restarts the device. Its outcome does not change the return value, as the
    // sample is already queued; an error stays in lastDeviceError.
    openInputDevice(false);
    return true;
}

void Engine::setPlaying(bool on)
{
    if (isInputSelected())
        inputRunning.exchange(on);
    else if (hasSample)
        samplePlaying.exchange(on);
}

bool Engine::selectInput()
{
    // Unlike useInput, this switches the source without opening a device, and returns whether the
    // input was already selected.
    samplePlaying.exchange(false);
    const bool was = inputSelected.exchange(true);
    inputRunning.exchange(true);
    return was;
}

bool Engine::useInput(bool keepPlaying)
{
    // Read before the switches below change, because isPlaying is needed for the state the user
    // left.
    const bool wasPlaying = isPlaying();
    // The device opens first: a busy or missing one must not cost the sample that plays.
    if (!openInputDevice(true))
        return false;
    samplePlaying.exchange(false);
    inputRunning.exchange(keepPlaying && wasPlaying);
    inputSelected.exchange(true);
    return true;
}

bool Engine::openInputDevice(bool on)
{
    // Device changes restart the device: message thread only.
    JUCE_ASSERT_MESSAGE_THREAD
    auto setup = deviceManager.getAudioDeviceSetup();
    const bool open = setup.inputDeviceName.isNotEmpty() && setup.inputChannels.countNumberOfSetBits() > 0;
    // An input already in the wanted state returns early, which spares a device restart and the
    // gap in sound it brings.
    if (open == on)
    {
        lastDeviceError = {};
        return true;
    }
    if (on)
    {
        juce::String name = rememberedInputDevice;
        if (auto* type = deviceManager.getCurrentDeviceTypeObject())
        {
            // The remembered device is used only while it is still listed. Otherwise the type's
            // default is taken, or an empty name when there is none.
            const auto names = type->getDeviceNames(true);
            if (name.isEmpty() || !names.contains(name))
            {
                const int index = type->getDefaultDeviceIndex(true);
                name = juce::isPositiveAndBelow(index, names.size()) ? names[index] : juce::String();
            }
        }
        setup.inputDeviceName = name;
        setup.inputChannels.setRange(0, 64, true);
    }
    else
    {
        // Saved before it is cleared, so the next opening returns to the same device.
        rememberedInputDevice = setup.inputDeviceName;
        setup.inputDeviceName = {};
        setup.inputChannels.clear();
    }
    return applySetup(setup, on);
}

bool Engine::applySetup(juce::AudioDeviceManager::AudioDeviceSetup setup, bool needsInput)
{
    // The channels that played, named: JUCE's channel defaults follow the last request.
    auto before = deviceManager.getAudioDeviceSetup();
    // With the default flags off, going back to `before` asks for exactly the channels that were
    // open.
    before.useDefaultInputChannels = before.useDefaultOutputChannels = false;
    setup.useDefaultInputChannels = false;
    lastDeviceError = deviceManager.setAudioDeviceSetup(setup, true);
    // JUCE looks at a device before it opens it and, when another program holds it, opens it
    // without the channels it could not see, reporting nothing.
    if (lastDeviceError.isEmpty() && needsInput && setup.inputDeviceName.isNotEmpty() &&
        deviceManager.getAudioDeviceSetup().inputChannels.isZero())
        lastDeviceError = "The device \"" + setup.inputDeviceName +
                          "\" opened without inputs (another application may be using it).";
    if (lastDeviceError.isEmpty())
        return true;
    // JUCE closes the whole device when one half of it does not open.
    deviceManager.setAudioDeviceSetup(before, true);
    return false;
}

void Engine::openAllInputs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* device = deviceManager.getCurrentAudioDevice();
    auto setup = deviceManager.getAudioDeviceSetup();
    if (device == nullptr || setup.inputDeviceName.isEmpty())
        return;
    const int n = std::min(64, device->getInputChannelNames().size());
    // The key holds device name and input count, so a device that keeps opening fewer inputs than
    // it lists is asked once, not restarted on every call. It is stored before the attempt, so a
    // failed one counts too.
    const auto key = setup.inputDeviceName + " " + juce::String(n);
    if (setup.inputChannels.countNumberOfSetBits() < n && key != lastAllInputsKey)
    {
        lastAllInputsKey = key;
        setup.inputChannels.setRange(0, 64, true);
        applySetup(setup, true);
    }
}

int Engine::inputChannelCount() const
{
    auto* device = deviceManager.getCurrentAudioDevice();
    const auto setup = deviceManager.getAudioDeviceSetup();
    if (device == nullptr || setup.inputDeviceName.isEmpty() ||
        setup.inputChannels.countNumberOfSetBits() == 0)
        return 0;
    // This counts the inputs the device lists, up to 64, not the ones that are open;
    // activeInputMask tells those apart.
    return std::min(64, device->getInputChannelNames().size());
}

juce::String Engine::inputDeviceName() const
{
    const auto setup = deviceManager.getAudioDeviceSetup();
    return setup.inputChannels.countNumberOfSetBits() > 0 ? setup.inputDeviceName : juce::String();
}

std::uint64_t Engine::activeInputMask() const
{
    // A count above 0 also proves that there is a current device, so the pointer below needs no
    // check of its own.
    if (inputChannelCount() == 0)
        return 0;
    const auto active = deviceManager.getCurrentAudioDevice()->getActiveInputChannels();
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        if (active[i])
            mask |= std::uint64_t(1) << i;
    return mask;
}

void Engine::setIr(std::vector<float> ir, double irRate, float newGain)
{
    // An empty IR would change the level and, at the next device start, leave only
    // silence: it is refused and what plays stays.
    if (ir.empty())
        return;
    // Stored even when no device is prepared; audioDeviceAboutToStart then installs it.
    storedIr = std::move(ir);
    storedIrRate = irRate;
    gainTarget.exchange(newGain);
    if (prepared.load())
    {
        const float* channels[1] = {storedIr.data()};
        convolver.setIr(channels, 1, static_cast<int>(storedIr.size()), storedIrRate);
    }
}

bool Engine::installPendingIr()
{
    // Calling this repeatedly also frees samples the callback has let go. False can mean an IR
    // still waiting or no prepared device.
    freeRetiredSample();
    if (!prepared.load())
        return false;
    return convolver.installPending();
}

velmora::appkit::InputMemory inputMemory(juce::PropertiesFile& settings)
{
    // Both functions keep this pointer, so the settings file must outlive the returned object.
    juce::PropertiesFile* file = &settings;
    return {[file](std::string key) { return file->getValue(juce::String(key)).toStdString(); },
            [file](std::string key, std::string value)
            { file->setValue(juce::String(key), juce::String(value)); }};
}
} // namespace ravik::app
