#pragma once

// Reading files that come from outside (a desktop's folder list, preset files, sample
// files, older products' files) without letting them stall the message thread: only
// regular files are opened for reading, never waiting on a FIFO or a device, and a read is
// bounded by the size the caller expects. And writing every byte of what we write.

#include <cstddef>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace ravik::files
{
// An open file descriptor, closed when it goes (which also lets go of a lock on it).
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : fd(fd)
    {
    }
    Descriptor(Descriptor&& other) noexcept
        : fd(std::exchange(other.fd, -1))
    {
    }
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }

private:
    int fd;
};

// A descriptor for reading the regular file `name` (relative to dirFd, which may be
// AT_FDCWD), opened without blocking and checked with fstat, so a FIFO, a device, a
// socket or a folder swapped in after any earlier check is refused. -1 for anything
// else; `st` holds what fstat said of the opened file.
int openRegular(int dirFd, const char* name, int extraFlags, struct stat& st);

enum class ReadResult
{
    ok,
    notOpened, // missing, unreadable, or not a regular file
    tooLarge,  // larger than the limit, or grew past it while being read
    failed,    // a read error
};

struct FileBytes
{
    ReadResult result = ReadResult::notOpened;
    std::string bytes; // the whole file when the result is ok
};

// The whole content of a regular file of at most maxBytes bytes.
FileBytes readRegular(int dirFd, const char* name, std::size_t maxBytes, int extraFlags = 0);

// Every byte to a file descriptor: write(2) may write less than asked (a signal, a full
// disk on the next call), and a file cut short must be seen as a failed write.
bool writeAll(int fd, const char* data, std::size_t size);
} // namespace ravik::files
