#pragma once

#include "audio/AlignedBuffer.h"

struct PFFFT_Setup;

namespace ravik
{
// One real-input transform of a fixed power-of-two size over pffft. Spectra stay in
// pffft's own (unordered) layout: the convolver only multiplies and adds them, so
// reordering would be wasted work. The inverse is scaled by 1/size.
class Fft
{
public:
    Fft() = default;
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    static constexpr int minSize = 32;
    static constexpr int maxSize = 1 << 26;

    // Accepts a power of two from 32 to 2^26; anything else leaves the object unprepared.
    bool prepare(int size);
    void release();
    int size() const { return size_; }

    // Audio thread once prepared: no locks, no allocation, no system calls.
    // `out` must be 64-byte aligned; `in` may be any buffer of size() floats.
    void forward(const float* in, float* out);
    // `in` must be 64-byte aligned; `out` may be any buffer of size() floats.
    void inverse(const float* in, float* out);
    // acc += a * b per bin; all three 64-byte aligned spectra.
    void convolveAccumulate(const float* a, const float* b, float* acc);

    // For callers that assemble the input themselves (from a ring, zero-padded): fill
    // inputBuffer() and transform it without the copy of `forward`.
    float* inputBuffer() { return input.data(); }
    void forwardInput(float* out);
    // The unscaled inverse into the object's own aligned buffer, for spectra that already
    // carry the 1/size factor; valid until the next inverse.
    const float* inverseUnscaled(const float* in);

private:
    PFFFT_Setup* setup = nullptr;
    AlignedBuffer input, output, work;
    int size_ = 0;
};
} // namespace ravik
