#include "audio/SampleFile.h"

#include "state/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

namespace ravik::app
{
// The buffer comes from realloc, so it must go back through free; an empty or moved-from object
// holds null, which free ignores.
MonoSamples::~MonoSamples()
{
    std::free(samples);
}

// The source is left null with zero counts, so its destructor releases nothing and a later append
// starts a new buffer.
MonoSamples::MonoSamples(MonoSamples&& other) noexcept
    : samples(std::exchange(other.samples, nullptr))
    , count(std::exchange(other.count, 0))
    , capacity(std::exchange(other.capacity, 0))
{
}

MonoSamples& MonoSamples::operator=(MonoSamples&& other) noexcept
{
    // Without this test a self-move would free the buffer it is about to take over.
    if (this != &other)
    {
        std::free(samples);
        samples = std::exchange(other.samples, nullptr);
        count = std::exchange(other.count, 0);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

// Appends n samples, at least doubling the storage when it is full so that many small appends stay
// cheap: a full buffer of 65536 that receives 100 more grows to 131072. On false the samples
// already held are unchanged, because a failed realloc leaves the old block in place.
bool MonoSamples::append(const float* x, std::size_t n)
{
    // count never exceeds capacity, so this subtraction cannot wrap.
    if (n > capacity - count)
    {
        const std::size_t wanted = std::max({count + n, capacity * 2, std::size_t{65536}});
        // Keeps the multiplication by sizeof(float) below from overflowing into a small
        // allocation.
        if (wanted > SIZE_MAX / sizeof(float))
            return false;
        auto* grown = static_cast<float*>(std::realloc(samples, wanted * sizeof(float)));
        if (grown == nullptr)
            return false;
        samples = grown;
        capacity = wanted;
    }
    std::copy(x, x + n, samples + count);
    count += n;
    return true;
}

void MonoSamples::shrinkToFit()
{
    // An empty buffer is left alone because realloc to zero bytes may free the block and return
    // null.
    if (count == capacity || count == 0)
        return;
    // If shrinking fails, the larger block stays valid and remains in use.
    if (auto* shrunk = static_cast<float*>(std::realloc(samples, count * sizeof(float))))
    {
        samples = shrunk;
        capacity = count;
    }
}

namespace
{
const char* const cannotOpen = "cannot open the file";
const char* const notASoundFile = "not a sound file this program reads";
const char* const holdsNoSound = "the file holds no sound";
const char* const cutOff = "the file is cut off or damaged";
const char* const tooLarge = "the file is too large to play";

// A NaN rate fails both comparisons and is refused. Each decoding path passes this test before it
// builds a Collector, whose frame cap is computed from the rate.
bool playableRate(double rate)
{
    return rate >= 1000.0 && rate <= 3000000.0;
}

// Owns the descriptor for the whole decoding, so each early return closes it. The streams and
// libraries given the number only borrow it.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct SoundFile
{
    SNDFILE* file = nullptr;
    ~SoundFile()
    {
        if (file != nullptr)
            sf_close(file);
    }
};

// Takes decoded mono frames up to the duration cap; passing the byte bound, or running
// out of memory, ends the decoding with the sample refused.
class Collector
{
public:
    // Two separate limits in frames: reaching capFrames ends the sample normally, while exceeding
    // boundFrames refuses it. At 44100 Hz with maxSeconds 10 the cap is 441000 frames.
    Collector(double rate, const SampleLimits& limits)
        : capFrames(static_cast<std::size_t>(std::max(0.0, std::floor(rate * limits.maxSeconds))))
        , boundFrames(limits.maxBytes / sizeof(float))
    {
        sample.rate = rate;
    }

    std::size_t framesToGo() const { return capFrames - sample.mono.size(); }

    // Takes n interleaved frames of `channels` channels, mixed down to mono in place: two or
    // more channels give the average of the first two. False when decoding should stop.
    bool addFrames(float* interleaved, std::size_t n, int channels)
    {
        // Frame i is read from i·stride before sample i is written, so the buffer serves both.
        const auto stride = static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < n && channels > 1; ++i)
        {
            const float* frame = interleaved + i * stride;
            interleaved[i] = (frame[0] + frame[1]) * 0.5f;
        }
        return add(interleaved, n);
    }

    // The decoded sample, or empty with the reason.
    std::optional<DecodedSample> finish(std::string& error)
    {
        if (overBound)
            error = tooLarge;
        else if (sample.mono.empty())
            error = holdsNoSound;
        if (!error.empty())
            return std::nullopt;
        sample.mono.shrinkToFit();
        return std::move(sample);
    }

private:
    bool add(float* x, std::size_t n)
    {
        const std::size_t take = std::min(n, framesToGo());
        if (sample.mono.size() + take > boundFrames)
        {
            overBound = true;
            return false;
        }
        // A damaged stream may decode to NaN; it would poison the convolver's history.
        std::replace_if(
            x, x + take, [](float v) { return !std::isfinite(v); }, 0.0f);
        if (!sample.mono.append(x, take))
        {
            overBound = true;
            return false;
        }
        return sample.mono.size() < capFrames;
    }

    std::size_t capFrames;
    std::size_t boundFrames;
    bool overBound = false;
    DecodedSample sample;
};

// Bytes per sample of the encodings that store every sample in the same width; 0 for the
// compressed ones, whose headers only estimate what their data holds (FLAC names the width
// it decodes to, not one it stores).
int fixedSampleBytes(int format)
{
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return 0;
    switch (format & SF_FORMAT_SUBMASK)
    {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 4;
    case SF_FORMAT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// What the header of an uncompressed file says its sound data takes ("data" in WAV,
// "SSND" in AIFF, which adds 8 bytes of offset and block size); -1 when it has neither.
// libsndfile shortens a file's length to the bytes that are there, so this is how a cut-off
// file shows.
sf_count_t claimedDataBytes(SNDFILE* file)
{
    for (const auto& [id, extra] : {std::pair{"data", 0}, std::pair{"SSND", 8}})
    {
        SF_CHUNK_INFO wanted{};
        std::strcpy(wanted.id, id);
        wanted.id_size = 4;
        SF_CHUNK_INFO found{};
        if (SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted);
            chunk != nullptr && sf_get_chunk_size(chunk, &found) == SF_ERR_NO_ERROR)
            return static_cast<sf_count_t>(found.datalen) - extra;
    }
    return -1;
}

const char* openFailure(int code)
{
    switch (code)
    {
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_UNSUPPORTED_ENCODING:
        return notASoundFile;
    case SF_ERR_SYSTEM:
        return cannotOpen;
    default:
        // Malformed headers, and libsndfile's own finer codes for them.
        return cutOff;
    }
}
} // namespace

std::optional<DecodedSample> decodeSampleFile(const std::string& path, const SampleLimits& limits,
                                              std::string& error)
{
    error.clear();
    struct stat st
    {
    };
    Descriptor fd{ravik::files::openRegular(AT_FDCWD, path.c_str(), 0, st)};
    if (fd.fd < 0)
    {
        error = cannotOpen;
        return std::nullopt;
    }
    if (st.st_size == 0)
    {
        error = holdsNoSound;
        return std::nullopt;
    }
    SF_INFO info{};
    SoundFile sound{sf_open_fd(fd.fd, SFM_READ, &info, SF_FALSE)};
    if (sound.file == nullptr)
    {
        error = openFailure(sf_error(nullptr));
        return std::nullopt;
    }
    if (!playableRate(static_cast<double>(info.samplerate)) || info.channels < 1)
    {
        error = holdsNoSound;
        return std::nullopt;
    }
    const int channels = info.channels;
    const auto rate = static_cast<double>(info.samplerate);
    const int width = fixedSampleBytes(info.format);
    const bool seekable = info.seekable != 0 && info.frames >= 0;
    const auto cap = static_cast<sf_count_t>(std::floor(rate * limits.maxSeconds));
    sf_count_t expected = -1; // frames an uncompressed file must give
    if (width > 0 && seekable)
    {
        const sf_count_t claimed = claimedDataBytes(sound.file);
        // Less than a frame over is a remainder the writer left, not a cut.
        if (claimed >= (info.frames + 1) * channels * width)
        {
            error = cutOff;
            return std::nullopt;
        }
        expected = std::min(info.frames, cap);
        if (expected <= 0)
        {
            error = holdsNoSound;
            return std::nullopt;
        }
        // The header tells how much memory the whole file needs: refuse before reading any of it.
        if (static_cast<std::uint64_t>(expected) > limits.maxBytes / sizeof(float))
        {
            error = tooLarge;
            return std::nullopt;
        }
    }

    Collector out(rate, limits);
    // Read in pieces of about 256 KiB whatever the channel count: a compressed file's
    // claimed length costs nothing, and the first bad block ends the reading early.
    const auto pieceFrames = static_cast<sf_count_t>(std::max(1, 65536 / channels));
    std::vector<float> interleaved(static_cast<std::size_t>(pieceFrames) *
                                   static_cast<std::size_t>(channels));
    sf_count_t decoded = 0;
    bool dataEnded = false;
    for (;;)
    {
        const auto want = std::min<sf_count_t>(pieceFrames, static_cast<sf_count_t>(out.framesToGo()));
        if (want <= 0)
            break;
        const sf_count_t got = sf_readf_float(sound.file, interleaved.data(), want);
        if (got <= 0)
        {
            dataEnded = true;
            break;
        }
        decoded += got;
        if (!out.addFrames(interleaved.data(), static_cast<std::size_t>(got), channels))
            break;
    }
    // An uncompressed file whose data ends before its length says (a read error, a file cut
    // while it was being read).
    if (dataEnded && decoded < expected)
    {
        error = cutOff;
        return std::nullopt;
    }
    return out.finish(error);
}
} // namespace ravik::app
