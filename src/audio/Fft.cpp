#include "audio/Fft.h"

#include <pffft.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

namespace ravik
{
namespace
{
#if defined(__SSE__)
// Spectra in pffft's layout for SSE: blocks of four real parts, then their four imaginary
// parts. The first block's first real part is bin 0 and its first imaginary part the
// Nyquist bin, both real: their products are made apart.
std::pair<float, float> sumRealBins(const float* const* a, const float* const* b, int count,
                                    const float* base)
{
    float dc = base != nullptr ? base[0] : 0.0f, nyquist = base != nullptr ? base[4] : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        dc += a[i][0] * b[i][0];
        nyquist += a[i][4] * b[i][4];
    }
    return {dc, nyquist};
}

void sumProductsSse(const float* const* a, const float* const* b, int count, const float* base, float* out,
                    int size)
{
    for (int j = 0; j < size; j += 8)
    {
        __m128 re = base != nullptr ? _mm_load_ps(base + j) : _mm_setzero_ps();
        __m128 im = base != nullptr ? _mm_load_ps(base + j + 4) : _mm_setzero_ps();
        for (int i = 0; i < count; ++i)
        {
            const __m128 ar = _mm_load_ps(a[i] + j), ai = _mm_load_ps(a[i] + j + 4);
            const __m128 br = _mm_load_ps(b[i] + j), bi = _mm_load_ps(b[i] + j + 4);
            re = _mm_add_ps(re, _mm_sub_ps(_mm_mul_ps(ar, br), _mm_mul_ps(ai, bi)));
            im = _mm_add_ps(im, _mm_add_ps(_mm_mul_ps(ar, bi), _mm_mul_ps(ai, br)));
        }
        _mm_store_ps(out + j, re);
        _mm_store_ps(out + j + 4, im);
    }
}
#endif

#if defined(__x86_64__)
// One 256-bit register holds a whole block, real parts low and imaginary parts high. With
// b's halves broadcast, a·b_re and a·b_im accumulate over all pairs with one FMA each, and
// one swap and sign per block makes the complex products of the sum.
__attribute__((target("avx2,fma"))) void sumProductsWide(const float* const* a, const float* const* b,
                                                         int count, const float* base, float* out, int size)
{
    const __m256 sign = _mm256_setr_ps(-1.0f, -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    for (int j = 0; j < size; j += 8)
    {
        __m256 byRe = base != nullptr ? _mm256_load_ps(base + j) : _mm256_setzero_ps();
        __m256 byIm = _mm256_setzero_ps();
        for (int i = 0; i < count; ++i)
        {
            const __m256 x = _mm256_load_ps(a[i] + j);
            byRe = _mm256_fmadd_ps(x, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b[i] + j)), byRe);
            byIm =
                _mm256_fmadd_ps(x, _mm256_broadcast_ps(reinterpret_cast<const __m128*>(b[i] + j + 4)), byIm);
        }
        // byIm = [re·b_im | im·b_im]: swapped and signed, [−im·b_im | re·b_im].
        _mm256_store_ps(out + j, _mm256_fmadd_ps(_mm256_permute2f128_ps(byIm, byIm, 0x01), sign, byRe));
    }
}

bool hasWideProducts()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif
} // namespace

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
#if defined(__x86_64__)
    wideProducts = hasWideProducts();
#endif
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
    forwardAligned(input.data(), out);
}

void Fft::forwardAligned(const float* in, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    pffft_transform(setup, in, out, work.data(), PFFFT_FORWARD);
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
    sumProducts(&a, &b, 1, acc, acc);
}

void Fft::sumProducts(const float* const* a, const float* const* b, int count, const float* base, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
#if defined(__SSE__)
    // The real bins first: `out` may be `base`, which the loop overwrites.
    const auto [dc, nyquist] = sumRealBins(a, b, count, base);
#if defined(__x86_64__)
    if (wideProducts)
        sumProductsWide(a, b, count, base, out, size_);
    else
#endif
        sumProductsSse(a, b, count, base, out, size_);
    out[0] = dc;
    out[4] = nyquist;
#else
    if (out != base)
        for (int j = 0; j < size_; ++j)
            out[j] = base != nullptr ? base[j] : 0.0f;
    for (int i = 0; i < count; ++i)
        pffft_zconvolve_accumulate(setup, a[i], b[i], out, 1.0f);
#endif
}

