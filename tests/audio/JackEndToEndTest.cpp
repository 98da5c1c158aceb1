// The engine playing through a real JACK server: the test starts its own server with
// the dummy driver, records the engine's output with a client of its own, and checks
// that every click of the source comes out carrying the IR's shape.
#include "SoundFileWriter.h"

#include "audio/Engine.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ravik::app
{
namespace
{
constexpr int recordCapacity = 48000 * 4;

struct Recorder
{
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    std::vector<float> samples = std::vector<float>(recordCapacity);
    std::atomic<int> written{0};

    static int process(jack_nframes_t n, void* arg)
    {
        // JACK's process thread: no locks, no allocation.
        auto* self = static_cast<Recorder*>(arg);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(self->port, n));
        int at = self->written.load(std::memory_order_relaxed);
        const int count = std::min(static_cast<int>(n), recordCapacity - at);
        std::copy(in, in + count, self->samples.data() + at);
        self->written.store(at + count, std::memory_order_release);
        return 0;
    }

    bool open()
    {
        client = jack_client_open("tessaly-recorder", JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        port = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, &Recorder::process, this);
        return port != nullptr && jack_activate(client) == 0;
    }
    ~Recorder()
    {
        if (client != nullptr)
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }
};

// A JACK server of the test's own with the dummy driver, under a name no other run
// uses. Spawned directly so that it can be stopped with SIGTERM and remove its shared
// memory. Starting is retried: a server slot may still be held by one that just quit.
class DummyServer
{
public:
    bool start()
    {
        for (int attempt = 0; attempt < 3 && !running; ++attempt)
        {
            stop();
            name = "tessaly-test-" + std::to_string(getpid()) + "-" +
                   std::to_string(juce::Random::getSystemRandom().nextInt(1000000));
            // Every JACK client of this process, JUCE's included, talks to this server only.
            setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
            const char* argv[] = {"jackd", "-n",    name.c_str(), "--no-realtime", "-d",   "dummy",
                                  "-r",    "48000", "-p",         "256",           nullptr};
            posix_spawn_file_actions_t output;
            posix_spawn_file_actions_init(&output);
            posix_spawn_file_actions_addopen(&output, 1, logPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
            posix_spawn_file_actions_adddup2(&output, 1, 2);
            const int spawned =
                posix_spawnp(&pid, "jackd", &output, nullptr, const_cast<char* const*>(argv), environ);
            posix_spawn_file_actions_destroy(&output);
            if (spawned != 0)
            {
                pid = 0;
                return false;
            }
            running = waitUntilAnswering();
        }
        return running;
    }

    void stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            int status = 0;
            waitpid(pid, &status, 0);
        }
        pid = 0;
        running = false;
    }

    ~DummyServer() { stop(); }

    juce::String log() const { return log_.getFile().loadFileAsString(); }

private:
    bool waitUntilAnswering()
    {
        for (int i = 0; i < 100; ++i)
        {
            if (auto* probe = jack_client_open("tessaly-probe", JackNoStartServer, nullptr))
            {
                jack_client_close(probe);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string logPath() const { return log_.getFile().getFullPathName().toStdString(); }

    juce::TemporaryFile log_{".log"};
    std::string name;
    pid_t pid = 0;
    bool running = false;
};

TEST(JackEndToEnd, OutputCarriesTheIr)
{
    juce::ScopedJuceInitialiser_GUI juce;
    DummyServer server;
    ASSERT_TRUE(server.start()) << "jackd (Debian jackd2, from scripts/setup) did not start:\n"
                                << server.log();

    juce::TemporaryFile clicksFile(".wav");
    {
        juce::WavAudioFormat wav;
        juce::AudioBuffer<float> clicks(1, 48000);
        clicks.clear();
        for (int i = 0; i < 48000; i += 4800)
            clicks.setSample(0, i, 0.5f);
        ASSERT_TRUE(test::writeSoundFile(wav, clicksFile.getFile(), clicks, 48000.0, 24));
    }

    Engine engine;
    // As the editor does: no inputs, two outputs; then JACK in place of the default type.
    ASSERT_EQ(engine.deviceManager.initialise(0, 2, nullptr, false), juce::String());
    engine.deviceManager.setCurrentAudioDeviceType("JACK", true);
    auto setup = engine.deviceManager.getAudioDeviceSetup();
    setup.outputDeviceName = "system";
    setup.inputDeviceName = {};
    setup.sampleRate = 48000.0;
    setup.bufferSize = 256;
    setup.useDefaultOutputChannels = false;
    setup.outputChannels.clear();
    setup.outputChannels.setRange(0, 2, true);
    setup.inputChannels.clear();
    ASSERT_EQ(engine.deviceManager.setAudioDeviceSetup(setup, true), juce::String());
    ASSERT_NE(engine.deviceManager.getCurrentAudioDevice(), nullptr)
        << "type " << engine.deviceManager.getCurrentAudioDeviceType() << ", outputs: "
        << (engine.deviceManager.getCurrentDeviceTypeObject() != nullptr
                ? engine.deviceManager.getCurrentDeviceTypeObject()->getDeviceNames(false).joinIntoString(
                      ", ")
                : juce::String("no type"));

    std::vector<float> ir(301, 0.0f);
    ir[0] = 1.0f;
    ir[300] = -0.5f;
    engine.setIr(ir, 48000.0, 1.0f);
    ASSERT_TRUE(engine.loadSample(clicksFile.getFile(), "Clicks"));
    engine.setPlaying(true);
    engine.deviceManager.addAudioCallback(&engine);
    ASSERT_TRUE(engine.isPrepared());

    Recorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_EQ(jack_connect(recorder.client, "Guitar Tessaly:out_1", "tessaly-recorder:in"), 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder.written.load(std::memory_order_acquire) < 48000 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int recorded = recorder.written.load(std::memory_order_acquire);
    engine.deviceManager.removeAudioCallback(&engine);
    engine.deviceManager.closeAudioDevice();
    ASSERT_GE(recorded, 48000);

    // Every click the engine played (after its 50 ms IR crossfade) is the IR: a peak,
    // then the same peak times -0.5 exactly 300 samples later. The dummy driver runs
    // without real-time priority, so on a loaded machine a cycle may be lost (an xrun):
    // most clicks, not all, must come through whole.
    const auto& x = recorder.samples;
    const float peak = *std::max_element(x.begin(), x.begin() + recorded);
    ASSERT_GT(peak, 0.1f);
    int clicks = 0, carried = 0;
    for (int i = 0; i + 300 < recorded; ++i)
        if (x[static_cast<std::size_t>(i)] > 0.9f * peak)
        {
            ++clicks;
            carried += std::abs(x[static_cast<std::size_t>(i) + 300] +
                                0.5f * x[static_cast<std::size_t>(i)]) < 1e-4f;
        }
    EXPECT_GE(carried, 5) << "of " << clicks << " clicks";
    EXPECT_GE(carried * 5, clicks * 4) << carried << " of " << clicks << " clicks carry the IR";
}
} // namespace
} // namespace ravik::app
