#include "state/Places.h"

#include "TempHome.h"

#include <gtest/gtest.h>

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
    TempRoot root;
    fs::path home = root.path / "home";
    ScopedEnv homeEnv{"HOME", home.string()};
    ScopedEnv xdgEnv{"XDG_CONFIG_HOME", std::nullopt};

    PlacesTest() { fs::create_directories(home); }
};

} // namespace

TEST_F(PlacesTest, SettingsFolderFollowsXdgConfigHome)
{
    struct Case
    {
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
    EXPECT_EQ(pathOf(places::userPresetsFolder()),
              (home / "Docs" / "Halvorn" / "Tessaly" / "Presets" / "Guitar").string());
}

TEST_F(PlacesTest, NoHomeGivesEmptyPlacesNeverTheRoot)
{
    ScopedEnv noHome("HOME", "");
    EXPECT_EQ(places::applicationDataFolder(), juce::File());
    EXPECT_EQ(places::documentsFolder(), juce::File());
    EXPECT_EQ(places::settingsFolder(), juce::File());
    EXPECT_EQ(places::settingsFile(false), juce::File());
    EXPECT_EQ(places::userPresetsFolder(), juce::File());
    EXPECT_EQ(places::presetsUnder(juce::File(), "Tessaly"), juce::File());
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
        std::optional<juce::String> into;
    };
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
        EXPECT_EQ(places::forName(settings, docs, "Guitar Pallista", false).presetsFolder,
                  c.secondKept ? second : juce::File())
            << c.name;
        // The first older product never depends on the second.
        EXPECT_EQ(places::forName(settings, docs, "Carrowen Guitar Tessaly", false).presetsFolder,
                  docs.getChildFile("Halvorn/Carrowen Guitar Tessaly/Presets"))
            << c.name;
    }
}