SpreadForward::~SpreadForward()
{
    release();
}

bool SpreadForward::prepare(int size, int radix)
{
    release();
    if ((radix != 2 && radix != 4) || size < radix * Fft::minSize || size > Fft::maxSize ||
        (size & (size - 1)) != 0)
        return false;
    const int part = size / radix;
    partSetup = pffft_new_setup(part, PFFFT_REAL);
    fullSetup = pffft_new_setup(size, PFFFT_REAL);
    const auto n = static_cast<std::size_t>(size), l = static_cast<std::size_t>(part);
    const bool quarters = radix == 4;
    if (partSetup == nullptr || fullSetup == nullptr || !window.allocate(n) ||
        !partIn.allocate(quarters ? l : n) || !partOut.allocate(quarters ? l : n) || !work.allocate(l) ||
        (quarters && (!re.allocate(4 * l) || !im.allocate(4 * l))) ||
        !twiddleRe.allocate(quarters ? 3 * l : l / 2) || !twiddleIm.allocate(quarters ? 3 * l : l / 2) ||
        !joined.allocate(n))
    {
        release();
        return false;
    }
    // pffft's forward transform has the kernel e^(-2πi·k·n/N).
    for (int q = 1; q <= radix - 1; ++q)
        for (int k = 0; k < (quarters ? part : part / 2); ++k)
        {
            const double angle = -2.0 * std::numbers::pi * q * k / size;
            const auto at = static_cast<std::size_t>((q - 1) * part + k);
            twiddleRe[at] = static_cast<float>(std::cos(angle));
            twiddleIm[at] = static_cast<float>(std::sin(angle));
        }
    size_ = size;
    radix_ = radix;
    return true;
}

void SpreadForward::release()
{
    for (auto* s : {&partSetup, &fullSetup})
    {
        if (*s != nullptr)
            pffft_destroy_setup(*s);
        *s = nullptr;
    }
    for (auto* b : {&window, &partIn, &partOut, &work, &re, &im, &twiddleRe, &twiddleIm, &joined})
        b->release();
    size_ = 0;
    radix_ = 4;
}

void SpreadForward::step(int k, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0 || k < 0 || k >= steps())
        return;
    if (radix_ == 2)
        halfStep(k, out);
    else
        quarterStep(k, out);
}

