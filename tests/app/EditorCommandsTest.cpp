// The preset commands that the header and the keys reach, and the texts of the IR download.
#include "EditorTestSupport.h"
#include "IndependentReaders.h"

#include "app/DesktopFiles.h"
#include "state/Catalog.h"
#include "state/Places.h"
#include "state/PresetText.h"
#include "state/Presets.h"
#include "state/StateToml.h"
#include "toml/Toml.h"

#include <sys/stat.h>
#include <unistd.h>

namespace ravik::app
{
namespace
{
// Runs the preset commands against the real presets folder of the test home, which is emptied
// around each test. A preset is addressed by a kind and an index: 0 is none, 1 the Default, 2 a
// factory preset and 3 a user preset. A user index refers to the list that presetMenuInput() gave
// last, so tests call it before they choose by position.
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
        // The session has to settle before the folder goes, so that no pending work meets a
        // deleted folder.
        EXPECT_TRUE(access.settle());
        presets.deleteRecursively();
    }

    void writePreset(const juce::String& file, const juce::String& name, const std::string& stateText)
    {
        // The name goes between the quotes as it is, so a caller whose name holds quotes or
        // backslashes has to escape them for TOML itself.
        presets.getChildFile(file).replaceWithText("name = \"" + name + "\"\r\n" +
                                                   juce::String::fromUTF8(stateText.c_str()));
    }

    // The dialog the editor shows now, or null.
    juce::AlertWindow* shown()
    {
        // Dialogs open from the message loop, so it runs before the look. The pointer is good only
        // until the dialog closes; the tests call shown() again instead of keeping it.
        tessaly::test::pumpFor(20);
        auto* d = access.dialog();
        return d != nullptr && d->isCurrentlyModal() ? d : nullptr;
    }
    juce::String shownTitle()
    {
        auto* d = shown();
        return d != nullptr ? d->getName() : juce::String();
    }
    // Presses the shown dialog's button with this result, as a click would.
    void answer(int result)
    {
        if (auto* d = shown())
            d->exitModalState(result);
        // The result reaches the command through the message loop. Only after this run has the
        // command written its file or put up its next dialog.
        tessaly::test::pumpFor(50);
    }
    juce::String fileText(const juce::String& name) { return presets.getChildFile(name).loadFileAsString(); }
};

// The Default with microphone A moved. The tests use it as the setting that is known to differ
// from the Default, so swapping the two shows whether a command took effect.
State moved()
{
    auto s = defaultPresetState();
    s.micA.x = 0.15;
    s.micA.distance = 0.07;
    return s;
}

TEST_F(Commands, ChoosingAPresetMakesItCurrent)
{
    // The user list is sorted, so "Mine" gets index 0 and "Zz broken" index 1, which the cases
    // below count on.
    writePreset("Mine.toml", "Mine", stateToToml(moved()));
    auto broken = moved();
    // The text stays valid TOML; only the box is unknown, so the preset is listed but cannot be
    // loaded.
    broken.box = "no-such-box";
    writePreset("Zz broken.toml", "Zz broken", stateToToml(broken));
    const auto& factory = factoryPresets();
    // The case with index 52 needs this exact size: valid indices run from 0 to 51, so 52 is the
    // first one past the end.
    ASSERT_EQ(factory.size(), 52u);
    const auto factoryState = stateFromToml(factory[3].text.toStdString());
    ASSERT_TRUE(factoryState.has_value());

    struct Case
    {
        // step is what the menu hands over; the other fields are the selection and setting
        // expected afterwards. index is -1 except for a factory preset.
        const char* name;
        velmora::appkit::presetmenu::Step step;
        int kind, index;
        juce::String presetName;
        State state;
    };
    // The order matters. A choice that cannot be carried out must leave everything as the row
    // before set it, so {2, 52} still expects factory preset 3, and the last three refused choices
    // still expect "Mine".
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
        // The selection keeps the text of the chosen setting, and being modified is judged against
        // it, so a fresh choice must count as unmodified.
        EXPECT_EQ(access.presetSelection().text, stateToToml(c.state));
        EXPECT_FALSE(access.presetMenuInput().modified);
    }
}

