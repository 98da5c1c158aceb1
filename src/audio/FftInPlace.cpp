/*
 * Computes a discrete Fourier transform inside the caller's array, first reordering the values and
 * then combining them in stages of doubling length. Forward followed by inverse multiplies the
 * data by n. A null pointer, or an n that is below 2 or no power of two, leaves the data
 * untouched.
 */
#include "audio/FftInPlace.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace ravik::app
{
void fftInPlace(std::complex<float>* data, int n, bool inverse)
{
    if (data == nullptr || n < 2 || (n & (n - 1)) != 0)
        return;
    // j counts with its bits reversed: for n = 8 it runs 4, 2, 6, 1, 5, 3, 7. Swapping only when i
    // < j keeps a pair from being swapped back.
    for (int i = 1, j = 0; i < n; ++i)
    {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    for (int length = 2; length <= n; length <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * std::numbers::pi / length;
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        const int half = length / 2;
        for (int start = 0; start < n; start += length)
        {
            // The twiddle advances in double precision: a float rotation drifts
            // noticeably over the 8192 steps of the longest analyser stage.
            std::complex<double> w(1.0, 0.0);
            for (int k = 0; k < half; ++k)
            {
                const std::complex<float> wf(static_cast<float>(w.real()), static_cast<float>(w.imag()));
                const std::complex<float> u = data[start + k];
                const std::complex<float> v = data[start + k + half] * wf;
                data[start + k] = u + v;
                data[start + k + half] = u - v;
                w *= step;
            }
        }
    }
}
} // namespace ravik::app
