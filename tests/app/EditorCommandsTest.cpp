// The preset commands that the header and the keys reach, and the texts of the IR download.
#include "EditorTestSupport.h"

#include "state/Catalog.h"
#include "state/Places.h"
#include "state/Presets.h"
#include "state/StateToml.h"
#include "toml/Toml.h"

namespace ravik::app
{
namespace
{
struct Commands : ::testing::Test, test::SessionRig
{
    juce::File presets = places::userPresetsFolder();

    void SetUp() override
    {
        presets.deleteRecursively();
        presets.createDirectory();
    }
    void TearDown() override
    {
        EXPECT_TRUE(access.settle());
        presets.deleteRecursively();
    }

    void writePreset(const juce::String& file, const juce::String& name, const std::string& stateText)
    {
        presets.getChildFile(file).replaceWithText("name = \"" + name + "\"\r\n" +
                                                   juce::String::fromUTF8(stateText.c_str()));
    }
};

State moved()
{
    auto s = defaultPresetState();
    s.micA.x = 0.15;
    s.micA.distance = 0.07;
    return s;
}

TEST_F(Commands, ChoosingAPresetMakesItCurrent)
{
    writePreset("Mine.toml", "Mine", stateToToml(moved()));
    auto broken = moved();
    broken.box = "no-such-box";
    writePreset("Zz broken.toml", "Zz broken", stateToToml(broken));
    const auto& factory = factoryPresets();
    ASSERT_EQ(factory.size(), 52u);
    const auto factoryState = stateFromToml(factory[3].text.toStdString());
    ASSERT_TRUE(factoryState.has_value());

    struct Case
    {
        const char* name;
        velmora::appkit::presetmenu::Step step;
        int kind, index;
        juce::String presetName;
        State state;
    };
    const Case cases[] = {
        {"Default", {1, -1}, 1, -1, "Default", defaultPresetState()},
        {"a factory preset", {2, 3}, 2, 3, factory[3].name, *factoryState},
        {"a factory index past the list", {2, 52}, 2, 3, factory[3].name, *factoryState},
        {"a user preset", {3, 0}, 3, -1, "Mine", moved()},
        {"a user preset this version cannot read", {3, 1}, 3, -1, "Mine", moved()},
        {"a user index past the list", {3, 2}, 3, -1, "Mine", moved()},
        {"no preset", {0, -1}, 3, -1, "Mine", moved()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        access.choosePreset(c.step);
        EXPECT_EQ(access.presetSelection().kind, c.kind);
        EXPECT_EQ(access.presetSelection().index, c.index);
        EXPECT_EQ(access.presetSelection().name, c.presetName);
        EXPECT_EQ(access.state(), c.state);
        EXPECT_EQ(access.presetSelection().text, stateToToml(c.state));
        EXPECT_FALSE(access.presetMenuInput().modified);
    }
}

TEST_F(Commands, MenuInputDescribesThePresetsAndTheChoice)
{
    writePreset("b.toml", "Beta", stateToToml(moved()));
    writePreset("a.toml", "Alpha", stateToToml(moved()));
    auto input = access.presetMenuInput();
    const auto& factory = factoryPresets();
    ASSERT_EQ(input.factory.size(), factory.size());
    for (std::size_t i = 0; i < factory.size(); ++i)
    {
        const auto style = static_cast<std::size_t>(input.factory[i].style);
        ASSERT_LT(style, input.styles.size());
        EXPECT_EQ(input.styles[style], factory[i].style.toStdString());
        EXPECT_EQ(input.factory[i].name, factory[i].name.toStdString());
    }
    for (std::size_t i = 1; i < input.styles.size(); ++i)
        EXPECT_NE(input.styles[i], input.styles[i - 1]);
    EXPECT_EQ(input.user, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(input.noneName, "Guitar Presets");
    EXPECT_EQ(input.defaultName, "Default Guitar Preset");
    // A first start shows the Default setting, chosen and unmodified.
    EXPECT_EQ(input.currentKind, 1);
    EXPECT_EQ(input.currentName, "Default Guitar Preset");
    EXPECT_FALSE(input.modified);

    access.applyState(moved());
    input = access.presetMenuInput();
    EXPECT_TRUE(input.modified);

    access.choosePreset({2, 7});
    input = access.presetMenuInput();
    EXPECT_EQ(input.currentKind, 2);
    EXPECT_EQ(input.currentFactory, 7);
    EXPECT_EQ(input.currentName, factory[7].name.toStdString());

    // A restored workspace chooses no preset, unless it holds the Default setting.
    access.restoreWorkspace(access.workspaceText());
    EXPECT_EQ(access.presetMenuInput().currentKind, 0);
    EXPECT_EQ(access.presetMenuInput().currentName, "Guitar Presets");
    access.restoreWorkspace({});
    EXPECT_EQ(access.presetMenuInput().currentName, "Default Guitar Preset");
}

TEST(DownloadNames, ProposedFileNames)
{
    const CatalogScope scope(&guitarCatalog());
    auto described = describeState(defaultPresetState());
    std::string plain;
    for (std::size_t i = 0; i < described.size();)
        if (described.compare(i, 4, " \xc2\xb7 ") == 0)
        {
            plain += ' ';
            i += 4;
        }
        else
            plain += described[i++];
    ASSERT_NE(plain, described);
    struct Case
    {
        DownloadFormat format;
        std::string suffix;
    };
    const Case cases[] = {
        {{48000, 24, 0}, ""},
        {{44100, 16, 512}, " 44k 16bit 512"},
        {{96000, 24, 0}, " 96k 24bit"},
        {{48000, 16, 0}, " 48k 16bit"},
        {{48000, 24, 2048}, " 48k 24bit 2048"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadFileName(defaultPresetState(), c.format), plain + c.suffix);
}

TEST(DownloadNames, SettingsChunkReadsBackWhateverTheTitle)
{
    for (const std::string title : {"Default", "My \"best\" cab \\ two", "line\nbreak"})
    {
        SCOPED_TRACE(title);
        const auto text = settingsChunkText(title, moved());
        const auto parsed = velmora::toml::parse(text);
        ASSERT_TRUE(parsed.ok());
        const auto* name = parsed.table()->get("name");
        ASSERT_NE(name, nullptr);
        ASSERT_NE(name->asString(), nullptr);
        EXPECT_EQ(*name->asString(), title);
        EXPECT_EQ(stateFromToml(text), moved());
    }
    // An ordinary title keeps the chunk's plain form.
    EXPECT_EQ(settingsChunkText("Default", moved()), "name = \"Default\"\n\n" + stateToToml(moved()));
}

TEST_F(Commands, IrTextsNameThePresetUntilTheSettingChanges)
{
    access.choosePreset({1, -1});
    auto info = access.wavInfo(access.state());
    EXPECT_EQ(info.name, "Default");
    EXPECT_EQ(info.artist, "Halvorn");
    EXPECT_EQ(info.software, "Guitar Tessaly 0.6.3");
    EXPECT_EQ(info.comment.rfind("https://halvorn.com/guitar-tessaly#cab=1", 0), 0u) << info.comment;
    EXPECT_EQ(info.settings, settingsChunkText("Default", defaultPresetState()));

    access.applyState(moved());
    info = access.wavInfo(access.state());
    const CatalogScope scope(&guitarCatalog());
    EXPECT_EQ(info.name, describeState(moved()));
}
} // namespace
} // namespace ravik::app
