#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace ravik::app
{
// The audio-thread side of a spectrum display: a ring of the last 16384 samples and,
// at most once per hop, an ordered copy of it handed to the message thread by a
// pending flag, never by a lock.
class AnalyserTap
{
public:
    static constexpr int ringSize = 16384;
    static constexpr int ringLog2 = 14;

    AnalyserTap();
    ~AnalyserTap();
    AnalyserTap(const AnalyserTap&) = delete;
    AnalyserTap& operator=(const AnalyserTap&) = delete;

    // Audio thread: no locks, no allocation, no system calls. With `b` given the
    // tap records the mean of the two channels.
    void push(const float* a, const float* b, int n);

    // The owner, while no audio callback runs: a new device rate restarts the counts.
    void setRate(double rate);
    double rate() const { return rate_.load(); }
    int hop() const { return hop_; }

    void setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
    bool isEnabled() const { return enabled.load(std::memory_order_relaxed); }

    // Message thread: copies a pending snapshot (ringSize floats) into `dest` and
    // releases it; false when none is pending.
    bool takeSnapshot(float* dest, int& log2, int& newSamples);

private:
    struct Block;
    std::unique_ptr<Block> block;
    std::atomic<bool> enabled{false};
    std::atomic<double> rate_{48000.0};
    int hop_ = 1600;
};
} // namespace ravik::app
