/*
 * Turns an impulse response of any usable rate into one the partitioned convolver can run, and
 * guards the audio path around it. An IR is resampled to the running rate, scaled by a loudness
 * gain and held as pending until the convolver accepts it, so a refused install can be tried again
 * later. prepare has to come before setIr, because the resampling and the gain both depend on the
 * rate it stores. Until preparation succeeds, runBlock writes silence.
 */
#include "audio/Convolver.h"

#include "audio/FftInPlace.h"
#include "audio/Resample.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

namespace ravik::app
{
// The test is a negated <= because NaN fails every comparison and so enters the branch too. An
// input of -3.0e6 becomes -1.0e6, while infinity becomes 0.
void sanitiseInput(float* samples, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    for (int i = 0; i < n; ++i)
        if (const float x = samples[i]; !(std::abs(x) <= loudestInput))
            samples[i] = std::isfinite(x) ? std::copysign(loudestInput, x) : 0.0f;
}

bool Convolver::prepare(double sampleRate, int maxBlock, int channelCount)
{
    // Clearing these first means a refused rate leaves the block silent with nothing waiting. The
    // owner must hand its IR over again after each call.
    ready = false;
    pending = false;
    pendingChannelCount = 0;
    pendingLength = 0;
    // Written as a negation so that a NaN rate is refused as well.
    if (!(sampleRate > 0.0 && sampleRate <= 3.0e6))
        return false;
    rate = sampleRate;
    channels = channelCount;
    const int maxLength = static_cast<int>(
        std::min(std::ceil(sampleRate), static_cast<double>(PartitionedConvolver::maxIrLength)));
    const int crossfade = std::max(1, static_cast<int>(std::lround(sampleRate * 0.05)));
    ready = convolver.configure(PartitionedConvolver::firstPartitionFor(maxBlock), maxLength, crossfade,
                                channelCount, sampleRate);
    return ready;
}

void Convolver::setIr(const float* const* irChannels, int channelCount, int length, double irRate)
{
    if (irChannels == nullptr || length < 1)
        return;
    const int n = std::clamp(channelCount, 1, 2);
    // The tolerance is relative: at 48000 Hz, a difference up to 0.048 Hz counts as equal. An IR
    // rate below 8000 or not finite is not trusted, and the samples are taken as they are.
    const bool resampling =
        irRate >= 8000.0 && std::isfinite(irRate) && std::abs(irRate - rate) > 1e-6 * std::max(irRate, rate);
    // The work goes into a local list, so an early return leaves an IR that is already pending
    // untouched.
    std::vector<std::vector<float>> prepared;
    for (int i = 0; i < n; ++i)
    {
        if (irChannels[i] == nullptr)
            return;
        if (resampling)
            prepared.push_back(resample(irChannels[i], length, irRate, rate, {32, 8.0, 0.95}));
        else
            prepared.emplace_back(irChannels[i], irChannels[i] + length);
        if (prepared.back().empty())
            return;
    }
    const int preparedLength = static_cast<int>(prepared.front().size());
    // One gain serves all channels, which keeps their balance.
    const float gain = normalisationGain(prepared, preparedLength);
    for (auto& channel : prepared)
        for (auto& sample : channel)
            sample *= gain;
    pendingChannels = std::move(prepared);
    pendingChannelCount = n;
    pendingLength = preparedLength;
    pending = true;
    installPending();
}

bool Convolver::installPending()
{
    if (!pending)
        return true;
    if (!ready)
        return false;
    const float* list[2] = {pendingChannels[0].data(),
                            pendingChannelCount > 1 ? pendingChannels[1].data() : pendingChannels[0].data()};
    // Channels of one IR may differ in length after resampling; never read past the shorter.
    int length = pendingLength;
    for (int i = 0; i < pendingChannelCount; ++i)
        length = std::min(length, static_cast<int>(pendingChannels[static_cast<std::size_t>(i)].size()));
    // A mono IR for a convolver with more than one channel is sent as two channels, both pointing
    // at the same samples.
    const int count = (pendingChannelCount == 1 && convolver.channelCount() == 1) ? 1 : 2;
    if (convolver.install(1, list, count, length))
        pending = false;
    return !pending;
}

float Convolver::normalisationGain(const std::vector<std::vector<float>>& prepared, int length) const
{
    // At most one second is measured. The FFT size is a power of two at least twice that, up to
    // 2^21: 48000 samples need 96000 and get 131072.
    long long used = std::min<long long>(std::max(0, length), std::lround(rate));
    int size = 256;
    while (size < 2 * used && size < (1 << 21))
        size *= 2;
    used = std::min<long long>(used, size);

    const int bins = size / 2;
    std::vector<double> power(static_cast<std::size_t>(bins) + 1, 0.0);
    std::vector<std::complex<float>> buffer(static_cast<std::size_t>(size));
    for (const auto& channel : prepared)
    {
        std::fill(buffer.begin(), buffer.end(), std::complex<float>{});
        const auto count = std::min<long long>(static_cast<long long>(channel.size()), used);
        for (long long i = 0; i < count; ++i)
            buffer[static_cast<std::size_t>(i)] = {channel[static_cast<std::size_t>(i)], 0.0f};
        fftInPlace(buffer.data(), size, false);
        for (int k = 0; k <= bins; ++k)
        {
            const auto& x = buffer[static_cast<std::size_t>(k)];
            const double re = x.real();
            // A real signal has no imaginary part at DC and Nyquist, so whatever is there is
            // dropped.
            const double im = (k == 0 || k == bins) ? 0.0 : x.imag();
            power[static_cast<std::size_t>(k)] += re * re + im * im;
        }
    }
    const double c = std::max<double>(1.0, static_cast<double>(prepared.size()));
    double energy = 0.0;
    double weights = 0.0;
    for (int k = 1; k <= bins; ++k)
    {
        const double f = k * rate / size;
        // The weight falls from nearly 1 at low frequencies to 0.5 at 2000 Hz and 0.2 at 4000 Hz.
        // DC is left out, as the loop starts at bin 1.
        const double w = 1.0 / (1.0 + (f / 2000.0) * (f / 2000.0));
        energy += w * power[static_cast<std::size_t>(k)] / c;
        weights += w;
    }
    const double mean = weights > 0.0 ? energy / weights : 0.0;
    // Below -60 dB, or when the mean is NaN, there is nothing sensible to scale, so the gain stays
    // 1.
    if (!(mean >= std::pow(10.0, -6.0)))
        return 1.0f;
    // A mean power of 0.25 gives about +6 dB, which is an amplitude gain of 2.
    const float db = std::clamp(-10.0f * std::log10(static_cast<float>(mean)), -30.0f, 30.0f);
    return std::pow(10.0f, db / 20.0f);
}

void Convolver::runBlock(const float* const* in, float* const* out, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (n <= 0)
        return;
    if (!ready || !convolver.isConfigured() || convolver.channelCount() != channels)
    {
        for (int c = 0; c < channels; ++c)
            std::memset(out[c], 0, static_cast<std::size_t>(n) * sizeof(float));
        return;
    }
    convolver.runBlock(in, out, n);
}
} // namespace ravik::app
