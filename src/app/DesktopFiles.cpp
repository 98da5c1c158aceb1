#include "app/DesktopFiles.h"

#include "state/RegularFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravik::app::desktop
{
namespace
{
constexpr std::string_view infoSuffix = ".trashinfo";

// Creates the folder and any missing parents, private to the user as the trash must be.
bool makeFolders(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The name in the trash for the n-th try: the file's own name, then "name.2", "name.3", ...
// shortened so that "<name>.trashinfo" still fits in a folder entry.
std::string trashName(const std::string& name, int n)
{
    const std::string suffix = n == 1 ? std::string() : "." + std::to_string(n);
    const std::size_t room = NAME_MAX - infoSuffix.size() - suffix.size();
    return utf8Prefix(name, room) + suffix;
}

// A copy for a trash on another file system: regular files only, the original removed only
// once the copy is complete on disk.
bool copyThenRemove(const std::string& from, const std::string& to)
{
    struct stat st
    {
    };
    const int in = files::openRegular(AT_FDCWD, from.c_str(), O_NOFOLLOW, st);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0)
    {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(65536);
    for (;;)
    {
        const auto n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (!files::writeAll(out, buffer.data(), static_cast<std::size_t>(n)))
        {
            ok = false;
            break;
        }
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    ok = ok && ::unlink(from.c_str()) == 0;
    if (!ok)
        ::unlink(to.c_str());
    return ok;
}
} // namespace

std::string utf8Prefix(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

std::string homeTrashFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/' || std::string_view(home) == "/")
        return {};
    return std::string(home) + "/.local/share/Trash";
}

std::string percentEncodePath(std::string_view path)
{
    constexpr std::string_view kept = "-_.!~*'()/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path)
    {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            kept.find(c) != std::string_view::npos)
            out += c;
        else
        {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

std::string trashInfoText(const std::string& absolutePath, std::time_t deleted)
{
    std::tm local{};
    ::localtime_r(&deleted, &local);
    char date[32] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncodePath(absolutePath) + "\nDeletionDate=" + date + "\n";
}

std::string moveToTrash(const std::string& path, const std::string& trash, std::time_t now)
{
    const auto slash = path.find_last_of('/');
    if (path.empty() || path[0] != '/' || trash.empty() || trash[0] != '/' || slash == std::string::npos ||
        slash + 1 >= path.size())
        return {};
    const std::string name = path.substr(slash + 1);
    const std::string files = trash + "/files", info = trash + "/info";
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0 || !makeFolders(files) || !makeFolders(info))
        return {};
    const auto infoText = trashInfoText(path, now);

    for (int n = 1; n < 10000; ++n)
    {
        const auto candidate = trashName(name, n);
        const auto infoFile = info + "/" + candidate + std::string(infoSuffix);
        const auto target = files + "/" + candidate;
        // The info file is created first and exclusively: it reserves the name against other
        // programs trashing at the same moment.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return {};
        }
        bool ok = files::writeAll(fd, infoText.data(), infoText.size());
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (ok && ::lstat(target.c_str(), &st) == 0)
        {
            // A file left in the trash without its info: try the next name.
            ::unlink(infoFile.c_str());
            continue;
        }
        if (ok && ::rename(path.c_str(), target.c_str()) != 0)
            ok = errno == EXDEV && copyThenRemove(path, target);
        if (!ok)
        {
            ::unlink(infoFile.c_str());
            return {};
        }
        return candidate;
    }
    return {};
}

std::string findOnPath(const std::string& program)
{
    if (program.empty() || program.find('/') != std::string::npos)
        return {};
    const char* env = std::getenv("PATH");
    const std::string list = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size())
    {
        const auto end = std::min(list.find(':', start), list.size());
        const auto folder = list.substr(start, end - start);
        start = end + 1;
        // An empty or relative entry would mean the current folder, wherever that is.
        if (folder.empty() || folder[0] != '/')
            continue;
        const auto candidate = folder + "/" + program;
        struct stat st
        {
        };
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool launchDetached(const std::string& program, const std::string& argument)
{
    const auto path = findOnPath(program);
    if (path.empty())
        return false;
    // Everything the children use is made before forking: between fork and exec a child of a
    // threaded process may only make async-signal-safe calls.
    std::string arg0 = path, arg1 = argument;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
    {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0)
    {
        // The intermediate child exits at once, so the program is nobody's child to wait for
        // and never lingers as a zombie of the host.
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::setsid();
            ::execv(argv[0], argv);
            const int error = errno;
            [[maybe_unused]] const auto n = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // The pipe closes without a word when exec succeeds; a failed exec writes its errno.
    int error = 0;
    ssize_t n = 0;
    do
        n = ::read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}
} // namespace ravik::app::desktop