TEST_F(Commands, MenuInputDescribesThePresetsAndTheChoice)
{
    // Beta is written first, so the expected Alpha, Beta order cannot come from the order of
    // writing.
    writePreset("b.toml", "Beta", stateToToml(moved()));
    writePreset("a.toml", "Alpha", stateToToml(moved()));
    auto input = access.presetMenuInput();
    const auto& factory = factoryPresets();
    ASSERT_EQ(input.factory.size(), factory.size());
    for (std::size_t i = 0; i < factory.size(); ++i)
    {
        // style is an index into styles. The cast turns a negative index into a huge number, so
        // the one upper bound check catches both ends before the vector is read.
        const auto style = static_cast<std::size_t>(input.factory[i].style);
        ASSERT_LT(style, input.styles.size());
        EXPECT_EQ(input.styles[style], factory[i].style.toStdString());
        EXPECT_EQ(input.factory[i].name, factory[i].name.toStdString());
    }
    // Equal neighbours would split one style into two groups of the same name in the menu.
    for (std::size_t i = 1; i < input.styles.size(); ++i)
        EXPECT_NE(input.styles[i], input.styles[i - 1]);
    EXPECT_EQ(input.user, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(input.noneName, "Guitar Presets");
    EXPECT_EQ(input.defaultName, "Default Guitar Preset");
    // A first start shows the Default setting, chosen and unmodified.
    EXPECT_EQ(input.currentKind, 1);
    EXPECT_EQ(input.currentName, "Default Guitar Preset");
    EXPECT_FALSE(input.modified);

    // The setting changes without a choice being made, so the Default stays current but is now
    // modified.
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
    // With nothing stored and an empty workspace, the session falls back to the Default setting,
    // which is then shown as chosen.
    session.stateToml.clear(); // a session without a setting of its own: the Default
    access.restoreWorkspace({});
    EXPECT_EQ(access.presetMenuInput().currentName, "Default Guitar Preset");
}

TEST(CommandDialogs, GoWithTheEditorThatOpenedThem)
{
    // A plug-in's editor may be closed, and its code unloaded, while one of its dialogs is open.
    auto& desktop = juce::Desktop::getInstance();
    // The count from before the editor opens is the reference: a dialog that outlives its editor
    // would leave one component too many on the desktop.
    const int before = desktop.getNumComponents();
    const auto existing = test::OwnHome::home.getChildFile("x.wav");
    existing.replaceWithText("kept");
    for (const bool question : {false, true})
    {
        SCOPED_TRACE(question ? "the replace question" : "the save dialog");
        auto rig = std::make_unique<test::SessionRig>();
        // The typed x.txt becomes x.wav, which exists, so the replace question comes up instead of
        // a write.
        if (question)
            rig->access.downloadTo(existing.withFileExtension("txt"), defaultPresetState(), {}, {});
        else
            rig->access.savePreset();
        tessaly::test::pumpFor(20);
        ASSERT_NE(rig->access.dialog(), nullptr);
        // The dialog is a window of its own and not a child of the editor, so it does not go away
        // with the editor by itself.
        EXPECT_TRUE(rig->access.dialog()->isOnDesktop());
        rig.reset();
        // Runs whatever the closing dialog still had queued. A callback that used the destroyed
        // editor would do so here.
        tessaly::test::pumpFor(50);
        EXPECT_EQ(desktop.getNumComponents(), before);
    }
    // Closing the editor must not count as agreeing to replace the file.
    EXPECT_EQ(existing.loadFileAsString(), "kept");
    existing.deleteFile();
}

TEST(DownloadNames, ProposedFileNames)
{
    const CatalogScope scope(&guitarCatalog());
    auto described = describeState(defaultPresetState());
    std::string plain;
    // The description separates its parts with a blank, a middle dot and a blank, which is four
    // bytes in UTF-8. Each separator becomes one blank, and the index moves by four so that none
    // of its bytes is copied.
    for (std::size_t i = 0; i < described.size();)
        if (described.compare(i, 4, " \xc2\xb7 ") == 0)
        {
            plain += ' ';
            i += 4;
        }
        else
            plain += described[i++];
    // Guards the cases below: with no separator in the description, the replacement would go
    // untested.
    ASSERT_NE(plain, described);
    struct Case
    {
        DownloadFormat format;
        std::string suffix;
    };
    // 48 kHz, 24 bit and full length add nothing to the name. Any other format adds both rate and
    // bits, and the length only where it is fixed. The rate is cut to whole kilohertz, so 44100
    // gives 44k.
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
    // Quotes, backslashes and line breaks cannot stand as they are in a quoted TOML string, so
    // these titles show whether they are escaped.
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
        // The same text must also read as a plain state, so the added name may not disturb the
        // reader.
        EXPECT_EQ(stateFromToml(text), moved());
    }
    // An ordinary title keeps the chunk's plain form.
    EXPECT_EQ(settingsChunkText("Default", moved()), "name = \"Default\"\n\n" + stateToToml(moved()));
}

