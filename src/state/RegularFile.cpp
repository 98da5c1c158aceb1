/*
 * Moves whole files through POSIX descriptors. openRegular hands out a descriptor only after
 * checking what was really opened; readRegular builds on it, collects the bytes up to a limit and
 * closes it again. writeAll stands apart and leaves its descriptor open for the caller.
 */
#include "state/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ravik::files
{
int openRegular(int dirFd, const char* name, int extraFlags, struct stat& st)
{
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat could
    // refuse it.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | extraFlags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

FileBytes readRegular(int dirFd, const char* name, std::size_t maxBytes, int extraFlags)
{
    FileBytes out;
    struct stat st
    {
    };
    const int fd = openRegular(dirFd, name, extraFlags, st);
    if (fd < 0)
        return out;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes)
    {
        ::close(fd);
        out.result = ReadResult::tooLarge;
        return out;
    }
    out.result = ReadResult::ok;
    char buffer[16384];
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            out.result = ReadResult::failed;
            break;
        }
        if (n == 0)
            break;
        out.bytes.append(buffer, static_cast<std::size_t>(n));
        // Tested after each append, so a growing file overshoots maxBytes by at most one
        // 16384-byte buffer.
        if (out.bytes.size() > maxBytes)
        {
            out.result = ReadResult::tooLarge; // grew while being read
            break;
        }
    }
    ::close(fd);
    if (out.result != ReadResult::ok)
        out.bytes.clear();
    return out;
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure, since retrying could loop forever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace ravik::files
