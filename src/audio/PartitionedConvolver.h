#pragma once

#include "audio/AlignedBuffer.h"
#include "audio/Fft.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ravik::app
{
// Zero-latency convolution of one or two channels with a non-uniform partition plan.
//
// The head level has the partition size P0 taken from the host's largest block. Its
// first partition is convolved on every call, however short, through a transform of
// the current block as far as it has arrived (zero-padded), which is what keeps the
// latency at zero; its further partitions are summed once per P0 block. Every later
// level has a partition P at offset 2P or beyond: its output for the next P samples is
// due a whole period after its input block completes, so its transforms and spectrum
// sums are spread over the P0 blocks of that period by a schedule fixed at configure
// time, and no single callback carries a whole level's work. Partitions grow only as
// far into the IR as a uniformly partitioned convolver of that length would spend on
// one block anyway, so the largest piece of work stays below what such a convolver
// spends on every block.
//
// Two IR sets share the input history and every spectrum delay line, so a new IR written
// into the idle set on the message thread is crossfaded in from the next block on the
// audio thread and sounds complete from its first sample. For that, a level that no
// playing IR reaches either keeps its delay line current with its forward transforms, or,
// where the owner gives the sample rate and transforming a whole history again costs
// only a small share of a head block's real time, rests: the IR that reaches it again
// transforms the past windows it reads, from the input ring, in the block it takes over.
class PartitionedConvolver
{
public:
    static constexpr int maxLevels = 16;
    static constexpr int maxFirstPartition = 1 << 24;
    static constexpr int maxIrLength = 1 << 24;
    // The head transform has 2·P0 points.
    static constexpr int minHeadPartition = ravik::Fft::minSize / 2;
    // Beyond this, the head's per-call transform costs more than splitting a long host
    // block into several head blocks.
    static constexpr int maxHeadPartition = 1024;
    // The largest partition: its transform is the largest indivisible piece of work that
    // lands in one callback.
    static constexpr int maxPartition = 8192;
    // An idle level's transforms are spread over its period from this many head blocks on,
    // in halves and from the second count on in quarters.
    static constexpr int minSpreadSlots = 8;
    static constexpr int minQuarterSpreadSlots = 16;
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

    // The first partition an owner passes for a host whose blocks are at most `maxBlock`.
    static int firstPartitionFor(int maxBlock);

    // Owner's preparation, never concurrent with processing. `firstPartition` is a power
    // of two, normally firstPartitionFor(the prepared maximum block); the plan's head
    // partition is chosen from it. Resets history, both IR sets (to silence), the
    // handshake and the crossfade. `sampleRate` (0: unknown) only decides whether idle
    // levels may rest.
    bool configure(int firstPartition, int maxLength, int crossfadeLength, int channels,
                   double sampleRate = 0.0);

    // Message thread: writes the idle set and raises the handshake from idle to loaded.
    // One IR per output channel; refused while a previous IR is still being taken over.
    bool install(int layout, const float* const* irs, int count, int length);

    // Audio thread: the per-block step. `in` and `out` may be the same buffers.
    void runBlock(const float* const* in, float* const* out, int n);

    bool isConfigured() const { return configured; }
    int channelCount() const { return channels; }
    // Level 0 is the head level (offset 0); every later level has offset 2h or beyond.
    int levelCount() const { return levels; }
    int headPartition() const { return levels > 0 ? plan[0].h : 0; }
    int coveredLength() const;
    const LevelPlan& levelPlan(int i) const { return plan[static_cast<std::size_t>(i)]; }
    // Whether levels that no playing IR reaches do no work.
    bool idleLevelsRest() const { return restWhenIdle; }
    int handshakeWord() const { return handshake.load(std::memory_order_acquire); }

private:
    enum class Step : std::uint8_t
    {
        forward,
        accumulate,
        inverse
    };
    // One indivisible piece of a level's work in its period, run at the end of head block
    // `slot` of the period.
    struct Unit
    {
        int slot = 0;
        Step step = Step::forward;
        int channel = 0;
        int part = 0;
    };
    struct Level
    {
        ravik::Fft audioFft;
        ravik::Fft loaderFft;
        // Per channel: spectra of the last m + 1 input windows (the head level: m).
        std::array<AlignedBuffer, 2> delay;
        std::vector<Unit> units;
        int slots = 1;   // head blocks per period
        int current = 0; // delay-line index of this period's input spectrum
        int next = 0;    // index of the next unit to run in this period
        int readHalf = 0;
        int periodStart = 0; // ring index where this period's input began
        // A level that no playing IR reaches runs only its forward transforms, which keep
        // its delay line current for the next IR, cut into steps where the period allows.
        bool live = false;
        ravik::SpreadForward spread;
        int spreadRadix = 4;
        std::vector<int> spreadSlots; // per channel, per step: the head block it runs in
        int spreadNext = 0;           // index of the next step in this period
        int forwarded = 0;            // channels whose spectrum of this period is written
        // How many spectra before this period's are those of their windows, in every
        // channel: the whole history, unless the level rests.
        int history = 0;
    };
    struct IrChannel
    {
        // Partition spectra, scaled by 1/fftSize so that inverse transforms need no scaling.
        std::array<AlignedBuffer, maxLevels> spectra;
        std::array<int, maxLevels> filled{};
    };
    struct IrSet
    {
        std::array<IrChannel, 2> channels;
        // Per level and channel: the spectrum sum in progress (the head level: the sum
        // of its later partitions for the current block), and for the scheduled levels two
        // output halves of h samples, one read while the other is made.
        std::array<std::array<AlignedBuffer, 2>, maxLevels> sums;
        std::array<std::array<AlignedBuffer, 2>, maxLevels> blocks;
    };

    bool planLevels(int firstPartition, int maxLength, std::array<LevelPlan, maxLevels>& out,
                    int& count) const;
    void scheduleUnits();
    bool allocate();
    void releaseAll();
    void loadChannel(IrChannel& channel, const float* ir, int length);
    // Both only once configured.
    void process(const float* const* in, float* const* out, int from, int to);
    void processCrossfade(const float* const* in, float* const* out, int n);
    void processChunk(const float* const* in, float* const* out, int from, int count, bool crossfade);
    void headOutput(IrSet& set, int c, int count, float* dst);
    void finishHeadBlock(bool crossfade);
    void sumHeadTail(IrSet& set, int c);
    void runUnit(int level, const Unit& u, IrSet* const* sets, int setCount);
    void catchUp(IrSet& set);
    // Transforms the windows of level li whose spectra `depth` periods back are missing.
    void rebuildHistory(std::size_t li, int depth);
    // Whether any of the set's channels has a partition at level li.
    bool reaches(const IrSet& set, std::size_t li) const;
    void updateLive(bool crossfade);
    // Channel c's window of this period into level li's delay line, in one piece.
    void forwardWindow(std::size_t li, int c);
    void runSpreadSteps(std::size_t li, int slot);
    void readRing(int c, int start, int count, float* dst) const;
    // The forward transform of fft.size() samples of channel c's ring from `start`.
    void transformRing(ravik::Fft& fft, int c, int start, float* out);
    int delayLineLength(std::size_t li) const;
    // Channel c's spectrum in level li's delay line, `back` windows before index `from`.
    float* delaySpectrum(std::size_t li, int c, int from, int back = 0);
    void advanceDelay(std::size_t li);
    // Adds partition `part` of the set's IR, times the input spectrum `back` windows before
    // the current one, into the set's sum in progress.
    void accumulatePart(std::size_t li, int c, IrSet& set, int part, int back);
    // The output block of h samples made from the set's spectrum sum.
    void writeBlock(std::size_t li, int c, IrSet& set, float* dst);

    std::array<Level, maxLevels> level;
    std::array<LevelPlan, maxLevels> plan{};
    std::array<IrSet, 2> sets;
    // Per channel: the input, as a ring long enough for every level's window.
    std::array<AlignedBuffer, 2> ring;
    AlignedBuffer headSum;
    // The incoming set's output during a crossfade chunk, one channel at a time; the
    // outgoing set's is written to the output first and blended there.
    AlignedBuffer crossfadeIncoming;

    std::atomic<int> handshake{idle};
    bool configured = false;
    bool restWhenIdle = false;
    int n0 = 0;
    int levels = 0;
    int channels = 2;
    int ringMask = 0;
    int writePos = 0;
    int fill = 0;       // samples of the current head block received so far
    int headBlocks = 0; // head blocks completed, modulo the longest period's count
    int hyperSlots = 1;
    int active = 0;
    int crossfadePosition = 0;
    int runningCrossfade = 1;
    int configuredCrossfade = 1;
};
} // namespace ravik::app
