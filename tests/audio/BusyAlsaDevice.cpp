// An ALSA device type for the tests: a hardware device that another program takes between the
// moment a program looks at it and the moment it opens it. The first open works (ALSA's null
// device stands in); every later one finds the device held: an open that may wait sleeps (the
// kernel would wait until the device is let go), one that may not fails at once with EBUSY.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace
{
std::atomic<int> opens{0};
}

extern "C"
{
    SND_PCM_PLUGIN_DEFINE_FUNC(tessaly_busy)
    {
        static_cast<void>(name), static_cast<void>(root), static_cast<void>(conf);
        if (opens++ == 0)
            return snd_pcm_open(pcmp, "null", stream, mode);
        if ((mode & SND_PCM_NONBLOCK) == 0)
            std::this_thread::sleep_for(std::chrono::seconds(5));
        return -EBUSY;
    }
    SND_PCM_PLUGIN_SYMBOL(tessaly_busy)
}
