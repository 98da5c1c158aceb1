/*
 * Turns a sound file into one mono float buffer with its sample rate, or into an error text. The
 * file is opened once, and everything after works on that descriptor: a JUCE reader recognises the
 * format, then either decodes it (the PCM formats) or gives way to libFLAC, libvorbisfile or
 * mpg123, which start again from offset zero. All four paths feed a Collector, which mixes down,
 * applies the duration and memory limits and decides the final result. Damaged compressed files
 * yield what could be decoded, while a PCM file shorter than its header claims is refused.
 */
#include "audio/SampleFile.h"

#include "state/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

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

// Repeats a read interrupted by a signal. Otherwise returns what read does: the byte count, which
// may be short, 0 at the end, or a negative value on error.
ssize_t readSome(int fd, void* into, std::size_t bytes)
{
    for (;;)
    {
        const ssize_t n = ::read(fd, into, bytes);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

// JUCE's readers over a descriptor that was checked to be a regular file: JUCE's own file
// stream would open the path again, and what is there by then may be a FIFO.
class DescriptorStream : public juce::InputStream
{
public:
    // Borrows the descriptor, which must outlive the stream and stand at offset 0, where position
    // starts.
    DescriptorStream(int descriptor, juce::int64 bytes)
        : fd(descriptor)
        , length(bytes)
    {
    }
    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read(void* dest, int bytes) override
    {
        int got = 0;
        // A single read may return fewer bytes than asked for, so this loops until the request is
        // filled. A short result therefore means the end or an error, which ShortReadWatch depends
        // on.
        while (got < bytes)
        {
            const ssize_t n =
                readSome(fd, static_cast<char*>(dest) + got, static_cast<std::size_t>(bytes - got));
            if (n <= 0)
                break;
            got += static_cast<int>(n);
        }
        position += got;
        return got;
    }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 to) override
    {
        // position changes only after the descriptor has really moved, so the two stay in step
        // when a seek fails.
        if (to < 0 || ::lseek(fd, to, SEEK_SET) != to)
            return false;
        position = to;
        return true;
    }

private:
    int fd;
    juce::int64 length;
    juce::int64 position = 0;
};

// Notes whether the decoder ever asked for bytes past the end: for the PCM formats,
// whose readers ask for exactly the data they announced, that means a cut-off file.
class ShortReadWatch : public juce::InputStream
{
public:
    // Keeps a reference to the caller's flag, which must outlive the reader that owns this stream.
    ShortReadWatch(std::unique_ptr<juce::InputStream> s, bool& flag)
        : inner(std::move(s))
        , shortRead(flag)
    {
    }
    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override { return inner->isExhausted(); }
    int read(void* dest, int bytes) override
    {
        const int got = inner->read(dest, bytes);
        if (got < bytes)
            shortRead = true;
        return got;
    }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool setPosition(juce::int64 pos) override { return inner->setPosition(pos); }

private:
    std::unique_ptr<juce::InputStream> inner;
    bool& shortRead;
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

    // Takes n frames mixed down to mono, `sample(channel, i)` reading a channel of frame i;
    // two channels are averaged at the precision the decoder gives them in. False when
    // decoding should stop.
    template <typename Sample>
    bool addFrames(std::size_t n, bool stereo, Sample sample)
    {
        block.resize(n);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Channels past the second are ignored. The type follows the decoder's callback:
            // libFLAC's scaled samples are doubles here and are averaged as such before the cast
            // to float.
            const auto first = sample(0, i);
            block[i] = static_cast<float>(stereo ? (first + sample(1, i)) * 0.5f : first);
        }
        return add(block.data(), n);
    }

    // The decoded sample, or empty with the reason.
    std::optional<DecodedSample> finish(juce::String& error)
    {
        // A refused sample may already hold frames, so the flag is tested first. An error text
        // already set by the caller also discards the sample, so callers must arrive with it
        // empty.
        if (overBound)
            error = tooLarge;
        else if (sample.mono.empty())
            error = holdsNoSound;
        if (error.isNotEmpty())
            return std::nullopt;
        // Growth by doubling can leave nearly half the buffer unused, and the sample is kept at
        // its final size from here on.
        sample.mono.shrinkToFit();
        return std::move(sample);
    }

private:
    bool add(float* x, std::size_t n)
    {
        // The stored size never passes capFrames, so the subtraction cannot wrap. Frames beyond
        // the cap are dropped: with 100 places left, a block of 4096 contributes its first 100.
        const std::size_t take = std::min(n, capFrames - sample.mono.size());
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
        // False here means the cap is reached. The decoder stops just as it does after a refusal,
        // and overBound lets finish tell the two apart.
        return sample.mono.size() < capFrames;
    }

    std::size_t capFrames;
    std::size_t boundFrames;
    bool overBound = false;
    DecodedSample sample;
    std::vector<float> block;
};