TEST_F(Commands, IrTextsNameThePresetUntilTheSettingChanges)
{
    access.choosePreset({1, -1});
    auto info = access.wavInfo(access.state());
    // The texts in the file use the short name, not the "Default Guitar Preset" that the menu
    // shows.
    EXPECT_EQ(info.name, "Default");
    EXPECT_EQ(info.artist, "Halvorn");
    EXPECT_EQ(info.software, "Guitar Tessaly 0.6.3");
    // rfind with position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(info.comment.rfind("https://halvorn.com/guitar-tessaly#cab=1", 0), 0u) << info.comment;
    EXPECT_EQ(info.settings, settingsChunkText("Default", defaultPresetState()));

    // After an edit the preset's name would be wrong for the sound, so a description of the
    // setting takes its place.
    access.applyState(moved());
    info = access.wavInfo(access.state());
    const CatalogScope scope(&guitarCatalog());
    EXPECT_EQ(info.name, describeState(moved()));
}
TEST_F(Commands, SavedPresetsReadBackHereAndInTomllib)
{
    const CatalogScope scope(&guitarCatalog());
    const auto s = moved();
    access.applyState(s);
    // One byte and 127 characters of three bytes each make 128 characters in 382 bytes. The 240
    // byte limit falls inside a character: 1 + 79 * 3 = 238, and the next one would end at 241, so
    // the file name keeps 238 bytes.
    const std::string euros = "a" + []
    {
        std::string e;
        for (int i = 0; i < 127; ++i)
            e += "\xe2\x82\xac";
        return e;
    }();
    // 300 characters of two bytes each. The first 128 take 256 bytes, which is over the limit, and
    // the cut at 240 bytes leaves 120 whole characters.
    std::string accents;
    for (int i = 0; i < 300; ++i)
        accents += "\xc3\xa9";
    struct Case
    {
        const char* what;
        // typed is what the user enters, name what the file and the menu must show, and file the
        // name on disk. Only blanks and line ends at the edges are taken from the name; all
        // further removals and cuts concern the file name alone.
        juce::String typed, name, file;
    };
    // Every row leads to a file name of its own, so none of these saves may bring up a question.
    // Where removal leaves nothing, the file is called Preset.toml.
    const Case cases[] = {
        {"blanks around", "  Crunch  ", "Crunch", "Crunch.toml"},
        {"a line end pasted in", "\tLead\r\n", "Lead", "Lead.toml"},
        {"a slash", "Left/Right", "Left/Right", "LeftRight.toml"},
        {"removed characters only", "///", "///", "Preset.toml"},
        {"a leading dot", ".hidden", ".hidden", "hidden.toml"},
        {"quotes and backslashes", "My \"best\" \\ cab", "My \"best\" \\ cab", "My best  cab.toml"},
        // Cut to 128 characters, then to 240 bytes on a character boundary.
        {"long in bytes", juce::String::fromUTF8(accents.c_str()), juce::String::fromUTF8(accents.c_str()),
         juce::String::fromUTF8(accents.substr(0, 240).c_str()) + ".toml"},
        {"cut inside a character", juce::String::fromUTF8(euros.c_str()),
         juce::String::fromUTF8(euros.c_str()),
         juce::String::fromUTF8(euros.substr(0, 238).c_str()) + ".toml"},
    };
    juce::Array<juce::File> written;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        access.savePresetAs(c.typed);
        EXPECT_EQ(shown(), nullptr);
        const auto file = presets.getChildFile(c.file);
        ASSERT_TRUE(file.existsAsFile());
        written.add(file);
        juce::MemoryBlock bytes;
        file.loadFileAsData(bytes);
        // The bytes are compared as a whole, so the saved file must hold the full name even where
        // its file name was cut.
        EXPECT_EQ(bytes.toString().toStdString(), presetFileText(c.name, s));
        const auto text = bytes.toString();
        EXPECT_TRUE(text.startsWith("name = \"")) << text;
        EXPECT_EQ(stateFromPresetText(text.toStdString()), s);
        EXPECT_EQ(access.presetSelection().kind, 3);
        EXPECT_EQ(access.presetSelection().name, c.name);
        const auto input = access.presetMenuInput();
        EXPECT_EQ(input.currentName, c.name.toStdString());
        EXPECT_FALSE(input.modified);
        // The list is read from disk again, which shows that the preset is found under its name
        // and not only remembered by the session.
        const auto listed = userPresets();
        EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                                [&](const UserPreset& p) { return p.file == file && p.name == c.name; }));
    }
    // tomllib reads the files as well, so an escape that only this program's own parser accepts
    // would be noticed. The order of written matches that of cases.
    const auto read = test::readIndependently("toml", written);
    ASSERT_EQ(read.size(), std::size(cases));
    for (std::size_t i = 0; i < read.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(read[i]["name"].toString(), cases[i].name);
        EXPECT_EQ(static_cast<int>(read[i]["ravik"]), 1);
        EXPECT_EQ(read[i]["box"].toString(), "4x12-closed");
        // The files must have CRLF line ends throughout and no byte order mark.
        EXPECT_TRUE(static_cast<bool>(read[i]["crlf"]));
        EXPECT_FALSE(static_cast<bool>(read[i]["bom"]));
    }

    // An edit makes the saved preset modified; saving again under its name replaces the file.
    access.applyState(defaultPresetState());
    EXPECT_TRUE(access.presetMenuInput().modified);
    access.savePresetAs("Crunch");
    // No question here: the file already belongs to a preset of this very name, so saving over it
    // is what was asked for.
    EXPECT_EQ(shown(), nullptr);
    EXPECT_EQ(fileText("Crunch.toml").toStdString(), presetFileText("Crunch", defaultPresetState()));
    EXPECT_FALSE(access.presetMenuInput().modified);

    // A preset file linked from elsewhere is saved through the link and keeps its mode.
    const auto elsewhere = presets.getSiblingFile("linked-presets").getChildFile("Crunch.toml");
    elsewhere.getParentDirectory().createDirectory();
    // The file is moved, not copied, because its old name has to be free for the link.
    ASSERT_TRUE(presets.getChildFile("Crunch.toml").moveFileTo(elsewhere));
    ::chmod(elsewhere.getFullPathName().toRawUTF8(), 0600);
    ASSERT_EQ(::symlink(elsewhere.getFullPathName().toRawUTF8(),
                        presets.getChildFile("Crunch.toml").getFullPathName().toRawUTF8()),
              0);
    access.applyState(moved());
    access.savePresetAs("Crunch");
    // The test accepts the save with or without this question and answers it if it comes; what
    // counts is the outcome below.
    if (shownTitle() == "Replace preset?")
        answer(1);
    EXPECT_EQ(shown(), nullptr);
    // A save that renames a new file onto this name would leave a regular file here and the old
    // text at the link's target.
    EXPECT_TRUE(presets.getChildFile("Crunch.toml").isSymbolicLink());
    EXPECT_EQ(elsewhere.loadFileAsString().toStdString(), presetFileText("Crunch", moved()));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(elsewhere.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    elsewhere.getParentDirectory().deleteRecursively();
}

