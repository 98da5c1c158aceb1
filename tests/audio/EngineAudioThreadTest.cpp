// Counts allocations and mutex locks inside the engine's audio callback during sample
// playback, an IR crossfade and input switching. The callback is called directly, as
// a device thread would, so the device manager's own callback lock is not counted.
#include "CountingLocks.h"
#include "FakeAudioDevice.h"
#include "SoundFileWriter.h"

#include "audio/Engine.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ravik::app
{
namespace
{
TEST(EngineAudioThread, NoAllocationOrLockDuringPlaybackCrossfadeAndInputSwitching)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Engine engine;
    {
        // The interposer must see the locks it is meant to count.
        std::mutex probe;
        allocation_count::counting = true;
        probe.lock();
        allocation_count::counting = false;
        probe.unlock();
        ASSERT_EQ(allocation_count::locks.exchange(0), 1);
    }
    juce::TemporaryFile wavFile(".wav");
    {
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> buffer(1, 44100);
        for (int i = 0; i < 44100; ++i)
            buffer.setSample(0, i, (i % 441) < 220 ? 0.3f : -0.3f);
        ASSERT_TRUE(test::writeSoundFile(wav, wavFile.getFile(), buffer, 44100.0));
    }

    test::FakeAudioDevice device("Fake");
    juce::BigInteger in, out;
    in.setRange(0, 2, true);
    out.setRange(0, 2, true);
    device.open(in, out, 48000.0, 256);
    engine.audioDeviceAboutToStart(&device);
    ASSERT_TRUE(engine.isPrepared());
    engine.outputTap().setEnabled(true);
    engine.inputTap().setEnabled(true);

    std::vector<float> ir(30000);
    for (std::size_t i = 0; i < ir.size(); ++i)
        ir[i] = std::exp(-static_cast<float>(i) / 3000.0f) * ((i * 7919) % 13 < 6 ? 1.0f : -1.0f);
    engine.setIr(ir, 44100.0, 1.0f);
    ASSERT_TRUE(engine.loadSample(wavFile.getFile(), "Square"));
    engine.setPlaying(true);

    std::vector<float> a(256, 0.1f), b(256, -0.2f), o1(256), o2(256);
    const float* inputs[2] = {a.data(), b.data()};
    float* outputs[2] = {o1.data(), o2.data()};
    long allocations = 0, lockCount = 0;
    auto run = [&](int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            allocation_count::counting = true;
            engine.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, 256, {});
            allocation_count::counting = false;
            allocations += allocation_count::allocations.exchange(0);
            lockCount += allocation_count::locks.exchange(0);
        }
    };
    run(50); // sample playback, first IR crossfading in
    engine.setIr(std::vector<float>(ir.begin(), ir.begin() + 9000), 48000.0, 2.0f);
    run(50); // crossfade to a second IR, gain ramp
    engine.setBypass(true);
    run(10);
    engine.setBypass(false);
    engine.selectInput();
    run(20); // live input
    engine.router.choose(1);
    run(20); // input switch fade
    EXPECT_GT(std::abs(o1[100]), 0.0f);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(lockCount, 0);
    engine.audioDeviceStopped();
}
} // namespace
} // namespace ravik::app
