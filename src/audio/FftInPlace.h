#pragma once

#include <complex>

namespace ravik::app
{
// Iterative radix-2 transform of n complex values (n a power of two), unscaled.
// Message thread: the spectrum analysers and the loudness gain.
void fftInPlace(std::complex<float>* data, int n, bool inverse);
} // namespace ravik::app
