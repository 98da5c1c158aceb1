#pragma once

#include "audio/PartitionedConvolver.h"

#include <vector>

namespace ravik::app
{
// Louder than anything a chain of plug-ins or an audio interface means to send (+120 dBFS),
// and small enough that the convolver's sums over the longest IR stay far from float overflow.
constexpr float loudestInput = 1.0e6f;

// Audio thread: NaN and infinities become 0, larger values +-loudestInput. A plug-in before
// ours, or a JACK client feeding our input, may send them; one of them in the convolver's
// history would spoil the output for the whole length of the IR.
void sanitiseInput(float* samples, int n);

// The convolution block that an audio owner embeds: the running rate, the channel
// count, a ready flag, the partitioned convolver and the IR waiting for the handshake.
class Convolver
{
public:
    double rate = 48000.0;
    int channels = 2;
    bool ready = false;
    PartitionedConvolver convolver;

    std::vector<std::vector<float>> pendingChannels;
    int pendingChannelCount = 0;
    int pendingLength = 0;
    bool pending = false;

    // Owner's preparation, never concurrent with runBlock: drops any pending IR and, for a
    // rate above 0 and at most 3 MHz, configures for that rate, host blocks of at most
    // `maxBlock` and `channelCount` channels, with IRs of up to one second and crossfades
    // of 50 ms. Returns `ready`.
    bool prepare(double sampleRate, int maxBlock, int channelCount);

    // Message thread: resamples to `rate`, applies the loudness gain and installs, or
    // leaves the result pending while a crossfade runs. The newest IR always wins.
    void setIr(const float* const* irChannels, int channelCount, int length, double irRate);

    // Message thread: true exactly when nothing is left pending.
    bool installPending();

    // Message thread: the gain that brings the IR's low-weighted mean power to 0 dB,
    // within -30..+30 dB.
    float normalisationGain(const std::vector<std::vector<float>>& prepared, int length) const;

    // Audio thread: the block step in place or from `in` to `out`; silence for the wet
    // signal while not ready or prepared for another channel count.
    void runBlock(const float* const* in, float* const* out, int n);
};
} // namespace ravik::app
