#include "state/Migration.h"

#include "appkit/ProductInfo.h"
#include "state/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::appkit::migration
{

namespace
{

constexpr int copyBufferBytes = 16384;
constexpr int maxMergeDepth = 128;
// A stale stage is at most one merge deep plus its own level; deeper trees are not ours.
constexpr int maxRemoveDepth = maxMergeDepth + 8;
constexpr auto staleAfter = std::chrono::seconds(86400);

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

bool isEmptyPath(const juce::File& file)
{
    return file == juce::File();
}

using Fd = ravik::files::Descriptor;

struct Identity
{
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Identity&) const = default;
};

Identity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

// Names in a folder, without "." and "..", sorted so that collisions number the same way
// on every run. Empty optional when the folder cannot be listed.
std::optional<std::vector<std::string>> entriesOf(int dirFd)
{
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr)
    {
        ::close(listFd);
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete)
        return std::nullopt;
    std::sort(names.begin(), names.end());
    return names;
}

int openFolder(const juce::File& folder)
{
    return ::open(pathOf(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

void syncFolder(const std::string& path)
{
    Fd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

// Copies an open regular file to a new file that is created exclusively and never through
// a link, and flushed to disk, so that a rename after it publishes complete bytes.
bool copyOpenFile(int sourceFd, const struct stat& source, const std::string& target)
{
    const mode_t mode = (source.st_mode & 0777) | S_IRUSR | S_IWUSR;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (out < 0)
        return false;
    std::vector<char> buffer(copyBufferBytes);
    off_t total = 0;
    bool ok = true;
    for (;;)
    {
        const ssize_t n = ::read(sourceFd, buffer.data(), buffer.size());
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        if (n == 0)
            break;
        total += n;
        // A file that grows while it is read is not the file that was measured.
        if (total > source.st_size || !ravik::files::writeAll(out, buffer.data(), static_cast<size_t>(n)))
        {
            ok = false;
            break;
        }
    }
    ok = ok && total == source.st_size && ::fsync(out) == 0;
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

bool makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Merge
{
    Counters& counters;
    Identity target; // a source folder with this identity is the target itself, reached again
};

bool mergeOpenFolder(int sourceFd, const juce::File& target, Merge& merge, int depth)
{
    if (depth > maxMergeDepth)
        return false;
    const auto targetPath = pathOf(target);
    if (!makeFolder(targetPath))
        return false;
    const auto names = entriesOf(sourceFd);
    if (!names)
        return false;

    for (const auto& name : *names)
    {
        if (name == markerName)
            continue;
        struct stat st
        {
        };
        if (::fstatat(sourceFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISLNK(st.st_mode))
        {
            // A link made again elsewhere can mean another file (relative targets) or
            // reach outside the older folder; it is left behind.
            ++merge.counters.linksFailed;
            continue;
        }
        // A name that no juce::File can spell exactly would land somewhere else.
        const auto child = exactChild(target, name);
        if (!child)
        {
            ++merge.counters.skipped;
            continue;
        }
        if (S_ISDIR(st.st_mode))
        {
            Fd sub(::openat(sourceFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat subSt
            {
            };
            if (!sub || ::fstat(sub.get(), &subSt) != 0)
                return false;
            if (identityOf(subSt) == merge.target)
            {
                ++merge.counters.skipped;
                continue;
            }
            auto into = *child;
            struct stat intoSt
            {
            };
            if (::lstat(pathOf(into).c_str(), &intoSt) == 0 ? !S_ISDIR(intoSt.st_mode) : isTaken(into))
                into = freeName(into);
            if (!mergeOpenFolder(sub.get(), into, merge, depth + 1))
                return false;
        }
        else if (S_ISREG(st.st_mode))
        {
            if (st.st_size > maxCarriedFileBytes)
            {
                ++merge.counters.skipped;
                continue;
            }
            struct stat openSt
            {
            };
            Fd file(ravik::files::openRegular(sourceFd, name.c_str(), O_NOFOLLOW, openSt));
            if (!file || !copyOpenFile(file.get(), openSt, pathOf(freeName(*child))))
                return false;
        }
        else
        {
            // FIFOs, sockets and devices: reading one would block the start-up thread.
            ++merge.counters.skipped;
        }
    }
    syncFolder(targetPath);
    return true;
}

bool removeAt(int dirFd, const char* name, int depth)
{
    struct stat st
    {
    };
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirFd, name, 0) == 0;
    if (depth > maxRemoveDepth)
        return false;
    // A folder without write or search permission cannot have its entries removed. The
    // change never passes through a link (refused for one).
    ::fchmodat(dirFd, name, (st.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    Fd sub(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub)
    {
        if (const auto names = entriesOf(sub.get()))
            for (const auto& entry : *names)
                removeAt(sub.get(), entry.c_str(), depth + 1);
    }
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

// The path with every existing part resolved, so that two spellings of one folder (a link,
// "..", a doubled slash) compare equal.
std::filesystem::path canonicalOf(const juce::File& file)
{
    std::error_code error;
    auto path = std::filesystem::weakly_canonical(std::filesystem::path(pathOf(file)), error);
    return error ? std::filesystem::path(pathOf(file)).lexically_normal() : path;
}

// True when inner is outer or lies below it.
bool isWithin(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    {
        if (o->empty())
            continue; // the empty part a trailing separator leaves
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

int renameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // File systems without no-replace renames: a hard link cannot replace anything either.
    struct stat st
    {
    };
    if (::lstat(from.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
    {
        if (::link(from.c_str(), to.c_str()) != 0)
            return errno;
        ::unlink(from.c_str());
        return 0;
    }
    // A folder cannot be hard-linked. A plain rename fails over anything but an empty
    // folder, so what it could replace holds nothing.
    if (isTaken(juce::File(juce::String::fromUTF8(to.c_str()))))
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool isTaken(const juce::File& file)
{
    if (isEmptyPath(file))
        return false;
    struct stat st
    {
    };
    if (::lstat(pathOf(file).c_str(), &st) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}

bool isLink(const juce::File& file)
{
    if (isEmptyPath(file))
        return false;
    struct stat st
    {
    };
    if (::lstat(pathOf(file).c_str(), &st) == 0)
        return S_ISLNK(st.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

bool isReadableFolder(const juce::File& file)
{
    if (isEmptyPath(file))
        return false;
    Fd dir(openFolder(file));
    return dir && ::faccessat(AT_FDCWD, pathOf(file).c_str(), R_OK | X_OK, AT_EACCESS) == 0 &&
           entriesOf(dir.get()).has_value();
}

bool hasVisibleEntry(const juce::File& folder)
{
    if (isEmptyPath(folder))
        return false;
    Fd dir(openFolder(folder));
    if (!dir)
        return false;
    const auto names = entriesOf(dir.get());
    return names &&
           std::any_of(names->begin(), names->end(), [](const std::string& n) { return n[0] != '.'; });
}

bool isBrokenLink(const juce::File& file)
{
    return isLink(file) && !isReadableFolder(file);
}

juce::File freeName(const juce::File& file)
{
    if (!isTaken(file))
        return file;
    const auto folder = file.getParentDirectory();
    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    // Bounded: in a folder whose entries cannot be looked at every name seems taken.
    for (int n = 2; n < 100000; ++n)
    {
        const auto name = (stem + " (" + juce::String(n) + ")" + extension).toStdString();
        const auto candidate = exactChild(folder, name);
        if (!candidate)
            return {};
        if (!isTaken(*candidate))
            return *candidate;
    }
    return {};
}

std::optional<juce::File> exactChild(const juce::File& folder, std::string_view name)
{
    if (isEmptyPath(folder) || name.empty() || name == "." || name == ".." ||
        name.find('/') != std::string_view::npos ||
        !juce::CharPointer_UTF8::isValidString(name.data(), static_cast<int>(name.size())))
        return std::nullopt;
    // Joined as text, not through getChildFile, which would read a leading "~" as a home.
    const juce::File child(folder.getFullPathName() + "/" +
                           juce::String::fromUTF8(name.data(), static_cast<int>(name.size())));
    if (child.getParentDirectory() != folder || child.getFileName().toStdString() != name)
        return std::nullopt;
    return child;
}

bool copyFile(const juce::File& source, const juce::File& target)
{
    if (isEmptyPath(source) || isEmptyPath(target) || isTaken(target))
        return false;
    struct stat st
    {
    };
    Fd in(ravik::files::openRegular(AT_FDCWD, pathOf(source).c_str(), 0, st));
    return in && st.st_size <= maxCarriedFileBytes && copyOpenFile(in.get(), st, pathOf(target));
}

bool mergeFolder(const juce::File& source, const juce::File& target, Counters& counters, int depth)
{
    if (depth > maxMergeDepth || !isReadableFolder(source) || isEmptyPath(target))
        return false;
    Fd dir(openFolder(source));
    if (!dir || !makeFolder(pathOf(target)))
        return false;
    struct stat sourceSt
    {
    }, targetSt{};
    if (::fstat(dir.get(), &sourceSt) != 0 || ::lstat(pathOf(target).c_str(), &targetSt) != 0 ||
        identityOf(sourceSt) == identityOf(targetSt))
        return false;
    Merge merge{counters, identityOf(targetSt)};
    return mergeOpenFolder(dir.get(), target, merge, depth);
}

bool isStagingName(const juce::String& name)
{
    return name.length() == 18 && name.startsWith(stagingPrefix) &&
           name.substring(10).containsOnly("0123456789abcdef");
}

juce::File stagingSibling(const juce::File& file)
{
    // A handful of draws: a name space of 2^32 is never full, but a folder whose entries
    // cannot be looked at makes every name look taken.
    for (int attempt = 0; attempt < 64; ++attempt)
    {
        const auto digits = juce::Uuid().toString().substring(0, 8).toLowerCase();
        auto stage = file.getSiblingFile(stagingPrefix + digits);
        if (!isTaken(stage))
            return stage;
    }
    return {};
}

bool removeTree(const juce::File& file)
{
    if (isEmptyPath(file))
        return false;
    Fd parent(openFolder(file.getParentDirectory()));
    return parent && removeAt(parent.get(), file.getFileName().toRawUTF8(), 0);
}

int renameRetrying(const juce::File& from, const juce::File& to)
{
    const auto fromPath = pathOf(from), toPath = pathOf(to);
    for (int retry = 0;; ++retry)
    {
        if (renameNoReplace(fromPath, toPath) == 0)
        {
            syncFolder(pathOf(to.getParentDirectory()));
            return 0;
        }
        if (isTaken(to))
            return 1;
        if (retry == 5)
            return 2;
        // Another process (a virus scanner, an indexer, a second instance) may hold the
        // entry for a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(25 << retry));
    }
}

void sweepStaging(const juce::File& folder)
{
    if (isEmptyPath(folder))
        return;
    Fd dir(openFolder(folder));
    if (!dir)
        return;
    const auto names = entriesOf(dir.get());
    if (!names)
        return;
    const auto cutOff = std::chrono::system_clock::now() - staleAfter;
    const auto cutOffSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(cutOff.time_since_epoch()).count();
    for (const auto& name : *names)
    {
        // Staging names are ASCII; JUCE decodes other bytes leniently (B2 reads as "2"), which
        // would make a user's entry look like one of ours.
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii || !isStagingName(juce::String::fromUTF8(name.c_str())))
            continue;
        struct stat st
        {
        };
        if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
            continue;
        // Younger stages may belong to a run still going on in another process.
        if (st.st_mtim.tv_sec < cutOffSeconds)
            removeAt(dir.get(), name.c_str(), 0);
    }
}

int stagedWrite(const juce::File& target, const std::function<bool(const juce::File& stage)>& fill)
{
    if (isEmptyPath(target))
        return failed;
    std::vector<juce::File> made; // missing folders above the target, deepest first
    for (auto folder = target.getParentDirectory(); !isTaken(folder) && !folder.isRoot();
         folder = folder.getParentDirectory())
        made.push_back(folder);

    bool ok = true;
    for (auto it = made.rbegin(); ok && it != made.rend(); ++it)
        ok = makeFolder(pathOf(*it));
    ok = ok && target.getParentDirectory().isDirectory();

    juce::File stage;
    if (ok)
    {
        stage = stagingSibling(target);
        ok = !isEmptyPath(stage) && fill(stage) && renameRetrying(stage, target) == 0;
    }
    if (ok)
        return carried;

    if (!isEmptyPath(stage))
        removeTree(stage);
    for (const auto& folder : made)
        ::rmdir(pathOf(folder).c_str()); // only an empty folder goes
    return isTaken(target) ? leftAlone : failed;
}

int carrySettingsFile(const Places& target, const std::vector<Source>& sources, Carried& result)
{
    const auto& settings = target.settingsFile;
    if (isEmptyPath(settings))
        return nothingToCarry;
    if (isTaken(settings))
        return leftAlone;
    for (const auto& source : sources)
    {
        const auto& from = source.places.settingsFile;
        struct stat st
        {
        };
        if (isEmptyPath(from) || ::stat(pathOf(from).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (st.st_size > maxCarriedFileBytes)
        {
            ++result.skipped;
            continue;
        }
        // An unreadable settings file is passed over, so that the next older one still counts.
        if (::faccessat(AT_FDCWD, pathOf(from).c_str(), R_OK, AT_EACCESS) != 0)
            continue;
        const int code =
            stagedWrite(settings, [&](const juce::File& stage) { return copyFile(from, stage); });
        if (code != leftAlone)
            result.settingsFrom = source.name;
        return code;
    }
    return nothingToCarry;
}

int carryPresetFolders(const Places& target, const std::vector<Source>& sources, Carried& result,
                       Counters& counters)
{
    const auto& presets = target.presetsFolder;
    if (isEmptyPath(presets))
        return nothingToCarry;

    const auto presetsPath = canonicalOf(presets);
    std::vector<const Source*> usable;
    for (const auto& source : sources)
    {
        const auto& folder = source.places.presetsFolder;
        if (isEmptyPath(folder) || !folder.isDirectory() || isBrokenLink(folder))
            continue;
        const auto folderPath = canonicalOf(folder);
        if (isWithin(folderPath, presetsPath) || isWithin(presetsPath, folderPath))
            continue;
        // An older folder that cannot be read is passed over, so that a readable one still counts.
        if (!isReadableFolder(folder) || !hasVisibleEntry(folder))
            continue;
        usable.push_back(&source);
    }

    const bool there = isTaken(presets);
    if (usable.empty())
        return there ? leftAlone : nothingToCarry;
    if (there)
    {
        struct stat st
        {
        };
        if (isTaken(presets.getChildFile(markerName)) || ::lstat(pathOf(presets).c_str(), &st) != 0 ||
            !S_ISDIR(st.st_mode))
            return leftAlone;
        Fd dir(::open(pathOf(presets).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const auto names = dir ? entriesOf(dir.get()) : std::nullopt;
        if (!names || !names->empty() || ::rmdir(pathOf(presets).c_str()) != 0)
            return leftAlone;
    }

    // The folder each source is meant to land in, relative to the new presets folder.
    std::vector<juce::String> planned;
    for (size_t i = 0; i < usable.size(); ++i)
    {
        const auto& into = usable[i]->places.presetsInto;
        planned.push_back(into ? *into : i == 0 ? juce::String() : usable[i]->name);
    }
    std::vector<juce::String> reached;

    const int code = stagedWrite(
        presets,
        [&](const juce::File& stage)
        {
            if (::mkdir(pathOf(stage).c_str(), 0777) != 0)
                return false;
            const auto stagePath = canonicalOf(stage);
            for (size_t i = 0; i < usable.size(); ++i)
            {
                auto into = planned[i].isEmpty() ? stage : stage.getChildFile(planned[i]);
                if (into != stage && !isWithin(canonicalOf(into), stagePath))
                    into = stage;
                struct stat st
                {
                };
                if (into != stage &&
                    (::lstat(pathOf(into).c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : isTaken(into)))
                    into = freeName(into);
                reached.push_back(into == stage ? juce::String() : into.getRelativePathFrom(stage));
                if (!mergeFolder(usable[i]->places.presetsFolder, into, counters, 0))
                    return false;
            }
            const auto marker = pathOf(stage.getChildFile(markerName));
            const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0)
            {
                ::fsync(fd);
                ::close(fd);
            }
            syncFolder(pathOf(stage));
            return isTaken(stage.getChildFile(markerName));
        });

    if (code != leftAlone)
    {
        for (size_t i = 0; i < usable.size(); ++i)
            result.presetsFrom.emplace_back(usable[i]->name, i < reached.size() ? reached[i] : planned[i]);
    }
    return code;
}

Carried carryLegacy(const PlacesFunction& places)
{
    return carryLegacy(places, ravik::app::productInfo);
}

Carried carryLegacy(const PlacesFunction& places, const ProductInfo& product)
{
    Carried result;
    if (!places)
        return result;

    const auto current = juce::String::fromUTF8(product.name.data(), static_cast<int>(product.name.size()));
    std::vector<Source> sources;
    for (const auto& former : product.formerNames)
    {
        const auto name = juce::String::fromUTF8(former.data(), static_cast<int>(former.size()));
        if (name.isNotEmpty() && name != current)
            sources.push_back({name, places(name)});
    }
    const auto target = places(current);

    if (!isEmptyPath(target.settingsFile))
        sweepStaging(target.settingsFile.getParentDirectory());
    if (!isEmptyPath(target.presetsFolder))
        sweepStaging(target.presetsFolder.getParentDirectory());

    Counters counters;
    result.settings = carrySettingsFile(target, sources, result);
    result.presets = carryPresetFolders(target, sources, result, counters);
    result.linksMade = counters.linksMade;
    result.linksFailed = counters.linksFailed;
    result.skipped += counters.skipped;
    return result;
}

} // namespace velmora::appkit::migration
