/*
 * Checks how preset text and preset files become list entries. readPresetHead is tried on bare
 * strings, the built-in list is checked for size and order, and the user list is read from real
 * files. For the user tests a fixture points HOME at a temporary folder; each test then fills the
 * preset folder and calls userPresets(), so the expected list depends only on what that test
 * wrote.
 */
#include "state/Presets.h"
#include "state/Places.h"

#include "TempHome.h"

#include <gtest/gtest.h>

using namespace tessaly::test;
using ravik::app::readPresetHead;
using Strings = std::vector<std::string>;

// In each case the text comes back as given, even when it does not parse. A name that is missing
// or not a string becomes the fallback, while such a style becomes empty.
TEST(PresetHead, NameAndStyleStrings)
{
    struct Case
    {
        const char* text;
        const char *style, *name, *why;
    };
    const Case cases[] = {
        {"name = \"A\"\nstyle = \"B\"\nravik = 1\n", "B", "A", "both"},
        {"name = \"A\"\n", "", "A", "no style"},
        {"ravik = 1\n", "", "fallback", "no name"},
        {"name = 7\nstyle = true\n", "", "fallback", "not strings"},
        {"name = \"A\n", "", "fallback", "not a document"},
        {"", "", "fallback", "empty"},
        {"name = \"caf\\u00e9\"\n", "", "caf\xc3\xa9", "escaped"},
    };
    for (const auto& c : cases)
    {
        const auto head = readPresetHead(juce::String::fromUTF8(c.text), "fallback");
        EXPECT_EQ(head.style, juce::String::fromUTF8(c.style)) << c.why;
        EXPECT_EQ(head.name, juce::String::fromUTF8(c.name)) << c.why;
        EXPECT_EQ(head.text, juce::String::fromUTF8(c.text)) << c.why;
    }
}

TEST(FactoryPresets, SortedByStyleThenName)
{
    const auto& presets = ravik::app::factoryPresets();
    ASSERT_EQ(presets.size(), 52u);
    // Equal addresses show that both calls hand out one shared list, not a fresh copy.
    EXPECT_EQ(&presets, &ravik::app::factoryPresets());
    EXPECT_EQ(presets.front().style, "Blues");
    EXPECT_EQ(presets.front().name, "BLUES: 1x10 SHACK");
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];
        // The last 12 of the 52 entries, from index 40 on, are "Top 12", and no earlier one may
        // be.
        EXPECT_EQ(p.style == "Top 12", i >= 40) << p.name;
        EXPECT_TRUE(p.name.startsWith(p.style.toUpperCase() + ": ")) << p.name;
        if (i > 0)
        {
            const auto& q = presets[i - 1];
            // Strictly less, so two presets with the same style and name fail too.
            EXPECT_LT(std::make_pair(q.style.toStdString(), q.name.toStdString()),
                      std::make_pair(p.style.toStdString(), p.name.toStdString()));
        }
    }
}

namespace
{

struct UserPresetsTest : ::testing::Test
{
    // Members are built in the order they stand: home needs root, and both HOME and folder need
    // home.
    TempRoot root;
    fs::path home = root.path / "home";
    ScopedEnv homeEnv{"HOME", home.string()};
    fs::path folder = home / "Documents" / "Halvorn" / "Tessaly" / "Presets" / "Guitar";

    UserPresetsTest() { fs::create_directories(folder); }

    Strings names()
    {
        Strings out;
        for (const auto& p : ravik::app::userPresets())
            out.push_back(p.name.toStdString());
        return out;
    }
};

} // namespace

TEST_F(UserPresetsTest, MissingFolderGivesEmptyList)
{
    fs::remove_all(folder);
    EXPECT_TRUE(ravik::app::userPresets().empty());
}

// The order ignores case and takes digits as numbers, so "take 2" comes before "Take 10". Where
// the name is unusable, the file name without its extension stands in (broken, numbered). The
// upper-case extension, the .bak file, the subfolder and the dot file are left out.
TEST_F(UserPresetsTest, NamesAndOrder)
{
    writeText(folder / "Take 10.toml", "ravik = 1\n");
    writeText(folder / "take 2.toml", "ravik = 1\n");
    writeText(folder / "numbered.toml", "name = 5\n");
    writeText(folder / "x.toml", "name = \"Alpha\"\nravik = 1\n");
    writeText(folder / "broken.toml", "name = \"Zed\n");
    writeText(folder / "a.TOML", "name = \"Upper\"\n");
    writeText(folder / "a.toml.bak", "name = \"Backup\"\n");
    writeText(folder / "sub" / "deep.toml", "name = \"Deep\"\n");
    writeText(folder / ".hv-carried", "");

    EXPECT_EQ(names(), (Strings{"Alpha", "broken", "numbered", "take 2", "Take 10"}));
    const auto list = ravik::app::userPresets();
    EXPECT_EQ(list[0].file.getFileName(), "x.toml");
    EXPECT_EQ(list[0].text, "name = \"Alpha\"\nravik = 1\n");
}

TEST_F(UserPresetsTest, PassesOverWhatCouldHangOrStall)
{
    writeText(folder / "good.toml", "name = \"Good\"\n");
    writeText(root.path / "outside.toml", "name = \"Outside\"\n");
    // Links are left out even when, as here, the target is a good preset.
    fs::create_symlink(root.path / "outside.toml", folder / "link.toml");
    fs::create_symlink(root.path / "gone.toml", folder / "dangling.toml");
    ASSERT_EQ(::mkfifo((folder / "pipe.toml").c_str(), 0600), 0);
    {
        std::ofstream huge(folder / "huge.toml");
    }
    // One byte over 1 MiB (1048576 + 1), reached by resizing instead of writing the data.
    fs::resize_file(folder / "huge.toml", 1048577);
    fs::create_directories(folder / "folder.toml");

    EXPECT_EQ(names(), Strings{"Good"});
}

TEST_F(UserPresetsTest, EveryListedFileIsTheFileThatWasRead)
{
    // The delete command removes `file`: it must be the very file read, never one that JUCE
    // spells differently (a leading "~" as a home folder, AE AE AF decoded as "../").
    writeText(folder / "~tilde.toml", "name = \"Tilde\"\n");
    writeText(folder / "\xAE\xAE\xAF" "outside.toml", "name = \"Escape\"\n");
    // Where a decoded "../" would lead, so a wrong spelling would hit a real file.
    writeText(folder.parent_path() / "outside.toml", "name = \"Outside\"\n");
    writeText(folder / "latin\xE9.toml", "name = \"Latin\"\n");

    const auto list = ravik::app::userPresets();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "Tilde");
    EXPECT_EQ(list[0].file.getFullPathName().toStdString(), (folder / "~tilde.toml").string());
}

TEST_F(UserPresetsTest, UnreadableFileIsListedWithEmptyText)
{
    writeText(folder / "locked.toml", "name = \"Locked\"\n");
    fs::permissions(folder / "locked.toml", fs::perms::none);
    if (!ordinaryUserCanReach(root.path))
        GTEST_SKIP() << "the temporary folder is out of an ordinary user's reach";
    // Permission bits do not stop root, hence the ordinary user. The name "locked" comes from the
    // file name; "Locked" would mean the contents had been read.
    EXPECT_TRUE(asOrdinaryUser(root.path,
                               [&]
                               {
                                   const auto list = ravik::app::userPresets();
                                   return list.size() == 1 && list[0].name == "locked" &&
                                          list[0].text.isEmpty();
                               }));
}
