/*
 * Supplies the numeric base for filter and spectrum work: transforms, filter responses and a
 * Bessel function, none keeping state between calls. The real-signal pair and the minimum-phase
 * builder all run on the one in-place complex transform; the real pair packs its samples into half
 * the length and shares a twiddle generator. Lengths are checked before any work, and a refused
 * one yields false or an empty vector. The filter half either designs digital section
 * coefficients, evaluated later at a frequency, or computes analogue responses directly.
 */
#include "synth/Spectral.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace ravik::synth
{
bool isTransformSize(std::size_t n)
{
    // A power of two has one set bit, so 8 & 7 is 0 while 6 & 5 is 4; the first test keeps out 0
    // and 1, which would pass the second.
    return n >= 2 && (n & (n - 1)) == 0;
}

bool fft(Spectrum& x, bool inverse)
{
    const std::size_t n = x.size();
    // The bit-reversed index runs past the end for any other length.
    if (!isTransformSize(n))
        return false;

    // Puts the input in bit-reversed order, with j counting as i does but carrying from the top
    // bit down: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j exchanges a pair once; a second swap would undo the first.
        if (i < j)
            std::swap(x[i], x[j]);
    }

    // Plain real arithmetic, the same products and sums as a complex multiply: the
    // library's complex operator adds a NaN recovery check to every butterfly.
    double* data = reinterpret_cast<double*>(x.data());
    const double sign = inverse ? 1.0 : -1.0;
    // Merges pairs of finished half-length transforms into blocks of d values, doubling d until
    // one block spans the array.
    for (std::size_t d = 2; d <= n; d <<= 1)
    {
        const double theta = sign * 2.0 * std::numbers::pi / static_cast<double>(d);
        const double rr = std::cos(theta);
        const double ri = std::sin(theta);
        const std::size_t half = d / 2;
        for (std::size_t l = 0; l < n; l += d)
        {
            // Advancing the twiddle by multiplication keeps the transform free of tables,
            // so worker threads can call it with nothing allocated or shared.
            double wr = 1.0, wi = 0.0;
            for (std::size_t o = 0; o < half; ++o)
            {
                // Real and imaginary parts lie interleaved, hence the factor 2 in the index.
                double* upper = data + 2 * (l + o);
                double* lower = data + 2 * (l + o + half);
                const double tr = lower[0] * wr - lower[1] * wi;
                const double ti = lower[0] * wi + lower[1] * wr;
                // The lower half is written first because both results need the old upper value.
                lower[0] = upper[0] - tr;
                lower[1] = upper[1] - ti;
                upper[0] = upper[0] + tr;
                upper[1] = upper[1] + ti;
                // Held apart because the next line still needs the old wr.
                const double nextR = wr * rr - wi * ri;
                wi = wr * ri + wi * rr;
                wr = nextR;
            }
        }
    }

    if (inverse)
    {
        const double scale = static_cast<double>(n);
        for (auto& v : x)
            v /= scale;
    }
    return true;
}

namespace
{
// The twiddles e^(sign j 2 pi k / n) for k below count, recomputed exactly every 64
// steps so the recurrence cannot drift over long transforms.
template <typename Visit>
void forEachTwiddle(std::size_t count, std::size_t n, double sign, Visit visit)
{
    const double step = sign * 2.0 * std::numbers::pi / static_cast<double>(n);
    const std::complex<double> rotation = std::polar(1.0, step);
    std::complex<double> w;
    for (std::size_t k = 0; k < count; ++k)
    {
        w = k % 64 == 0 ? std::polar(1.0, step * static_cast<double>(k)) : w * rotation;
        visit(k, w);
    }
}
} // namespace

