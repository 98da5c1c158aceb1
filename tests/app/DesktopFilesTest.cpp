// The desktop's trash and file browser: files moved so that the desktop can restore them (the
// info file read back by Python's own INI and URI readers), names that clash or are long, moves
// that fail; and a program started without a shell, whatever its argument holds.
#include "app/DesktopFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace ravik::app::desktop
{
namespace
{
namespace fs = std::filesystem;

// Tests the move to the trash, the choice of the trash folder and the start of a program, on real
// files in a temporary folder. The fixture makes a new folder for each test and removes it
// afterwards, and small helpers read, write and run commands. Info files are decoded by a Python
// script, so the written format is not judged by the code that wrote it. Two tests change the
// environment of the whole process, and one also the working directory; they put these back at
// their end, because later tests run in the same process.
std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete for the next
// line. Binary mode keeps line ends as given.
void spit(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

// The standard output of a command line (the test's own fixed programs only).
std::string run(const std::string& command)
{
    std::string out;
    // If the pipe cannot be opened the result is empty, which callers then see as missing output.
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Inside single quotes the shell treats everything literally except the quote itself. It is
// therefore written as a closing quote, an escaped quote and an opening quote: it's becomes
// 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Desktop : ::testing::Test
{
    fs::path root;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/desktop-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { fs::remove_all(root); }

    // What Python's configparser and urllib make of info files: decoded path and date of each.
    static std::vector<std::pair<std::string, std::string>> readInfos(const std::vector<fs::path>& infos)
    {
        // Paths are quoted because the tests use names with blanks and quotes in them.
        std::string command =
            "python3 " + shellQuoted(TESSALY_SOURCE_DIR "/tests/app/independent_readers.py") + " trashinfo";
        for (const auto& info : infos)
            command += " " + shellQuoted(info.string());
        std::istringstream lines(run(command));
        std::vector<std::pair<std::string, std::string>> read;
        std::string line;
        // A path line starts a new entry and a date line completes the latest one. A date before
        // any path is skipped, since back() on an empty vector is undefined.
        while (std::getline(lines, line))
        {
            if (line.starts_with("path="))
                read.push_back({line.substr(5), {}});
            if (line.starts_with("date=") && !read.empty())
                read.back().second = line.substr(5);
        }
        return read;
    }
};

TEST_F(Desktop, TrashedFilesCarryWhatTheDesktopNeedsToRestoreThem)
{
    // A date the test knows in local time.
    std::tm local{};
    // tm counts years from 1900 and months from 0, so this is 29 February 2024, a leap day.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 29;
    local.tm_hour = 23;
    local.tm_min = 5;
    local.tm_sec = 7;
    // A negative value lets mktime work out whether summer time applies, so the expected local
    // time holds in any time zone.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);

    const auto trash = root / "data" / "Trash"; // none of it exists yet
    // The folder name already looks encoded. Its "%20" must come back as these three characters
    // and not as a blank, which works only if the percent sign itself is escaped.
    const auto presets = root / "My Presets %20 #1";
    fs::create_directories(presets);
    struct Case
    {
        const char* name;
        std::string file;
        std::string trashedAs;
    };
    // 200 + 4 + 46 + 5 = 255 bytes, the two accented letters taking two bytes each.
    const std::string longName = std::string(200, 'x') + "\xc3\xa9\xc3\xa9" + std::string(46, 'y') + ".toml";
    // The rows share one trash and run in order, so the repeated name gets .2 and then .3. The
    // long name is cut to 245 bytes because ".trashinfo" adds 10, which makes 255 again.
    const Case cases[] = {
        {"a plain name", "Mine.toml", "Mine.toml"},
        {"the same name again", "Mine.toml", "Mine.toml.2"},
        {"and once more", "Mine.toml", "Mine.toml.3"},
        {"quotes, percent, blanks and non-ASCII", "\"Br\xc3\xbcte\" 100% ?.toml",
         "\"Br\xc3\xbcte\" 100% ?.toml"},
        // 255 bytes: the info file's name must stay inside a folder entry.
        {"a name as long as a file name can be", longName, longName.substr(0, 245)},
    };
    std::vector<fs::path> infos, files;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = presets / c.file;
        // The carriage return shows that the bytes arrive unchanged.
        const std::string content = "name = \"" + c.file + "\"\r\n";
        spit(file, content);
        const auto trashed = moveToTrash(file.string(), trash.string(), when);
        ASSERT_EQ(trashed, c.trashedAs);
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(slurp(trash / "files" / trashed), content);
        const auto info = trash / "info" / (trashed + ".trashinfo");
        // The header line with its line end is 13 characters and "Path=" is 5, which makes 18.
        EXPECT_EQ(slurp(info).substr(0, 18), "[Trash Info]\nPath=");
        infos.push_back(info);
        files.push_back(file);
    }
    const auto read = readInfos(infos);
    // Fatal, because the loop pairs entry i with case i and would otherwise read out of range.
    ASSERT_EQ(read.size(), infos.size());
    for (std::size_t i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        const auto& [path, date] = read[i];
        EXPECT_EQ(path, files[i].string());
        EXPECT_EQ(date, "2024-02-29T23:05:07");
        // Restored as the desktop does it: the decoded path is where the file goes back.
        const auto trashed = trash / "files" / infos[i].stem();
        const auto content = slurp(trashed);
        fs::rename(trashed, path);
        EXPECT_EQ(slurp(files[i]), content);
        // Moved back into the trash, because the first three rows share one original path and the
        // next one must find it free.
        fs::rename(files[i], trashed);
    }
    struct stat st
    {
    };
    ASSERT_EQ(::stat((trash / "info").c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. Nobody but the owner may list
    // the info files.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Desktop, AFailedMoveLeavesTheFileAndNoInfo)
{
    const auto trash = root / "Trash";
    const auto file = root / "keep.toml";
    spit(file, "kept");

    // A file left in the trash without its info is not overwritten.
    fs::create_directories(trash / "files");
    spit(trash / "files" / "keep.toml", "older");
    // A name counts as taken when it exists among the trashed files, even if it has no info, so
    // the move goes on to .2.
    EXPECT_EQ(moveToTrash(file.string(), trash.string(), 0), "keep.toml.2");
    EXPECT_EQ(slurp(trash / "files" / "keep.toml"), "older");
    EXPECT_FALSE(fs::exists(trash / "info" / "keep.toml.trashinfo"));
    // The file and the info folder are put back by hand, so that the failing moves below start
    // with the file in place and no info files.
    fs::rename(trash / "files" / "keep.toml.2", file);
    fs::remove(trash / "info" / "keep.toml.2.trashinfo");

    const auto blocked = root / "blocked";
    spit(blocked, "a file where the trash should be");
    struct Case
    {
        const char* name;
        std::string path, trash;
    };
    const Case cases[] = {
        {"the trash cannot be made", file.string(), (blocked / "Trash").string()},
        {"no such file", (root / "gone.toml").string(), trash.string()},
        {"a relative path", "keep.toml", trash.string()},
        {"no trash", file.string(), ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An empty name means failure. The content is checked after each row because a failed move
        // must leave the source untouched.
        EXPECT_EQ(moveToTrash(c.path, c.trash, 0), "");
        EXPECT_EQ(slurp(file), "kept");
    }
    EXPECT_TRUE(fs::is_empty(trash / "info"));

    // A trash that cannot be written to: the reserved info file goes again.
    if (::geteuid() != 0)
    {
        // The info file can still be created here but the move into this folder fails. Root is not
        // held back by permission bits, so the block is skipped for it.
        fs::permissions(trash / "files", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(moveToTrash(file.string(), trash.string(), 0), "");
        // Write permission has to return before the fixture removes the tree.
        fs::permissions(trash / "files", fs::perms::owner_all);
        EXPECT_EQ(slurp(file), "kept");
        EXPECT_TRUE(fs::is_empty(trash / "info"));
    }
}

TEST_F(Desktop, TheHomeTrashFollowsTheDataFolder)
{
    // The values are copied into strings because setenv may invalidate the pointers that getenv
    // returned.
    const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
    const char* data = getenv("XDG_DATA_HOME");
    const std::string saved = data != nullptr ? data : "";
    struct Case
    {
        const char* dataHome; // null: unset
        const char* home;
        std::string trash;
    };
    // An absolute data folder wins. When it is relative, unset or empty, the path under the home
    // folder is used, and without a usable home the result is empty, which moveToTrash treats as a
    // failure.
    const Case cases[] = {
        {"/srv/data", "/home/u", "/srv/data/Trash"},
        {"relative/data", "/home/u", "/home/u/.local/share/Trash"},
        {nullptr, "/home/u", "/home/u/.local/share/Trash"},
        {"", "/home/u", "/home/u/.local/share/Trash"},
        {nullptr, "/", ""},
        {nullptr, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " " + c.home);
        if (c.dataHome != nullptr)
            setenv("XDG_DATA_HOME", c.dataHome, 1);
        else
            unsetenv("XDG_DATA_HOME");
        setenv("HOME", c.home, 1);
        // Not fatal, so the loop always reaches the lines that restore the environment.
        EXPECT_EQ(homeTrashFolder(), c.trash);
    }
    setenv("HOME", home.c_str(), 1);
    if (data != nullptr)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(Desktop, TheProgramGetsItsArgumentAsOneWordWithoutAShell)
{
    const auto bin = root / "bin";
    fs::create_directories(bin);
    // The script writes to a .part file and renames it when done, so the waiting loop below never
    // finds a half-written record.
    const auto record = root / "arguments";
    // The stand-in for the desktop's handler writes what it was given, one NUL after each.
    spit(bin / "opener", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > " +
                             shellQuoted(record.string()) + ".part\nmv " + shellQuoted(record.string()) +
                             ".part " + shellQuoted(record.string()) + "\n");
    fs::permissions(bin / "opener", fs::perms::owner_all);
    spit(bin / "not-executable", "#!/bin/sh\n");
    const std::string savedPath = getenv("PATH");
    // Holds a relative entry and an empty one beside the real folder, to show that they are passed
    // over. The system folders stay because the script calls mv.
    setenv("PATH", ("relative:" + bin.string() + "::/usr/bin:/bin").c_str(), 1);
    const auto savedFolder = fs::current_path();
    // From here "relative" and "bin/opener" do exist as seen from the working directory, so the
    // refusals at the end are not just missing files.
    fs::current_path(root);

    // Created only if a shell expands one of the touch commands in the second argument.
    const auto marker = root / "marker";
    const std::string arguments[] = {
        "/home/u/Documents/Halvorn/Tessaly/Presets",
        "/home/u/My \"Documents\"/$(touch " + marker.string() + ")/`touch " + marker.string() + "`;|&",
        "/tmp/line\nbreak and 'quote' \\ back",
    };
    for (const auto& argument : arguments)
    {
        SCOPED_TRACE(argument);
        // Without this the loop would find the record of the previous argument at once.
        fs::remove(record);
        ASSERT_TRUE(launchDetached("opener", argument));
        // The launch does not wait for the program, so the test polls for up to 500 * 10 ms = 5
        // seconds.
        for (int i = 0; i < 500 && !fs::exists(record); ++i)
            ::usleep(10000);
        // One NUL at the very end proves a single argument; a split one would have more. The NUL
        // is built by count because a "\0" literal would add nothing.
        EXPECT_EQ(slurp(record), argument + std::string(1, '\0'));
        EXPECT_FALSE(fs::exists(marker));
    }

    // No handler: a clear false, nothing started. A relative PATH entry is never searched.
    EXPECT_FALSE(launchDetached("xdg-open-of-nobody", "/tmp"));
    EXPECT_FALSE(launchDetached("not-executable", "/tmp"));
    EXPECT_FALSE(launchDetached("bin/opener", "/tmp"));
    fs::create_directories(root / "relative");
    fs::copy_file(bin / "opener", root / "relative" / "only-here");
    EXPECT_EQ(findOnPath("only-here"), "");
    EXPECT_EQ(findOnPath("opener"), (bin / "opener").string());
    setenv("PATH", savedPath.c_str(), 1);
    // The working directory must leave the temporary folder, which is about to be removed.
    fs::current_path(savedFolder);
}
} // namespace
} // namespace ravik::app::desktop
