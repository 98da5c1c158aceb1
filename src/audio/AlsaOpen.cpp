// JUCE opens ALSA devices on the message thread and asks to wait: a hardware device that
// another program holds then makes snd_pcm_open sleep in the kernel until that program lets go
// of it, and the window hangs for as long. Linked in place of snd_pcm_open (the linker's
// --wrap), every open of the program asks not to wait, so a busy device fails at once with
// EBUSY, which JUCE reports as "busy"; the stream then goes back to blocking reads and writes,
// the mode JUCE's audio thread is written for.
#include <alsa/asoundlib.h>

extern "C" int __real_snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode);

extern "C" int __wrap_snd_pcm_open(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode)
{
    const int opened = __real_snd_pcm_open(pcm, name, stream, mode | SND_PCM_NONBLOCK);
    if (opened < 0 || (mode & SND_PCM_NONBLOCK) != 0)
        return opened;
    if (const int blocking = snd_pcm_nonblock(*pcm, 0); blocking < 0)
    {
        snd_pcm_close(*pcm);
        *pcm = nullptr;
        return blocking;
    }
    return opened;
}
