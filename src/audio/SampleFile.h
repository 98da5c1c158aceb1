#pragma once

// Sample files from outside, decoded whole on the message thread so that the audio thread
// never touches a file: mixed to mono, bounded in duration and in bytes, allocated without
// throwing, and never more than what the file's data actually decodes to. Toolkit-free: one
// reader (libsndfile) for every format, so the hostile-file tests also run sanitized.

#include <cstddef>
#include <optional>
#include <string>

namespace ravik::app
{
// Mono samples in one block that grows without throwing (realloc: a large block is
// remapped, not copied, so the peak stays near the final size).
class MonoSamples
{
public:
    MonoSamples() = default;
    ~MonoSamples();
    MonoSamples(MonoSamples&& other) noexcept;
    MonoSamples& operator=(MonoSamples&& other) noexcept;
    MonoSamples(const MonoSamples&) = delete;
    MonoSamples& operator=(const MonoSamples&) = delete;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    float operator[](std::size_t i) const { return samples[i]; }
    const float* data() const { return samples; }

    // Appends n samples; false (nothing appended) when the memory cannot be had.
    bool append(const float* x, std::size_t n);
    void shrinkToFit();

private:
    float* samples = nullptr;
    std::size_t count = 0;
    std::size_t capacity = 0;
};

struct DecodedSample
{
    MonoSamples mono;
    double rate = 48000.0;
};

struct SampleLimits
{
    // Longest stretch decoded, in seconds at the file's rate: longer files play their beginning.
    double maxSeconds = 600.0;
    // Most memory the decoded mono floats may take (ten minutes up to about 110 kHz); a file
    // needing more is refused. The duration cap alone would let a 1 MHz file take 2.4 GB.
    std::size_t maxBytes = std::size_t{256} << 20;
};

// Decodes a regular file (opened without blocking, so a FIFO or a device is refused at
// once) in any format libsndfile reads: WAV (up to 64-bit float), AIFF, FLAC, Ogg Vorbis,
// MP3 and others. Uncompressed files that are cut off are refused; the compressed formats
// give exactly what their data decodes to, whatever their headers claim. Empty, with the
// reason in `error`, on failure.
std::optional<DecodedSample> decodeSampleFile(const std::string& path, const SampleLimits& limits,
                                              std::string& error);
} // namespace ravik::app
