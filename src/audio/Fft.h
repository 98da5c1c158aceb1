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
    // The unscaled inverse into the object's own aligned buffer, for spectra that already
    // carry the 1/size factor; valid until the next inverse.
    const float* inverseUnscaled(const float* in);

private:
    PFFFT_Setup* setup = nullptr;
    AlignedBuffer input, output, work;
    int size_ = 0;
    bool wideProducts = false; // the processor has AVX2 and FMA
};

// Fft's forward transform of one window cut into `steps` calls of a few times less work
// each: four real transforms of a quarter of the size on every fourth sample, then the
// radix-4 step that joins them, a range of bins per call. The result is Fft's own layout,
// so that spectra from either multiply with each other.
class SpreadForward
{
public:
    SpreadForward() = default;
    ~SpreadForward();
    SpreadForward(const SpreadForward&) = delete;
    SpreadForward& operator=(const SpreadForward&) = delete;

    static constexpr int steps = 8;

    // Accepts a power of two from 4·Fft::minSize to Fft::maxSize.
    bool prepare(int size);
    void release();
    int size() const { return size_; }

    // Audio thread once prepared: no locks, no allocation, no system calls.
    // Fill inputBuffer() before step 0; steps 0 to steps − 1 run in order, and the last
    // writes the spectrum to `out` (64-byte aligned; the others ignore it).
    float* inputBuffer() { return window.data(); }
    void step(int k, float* out);

private:
    PFFFT_Setup* quarterSetup = nullptr;
    PFFFT_Setup* fullSetup = nullptr;
    // The window; one quarter's input, its transform and the work area; each quarter's
    // spectrum over all its bins, real and imaginary parts apart; the twiddles W^(q·k) for
    // q = 1, 2, 3; the joined spectrum in the ordered layout.
    AlignedBuffer window, quarterIn, quarterOut, work, re, im, twiddleRe, twiddleIm, joined;
    int size_ = 0;
};
} // namespace ravik