Spectrum realSpectrum(const double* samples, std::size_t count, std::size_t n)
{
    if (!isTransformSize(n) || n < 4)
        return {};
    // From n = 4 upwards half is at least 2, so the inner transform accepts the length.
    const std::size_t half = n / 2;
    count = samples == nullptr ? 0 : std::min(count, n);
    Spectrum z(half);
    for (std::size_t i = 0; i < count; ++i)
    {
        // Even samples become real parts and odd samples imaginary parts, which is how n reals fit
        // in n/2 complex values.
        if (i % 2 == 0)
            z[i / 2].real(samples[i]);
        else
            z[i / 2].imag(samples[i]);
    }
    fft(z, false);
    // Untangle the spectra of the even and the odd samples from the one transform.
    Spectrum x(half + 1);
    forEachTwiddle(half + 1, n, -1.0,
                   [&](std::size_t k, std::complex<double> w)
                   {
                       // The modulo wraps k = half to bin 0, and the mirror of bin 0 to itself.
                       // For samples 1, 2, 3, 4, z[0] is 4 + 6j, so even is 4 and odd is 6, giving
                       // x[0] = 10 and x[2] = -2.
                       const std::complex<double> zk = z[k % half];
                       const std::complex<double> zm = std::conj(z[(half - k) % half]);
                       const std::complex<double> even = 0.5 * (zk + zm);
                       const std::complex<double> odd = std::complex<double>(0.0, -0.5) * (zk - zm);
                       x[k] = even + w * odd;
                   });
    return x;
}

std::vector<double> realSignal(const Spectrum& bins, std::size_t n)
{
    if (!isTransformSize(n) || n < 4 || bins.size() < n / 2 + 1)
        return {};
    const std::size_t half = n / 2;
    Spectrum z(half);
    forEachTwiddle(half, n, 1.0,
                   [&](std::size_t k, std::complex<double> w)
                   {
                       std::complex<double> xk = bins[k];
                       std::complex<double> xm = std::conj(bins[half - k]);
                       if (k == 0)
                       {
                           // At k = 0 the two bins are 0 and n/2, which are real for a real
                           // signal; a leftover imaginary part would leak into the samples.
                           xk.imag(0.0);
                           xm.imag(0.0);
                       }
                       const std::complex<double> even = 0.5 * (xk + xm);
                       // The positive twiddle sign cancels the one applied in realSpectrum,
                       // recovering the odd samples' spectrum.
                       const std::complex<double> odd = 0.5 * (xk - xm) * w;
                       z[k] = even + std::complex<double>(0.0, 1.0) * odd;
                   });
    // The 1/half scaling in here is all that is needed, since the packed forward transform had
    // that same length.
    fft(z, true);
    std::vector<double> out(n);
    for (std::size_t m = 0; m < half; ++m)
    {
        out[2 * m] = z[m].real();
        out[2 * m + 1] = z[m].imag();
    }
    return out;
}

Spectrum minimumPhase(const std::vector<double>& magnitude, std::size_t n)
{
    if (!isTransformSize(n) || magnitude.size() < n / 2 + 1)
        return {};

    Spectrum c(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // Mirrors the upper half from the lower, for n = 8 i = 5 reads bin 3, so the log spectrum
        // is even and its cepstrum real.
        const std::size_t m = i <= n / 2 ? i : n - i;
        c[i] = {std::log(std::max(magnitude[m], 1e-9)), 0.0};
    }
    fft(c, true);
    // Folding the real cepstrum onto positive quefrencies makes the log spectrum's
    // imaginary part the Hilbert transform of its real part: the minimum phase.
    for (std::size_t i = 1; i < n / 2; ++i)
    {
        // Entries i and n - i are equal, so doubling one and clearing the other keeps the
        // magnitude. Entries 0 and n/2 are their own mirrors and stay as they are.
        c[i] *= 2.0;
        c[n - i] = 0.0;
    }
    fft(c, false);
    for (auto& v : c)
        v = std::exp(v);
    return c;
}

std::complex<double> Biquad::response(double f, double rate) const
{
    const double w = -2.0 * std::numbers::pi * f / rate;
    // z1 is a delay of one sample at f, and z2 a delay of two.
    const std::complex<double> z1(std::cos(w), std::sin(w));
    const std::complex<double> z2(std::cos(2.0 * w), std::sin(2.0 * w));
    return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
}

