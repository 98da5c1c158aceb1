#pragma once

#include "synth/Cab.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <future>
#include <vector>

namespace ravik::synth
{
// The calling thread's cancel flag: owned by the job's owner, which sets it when the
// work is no longer wanted. Null means never cancelled. Long computations of the
// synthesis read it per step; worker tasks are handed the pointer explicitly.
extern thread_local const std::atomic<bool>* cancelFlag;

// Installs a cancel flag for the calling thread for its lifetime; scopes nest.
class CancelScope
{
public:
    explicit CancelScope(const std::atomic<bool>* flag)
        : previous(cancelFlag)
    {
        cancelFlag = flag;
    }
    ~CancelScope() { cancelFlag = previous; }
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const std::atomic<bool>* previous;
};

inline bool isCancelled(const std::atomic<bool>* flag)
{
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

// clamp(hardware concurrency, 1, 4): what a render uses when asked for 0 threads.
std::size_t automaticThreads();

// Runs body(k) for k = 1..bins on `threads` workers: contiguous chunks, the first on the
// calling thread, the others as asynchronous tasks, all joined before returning. Every
// task works on its own copy of body, so a body may keep scratch memory. Stops at the
// next bin once the calling thread's cancel flag is set. An exception from any chunk is
// rethrown here after every task has finished.
template <typename Body>
void forEachBin(std::size_t bins, Body body, std::size_t threads)
{
    const std::atomic<bool>* flag = cancelFlag;
    threads = std::max<std::size_t>(threads, 1);
    const std::size_t chunk = (bins + threads - 1) / threads;
    auto run = [flag](Body& b, std::size_t first, std::size_t last)
    {
        for (std::size_t k = first; k <= last; ++k)
        {
            if (isCancelled(flag))
                return;
            b(k);
        }
    };
    std::vector<std::future<void>> tasks;
    for (std::size_t m = 1; m < threads; ++m)
    {
        const std::size_t first = m * chunk + 1;
        const std::size_t last = std::min((m + 1) * chunk, bins);
        if (first > last)
            break;
        tasks.push_back(
            std::async(std::launch::async, [run, body, first, last]() mutable { run(body, first, last); }));
    }
    std::exception_ptr error;
    try
    {
        run(body, 1, std::min(chunk, bins));
    }
    catch (...)
    {
        error = std::current_exception();
    }
    for (auto& task : tasks)
    {
        try
        {
            task.get();
        }
        catch (...)
        {
            if (!error)
                error = std::current_exception();
        }
    }
    if (error)
        std::rethrow_exception(error);
}

// Transform sizes render accepts: powers of two from 2 up to this.
inline constexpr std::size_t maxTransformSize = std::size_t{1} << 22;
// A room may enlarge the transform to hold its tail, but never beyond this.
inline constexpr std::size_t maxRoomTransformSize = std::size_t{1} << 19;

// The transform a render of `length` uses: `length` itself, or for a room (and a length
// above 8192) doubled until it holds the room's whole tail with 10 % to spare.
std::size_t transformSizeFor(const Cab& cab, std::size_t length);

// The impulse response of the cabinet heard by its microphone, at the Cab's rate and
// absolute level: min(length, length_ms) samples with a raised-cosine fade over
// tail_fade_ms. `length` is the transform size (a power of two, 2..maxTransformSize;
// anything else gives an empty result); threads 0 means automatic. A Cab without
// drivers gives `length` zeros. The result does not depend on the number of threads.
// When cancelled, the bins not yet computed stay silent and the caller discards it.
std::vector<double> render(const Cab& cab, std::size_t length, std::size_t threads);

// The earliest direct arrival at the microphone over every cone point, seconds; the
// time origin of an automatic render. 0 for a Cab without drivers.
double firstArrival(const Cab& cab);
} // namespace ravik::synth
