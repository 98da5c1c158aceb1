#pragma once

// A file from outside read on the message thread: only a regular file, opened without
// following a link and without blocking (a FIFO or a device would block the open or the
// read, a link could lead to either), and no larger than the caller's limit (a huge file
// would stall the thread).

#include <cstddef>
#include <string>

namespace ravik::app
{
struct RegularFileRead
{
    enum class Outcome
    {
        read,
        missing,
        notRegular, // or its own metadata cannot be read
        tooLarge,   // also one that grew past the limit while it was read
        failed,     // a regular file that could not be opened or read
    };
    Outcome outcome = Outcome::failed;
    std::string bytes; // the whole file when it was read
};

// The entry `name` of the folder open as `dirFd` (AT_FDCWD: a path from the working folder).
RegularFileRead readRegularFile(int dirFd, const char* name, std::size_t maxBytes);
} // namespace ravik::app
