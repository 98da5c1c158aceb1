#pragma once
// Interposes pthread_mutex_lock to count the mutex locks taken while allocations are
// counted (see CountingNew.h). Like it, include it in exactly one source file of an
// executable of its own.

#include "CountingNew.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace allocation_count
{
inline std::atomic<long> locks{0};

using LockFunction = int (*)(pthread_mutex_t*);
inline LockFunction realLock()
{
    // glibc's dlsym takes its own internal locks, not this symbol, so this cannot recurse.
    static const auto real = reinterpret_cast<LockFunction>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}
} // namespace allocation_count

// Every mutex lock made through libc's public entry point passes here first.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (allocation_count::counting.load(std::memory_order_relaxed) || allocation_count::countingHere)
        allocation_count::locks.fetch_add(1, std::memory_order_relaxed);
    return allocation_count::realLock()(mutex);
}
