#pragma once

// A throw-away home for tests that touch the user's folders: a fresh folder with HOME and
// XDG_CONFIG_HOME pointing into it, both restored (and the folder removed) afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaly::test
{

namespace fs = std::filesystem;

class ScopedEnv
{
public:
    ScopedEnv(const char* name, std::optional<std::string> value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

class TempRoot
{
public:
    TempRoot()
    {
        std::string pattern = (fs::temp_directory_path() / "tessaly-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempRoot()
    {
        std::error_code error;
        // Tests make folders unreadable on purpose; give them back before removing.
        for (auto it =
                 fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (!it->is_symlink())
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path, error);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    fs::path path;
};

inline void writeText(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

inline std::optional<std::string> readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below root, relative, sorted: "/" ends a folder, "@" a link, "|" a FIFO.
inline std::vector<std::string> tree(const fs::path& root)
{
    std::vector<std::string> entries;
    std::error_code error;
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
    {
        auto name = it->path().lexically_relative(root).string();
        if (it->is_symlink())
            name += "@";
        else if (it->is_directory())
            name += "/";
        else if (it->is_fifo())
            name += "|";
        entries.push_back(name);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Whether an ordinary user can reach root at all (a TMPDIR inside root's own home cannot be).
inline bool ordinaryUserCanReach(const fs::path& root)
{
    if (::geteuid() != 0)
        return true;
    for (auto folder = root.parent_path(); !folder.empty(); folder = folder.parent_path())
    {
        struct stat st
        {
        };
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (folder == folder.root_path())
            break;
    }
    return true;
}

// Runs a check as an ordinary user: root reads every folder whatever its permissions, so
// an unreadable folder can only be shown to someone else. The check's result is the exit code.
inline bool asOrdinaryUser(const fs::path& root, const std::function<bool()>& check)
{
    if (::geteuid() != 0)
        return check();
    constexpr uid_t nobody = 65534;
    std::error_code error;
    ::lchown(root.c_str(), nobody, nobody);
    for (auto it = fs::recursive_directory_iterator(root, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        ::lchown(it->path().c_str(), nobody, nobody);
    const pid_t child = ::fork();
    if (child == 0)
    {
        const bool ok = ::setgid(nobody) == 0 && ::setuid(nobody) == 0 && check();
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tessaly::test
