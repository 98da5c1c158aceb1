#pragma once

#include "audio/AlignedBuffer.h"
#include "audio/Fft.h"

#include <array>
#include <atomic>

namespace ravik::app
{
// Zero-latency convolution of one or two channels: a direct head FIR of the first
// partition, then uniformly partitioned FFT levels whose partition doubles until it
// reaches 2048 samples, the last level repeated as often as the IR needs. Two IR
// sets share one input history, so a new IR written into the idle set on the message
// thread sounds complete from its first sample and is crossfaded in on the audio thread.
class PartitionedConvolver
{
public:
    static constexpr int maxLevels = 16;
    static constexpr int maxFirstPartition = 1 << 24;
    static constexpr int maxIrLength = 1 << 24;
    // The handshake word between the message thread and the audio thread.
    enum Handshake : int
    {
        idle = 0,
        loaded = 1,
        crossfading = 2
    };

    struct LevelPlan
    {
        int h = 0;
        int m = 0;
        int offset = 0;
        int fftSize = 0;
    };

    PartitionedConvolver() = default;
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    // Owner's preparation, never concurrent with processing. Resets history, both
    // IR sets (to silence), the handshake and the crossfade.
    bool configure(int firstPartition, int maxLength, int crossfadeLength, int channels);

    // Message thread: writes the idle set and raises the handshake from idle to loaded.
    // One IR per output channel; refused while a previous IR is still being taken over.
    bool install(int layout, const float* const* irs, int count, int length);

    // Audio thread: the per-block step. `in` and `out` may be the same buffers.
    void runBlock(const float* const* in, float* const* out, int n);
    void process(const float* const* in, float* const* out, int from, int to);
    void processCrossfade(const float* const* in, float* const* out, int n);

    bool isConfigured() const { return configured; }
    int channelCount() const { return channels; }
    int levelCount() const { return levels; }
    int firstPartition() const { return n0; }
    int coveredLength() const;
    const LevelPlan& levelPlan(int i) const { return plan[static_cast<std::size_t>(i)]; }
    int handshakeWord() const { return handshake.load(std::memory_order_acquire); }
    int crossfadeLength() const { return configuredCrossfade; }

private:
    struct Level
    {
        ravik::Fft audioFft;
        ravik::Fft loaderFft;
        std::array<AlignedBuffer, 2> window;
        std::array<AlignedBuffer, 2> delay;
        int fill = 0;
        int slot = 0;
    };
    struct IrChannel
    {
        // Reversed, so that the head FIR is a straight dot product with the history.
        AlignedBuffer headTapsReversed;
        std::array<AlignedBuffer, maxLevels> spectra;
        std::array<int, maxLevels> filled{};
    };
    struct IrSet
    {
        int layout = 1;
        int channelCount = 0;
        std::array<IrChannel, 2> channels;
        std::array<std::array<AlignedBuffer, 2>, maxLevels> outputBlocks;
    };

    bool allocate();
    void releaseAll();
    void loadChannel(IrChannel& channel, const float* ir, int length);
    void renderLevelBlock(IrSet& set, int level, int slot);
    void processChunk(const float* const* in, float* const* out, int from, int count, bool crossfade);
    void renderSetOutput(const IrSet& set, int channel, int count, float* dst) const;
    int chunkLimit() const;

    std::array<Level, maxLevels> level;
    std::array<LevelPlan, maxLevels> plan{};
    std::array<IrSet, 2> sets;
    // Per channel: the last n0 - 1 inputs followed by the current chunk, oldest first.
    std::array<AlignedBuffer, 2> history;
    AlignedBuffer accumulator, inverseResult, loaderBuffer;
    // Per channel, the old and the new set's output during a crossfade chunk.
    std::array<AlignedBuffer, 2> crossfadeOld, crossfadeNew;

    std::atomic<int> handshake{idle};
    bool configured = false;
    bool mono = false;
    int n0 = 0;
    int maxChunk = 0;
    int levels = 0;
    int channels = 2;
    int active = 0;
    int crossfadePosition = 0;
    int runningCrossfade = 1;
    int configuredCrossfade = 1;
};
} // namespace ravik::app