// ---- FLAC: libFLAC decodes frame by frame and stops where the data stops, whatever
// total the stream header claims (JUCE's reader pads a claimed length with zeros).

struct FlacSource
{
    int fd;
    juce::int64 length;
    // Empty until the first frame delivers a sample rate. If it is still empty after decoding, no
    // usable frame was found.
    std::optional<Collector> out;
    const SampleLimits* limits;
};

// The library asks for up to *bytes and expects the actual count back in it; a read error aborts,
// and zero bytes ends the stream.
FLAC__StreamDecoderReadStatus flacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                       void* data)
{
    const ssize_t n = readSome(static_cast<FlacSource*>(data)->fd, buffer, *bytes);
    *bytes = n > 0 ? static_cast<size_t>(n) : 0;
    return n < 0    ? FLAC__STREAM_DECODER_READ_STATUS_ABORT
           : n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus flacSeek(const FLAC__StreamDecoder*, FLAC__uint64 to, void* data)
{
    const auto at = static_cast<off_t>(to);
    return ::lseek(static_cast<FlacSource*>(data)->fd, at, SEEK_SET) == at
               ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
               : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus flacTell(const FLAC__StreamDecoder*, FLAC__uint64* at, void* data)
{
    // Seeking by zero from the current place reports the offset without moving it.
    const off_t here = ::lseek(static_cast<FlacSource*>(data)->fd, 0, SEEK_CUR);
    if (here < 0)
        return FLAC__STREAM_DECODER_TELL_STATUS_ERROR;
    *at = static_cast<FLAC__uint64>(here);
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus flacLength(const FLAC__StreamDecoder*, FLAC__uint64* bytes, void* data)
{
    *bytes = static_cast<FLAC__uint64>(static_cast<FlacSource*>(data)->length);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

// Compares the descriptor's own offset with the size taken at opening, so no separate position has
// to be kept.
FLAC__bool flacEof(const FLAC__StreamDecoder*, void* data)
{
    const auto* source = static_cast<FlacSource*>(data);
    return ::lseek(source->fd, 0, SEEK_CUR) >= source->length;
}

// Receives one decoded frame with a separate integer array per channel, and passes it on scaled to
// floating point.
FLAC__StreamDecoderWriteStatus flacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                         const FLAC__int32* const buffer[], void* data)
{
    auto* source = static_cast<FlacSource*>(data);
    const auto& header = frame->header;
    if (!source->out)
    {
        // Aborting before the Collector exists leaves it empty, which decodeFlac reports as a file
        // without sound.
        if (!playableRate(header.sample_rate))
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        source->out.emplace(static_cast<double>(header.sample_rate), *source->limits);
    }
    if (header.bits_per_sample < 1 || header.bits_per_sample > 32 || header.channels < 1)
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    // Maps full scale to 1.0: with 16 bits the scale is 1/32768, so -32768 becomes -1.0 and 16384
    // becomes 0.5.
    const double scale = 1.0 / std::ldexp(1.0, static_cast<int>(header.bits_per_sample) - 1);
    // Abort is also the way to stop at the duration cap, so it does not by itself mean failure.
    return source->out->addFrames(header.blocksize, header.channels > 1,
                                  [&](int c, std::size_t i) { return buffer[c][i] * scale; })
               ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
               : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

// Nothing is taken from the metadata blocks, since rate, channels and bit depth come with each
// frame.
void flacMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
// A damaged frame is reported here; libFLAC then looks for the next one on its own.
void flacError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

std::optional<DecodedSample> decodeFlac(int fd, juce::int64 length, const SampleLimits& limits,
                                        juce::String& error)
{
    FlacSource source{fd, length, std::nullopt, &limits};
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
    {
        // The decoder object could not be allocated, so running out of memory is reported the same
        // way as in Collector.
        error = tooLarge;
        return std::nullopt;
    }
    FLAC__stream_decoder_set_md5_checking(decoder, false);
    // The result of processing is not examined, because reaching the cap also ends it with an
    // abort. Whatever was collected by then is judged by finish.
    if (FLAC__stream_decoder_init_stream(decoder, flacRead, flacSeek, flacTell, flacLength, flacEof,
                                         flacWrite, flacMetadata, flacError,
                                         &source) == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream(decoder);
    FLAC__stream_decoder_delete(decoder);
    if (!source.out)
    {
        error = holdsNoSound;
        return std::nullopt;
    }
    return source.out->finish(error);
}

// ---- Ogg Vorbis: libvorbisfile, read until it reports the end or an error.

size_t vorbisRead(void* into, size_t size, size_t count, void* data)
{
    // Guards the division below.
    if (size == 0)
        return 0;
    const ssize_t n = readSome(*static_cast<int*>(data), into, size * count);
    // Counts whole items, as fread does, and gives 0 for both the end and an error.
    return n > 0 ? static_cast<size_t>(n) / size : 0;
}

// Follows fseek: 0 for success and -1 for failure. whence needs no translation, as lseek uses the
// same SEEK_ constants.
int vorbisSeek(void* data, ogg_int64_t offset, int whence)
{
    return ::lseek(*static_cast<int*>(data), static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

long vorbisTell(void* data)
{
    return static_cast<long>(::lseek(*static_cast<int*>(data), 0, SEEK_CUR));
}

std::optional<DecodedSample> decodeVorbis(int fd, const SampleLimits& limits, juce::String& error)
{
    OggVorbis_File file;
    // The callbacks receive this variable's address, so it has to live until ov_clear has run.
    int source = fd;
    // The null entry is the close callback: ov_clear then leaves the descriptor open for its owner
    // to close.
    const ov_callbacks callbacks{vorbisRead, vorbisSeek, nullptr, vorbisTell};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0)
    {
        error = holdsNoSound;
        return std::nullopt;
    }
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || !playableRate(static_cast<double>(info->rate)))
    {
        ov_clear(&file);
        error = holdsNoSound;
        return std::nullopt;
    }
    // Kept as values so that each later section can be compared with the first.
    const long rate = info->rate;
    const int channels = info->channels;
    Collector out(static_cast<double>(rate), limits);
    for (;;)
    {
        float** pcm = nullptr;
        int section = 0;
        // Returns up to 4096 frames as one float array per channel, owned by the library, and sets
        // section to the logical stream they came from.
        const long n = ov_read_float(&file, &pcm, 4096, &section);
        if (n == OV_HOLE)
            continue; // a gap in the data: decoding goes on after it
        // Zero is the end and other negative values are errors; in both cases the frames collected
        // so far are kept.
        if (n <= 0)
            break;
        // A chained stream that changes its format is not one sample any more.
        const vorbis_info* now = ov_info(&file, section);
        if (now == nullptr || now->rate != rate || now->channels != channels)
            break;
        if (!out.addFrames(static_cast<std::size_t>(n), channels > 1,
                           [&](int c, std::size_t i) { return pcm[c][i]; }))
            break;
    }
    ov_clear(&file);
    return out.finish(error);
}

// ---- MP3: the system's mpg123, which stops after the last whole frame (JUCE's own MP3
// reader pads a cut file with a block of zeros and reports the rest as a failure).

std::optional<DecodedSample> decodeMp3(int fd, const SampleLimits& limits, juce::String& error)
{
    // Set in advance for all the failures before decoding begins, and cleared again ahead of
    // finish, which would treat a leftover text as a refusal.
    error = holdsNoSound;
    int status = MPG123_OK;
    mpg123_handle* mp3 = mpg123_new(nullptr, &status);
    if (mp3 == nullptr)
        return std::nullopt;
    // Keeps the library from printing its own messages to the error output.
    mpg123_param(mp3, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats, then allows only 32-bit float at each rate the library
    // supports. The loop below reads the bytes straight into floats, which is right only under
    // this restriction.
    mpg123_format_none(mp3);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(mp3, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    std::optional<DecodedSample> result;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_open_fd(mp3, fd) == MPG123_OK &&
        mpg123_getformat(mp3, &rate, &channels, &encoding) == MPG123_OK && channels >= 1 &&
        playableRate(static_cast<double>(rate)))
    {
        Collector out(static_cast<double>(rate), limits);
        // Divisible by one and by two channels, so a full buffer holds whole frames: 4608 mono or
        // 2304 stereo.
        std::vector<float> interleaved(4608);
        for (;;)
        {
            std::size_t bytes = 0;
            status = mpg123_read(mp3, interleaved.data(), interleaved.size() * sizeof(float), &bytes);
            // Frames are taken before the status is looked at, because a call that reports the end
            // or a new format may still have delivered data. With two channels, 9216 bytes are
            // 1152 frames.
            const std::size_t frames = bytes / (sizeof(float) * static_cast<std::size_t>(channels));
            if (frames > 0 && !out.addFrames(frames, channels > 1,
                                             [&](int c, std::size_t i) {
                                                 return interleaved[i * static_cast<std::size_t>(channels) +
                                                                    static_cast<std::size_t>(c)];
                                             }))
                break;
            // This status can also announce the format already in use, so decoding goes on unless
            // the rate or channel count differs from the first.
            if (status == MPG123_NEW_FORMAT)
            {
                long nowRate = 0;
                int nowChannels = 0;
                if (mpg123_getformat(mp3, &nowRate, &nowChannels, &encoding) != MPG123_OK ||
                    nowRate != rate || nowChannels != channels)
                    break;
                continue;
            }
            if (status != MPG123_OK)
                break; // MPG123_DONE, or an error: what decoded so far plays
        }
        error = {};
        result = out.finish(error);
    }
    // Both calls are needed on each path past mpg123_new. Closing leaves the descriptor open,
    // since it was opened outside the library.
    mpg123_close(mp3);
    mpg123_delete(mp3);
    return result;
}

// ---- WAV and AIFF through JUCE's readers, whose claimed length is checked by the reads.

std::optional<DecodedSample> decodePcm(juce::AudioFormatReader& reader, bool& shortRead,
                                       const SampleLimits& limits, juce::String& error)
{
    const double rate = reader.sampleRate;
    const auto cap = static_cast<juce::int64>(std::floor(rate * limits.maxSeconds));
    // Only the part up to the duration cap counts, so a long file is not refused for length it
    // would not use. A zero or negative claimed length ends in the test below.
    const juce::int64 frames = std::min(reader.lengthInSamples, cap);
    if (frames <= 0)
    {
        error = holdsNoSound;
        return std::nullopt;
    }
    // The header says how much memory the whole file needs: refuse before reading any of it.
    if (static_cast<std::uint64_t>(frames) > limits.maxBytes / sizeof(float))
    {
        error = tooLarge;
        return std::nullopt;
    }
    const int channels = std::min(2, static_cast<int>(reader.numChannels));
    Collector out(rate, limits);
    // Decoded in pieces, so that a header claiming far more than the file holds costs
    // little before the first short read shows it.
    constexpr int piece = 65536;
    // A short file gets a buffer of its own size instead of a full piece.
    juce::AudioBuffer<float> decoded(channels, static_cast<int>(std::min<juce::int64>(piece, frames)));
    // Recognising the format may already have read past the end of a small file, so only short
    // reads from here on count as a cut-off.
    shortRead = false;
    for (juce::int64 at = 0; at < frames; at += piece)
    {
        // The last piece takes the remainder: 150000 frames are read as 65536, 65536 and 18928.
        const int n = static_cast<int>(std::min<juce::int64>(piece, frames - at));
        // The reader may fill missing data with zeros and still succeed, so the flag is checked as
        // well as the result.
        if (!reader.read(&decoded, 0, n, at, true, channels > 1) || shortRead)
        {
            error = cutOff;
            return std::nullopt;
        }
        if (!out.addFrames(static_cast<std::size_t>(n), channels > 1,
                           [&](int c, std::size_t i) { return decoded.getSample(c, static_cast<int>(i)); }))
            break;
    }
    return out.finish(error);
}
} // namespace

std::optional<DecodedSample> decodeSampleFile(const juce::File& file, juce::AudioFormatManager& formats,
                                              const SampleLimits& limits, juce::String& error)
{
    // Clears any text from an earlier call, which finish would otherwise take for a failure of
    // this one.
    error = {};
    struct stat st
    {
    };
    // Declared before the reader, so it is destroyed after it and the stream inside does not
    // outlive its descriptor. The size in st becomes the length given to the decoders.
    Descriptor fd{ravik::files::openRegular(AT_FDCWD, file.getFullPathName().toRawUTF8(), 0, st)};
    if (fd.fd < 0)
    {
        error = cannotOpen;
        return std::nullopt;
    }
    bool shortRead = false;
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(
        std::make_unique<ShortReadWatch>(std::make_unique<DescriptorStream>(fd.fd, st.st_size), shortRead)));
    if (reader == nullptr)
    {
        error = notASoundFile;
        return std::nullopt;
    }
    // Checked here for all formats, and the only such check the PCM path gets.
    if (!playableRate(reader->sampleRate) || reader->numChannels < 1)
    {
        error = holdsNoSound;
        return std::nullopt;
    }
    // Held as its own string because the reader is destroyed before the name is last used.
    const juce::String format = reader->getFormatName();
    const bool flac = format == "FLAC file", vorbis = format == "Ogg-Vorbis file", mp3 = format == "MP3 file";
    if (!flac && !vorbis && !mp3)
        return decodePcm(*reader, shortRead, limits, error);
    // The compressed formats are decoded afresh from the start by their own libraries.
    reader.reset();
    // The reader's stream shares this descriptor and has moved its offset, while the libraries
    // below begin reading wherever it stands.
    if (::lseek(fd.fd, 0, SEEK_SET) != 0)
    {
        error = cannotOpen;
        return std::nullopt;
    }
    if (flac)
        return decodeFlac(fd.fd, st.st_size, limits, error);
    if (vorbis)
        return decodeVorbis(fd.fd, limits, error);
    return decodeMp3(fd.fd, limits, error);
}
} // namespace ravik::app