TEST_F(Commands, ASaveOverAnotherPresetsFileAsksFirst)
{
    access.applyState(moved());
    // "AB" and "A/B" are different names, but the slash is removed for the file name and both lead
    // to AB.toml.
    access.savePresetAs("AB");
    const auto first = fileText("AB.toml");
    access.applyState(defaultPresetState());
    // Cancel has to come first: it must leave the file and the selection alone, and the second
    // round needs the old file still in place to replace it.
    for (const int result : {0, 1})
    {
        SCOPED_TRACE(result == 1 ? "Replace" : "Cancel");
        access.savePresetAs("A/B");
        ASSERT_EQ(shownTitle(), "Replace preset?");
        // Nothing may be written while the question is still open.
        EXPECT_EQ(fileText("AB.toml"), first);
        answer(result);
        EXPECT_EQ(shown(), nullptr);
        EXPECT_EQ(fileText("AB.toml") == first, result == 0);
        EXPECT_EQ(access.presetSelection().name, result == 1 ? "A/B" : "AB");
    }
    EXPECT_EQ(fileText("AB.toml").toStdString(), presetFileText("A/B", defaultPresetState()));

    // Two names of removed characters only meet in one file name too; a file there that is no
    // preset at all is asked about as well.
    access.savePresetAs("///");
    // "///" and "..." lose all their characters, so both end up in Preset.toml.
    access.savePresetAs("...");
    EXPECT_EQ(shownTitle(), "Replace preset?");
    answer(0);
    // A folder stands under the preset's file name, with a file inside, so replacing it without
    // asking would lose content.
    presets.getChildFile("Odd.toml").createDirectory();
    presets.getChildFile("Odd.toml").getChildFile("inside").replaceWithText("x");
    access.savePresetAs("Odd");
    EXPECT_EQ(shownTitle(), "Replace preset?");
    answer(0);
}

