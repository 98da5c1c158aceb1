#pragma once

#include <vector>

namespace ravik::app
{
struct ResampleOptions
{
    int halfWidth = 32;
    double beta = 8.0;
    double cutoff = 0.95;
};

// Kaiser-windowed sinc interpolation from one rate to another; empty on any
// rejected input. Message thread.
std::vector<float> resample(const float* in, int n, double fromRate, double toRate,
                            ResampleOptions options = {});

// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x);
} // namespace ravik::app