Biquad designBiquad(const std::string& type, double f0, double q, double gainDb, double rate)
{
    // Dividing by 40 gives the square root of the linear gain, because the peak and shelf formulas
    // reach a * a: 12 dB gives a of about 1.995 and a gain of about 3.98. The "hp" and "lp"
    // branches ignore it.
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f0 / rate;
    const double cw = std::cos(w0);
    // Needs a nonzero q; with q positive and f0 between 0 and rate / 2, alpha is positive.
    const double alpha = std::sin(w0) / (2.0 * q);
    const double sa = 2.0 * std::sqrt(a) * alpha;

    double b0, b1, b2, a0, a1, a2;
    if (type == "hp")
    {
        b0 = (1.0 + cw) / 2.0;
        b1 = -(1.0 + cw);
        b2 = (1.0 + cw) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
    }
    else if (type == "lp")
    {
        b0 = (1.0 - cw) / 2.0;
        b1 = 1.0 - cw;
        b2 = (1.0 - cw) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
    }
    else if (type == "peak")
    {
        b0 = 1.0 + alpha * a;
        b1 = -2.0 * cw;
        b2 = 1.0 - alpha * a;
        a0 = 1.0 + alpha / a;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha / a;
    }
    else if (type == "lowshelf")
    {
        // At 0 Hz the coefficient sums give a gain of a * a, and at rate / 2 a gain of 1; the high
        // shelf swaps these ends.
        b0 = a * ((a + 1.0) - (a - 1.0) * cw + sa);
        b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * cw);
        b2 = a * ((a + 1.0) - (a - 1.0) * cw - sa);
        a0 = (a + 1.0) + (a - 1.0) * cw + sa;
        a1 = -2.0 * ((a - 1.0) + (a + 1.0) * cw);
        a2 = (a + 1.0) + (a - 1.0) * cw - sa;
    }
    else if (type == "highshelf")
    {
        b0 = a * ((a + 1.0) + (a - 1.0) * cw + sa);
        b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * cw);
        b2 = a * ((a + 1.0) + (a - 1.0) * cw - sa);
        a0 = (a + 1.0) - (a - 1.0) * cw + sa;
        a1 = 2.0 * ((a - 1.0) - (a + 1.0) * cw);
        a2 = (a + 1.0) - (a - 1.0) * cw - sa;
    }
    else
    {
        return {};
    }
    // Biquad has no a0 field, so the other coefficients are divided by it here.
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

namespace
{
// At u = 1 the real part vanishes and j/q remains, so the band-pass is 1 at f0 while the high-pass
// and low-pass have magnitude q.
std::complex<double> secondOrderDenominator(double u, double q)
{
    return {1.0 - u * u, u / q};
}
} // namespace

std::complex<double> bandPass2(double f, double f0, double q)
{
    const double u = f / f0;
    return std::complex<double>(0.0, u / q) / secondOrderDenominator(u, q);
}

std::complex<double> highPass2(double f, double f0, double q)
{
    const double u = f / f0;
    // The minus sign makes the three second-order responses add up to exactly the denominator over
    // itself, thus 1, for equal f0 and q.
    return std::complex<double>(-u * u, 0.0) / secondOrderDenominator(u, q);
}

std::complex<double> lowPass2(double f, double f0, double q)
{
    const double u = f / f0;
    return 1.0 / secondOrderDenominator(u, q);
}

std::complex<double> lowPass1(double f, double fc)
{
    // At f = fc this is 1/(1 + j): magnitude about 0.707, phase -45 degrees.
    return 1.0 / std::complex<double>(1.0, f / fc);
}

// Uses a ratio of polynomials in x * x below 8 and a decaying cosine and sine form from there on.
double besselJ1(double x)
{
    const double ax = std::abs(x);
    if (ax < 8.0)
    {
        const double y = x * x;
        // The leading x makes the result odd and 0 at 0; near 0 the ratio approaches x / 2.
        const double num =
            x * (72362614232.0 +
                 y * (-7895059235.0 +
                      y * (242396853.1 + y * (-2972611.439 + y * (15704.48260 + y * (-30.16036606))))));
        const double den = 144725228442.0 +
                           y * (2300535178.0 + y * (18583304.74 + y * (99447.43394 + y * (376.9991397 + y))));
        return num / den;
    }
    // Keeps z within 0 to 1 for the polynomials: ax = 16 gives z = 0.5 and y = 0.25.
    const double z = 8.0 / ax;
    const double y = z * z;
    const double xx = ax - 2.356194491;
    const double p =
        1.0 + y * (0.183105e-2 + y * (-0.3516396496e-4 + y * (0.2457520174e-5 + y * (-0.240337019e-6))));
    const double q = 0.04687499995 + y * (-0.2002690873e-3 +
                                          y * (0.8449199096e-5 + y * (-0.88228987e-6 + y * 0.105787412e-6)));
    const double j1 = std::sqrt(0.636619772 / ax) * (std::cos(xx) * p - z * std::sin(xx) * q);
    // The large-argument branch worked on the absolute value, so the sign is restored here.
    return x < 0.0 ? -j1 : j1;
}
} // namespace ravik::synth