TEST_F(Commands, AFailedSaveIsReportedAndKeepsTheSelection)
{
    access.choosePreset({2, 5});
    // This is a copy, since a failed save must be compared with the selection as it was before.
    const auto before = access.presetSelection();
    // The presets folder cannot be made: a file stands where it would be.
    presets.deleteRecursively();
    presets.replaceWithText("not a folder");
    access.savePresetAs("Mine");
    EXPECT_EQ(shownTitle(), "Preset not saved");
    answer(0);
    EXPECT_EQ(access.presetSelection().kind, before.kind);
    EXPECT_EQ(access.presetSelection().name, before.name);
    presets.deleteFile();
    presets.createDirectory();

    // The file cannot be written: a folder of that name, replaced when asked.
    presets.getChildFile("Mine.toml").createDirectory();
    access.savePresetAs("Mine");
    // Agrees to the replacement. The write then fails, because a folder that stands there is not
    // removed for it, and the failure is reported in a second dialog.
    answer(1);
    EXPECT_EQ(shownTitle(), "Preset not saved");
    answer(0);
    EXPECT_EQ(access.presetSelection().name, before.name);
    // The user's consent covers a preset file; the folder itself has to survive.
    EXPECT_TRUE(presets.getChildFile("Mine.toml").isDirectory());
}

