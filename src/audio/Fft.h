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
    // out = base + Σ a[i] * b[i] per bin over `count` pairs (base null: zero), in one pass
    // over the bins, so that a long sum reads and writes its result once instead of once
    // per pair. All spectra 64-byte aligned; `out` may be `base` but no a[i] or b[i].
    void sumProducts(const float* const* a, const float* const* b, int count, const float* base, float* out);

    // For callers that assemble the input themselves (from a ring, zero-padded): fill
    // inputBuffer() and transform it without the copy of `forward`.
    float* inputBuffer() { return input.data(); }
    void forwardInput(float* out);
    // The forward transform straight from a buffer that is 16-byte aligned, without a copy.
    void forwardAligned(const float* in, float* out);
    // The unscaled inverse into the object's own aligned buffer, for spectra that already
    // carry the 1/size factor; valid until the next inverse.
    const float* inverseUnscaled(const float* in);

private:
    PFFFT_Setup* setup = nullptr;
    AlignedBuffer input, output, work;
    int size_ = 0;
    bool wideProducts = false; // the processor has AVX2 and FMA
};

// Fft's forward transform of one window cut into steps() calls of a few times less work
// each: real transforms of a half or a quarter of the size on every second or fourth
// sample, then the radix-2 or radix-4 step that joins them. The result is Fft's own
// layout, so that spectra from either multiply with each other. Radix 4 makes the smaller
// steps; radix 2 costs less in all (fewer passes over the window and the spectra).
class SpreadForward
{
public:
    SpreadForward() = default;
    ~SpreadForward();
    SpreadForward(const SpreadForward&) = delete;
    SpreadForward& operator=(const SpreadForward&) = delete;

    // Radix 4: the four quarter transforms, then the join in four ranges of bins. Radix 2:
    // the two half transforms, then the join.
    static constexpr int stepsFor(int radix) { return radix == 2 ? 3 : 8; }

    // Accepts radix 2 or 4 and a power of two from radix·Fft::minSize to Fft::maxSize.
    bool prepare(int size, int radix);
    void release();
    int size() const { return size_; }
    int steps() const { return stepsFor(radix_); }

    // Audio thread once prepared: no locks, no allocation, no system calls.
    // Fill inputBuffer() before step 0; steps 0 to steps() − 1 run in order, and the last
    // writes the spectrum to `out` (64-byte aligned; the others ignore it).
    float* inputBuffer() { return window.data(); }
    void step(int k, float* out);

private:
    void quarterStep(int k, float* out);
    void halfStep(int k, float* out);

    PFFFT_Setup* partSetup = nullptr;
    PFFFT_Setup* fullSetup = nullptr;
    // The window; the parts' inputs (radix 4: one quarter's at a time; radix 2: both
    // halves), their ordered spectra and the work area; radix 4: each quarter's spectrum
    // over all its bins, real and imaginary parts apart; the twiddles W^(q·k) (radix 2:
    // q = 1 and k below a quarter of the size); the joined spectrum in the ordered layout.
    AlignedBuffer window, partIn, partOut, work, re, im, twiddleRe, twiddleIm, joined;
    int size_ = 0;
    int radix_ = 4;
};
} // namespace ravik
