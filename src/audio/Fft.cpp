#include "audio/Fft.h"

#include <pffft.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace ravik
{
Fft::~Fft()
{
    release();
}

bool Fft::prepare(int size)
{
    release();
    if (size < minSize || size > maxSize || (size & (size - 1)) != 0)
        return false;
    setup = pffft_new_setup(size, PFFFT_REAL);
    if (setup == nullptr)
        return false;
    const auto n = static_cast<std::size_t>(size);
    if (!input.allocate(n) || !output.allocate(n) || !work.allocate(n))
    {
        release();
        return false;
    }
    size_ = size;
    return true;
}

void Fft::release()
{
    if (setup != nullptr)
        pffft_destroy_setup(setup);
    setup = nullptr;
    input.release();
    output.release();
    work.release();
    size_ = 0;
}

void Fft::forward(const float* in, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    std::copy(in, in + size_, input.data());
    forwardInput(out);
}

void Fft::forwardInput(float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    pffft_transform(setup, input.data(), out, work.data(), PFFFT_FORWARD);
}

const float* Fft::inverseUnscaled(const float* in)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return output.data();
    pffft_transform(setup, in, output.data(), work.data(), PFFFT_BACKWARD);
    return output.data();
}

void Fft::inverse(const float* in, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    const float* src = inverseUnscaled(in);
    const float scale = 1.0f / static_cast<float>(size_);
    for (int i = 0; i < size_; ++i)
        out[i] = scale * src[i];
}

void Fft::convolveAccumulate(const float* a, const float* b, float* acc)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    pffft_zconvolve_accumulate(setup, a, b, acc, 1.0f);
}

SpreadForward::~SpreadForward()
{
    release();
}

bool SpreadForward::prepare(int size)
{
    release();
    if (size < 4 * Fft::minSize || size > Fft::maxSize || (size & (size - 1)) != 0)
        return false;
    const int quarter = size / 4;
    quarterSetup = pffft_new_setup(quarter, PFFFT_REAL);
    fullSetup = pffft_new_setup(size, PFFFT_REAL);
    const auto n = static_cast<std::size_t>(size), l = static_cast<std::size_t>(quarter);
    if (quarterSetup == nullptr || fullSetup == nullptr || !window.allocate(n) || !quarterIn.allocate(l) ||
        !quarterOut.allocate(l) || !work.allocate(l) || !re.allocate(4 * l) || !im.allocate(4 * l) ||
        !twiddleRe.allocate(3 * l) || !twiddleIm.allocate(3 * l) || !joined.allocate(n))
    {
        release();
        return false;
    }
    for (int q = 1; q <= 3; ++q)
        for (int k = 0; k < quarter; ++k)
        {
            // pffft's forward transform has the kernel e^(-2πi·k·n/N).
            const double angle = -2.0 * std::numbers::pi * q * k / size;
            const auto at = static_cast<std::size_t>((q - 1) * quarter + k);
            twiddleRe[at] = static_cast<float>(std::cos(angle));
            twiddleIm[at] = static_cast<float>(std::sin(angle));
        }
    size_ = size;
    return true;
}

void SpreadForward::release()
{
    for (auto* s : {&quarterSetup, &fullSetup})
    {
        if (*s != nullptr)
            pffft_destroy_setup(*s);
        *s = nullptr;
    }
    for (auto* b : {&window, &quarterIn, &quarterOut, &work, &re, &im, &twiddleRe, &twiddleIm, &joined})
        b->release();
    size_ = 0;
}

void SpreadForward::step(int k, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0 || k < 0 || k >= steps)
        return;
    const int quarter = size_ / 4;
    const auto l = static_cast<std::size_t>(quarter);
    if (k < 4)
    {
        // The transform of samples q, q + 4, q + 8, ..., spread out over all its bins from
        // the ordered half spectrum [F0, F(L/2), re 1, im 1, ...] by conjugate symmetry.
        const int q = k;
        for (int n = 0; n < quarter; ++n)
            quarterIn[static_cast<std::size_t>(n)] = window[static_cast<std::size_t>(4 * n + q)];
        pffft_transform_ordered(quarterSetup, quarterIn.data(), quarterOut.data(), work.data(),
                                PFFFT_FORWARD);
        float* r = re.data() + static_cast<std::size_t>(q) * l;
        float* i = im.data() + static_cast<std::size_t>(q) * l;
        const float* f = quarterOut.data();
        r[0] = f[0];
        i[0] = 0.0f;
        r[quarter / 2] = f[1];
        i[quarter / 2] = 0.0f;
        for (int b = 1; b < quarter / 2; ++b)
        {
            r[b] = r[quarter - b] = f[2 * b];
            i[b] = f[2 * b + 1];
            i[quarter - b] = -f[2 * b + 1];
        }
        return;
    }

    // X[b] = Σ_q W^(q·b)·A_q[b] and X[b + L] = Σ_q (−i)^q·W^(q·b)·A_q[b], for the bins of this
    // step's range of b.
    const int range = k - 4;
    const int from = std::max(1, range * quarter / 4), to = (range + 1) * quarter / 4;
    const float *r0 = re.data(), *r1 = r0 + l, *r2 = r1 + l, *r3 = r2 + l;
    const float *i0 = im.data(), *i1 = i0 + l, *i2 = i1 + l, *i3 = i2 + l;
    const float *c1 = twiddleRe.data(), *c2 = c1 + l, *c3 = c2 + l;
    const float *s1 = twiddleIm.data(), *s2 = s1 + l, *s3 = s2 + l;
    float* x = joined.data();
    if (range == 0)
    {
        // Bin 0 and the Nyquist bin are real and share the first pair.
        x[0] = r0[0] + r1[0] + r2[0] + r3[0];
        x[1] = r0[0] - r1[0] + r2[0] - r3[0];
        x[2 * quarter] = r0[0] - r2[0];
        x[2 * quarter + 1] = r3[0] - r1[0];
    }
    for (int b = from; b < to; ++b)
    {
        const float y1r = c1[b] * r1[b] - s1[b] * i1[b], y1i = c1[b] * i1[b] + s1[b] * r1[b];
        const float y2r = c2[b] * r2[b] - s2[b] * i2[b], y2i = c2[b] * i2[b] + s2[b] * r2[b];
        const float y3r = c3[b] * r3[b] - s3[b] * i3[b], y3i = c3[b] * i3[b] + s3[b] * r3[b];
        const float ar = r0[b] + y2r, ai = i0[b] + y2i, br = r0[b] - y2r, bi = i0[b] - y2i;
        const float cr = y1r + y3r, ci = y1i + y3i, dr = y1r - y3r, di = y1i - y3i;
        x[2 * b] = ar + cr;
        x[2 * b + 1] = ai + ci;
        x[2 * (b + quarter)] = br + di;
        x[2 * (b + quarter) + 1] = bi - dr;
    }
    if (k == steps - 1)
        pffft_zreorder(fullSetup, joined.data(), out, PFFFT_BACKWARD);
}
} // namespace ravik
