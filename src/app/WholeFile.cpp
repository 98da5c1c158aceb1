// The whole-file writer behind the settings file, presets and IR downloads.
#include "app/SettingsFile.h"

#include "app/DesktopFiles.h"
#include "state/RegularFile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ravik::app
{
namespace
{
using files::Descriptor;

// The kernel follows at most this many links in one path; a longer chain is taken for a loop.
constexpr int maxLinksFollowed = 40;

// The path a save replaces: `path` itself, or the end of its chain of symbolic links (which
// may not exist yet), so that a settings file kept elsewhere and linked here stays the one
// written. None for a loop or a link that cannot be read.
std::optional<std::string> endOfLinks(std::string path)
{
    for (int followed = 0; followed <= maxLinksFollowed; ++followed)
    {
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return path;
        std::string to(PATH_MAX, '\0');
        const auto n = ::readlink(path.c_str(), to.data(), to.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= to.size())
            return std::nullopt;
        to.resize(static_cast<std::size_t>(n));
        // A relative link is read from the link's own folder, without folding "..": the kernel
        // resolves it the same way.
        path = to[0] == '/' ? to : path.substr(0, path.rfind('/') + 1) + to;
    }
    return std::nullopt;
}

// Temporary files are named "." + the start of the final name + "." + 12 random letters or
// digits + ".tmp": short enough for any folder that takes the final name, hidden, and too many
// to guess, so a clash with another process only means drawing again.
constexpr std::size_t randomChars = 12;
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::string_view randomAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string temporaryStem(int dirFd, const std::string& name)
{
    const long nameMax = ::fpathconf(dirFd, _PC_NAME_MAX);
    const std::size_t room = nameMax > 0 ? static_cast<std::size_t>(nameMax) : 255;
    const std::size_t fixed = 2 + randomChars + temporarySuffix.size();
    return "." + desktop::utf8Prefix(name, room > fixed + 32 ? 32 : room > fixed ? room - fixed : 0) + ".";
}

std::string temporaryName(const std::string& stem)
{
    std::uint64_t bits = 0;
    // Without the kernel's random bytes, the process and the clock still part two processes'
    // names, and a clash only means drawing again.
    if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
        bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^
               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string name = stem;
    for (std::size_t i = 0; i < randomChars; ++i, bits /= randomAlphabet.size())
        name += randomAlphabet[bits % randomAlphabet.size()];
    return name + std::string(temporarySuffix);
}

bool isTemporaryOf(std::string_view entry, const std::string& stem)
{
    if (entry.size() != stem.size() + randomChars + temporarySuffix.size() || !entry.starts_with(stem) ||
        !entry.ends_with(temporarySuffix))
        return false;
    return entry.substr(stem.size(), randomChars).find_first_not_of(randomAlphabet) == std::string_view::npos;
}

// The temporary names of the writer before this one: "." + stem + "-new" + an optional number
// + the extension. That writer held no lock, so only files left for a while are taken as stale.
bool isOldTemporaryOf(std::string_view entry, const std::string& name, const struct stat& st)
{
    const auto dot = name.rfind('.');
    const auto stem = "." + name.substr(0, dot) + "-new";
    const auto extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (entry.size() < stem.size() + extension.size() || !entry.starts_with(stem) ||
        !entry.ends_with(extension))
        return false;
    const auto number = entry.substr(stem.size(), entry.size() - stem.size() - extension.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos &&
           st.st_mtime + 60 < ::time(nullptr);
}

// Removes the temporaries of saves that were killed before they could rename or remove their
// file. A writer holds an exclusive lock on its temporary from before the name exists until
// after it has been renamed, so one that can be locked has no writer left.
void removeStaleTemporaries(int dirFd, const std::string& name, const std::string& stem)
{
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir == nullptr)
    {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    while (const dirent* e = ::readdir(dir))
    {
        const std::string_view entry(e->d_name);
        if (entry.empty() || entry[0] != '.' || entry == "." || entry == "..")
            continue;
        struct stat st
        {
        };
        if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            !(isTemporaryOf(entry, stem) || isOldTemporaryOf(entry, name, st)))
            continue;
        const Descriptor held(::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened
        {
        };
        if (held.get() >= 0 && ::fstat(held.get(), &opened) == 0 && opened.st_ino == st.st_ino &&
            opened.st_dev == st.st_dev && ::flock(held.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dirFd, e->d_name, 0);
    }
    ::closedir(dir);
}

// What a new file is given in place of the one it replaces.
struct Kept
{
    bool exists = false;
    struct stat st
    {
    };
};

// Gives the new file the replaced file's owner and permission bits, where the process and the
// file system allow: another user's file written by root stays that user's, and a file system
// without Unix modes (a FAT stick) leaves the private mode the file was made with.
void takeOver(int fd, const Kept& kept)
{
    if (!kept.exists)
        return;
    if (kept.st.st_uid != ::geteuid() || kept.st.st_gid != ::getegid())
        (void)::fchown(fd, kept.st.st_uid, kept.st.st_gid);
    (void)::fchmod(fd, kept.st.st_mode & 07777); // after fchown, which clears set-id bits
}

bool fill(int fd, const Kept& kept, const void* data, std::size_t size)
{
    takeOver(fd, kept);
    bool ok = files::writeAll(fd, static_cast<const char*>(data), size);
    // The rename must not reach the disk before the text does, or a crash could leave an
    // empty file where the old one was.
    return ::fsync(fd) == 0 && ok;
}

// A written, locked file in `dirFd` under a fresh temporary name (returned in `temp`): first as
// a file without a name that is linked in only once it is complete, so a killed save leaves
// nothing; where the file system has no such files, a named file from the start.
Descriptor writeTemporary(int dirFd, const std::string& stem, const Kept& kept, const void* data,
                          std::size_t size, std::string& temp)
{
    // Created private; takeOver gives it the replaced file's bits before any byte is written.
    const mode_t createMode = kept.exists ? 0600 : 0644;
    constexpr int attempts = 16;
    if (Descriptor fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode)); fd.get() >= 0)
    {
        if (::flock(fd.get(), LOCK_EX) != 0 || !fill(fd.get(), kept, data, size))
            return Descriptor();
        const auto self = "/proc/self/fd/" + std::to_string(fd.get());
        for (int i = 0; i < attempts; ++i)
        {
            temp = temporaryName(stem);
            if (::linkat(AT_FDCWD, self.c_str(), dirFd, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return fd;
            if (errno != EEXIST)
                break; // no /proc: written again under a name
        }
    }
    for (int i = 0; i < attempts; ++i)
    {
        temp = temporaryName(stem);
        Descriptor fd(::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode));
        if (fd.get() < 0 && errno == EEXIST)
            continue;
        if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX) != 0)
            return Descriptor();
        // Another save may have taken the new file for a stale one in the moment before it was
        // locked; then this one starts again under another name.
        struct stat st
        {
        };
        if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0)
            continue;
        if (fill(fd.get(), kept, data, size))
            return fd;
        ::unlinkat(dirFd, temp.c_str(), 0);
        return Descriptor();
    }
    return Descriptor();
}
} // namespace