TEST_F(Commands, TheSaveDialogProposesANameAndSavesWhatIsTyped)
{
    const CatalogScope scope(&guitarCatalog());
    struct Case
    {
        const char* what;
        velmora::appkit::presetmenu::Step chosen;
        juce::String proposed;
    };
    // A chosen preset proposes its own name. The Default proposes a description of the setting, as
    // its name would say nothing about a saved copy.
    const Case cases[] = {
        {"after a factory preset", {2, 9}, factoryPresets()[9].name},
        {"after the Default", {1, -1}, juce::String::fromUTF8(describeState(defaultPresetState()).c_str())},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        access.choosePreset(c.chosen);
        // The dialog of one round is left open, so the next round also shows that a new call
        // proposes the name for the new choice.
        access.savePreset();
        ASSERT_EQ(shownTitle(), "Save preset");
        EXPECT_TRUE(shown()->getDescription().contains("A name for it"));
        EXPECT_EQ(shown()->getTextEditorContents("name"), c.proposed);
        // Typing replaces the proposal: the field has the keyboard, its text selected.
        auto* field = shown()->getTextEditor("name");
        EXPECT_TRUE(field->hasKeyboardFocus(false));
        // The whole proposal is selected, so the first key typed replaces it.
        EXPECT_EQ(field->getHighlightedText(), c.proposed);
    }
    struct Answer
    {
        const char* what;
        juce::String typed;
        int button;
        bool saved;
    };
    // Saving comes last, because the first two rows expect that Typed.toml does not exist. A name
    // of blanks only saves nothing, even with the Save button, and the blanks around "Typed" are
    // dropped.
    const Answer answers[] = {
        {"Cancel", "Typed", 0, false},
        {"a blank name", "   ", 1, false},
        {"Save", "  Typed  ", 1, true},
    };
    for (const auto& a : answers)
    {
        SCOPED_TRACE(a.what);
        access.savePreset();
        ASSERT_NE(shown(), nullptr);
        shown()->getTextEditor("name")->setText(a.typed);
        answer(a.button);
        EXPECT_EQ(presets.getChildFile("Typed.toml").existsAsFile(), a.saved);
    }
    EXPECT_EQ(access.presetSelection().name, "Typed");
}

TEST_F(Commands, APresetThisVersionCannotReadIsNamedInAWarning)
{
    auto broken = moved();
    broken.box = "no-such-box";
    // In the file the name reads Broken \"one\", which TOML turns into Broken "one"; the warning
    // below shows it in that form.
    writePreset("broken.toml", "Broken \\\"one\\\"", stateToToml(broken));
    access.choosePreset({2, 4});
    const auto before = access.state();
    // Called for its effect: it takes up the list in which the broken preset has index 0.
    access.presetMenuInput();
    access.choosePreset({3, 0});
    ASSERT_EQ(shownTitle(), "Preset not loaded");
    EXPECT_EQ(shown()->getDescription(),
              "Preset not loaded. \"Broken \"one\"\" is not a guitar cabinet this version reads.");
    answer(0);
    // The warning alone is not enough: the factory preset chosen before has to stay in force,
    // setting and selection alike.
    EXPECT_EQ(access.state(), before);
    EXPECT_EQ(access.presetSelection().kind, 2);
}

