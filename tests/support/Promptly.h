#pragma once

// Tells a hang from a slow answer for calls that read files from outside. The calls under
// test take microseconds to milliseconds, so a few seconds separate the two even on a busy
// machine; this is no speed measure (those are benchmarks).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

namespace tessaly::test
{
// Whether `call` returns within two seconds. A call blocked on a FIFO is let go by
// `release` so that the test can go on; one that still runs after that (reading a device
// without end) ends the test program.
inline bool returnsPromptly(const std::function<void()>& call, const std::function<void()>& release)
{
    auto finished = std::make_shared<std::promise<void>>();
    auto done = finished->get_future();
    std::thread([call, finished] { call(), finished->set_value(); }).detach();
    if (done.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        return true;
    release();
    if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready)
    {
        std::fprintf(stderr, "a call never returned\n");
        std::abort();
    }
    return false;
}

// Lets a reader blocked in opening the FIFO go on (to an empty read).
inline void unblockFifo(const std::filesystem::path& fifo)
{
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}
} // namespace tessaly::test
