/*
 * Checks where the program looks for its settings, presets, documents and music by pointing the
 * environment at a temporary home and comparing the paths that come back. The fixture sets HOME
 * and XDG_CONFIG_HOME before a test body runs; the tests then write a user-dirs.dirs list or
 * preset folders to disk and call the lookups again. Those lookups have to consult the environment
 * and the disk on each call, because one process changes both many times. Case tables carry a name
 * that is printed on failure, and in the last test each case builds on the files left by the one
 * before.
 */
#include "state/Places.h"
#include "state/Presets.h"

#include "TempHome.h"
#include "support/Promptly.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace places = ravik::app::places;
using namespace tessaly::test;

namespace
{

juce::File fileOf(const fs::path& path)
{
    return juce::File(juce::String(path.string()));
}

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

struct PlacesTest : ::testing::Test
{
    // Members are built from top to bottom and destroyed in reverse. The home path is derived from
    // root, and both environment settings are undone before root goes, so root has to stay first.
    TempRoot root;
    fs::path home = root.path / "home";
    ScopedEnv homeEnv{"HOME", home.string()};
    // No value means unset, which is a different case from an empty string. Without this, a
    // setting in the session that runs the tests could decide the results.
    ScopedEnv xdgEnv{"XDG_CONFIG_HOME", std::nullopt};