bool replaceFileWhole(const juce::File& target, const void* data, std::size_t size)
{
    if (target == juce::File() || target.isDirectory() || !target.getParentDirectory().createDirectory())
        return false;
    const auto path = endOfLinks(target.getFullPathName().toStdString());
    if (!path)
        return false;
    const auto slash = path->rfind('/');
    const auto name = path->substr(slash + 1);
    const Descriptor dir(
        ::open(slash == 0 ? "/" : path->substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (name.empty() || dir.get() < 0)
        return false;

    Kept kept;
    if (::fstatat(dir.get(), name.c_str(), &kept.st, AT_SYMLINK_NOFOLLOW) == 0)
    {
        kept.exists = S_ISREG(kept.st.st_mode);
        if (S_ISDIR(kept.st.st_mode))
            return false;
        // The folder may let a new file take the place of one its user may not write (a file
        // made read-only, another user's file): such a file is left as it is.
        if (kept.exists && ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
    }

    const auto stem = temporaryStem(dir.get(), name);
    removeStaleTemporaries(dir.get(), name, stem);
    std::string temp;
    // The temporary stays locked (its descriptor open) until it has its final name.
    const Descriptor written = writeTemporary(dir.get(), stem, kept, data, size, temp);
    if (written.get() < 0)
        return false;
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0)
        return true;
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return false;
}
} // namespace ravik::app