void SpreadForward::halfStep(int k, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    const int half = size_ / 2;
    const auto l = static_cast<std::size_t>(half);
    if (k == 0)
    {
        // The even samples into the first half of partIn, the odd ones into the second.
        const float* __restrict w = window.data();
        float* __restrict even = partIn.data();
        float* __restrict odd = partIn.data() + l;
#if defined(__SSE__)
        for (int m = 0; m < half; m += 4)
        {
            const __m128 a = _mm_load_ps(w + 2 * m), b = _mm_load_ps(w + 2 * m + 4);
            _mm_store_ps(even + m, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            _mm_store_ps(odd + m, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
        }
#else
        for (int m = 0; m < half; ++m)
        {
            even[m] = w[2 * m];
            odd[m] = w[2 * m + 1];
        }
#endif
    }
    if (k < 2)
    {
        const auto at = static_cast<std::size_t>(k) * l;
        pffft_transform_ordered(partSetup, partIn.data() + at, partOut.data() + at, work.data(),
                                PFFFT_FORWARD);
        return;
    }

    // X[b] = E[b] + W^b·O[b] and, by the symmetry of real inputs, X[M − b] = conj(E[b] − W^b·O[b])
    // for M = size/2, both from the ordered half spectra [F0, F(M/2), re 1, im 1, ...].
    const float* __restrict e = partOut.data();
    const float* __restrict o = partOut.data() + l;
    const float* __restrict c = twiddleRe.data();
    const float* __restrict s = twiddleIm.data();
    float* __restrict x = joined.data();
    x[0] = e[0] + o[0];
    x[1] = e[0] - o[0];
    x[half] = e[1];
    x[half + 1] = -o[1];
    auto scalarBins = [&](int first, int last)
    {
        for (int b = first; b < last; ++b)
        {
            const float er = e[2 * b], ei = e[2 * b + 1], orr = o[2 * b], oi = o[2 * b + 1];
            const float tr = c[b] * orr - s[b] * oi, ti = c[b] * oi + s[b] * orr;
            x[2 * b] = er + tr;
            x[2 * b + 1] = ei + ti;
            x[2 * (half - b)] = er - tr;
            x[2 * (half - b) + 1] = ti - ei;
        }
    };
#if defined(__SSE__)
    scalarBins(1, 4);
    for (int b = 4; b < half / 2; b += 4)
    {
        const __m128 e0 = _mm_load_ps(e + 2 * b), e1 = _mm_load_ps(e + 2 * b + 4);
        const __m128 o0 = _mm_load_ps(o + 2 * b), o1 = _mm_load_ps(o + 2 * b + 4);
        const __m128 er = _mm_shuffle_ps(e0, e1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 ei = _mm_shuffle_ps(e0, e1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 orr = _mm_shuffle_ps(o0, o1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 oi = _mm_shuffle_ps(o0, o1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 cb = _mm_load_ps(c + b), sb = _mm_load_ps(s + b);
        const __m128 tr = _mm_sub_ps(_mm_mul_ps(cb, orr), _mm_mul_ps(sb, oi));
        const __m128 ti = _mm_add_ps(_mm_mul_ps(cb, oi), _mm_mul_ps(sb, orr));
        const __m128 lowR = _mm_add_ps(er, tr), lowI = _mm_add_ps(ei, ti);
        _mm_store_ps(x + 2 * b, _mm_unpacklo_ps(lowR, lowI));
        _mm_store_ps(x + 2 * b + 4, _mm_unpackhi_ps(lowR, lowI));
        // Bins M − b − 3 up to M − b: the lanes reversed.
        const __m128 highR = _mm_shuffle_ps(_mm_sub_ps(er, tr), _mm_sub_ps(er, tr), _MM_SHUFFLE(0, 1, 2, 3));
        const __m128 highI = _mm_shuffle_ps(_mm_sub_ps(ti, ei), _mm_sub_ps(ti, ei), _MM_SHUFFLE(0, 1, 2, 3));
        float* high = x + 2 * (half - b - 3);
        _mm_storeu_ps(high, _mm_unpacklo_ps(highR, highI));
        _mm_storeu_ps(high + 4, _mm_unpackhi_ps(highR, highI));
    }
#else
    scalarBins(1, half / 2);
#endif
    pffft_zreorder(fullSetup, joined.data(), out, PFFFT_BACKWARD);
}

void SpreadForward::quarterStep(int k, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    const int quarter = size_ / 4;
    const auto l = static_cast<std::size_t>(quarter);
    if (k < 4)
    {
        // The transform of samples q, q + 4, q + 8, ..., spread out over all its bins from
        // the ordered half spectrum [F0, F(L/2), re 1, im 1, ...] by conjugate symmetry.
        const int q = k;
        const float* __restrict w = window.data() + q;
        float* __restrict in = partIn.data();
        for (int n = 0; n < quarter; ++n)
            in[n] = w[4 * n];
        pffft_transform_ordered(partSetup, partIn.data(), partOut.data(), work.data(), PFFFT_FORWARD);
        float* __restrict r = re.data() + static_cast<std::size_t>(q) * l;
        float* __restrict i = im.data() + static_cast<std::size_t>(q) * l;
        const float* __restrict f = partOut.data();
        const int half = quarter / 2;
        for (int b = 1; b < half; ++b)
        {
            r[b] = f[2 * b];
            i[b] = f[2 * b + 1];
        }
        for (int b = 1; b < half; ++b)
        {
            r[quarter - b] = r[b];
            i[quarter - b] = -i[b];
        }
        r[0] = f[0];
        i[0] = 0.0f;
        r[half] = f[1];
        i[half] = 0.0f;
        return;
    }

    // X[b] = Σ_q W^(q·b)·A_q[b] and X[b + L] = Σ_q (−i)^q·W^(q·b)·A_q[b], for the bins of this
    // step's range of b.
    const int range = k - 4;
    const int from = std::max(1, range * quarter / 4), to = (range + 1) * quarter / 4;
    const float* __restrict r0 = re.data();
    const float* __restrict r1 = r0 + l;
    const float* __restrict r2 = r1 + l;
    const float* __restrict r3 = r2 + l;
    const float* __restrict i0 = im.data();
    const float* __restrict i1 = i0 + l;
    const float* __restrict i2 = i1 + l;
    const float* __restrict i3 = i2 + l;
    const float* __restrict c1 = twiddleRe.data();
    const float* __restrict c2 = c1 + l;
    const float* __restrict c3 = c2 + l;
    const float* __restrict s1 = twiddleIm.data();
    const float* __restrict s2 = s1 + l;
    const float* __restrict s3 = s2 + l;
    float* __restrict x = joined.data();
    float* __restrict upper = joined.data() + 2 * l;
    if (range == 0)
    {
        // Bin 0 and the Nyquist bin are real and share the first pair.
        x[0] = r0[0] + r1[0] + r2[0] + r3[0];
        x[1] = r0[0] - r1[0] + r2[0] - r3[0];
        upper[0] = r0[0] - r2[0];
        upper[1] = r3[0] - r1[0];
    }
    // Four bins at a time where SSE is there; a scalar loop for the rest.
    auto scalarBins = [&](int first, int last)
    {
        for (int b = first; b < last; ++b)
        {
            const float y1r = c1[b] * r1[b] - s1[b] * i1[b], y1i = c1[b] * i1[b] + s1[b] * r1[b];
            const float y2r = c2[b] * r2[b] - s2[b] * i2[b], y2i = c2[b] * i2[b] + s2[b] * r2[b];
            const float y3r = c3[b] * r3[b] - s3[b] * i3[b], y3i = c3[b] * i3[b] + s3[b] * r3[b];
            const float ar = r0[b] + y2r, ai = i0[b] + y2i, br = r0[b] - y2r, bi = i0[b] - y2i;
            const float cr = y1r + y3r, ci = y1i + y3i, dr = y1r - y3r, di = y1i - y3i;
            x[2 * b] = ar + cr;
            x[2 * b + 1] = ai + ci;
            upper[2 * b] = br + di;
            upper[2 * b + 1] = bi - dr;
        }
    };
#if defined(__SSE__)
    const int vectorFrom = std::min(to, (from + 3) & ~3);
    scalarBins(from, vectorFrom);
    int b = vectorFrom;
    auto rotate = [](__m128 cr, __m128 ci, __m128 vr, __m128 vi, __m128& outR, __m128& outI)
    {
        outR = _mm_sub_ps(_mm_mul_ps(cr, vr), _mm_mul_ps(ci, vi));
        outI = _mm_add_ps(_mm_mul_ps(cr, vi), _mm_mul_ps(ci, vr));
    };
    for (; b + 4 <= to; b += 4)
    {
        __m128 y1r, y1i, y2r, y2i, y3r, y3i;
        rotate(_mm_load_ps(c1 + b), _mm_load_ps(s1 + b), _mm_load_ps(r1 + b), _mm_load_ps(i1 + b), y1r, y1i);
        rotate(_mm_load_ps(c2 + b), _mm_load_ps(s2 + b), _mm_load_ps(r2 + b), _mm_load_ps(i2 + b), y2r, y2i);
        rotate(_mm_load_ps(c3 + b), _mm_load_ps(s3 + b), _mm_load_ps(r3 + b), _mm_load_ps(i3 + b), y3r, y3i);
        const __m128 a0r = _mm_load_ps(r0 + b), a0i = _mm_load_ps(i0 + b);
        const __m128 ar = _mm_add_ps(a0r, y2r), ai = _mm_add_ps(a0i, y2i);
        const __m128 br = _mm_sub_ps(a0r, y2r), bi = _mm_sub_ps(a0i, y2i);
        const __m128 cr = _mm_add_ps(y1r, y3r), ci = _mm_add_ps(y1i, y3i);
        const __m128 dr = _mm_sub_ps(y1r, y3r), di = _mm_sub_ps(y1i, y3i);
        const __m128 lowR = _mm_add_ps(ar, cr), lowI = _mm_add_ps(ai, ci);
        const __m128 highR = _mm_add_ps(br, di), highI = _mm_sub_ps(bi, dr);
        _mm_store_ps(x + 2 * b, _mm_unpacklo_ps(lowR, lowI));
        _mm_store_ps(x + 2 * b + 4, _mm_unpackhi_ps(lowR, lowI));
        _mm_store_ps(upper + 2 * b, _mm_unpacklo_ps(highR, highI));
        _mm_store_ps(upper + 2 * b + 4, _mm_unpackhi_ps(highR, highI));
    }
    scalarBins(b, to);
#else
    scalarBins(from, to);
#endif
    if (k == steps() - 1)
        pffft_zreorder(fullSetup, joined.data(), out, PFFFT_BACKWARD);
}
} // namespace ravik
