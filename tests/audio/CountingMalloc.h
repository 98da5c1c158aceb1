#pragma once
// Replaces the C allocator's entry points (malloc, free and their kin, over glibc's own) to
// count allocations and frees while `counting` is set, or on a thread that sets
// `countingHere`. It sees more than CountingNew.h: libstdc++'s operator new allocates
// through malloc, and so do JUCE's HeapBlock and AudioBuffer and the code of a loaded
// plug-in module. Include it in exactly one source file of an executable of its own, never
// together with CountingNew.h (they count into the same names).

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C"
{
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* p);
}

namespace allocation_count
{
inline std::atomic<bool> counting{false};
// Counts only what the thread that sets it allocates, so that the process's other threads
// (timers, job pools, a module's message thread) do not show up in a count meant for the
// audio thread.
inline thread_local bool countingHere = false;
inline std::atomic<long> allocations{0};
inline std::atomic<long> frees{0};

inline bool armed()
{
    return counting.load(std::memory_order_relaxed) || countingHere;
}
inline void* allocated(void* p)
{
    if (armed())
        allocations.fetch_add(1, std::memory_order_relaxed);
    return p;
}
} // namespace allocation_count

extern "C"
{
void* malloc(std::size_t size) noexcept
{
    return allocation_count::allocated(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) noexcept
{
    return allocation_count::allocated(__libc_calloc(count, size));
}
// A reallocation is counted as one allocation (and a free of the old block when it had one).
void* realloc(void* p, std::size_t size) noexcept
{
    if (p != nullptr && allocation_count::armed())
        allocation_count::frees.fetch_add(1, std::memory_order_relaxed);
    return allocation_count::allocated(__libc_realloc(p, size));
}
void* memalign(std::size_t alignment, std::size_t size) noexcept
{
    return allocation_count::allocated(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
{
    return allocation_count::allocated(__libc_memalign(alignment, size));
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
{
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *out = allocation_count::allocated(p);
    return 0;
}
void* valloc(std::size_t size) noexcept
{
    return allocation_count::allocated(__libc_valloc(size));
}
void* pvalloc(std::size_t size) noexcept
{
    return allocation_count::allocated(__libc_pvalloc(size));
}
void free(void* p) noexcept
{
    if (p != nullptr && allocation_count::armed())
        allocation_count::frees.fetch_add(1, std::memory_order_relaxed);
    __libc_free(p);
}
}