TEST_F(Commands, RevertBringsTheChosenPresetBack)
{
    access.applyState(moved());
    access.restoreWorkspace(access.workspaceText()); // nothing chosen
    ASSERT_EQ(access.presetSelection().kind, 0);
    // Sets another state than the restored one. With nothing chosen there is nothing to go back
    // to, so the revert must leave this state alone.
    access.applyState(defaultPresetState());
    access.revertPreset();
    EXPECT_EQ(access.state(), defaultPresetState());

    writePreset("Mine.toml", "Mine", stateToToml(moved()));
    // One step for each kind of preset. "Mine" is the only user file, so it has index 0.
    for (const auto step : {velmora::appkit::presetmenu::Step{1, -1}, {2, 11}, {3, 0}})
    {
        SCOPED_TRACE(step.kind);
        access.choosePreset(step);
        const auto chosen = access.state();
        const auto selection = access.presetSelection();
        auto edited = chosen;
        // The edit has to differ from all three presets; the check for modified below would fail
        // if one of them already had this angle.
        edited.micA.angle = 30.0;
        access.applyState(edited);
        EXPECT_TRUE(access.presetMenuInput().modified);
        access.revertPreset();
        EXPECT_EQ(access.state(), chosen);
        EXPECT_FALSE(access.presetMenuInput().modified);
        // A revert brings back the setting and keeps the preset chosen, so it can be edited and
        // reverted again.
        EXPECT_EQ(access.presetSelection().name, selection.name);
    }
}

TEST_F(Commands, RemoveMovesEveryFileOfThePresetIntoTheTrash)
{
    const auto trash = test::OwnHome::home.getChildFile("data/Trash");
    // The desktop trash lies in Trash below XDG_DATA_HOME, so this keeps the removed files inside
    // the test home.
    setenv("XDG_DATA_HOME", trash.getParentDirectory().getFullPathName().toRawUTF8(), 1);
    writePreset("Gone.toml", "Gone", stateToToml(moved()));
    // Two files share the name "Gone". The menu shows names, so removing only one file would leave
    // the preset in the list.
    writePreset("Gone again.toml", "Gone", stateToToml(moved()));
    writePreset("Kept.toml", "Kept", stateToToml(moved()));

    // Nothing happens without a user preset chosen.
    access.choosePreset({2, 0});
    // A factory preset is chosen, so there is no file to remove and the three user files must
    // stay.
    access.removePreset();
    EXPECT_EQ(userPresets().size(), 3u);

    access.presetMenuInput();
    // "Gone" sorts before "Kept", so index 0 is one of its two files.
    access.choosePreset({3, 0});
    ASSERT_EQ(access.presetSelection().name, "Gone");
    access.removePreset();
    EXPECT_EQ(shown(), nullptr);
    ASSERT_EQ(userPresets().size(), 1u);
    EXPECT_EQ(userPresets()[0].name, "Kept");
    EXPECT_EQ(access.presetSelection().kind, 0);
    EXPECT_EQ(access.presetMenuInput().currentName, "Guitar Presets");
    for (const auto* name : {"Gone.toml", "Gone again.toml"})
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(trash.getChildFile("files").getChildFile(name).existsAsFile());
        const auto info =
            trash.getChildFile("info").getChildFile(juce::String(name) + ".trashinfo").loadFileAsString();
        const auto path = presets.getChildFile(name).getFullPathName().toStdString();
        // The trash records where a file came from in percent-encoded form, so the blank in "Gone
        // again.toml" appears as %20. The line end in the search makes sure that the path stops
        // there.
        EXPECT_TRUE(info.contains("Path=" + juce::String(desktop::percentEncodePath(path)) + "\n")) << info;
    }

    // A trash that cannot be made: the file stays, the user is told, the selection stays.
    const auto blocked = test::OwnHome::home.getChildFile("blocked");
    blocked.replaceWithText("a file");
    // XDG_DATA_HOME now names a regular file, below which no Trash folder can be made.
    setenv("XDG_DATA_HOME", blocked.getFullPathName().toRawUTF8(), 1);
    access.choosePreset({3, 0});
    access.removePreset();
    EXPECT_EQ(shownTitle(), "Preset not removed");
    answer(0);
    EXPECT_EQ(userPresets().size(), 1u);
    EXPECT_EQ(access.presetSelection().kind, 3);
    // The environment belongs to the whole process, so the variable must not stay set for later
    // tests.
    unsetenv("XDG_DATA_HOME");
    trash.getParentDirectory().deleteRecursively();
    blocked.deleteFile();
}

