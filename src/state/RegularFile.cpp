#include "state/RegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravik::app
{

RegularFileRead readRegularFile(int dirFd, const char* name, std::size_t maxBytes)
{
    using Outcome = RegularFileRead::Outcome;
    RegularFileRead file;
    struct stat st
    {
    };
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    {
        file.outcome = errno == ENOENT ? Outcome::missing : Outcome::notRegular;
        return file;
    }
    if (!S_ISREG(st.st_mode))
    {
        file.outcome = Outcome::notRegular;
        return file;
    }
    if (st.st_size > static_cast<off_t>(maxBytes))
    {
        file.outcome = Outcome::tooLarge;
        return file;
    }
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return file;
    file.outcome = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? Outcome::read : Outcome::failed;
    char buffer[16384];
    while (file.outcome == Outcome::read)
    {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            file.outcome = n == 0 ? Outcome::read : Outcome::failed;
            break;
        }
        file.bytes.append(buffer, static_cast<std::size_t>(n));
        if (file.bytes.size() > maxBytes)
            file.outcome = Outcome::tooLarge;
    }
    ::close(fd);
    if (file.outcome != Outcome::read)
        file.bytes.clear();
    return file;
}

} // namespace ravik::app
