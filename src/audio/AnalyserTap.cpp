/*
 * Collects samples on the audio thread and passes ordered copies to one reader. The pending flag
 * decides who owns the snapshot fields: push writes them only while it is 0, takeSnapshot reads
 * them only while it is 1, and each side hands over by its last store.
 */
#include "audio/AnalyserTap.h"

#include <algorithm>
#include <cmath>

namespace ravik::app
{
struct alignas(64) AnalyserTap::Block
{
    float ring[ringSize]{};
    std::uint64_t written = 0;
    std::uint64_t lastSnapshot = 0;
    // Stays at -1 until the first snapshot after a restart, which lets that one skip the hop test.
    int marker = -1;
    std::atomic<std::uint8_t> pending{0};
    float snapshot[ringSize]{};
    int snapshotSize = ringSize;
    int snapshotLog2 = ringLog2;
    int snapshotNew = 0;
};

AnalyserTap::AnalyserTap()
    : block(std::make_unique<Block>())
{
}

AnalyserTap::~AnalyserTap() = default;

void AnalyserTap::push(const float* a, const float* b, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (!isEnabled() || a == nullptr || n <= 0)
        return;
    auto& k = *block;
    constexpr std::uint64_t mask = ringSize - 1;
    for (int i = 0; i < n; ++i)
    {
        k.ring[k.written & mask] = b != nullptr ? (a[i] + b[i]) * 0.5f : a[i];
        ++k.written;
    }
    if (k.written < ringSize)
        return;
    if (k.marker == ringLog2 && k.written - k.lastSnapshot < static_cast<std::uint64_t>(std::max(1, hop_)))
        return;
    // The reader still owns the last copy. lastSnapshot stays put, so the next snapshot's
    // new-sample count includes those that arrived meanwhile, up to ringSize.
    if (k.pending.load(std::memory_order_acquire) != 0)
        return;
    // The oldest sample sits where the next write would go: after 20000 samples start is 3616, so
    // 12768 samples are copied from there and then the first 3616.
    const auto start = static_cast<std::size_t>(k.written & mask);
    std::copy(k.ring + start, k.ring + ringSize, k.snapshot);
    std::copy(k.ring, k.ring + start, k.snapshot + (ringSize - start));
    k.snapshotSize = ringSize;
    k.snapshotLog2 = ringLog2;
    k.snapshotNew = static_cast<int>(std::min<std::uint64_t>(k.written - k.lastSnapshot, ringSize));
    k.lastSnapshot = k.written;
    k.marker = ringLog2;
    k.pending.store(1, std::memory_order_release);
}

void AnalyserTap::setRate(double rate)
{
    rate_.store(rate);
    // About 30 snapshots a second: 1600 samples at 48 kHz.
    hop_ = std::max(256, static_cast<int>(std::lround(rate / 30.0)));
    block->written = 0;
    block->lastSnapshot = 0;
    block->marker = -1;
}

bool AnalyserTap::takeSnapshot(float* dest, int& log2, int& newSamples)
{
    auto& k = *block;
    if (k.pending.load(std::memory_order_acquire) == 0)
        return false;
    std::copy(k.snapshot, k.snapshot + ringSize, dest);
    log2 = k.snapshotLog2;
    newSamples = k.snapshotNew;
    k.pending.store(0, std::memory_order_release);
    return true;
}
} // namespace ravik::app