TEST_F(Commands, AMenuChoiceNamesThePresetTheMenuShowed)
{
    writePreset("b.toml", "Beta", stateToToml(moved()));
    auto gamma = moved();
    // The other angle sets Gamma's state apart from Beta's, so choosing the wrong one of the two
    // would show in the state as well as in the name.
    gamma.micA.angle = 20.0;
    writePreset("g.toml", "Gamma", stateToToml(gamma));
    ASSERT_EQ(access.presetMenuInput().user, (std::vector<std::string>{"Beta", "Gamma"}));

    // Another instance saves "Alpha" while the menu is open, then removes "Gamma".
    writePreset("a.toml", "Alpha", stateToToml(defaultPresetState()));
    // On disk the order is now Alpha, Beta, Gamma, and index 1 would be Beta. The menu was built
    // from Beta, Gamma, so the choice has to mean Gamma.
    access.choosePreset({3, 1});
    EXPECT_EQ(access.presetSelection().name, "Gamma");
    EXPECT_EQ(access.state(), gamma);

    // Takes up the list with Alpha in it, which moves Gamma to index 2. Its file then goes, and
    // choosing it must leave the selection and the setting as they are.
    access.presetMenuInput();
    presets.getChildFile("g.toml").deleteFile();
    access.choosePreset({3, 2});
    EXPECT_EQ(access.presetSelection().name, "Gamma");
    EXPECT_EQ(access.state(), gamma);
}

TEST_F(Commands, ShowFolderStartsTheDesktopsHandlerOnThePresetsParent)
{
    const auto bin = test::OwnHome::home.getChildFile("bin");
    const auto record = test::OwnHome::home.getChildFile("opened");
    bin.createDirectory();
    // Stands in for the desktop's handler and records its first argument. It writes to a .part
    // file and moves that into place, so the record never appears half written. mv needs its full
    // path because PATH will hold only this folder. Line ends are set to \n, since JUCE writes
    // CRLF by default and the shell line would not work with it.
    bin.getChildFile("xdg-open")
        .replaceWithText("#!/bin/sh\nprintf '%s' \"$1\" > \"" + record.getFullPathName() +
                             ".part\" && /bin/mv \"" + record.getFullPathName() + ".part\" \"" +
                             record.getFullPathName() + "\"\n",
                         false, false, "\n");
    bin.getChildFile("xdg-open").setExecutePermission(true);
    // Held as a String, which has its own copy of the text; the pointer from getenv need not
    // survive the setenv below.
    const juce::String path = getenv("PATH");
    // The command has to create the folder before it shows anything, as on a first start.
    presets.deleteRecursively();

    setenv("PATH", bin.getFullPathName().toRawUTF8(), 1);
    access.showPresetsFolder();
    EXPECT_TRUE(presets.isDirectory());
    // The handler runs as a process of its own, so the test waits for its record and gives up
    // after a time limit.
    EXPECT_TRUE(tessaly::test::pumpUntil([&] { return record.existsAsFile(); }, 5000));
    // The parent is opened and not the presets folder itself.
    EXPECT_EQ(record.loadFileAsString(), presets.getParentDirectory().getFullPathName());
    EXPECT_EQ(shown(), nullptr);

    // No handler on this desktop: the user is told where the presets are.
    setenv("PATH", "/nonexistent", 1);
    // With no xdg-open to be found on PATH, the dialog is the only way left to tell the user the
    // location.
    access.showPresetsFolder();
    EXPECT_EQ(shownTitle(), "Presets folder");
    EXPECT_TRUE(shown()->getDescription().contains(presets.getFullPathName()));
    answer(0);
    // PATH is restored for later tests, which start programs such as soxi by name.
    setenv("PATH", path.toRawUTF8(), 1);
    bin.deleteRecursively();
    record.deleteFile();
}
} // namespace
} // namespace ravik::app
