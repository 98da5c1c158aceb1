#pragma once

// Every byte to a file descriptor: write(2) may write less than asked (a signal, a pipe, a
// full disk on the next call), and a file cut short must be seen as a failed write.

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace ravik::app
{
inline bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace ravik::app