    // Only the home folder itself is made. Its .config, Documents and Music stay absent until a
    // test creates them, so the default answers are expected without the folders existing.
    PlacesTest() { fs::create_directories(home); }
};

// Linux reports ru_maxrss in KiB as a high-water mark for the whole process. It never falls, so a
// single reading says little; compare one taken before the work with one taken after.
long peakResidentKiB()
{
    struct rusage usage
    {
    };
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST_F(PlacesTest, SettingsFolderFollowsXdgConfigHome)
{
    struct Case
    {
        // Tells unset (no value) apart from set but empty; both have to lead to the same folder.
        std::optional<std::string> xdg;
        fs::path expected;
        const char* name;
    };
    const Case cases[] = {
        {std::nullopt, home / ".config" / "Halvorn", "unset: ~/.config"},
        {(root.path / "cfg").string(), root.path / "cfg" / "Halvorn", "absolute"},
        {"", home / ".config" / "Halvorn", "empty is unset"},
        {"relative/cfg", home / ".config" / "Halvorn", "relative is ignored"},
    };
    for (const auto& c : cases)
    {
        // Overrides the fixture's setting for one pass of the loop and is destroyed before the
        // next case starts.
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        EXPECT_EQ(pathOf(places::settingsFolder()), c.expected.string()) << c.name;
        EXPECT_EQ(pathOf(places::settingsFile(false)), (c.expected / "Guitar Tessaly.settings").string())
            << c.name;
        EXPECT_EQ(pathOf(places::settingsFile(true)),
                  (c.expected / "Guitar Tessaly Plugin.settings").string())
            << c.name;
    }
}

TEST_F(PlacesTest, UserPresetsFolderIsInJucesDocumentsFolder)
{
    EXPECT_EQ(pathOf(places::userPresetsFolder()),
              (home / "Documents" / "Halvorn" / "Tessaly" / "Presets" / "Guitar").string());

    // A documents folder named by the desktop's user folder list.
    fs::create_directories(home / "Docs");
    writeText(home / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    // The same call now gives a different answer, so a folder remembered from the first call would
    // fail here.
    EXPECT_EQ(pathOf(places::userPresetsFolder()),
              (home / "Docs" / "Halvorn" / "Tessaly" / "Presets" / "Guitar").string());
}

TEST_F(PlacesTest, DocumentsFolderFromTheDesktopsFolderList)
{
    fs::create_directories(home / "Docs");
    // The name holds quotes and a dollar sign, which the list has to escape with backslashes. The
    // folder must really exist, since a listed folder that is missing gives the fallback.
    fs::create_directories(home / "My \"Docs\" $1");
    fs::create_directories(root.path / "elsewhere");
    writeText(home / "plain", "");
    // This folder is never created, so a row that expects it shows that the listed value was
    // refused rather than found.
    const auto fallback = home / "Documents";
    struct Case
    {
        std::string text;
        fs::path expected;
        const char* name;
    };
    const std::string elsewhere = (root.path / "elsewhere").string();
    // The last line wins only among usable ones: $HOME/Docs followed by $HOME/$SUB still gives
    // Docs. The zero byte row passes its length, 33, because a string built from the bare literal
    // would stop after the 29 characters before the zero, and the closing quote would be lost with
    // it.
    const Case cases[] = {
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", home / "Docs", "home-relative"},
        {"XDG_DOCUMENTS_DIR=\"" + elsewhere + "\"\n", root.path / "elsewhere", "absolute"},
        {"# written by the desktop\r\n  XDG_DOCUMENTS_DIR = \"$HOME/Docs/\"\r\n", home / "Docs",
         "comment, blanks, CR LF, trailing slash"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\$1\"\n", home / "My \"Docs\" $1", "shell escapes"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOCUMENTS_DIR=\"" + elsewhere + "\"\n",
         root.path / "elsewhere", "the last line wins"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_DOCUMENTS_DIR=\"$HOME/$SUB\"\n", home / "Docs",
         "a line needing expansion is passed over"},
        {"XDG_DOCUMENTS_DIR=\"$HOME\"\n", home, "the home folder itself"},
        {"XDG_DOCUMENTS_DIRS=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/Docs\"\n", fallback, "other keys"},
        {"XDG_DOCUMENTS_DIR=\"$HOMEDocs\"\n", fallback, "$HOME not followed by a slash"},
        {"XDG_DOCUMENTS_DIR=\"Docs\"\n", fallback, "relative"},
        {"XDG_DOCUMENTS_DIR=$HOME/Docs\n", fallback, "unquoted"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", fallback, "no closing quote"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/missing\"\n", fallback, "not there"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/plain\"\n", fallback, "a file, not a folder"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\xAE\xAE\xAF\"\n", fallback, "not UTF-8"},
        {std::string("XDG_DOCUMENTS_DIR=\"$HOME/Docs\0x\"\n", 33), fallback, "a zero byte"},
        {"", fallback, "empty"},
    };
    for (const auto& c : cases)
    {
        writeText(home / ".config" / "user-dirs.dirs", c.text);
        EXPECT_EQ(pathOf(places::documentsFolder()), c.expected.string()) << c.name;
    }

    // The list is looked for where the desktop keeps it: in $XDG_CONFIG_HOME when set.
    ScopedEnv xdg("XDG_CONFIG_HOME", (root.path / "cfg").string());
    // The last case left the list under .config empty, so this answer can only come from the new
    // list.
    writeText(root.path / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + elsewhere + "\"\n");
    EXPECT_EQ(pathOf(places::documentsFolder()), elsewhere);
    EXPECT_EQ(pathOf(places::userPresetsFolder()),
              (root.path / "elsewhere" / "Halvorn" / "Tessaly" / "Presets" / "Guitar").string());
}

TEST_F(PlacesTest, MusicFolderFromTheSameList)
{
    fs::create_directories(home / "Tunes");
    fs::create_directories(home / "Docs");
    struct Case
    {
        std::string text;
        fs::path music, documents;
        const char* name;
    };
    // Each key falls back by itself: with a music line alone, documents still gives its default.
    // In the third row XDG_MUSIC_DIRS must not pass for XDG_MUSIC_DIR just because it begins the
    // same way, while the documents line beside it still counts.
    const Case cases[] = {
        {"XDG_MUSIC_DIR=\"$HOME/Tunes\"\n", home / "Tunes", home / "Documents", "music only"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n", home / "Tunes", home / "Docs",
         "each its own line"},
        {"XDG_MUSIC_DIRS=\"$HOME/Tunes\"\nXDG_DOCUMENTS_DIR=\"$HOME/Tunes\"\n", home / "Music",
         home / "Tunes", "other keys"},
        {"XDG_MUSIC_DIR=\"$HOME/missing\"\n", home / "Music", home / "Documents", "not there"},
    };
    for (const auto& c : cases)
    {
        writeText(home / ".config" / "user-dirs.dirs", c.text);
        EXPECT_EQ(pathOf(places::musicFolder()), c.music.string()) << c.name;
        EXPECT_EQ(pathOf(places::documentsFolder()), c.documents.string()) << c.name;
    }
}

TEST_F(PlacesTest, HostileFolderListsNeitherHangNorGrowMemory)
{
    const auto list = home / ".config" / "user-dirs.dirs";
    fs::create_directories(home / ".config");
    // Docs exists so that the valid line in the sparse file could be honoured. Getting Documents
    // back then proves that the oversized list was refused whole, not read up to its first zero.
    fs::create_directories(home / "Docs");
    struct Case
    {
        std::function<void()> make;
        const char* name;
    };
    // Opening a FIFO for reading normally blocks until a writer appears, and /dev/zero never
    // reaches an end, so one tests for hanging and the other for unlimited reading. A failed
    // ASSERT_EQ leaves only its lambda; the loop goes on.
    const Case cases[] = {
        {[&] { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }, "a FIFO"},
        {[&] { fs::create_symlink("/dev/zero", list); }, "a link to /dev/zero"},
        {[&]
         {
             // 2 GB that reads as a valid line followed by zeros: nothing stops a reader but its size.
             writeText(list, "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
             // The shift is done in uintmax_t because 2 << 30 is 2147483648, one more than a
             // 32-bit int can hold.
             fs::resize_file(list, std::uintmax_t{2} << 30);
         },
         "a 2 GB sparse file"},
        {[&] { fs::create_directories(list); }, "a folder"},
        {[&] { fs::create_symlink(home / "nowhere", list); }, "a dangling link"},
    };
    const long peakBefore = peakResidentKiB();
    for (const auto& c : cases)
    {
        // Clears whatever kind of entry the previous case left, since mkfifo and create_symlink
        // fail on an existing path. Removing a link leaves its target alone.
        fs::remove_all(list);
        c.make();
        std::vector<std::string> found;
        // The second callback is there for the FIFO case, where a blocked reader needs the other
        // end opened. The results in found are compared only if the lookups returned.
        const bool returned = returnsPromptly(
            [&]
            {
                found.push_back(pathOf(places::documentsFolder()));
                found.push_back(pathOf(places::musicFolder()));
                found.push_back(pathOf(places::userPresetsFolder()));
                found.push_back(std::to_string(ravik::app::userPresets().size()));
            },
            [&] { unblockFifo(list); });
        EXPECT_TRUE(returned) << c.name;
        if (returned)
            EXPECT_EQ(found, (std::vector<std::string>{
                                 (home / "Documents").string(), (home / "Music").string(),
                                 (home / "Documents/Halvorn/Tessaly/Presets/Guitar").string(), "0"}))
                << c.name;
    }
    // One check after the loop covers all the cases, because the peak keeps the highest value
    // reached. The limit is 16 MiB, far below the 2 GB file.
    EXPECT_LT(peakResidentKiB() - peakBefore, 16 * 1024) << "the lookups read what they should not";
}

TEST_F(PlacesTest, NoHomeGivesEmptyPlacesNeverTheRoot)
{
    // XDG_CONFIG_HOME is already unset by the fixture, so no other variable supplies a settings
    // folder. The lookups must give an empty File, not a path such as /Documents built on an empty
    // prefix.
    ScopedEnv noHome("HOME", "");
    EXPECT_EQ(places::applicationDataFolder(), juce::File());
    EXPECT_EQ(places::documentsFolder(), juce::File());
    EXPECT_EQ(places::musicFolder(), juce::File());
    EXPECT_EQ(places::settingsFolder(), juce::File());
    EXPECT_EQ(places::settingsFile(false), juce::File());
    EXPECT_EQ(places::userPresetsFolder(), juce::File());
    EXPECT_EQ(places::presetsUnder(juce::File(), "Tessaly"), juce::File());
    // These two names take different routes to their presets folder, as the ForName table shows,
    // and both must keep an empty base empty.
    for (const char* name : {"Guitar Tessaly", "Guitar Pallista"})
    {
        const auto p = places::forName(juce::File(), juce::File(), name, false);
        EXPECT_EQ(p.settingsFile, juce::File()) << name;
        EXPECT_EQ(p.presetsFolder, juce::File()) << name;
    }
}

TEST_F(PlacesTest, DefaultSettingsFile)
{
    const auto appData = places::applicationDataFolder();
    struct Case
    {
        const char *folder, *app, *suffix;
        juce::File expected;
    };
    // The suffix works with or without its dot, so cfg and .cfg both give App/App.cfg. An empty
    // folder name adds no level to the path.
    const Case cases[] = {
        {"", "App", "cfg", appData.getChildFile("App/App.cfg")},
        {"", "App", ".cfg", appData.getChildFile("App/App.cfg")},
        {"Halvorn", "Guitar Tessaly", ".settings", appData.getChildFile("Halvorn/Guitar Tessaly.settings")},
        {"Halvorn", "Guitar Tessaly", "settings", appData.getChildFile("Halvorn/Guitar Tessaly.settings")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(places::defaultSettingsFile(c.folder, c.app, c.suffix), c.expected)
            << c.folder << "|" << c.app << "|" << c.suffix;
}

TEST_F(PlacesTest, ForName)
{
    const auto settings = fileOf(root.path / "cfg" / "Halvorn");
    const auto docs = fileOf(root.path / "docs");
    struct Case
    {
        const char* name;
        bool plugin;
        const char* settingsFile;
        const char* presets;
        // No value and an empty string are different answers here and compare unequal, so the rows
        // must keep them apart.
        std::optional<juce::String> into;
    };
    // The plugin flag changes only the settings file name; both forms share one presets folder.
    // Nothing is created under docs, which the fifth row relies on: visible presets of the older
    // product named in rows three and four would empty its folder.
    const Case cases[] = {
        {"Guitar Tessaly", false, "Guitar Tessaly.settings", "Halvorn/Tessaly/Presets/Guitar", std::nullopt},
        {"Guitar Tessaly", true, "Guitar Tessaly Plugin.settings", "Halvorn/Tessaly/Presets/Guitar",
         std::nullopt},
        {"Carrowen Guitar Tessaly", false, "Carrowen Guitar Tessaly.settings",
         "Halvorn/Carrowen Guitar Tessaly/Presets", juce::String()},
        {"Carrowen Guitar Tessaly", true, "Carrowen Guitar Tessaly Plugin.settings",
         "Halvorn/Carrowen Guitar Tessaly/Presets", juce::String()},
        {"Guitar Pallista", false, "Guitar Pallista.settings", "Halvorn/Guitar Pallista/Presets",
         juce::String()},
        {"Someone Else", false, "Someone Else.settings", "Halvorn/Someone Else/Presets", juce::String()},
    };
    for (const auto& c : cases)
    {
        const auto p = places::forName(settings, docs, c.name, c.plugin);
        EXPECT_EQ(p.settingsFile, settings.getChildFile(c.settingsFile)) << c.name;
        EXPECT_EQ(p.subPath, juce::String()) << c.name;
        EXPECT_EQ(p.presetsFolder, docs.getChildFile(c.presets)) << c.name;
        EXPECT_EQ(p.presetsInto, c.into) << c.name;
    }
}

TEST_F(PlacesTest, FirstOlderProductWithVisiblePresetsHasPrecedence)
{
    const auto settings = fileOf(root.path / "cfg" / "Halvorn");
    const auto docs = fileOf(root.path / "docs");
    const auto first = root.path / "docs" / "Halvorn" / "Carrowen Guitar Tessaly" / "Presets";
    const auto second = docs.getChildFile("Halvorn/Guitar Pallista/Presets");

    struct Case
    {
        std::function<void()> make;
        bool secondKept;
        const char* name;
    };
    // Order matters, as nothing is cleaned up between cases. The hidden file stays to the end, and
    // the last case deletes a.toml first so that the folder x is the only visible entry.
    const Case cases[] = {
        {[] {}, true, "first missing"},
        {[&] { fs::create_directories(first); }, true, "first empty"},
        {[&] { writeText(first / ".DS_Store", ""); }, true, "first holds only hidden entries"},
        {[&] { writeText(first / "a.toml", ""); }, false, "first holds a file"},
        {[&]
         {
             fs::remove(first / "a.toml");
             fs::create_directories(first / "x");
         },
         false, "first holds a folder"},
    };
    for (const auto& c : cases)
    {
        c.make();
        // Once the first product has visible presets, the second gets an empty File instead of its
        // own folder.
        EXPECT_EQ(places::forName(settings, docs, "Guitar Pallista", false).presetsFolder,
                  c.secondKept ? second : juce::File())
            << c.name;
        // The first older product never depends on the second.
        EXPECT_EQ(places::forName(settings, docs, "Carrowen Guitar Tessaly", false).presetsFolder,
                  docs.getChildFile("Halvorn/Carrowen Guitar Tessaly/Presets"))
            << c.name;
    }
}
