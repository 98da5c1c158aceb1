// What the editor reads from its settings at start and writes back when it goes.
#include "EditorTestSupport.h"
#include "audio/FakeAudioDevice.h"
#include "state/StateToml.h"
#include "support/NestedXml.h"

namespace ravik::app
{
namespace
{
// For tests that look only at settings: the editor starts without opening an audio device.
EditorOptions noDevice()
{
    EditorOptions options;
    options.openAudioDevice = false;
    return options;
}

// A workspace text whose live register holds `s`, as the compare history stores it.
juce::String workspaceOf(const State& s, int schema = 1, bool withLive = true)
{
    juce::ValueTree workspace("Workspace");
    workspace.setProperty("schema", schema, nullptr);
    workspace.setProperty("count", 4, nullptr);
    workspace.setProperty("active", 0, nullptr);
    juce::ValueTree live("Live");
    // Without it the Live element is still there but has no Cabinet in it, which is a different
    // case from a text with no Live at all.
    if (withLive)
    {
        juce::ValueTree cabinet("Cabinet");
        cabinet.setProperty("state", juce::String::fromUTF8(stateToToml(s).c_str()), nullptr);
        live.appendChild(cabinet, nullptr);
    }
    workspace.appendChild(live, nullptr);
    juce::ValueTree snaps("Snaps");
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree snap("Snap");
        snap.setProperty("i", i, nullptr);
        // In a newer text slot 2 also holds something, so a rewrite by this program would lose
        // content and show up in sameXml(). With schema 1 the four slots stay empty.
        if (schema >= 2 && i == 2)
            snap.appendChild(juce::ValueTree("Cabinet").setProperty("state", "ravik = 2", nullptr), nullptr);
        snaps.appendChild(snap, nullptr);
    }
    workspace.appendChild(snaps, nullptr);
    return workspace.toXmlString();
}

// Compares the parsed elements, so line breaks and indentation do not count, while the order of
// attributes does. Two texts that cannot be parsed are never the same, not even when they are
// identical.
bool sameXml(const juce::String& a, const juce::String& b)
{
    const auto x = juce::parseXML(a), y = juce::parseXML(b);
    return x != nullptr && y != nullptr && x->isEquivalentTo(y.get(), false);
}

// One microphone position away from the Default, enough to tell a restored state from a fallback.
State edited()
{
    auto s = defaultPresetState();
    s.micA.x = 0.35;
    return s;
}

TEST(EditorSettings, FirstStartShowsTheDefault)
{
    // No session and no program settings file: the editor works on temporary settings, so nothing
    // an earlier test stored can reach it.
    MainComponent editor(nullptr, false, noDevice());
    EditorAccess access{editor};
    access.stopTimer();
    EXPECT_EQ(access.state(), defaultPresetState());
    EXPECT_EQ(access.presetSelection().kind, 1);
    EXPECT_EQ(access.presetSelection().name, "Default");
    EXPECT_EQ(access.downloadFormat(), DownloadFormat{});
    EXPECT_TRUE(access.picker().spectrumShown());
    EXPECT_TRUE(access.samplesEnabled());
    EXPECT_EQ(access.riffIndex(), 0);
    // The chosen source is written at start already, without the user picking one.
    EXPECT_EQ(access.settings().getValue("sample"), "riff:fifth-dimension.flac");
    const juce::String label = access.picker().model().formatLabel;
    // Only the ends are compared, since the length in milliseconds between them is worked out
    // elsewhere.
    EXPECT_TRUE(label.startsWith("48 kHz, 24 bit, ") && label.endsWith(" ms")) << label;
    EXPECT_FALSE(access.history().canUndo());
}

// The three numbers are taken together or not at all: "48000 20 0" has a good rate and length, yet
// its depth of 20 makes the whole format the default. Extra blanks are accepted, a fourth value or
// a trailing letter is not.
TEST(EditorSettings, DownloadFormatNeedsThreeValidValues)
{
    struct Case
    {
        const char* text;
        DownloadFormat expected;
    };
    const Case cases[] = {
        {"96000 16 512", {96000, 16, 512}},
        {"  44100   24  1024 ", {44100, 24, 1024}},
        {"48000 16", {}},
        {"22050 24 0", {}},
        {"48000 20 0", {}},
        {"48000 24 4096", {}},
        {"96000 16 512 0", {}},
        {"96000 16 512x", {}},
        {"-48000 24 0", {}},
        {"", {}},
    };
    test::SessionRig rig;
    auto& access = rig.access;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Puts the default back before each row. Without it, a restore that leaves the format
        // alone on bad text would still show 44100, 24, 1024 in the "48000 16" row.
        access.downloadFormat() = {};
        access.settings().setValue("downloadFormat", c.text);
        access.restoreDownloadFormat();
        EXPECT_EQ(access.downloadFormat(), c.expected);
    }
    // A good text again, because the last row was empty; this time the panel's label has to follow
    // the restored format too.
    access.settings().setValue("downloadFormat", "96000 16 512");
    access.restoreDownloadFormat();
    EXPECT_EQ(access.picker().model().formatLabel, "96 kHz, 16 bit, 512 samples");
}

// A text that gives no registers falls back to the session's own setting when it holds one that
// plays (a project saved without registers), else to the Default.
TEST(EditorSettings, WorkspaceRestoresOrFallsBack)
{
    struct Case
    {
        const char* name;
        juce::String text;
        State expected; // with a session that holds no setting
        int presetKind;
        // True where the text gives no registers, so a session's own playable setting wins over
        // `expected`. The stored Default has the same state and preset kind as a fallback but is
        // false here: it was really restored, and the session's setting must not replace it.
        bool fallsBack;
    };
    const Case cases[] = {
        {"no text", "", defaultPresetState(), 1, true},
        {"not XML", "<Workspace", defaultPresetState(), 1, true},
        {"another tree", "<Something/>", defaultPresetState(), 1, true},
        {"an empty live register", workspaceOf(edited(), 1, false), defaultPresetState(), 1, true},
        {"a stored setting", workspaceOf(edited()), edited(), 0, false},
        {"the Default stored", workspaceOf(defaultPresetState()), defaultPresetState(), 1, false},
        {"a newer program's workspace", workspaceOf(edited(), 2), defaultPresetState(), 1, true},
        {"40000 nested elements", juce::String(tessaly::test::nestedXml(40000)), defaultPresetState(), 1,
         true},
    };
    auto held = defaultPresetState();
    // Differs from both the Default and edited(), so the state shown tells which of the three
    // sources was used.
    held.micA.distance = 0.08;
    struct Held
    {
        const char* name;
        std::string setting;
    };
    // Each session meets each text, 24 passes in one editor. The second session has a setting, but
    // one that names a cabinet that does not exist, so it must count as having none.
    const Held sessions[] = {
        {"a session without a setting", {}},
        {"a session with a setting that does not play", "box = \"no-such-cabinet\"\n"},
        {"a session with a setting", stateToToml(held)},
    };
    test::SessionRig rig;
    auto& access = rig.access;
    for (const auto& session : sessions)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(session.name) + ", " + c.name);
            // Set again on each pass, because a restore overwrites it with the state it arrived
            // at, as the check further down shows.
            rig.session.stateToml = session.setting;
            // Both conditions are needed. "not XML" with the third session gives `held` and preset
            // kind 0; "a stored setting" with the same session gives edited(), and "not XML" with
            // the first session gives the Default.
            const bool toHeld = c.fallsBack && session.setting == stateToToml(held);
            access.restoreWorkspace(c.text);
            EXPECT_EQ(access.state(), toHeld ? held : c.expected);
            EXPECT_EQ(access.presetSelection().kind, toHeld ? 0 : c.presetKind);
            // A restore is a starting point and not a step the user could undo.
            EXPECT_FALSE(access.history().canUndo());
            EXPECT_EQ(rig.session.stateToml, stateToToml(access.state())) << "what the session keeps";
            EXPECT_TRUE(access.settle());
        }
}

// Runs through three lives of an editor: one that changes nothing in a plug-in, one that edits
// there, and one in the program. Each has its own block, since what is written as the editor is
// destroyed matters as much as what is written while it runs.
TEST(EditorSettings, NewerWorkspaceIsKeptUntilTheUserChangesSomething)
{
    // In a plug-in: the host's project keeps the newer registers while nothing changes.
    const auto newer = workspaceOf(edited(), 2);
    FakeSession session;
    session.workspace = newer;
    {
        MainComponent editor(&session, false);
        EditorAccess access{editor};
        access.stopTimer();
        EXPECT_EQ(access.state(), defaultPresetState());
        EXPECT_TRUE(sameXml(session.workspace, newer));
        EXPECT_TRUE(access.settle());
    }
    // Checked a second time now that the editor is gone, as its destruction is another chance to
    // overwrite the text.
    EXPECT_TRUE(sameXml(session.workspace, newer));

    // An edit replaces them with what the user now works on.
    {
        // Opens on the same session, which still holds the newer text.
        MainComponent editor(&session, false);
        EditorAccess access{editor};
        access.stopTimer();
        access.applyState(edited());
        // The timer is stopped, so the ticks that turn the edit into an undo step are given by
        // hand. The limit of 20 keeps a missing step from hanging the test; the stored text is
        // then checked below.
        for (int i = 0; i < 20 && !access.history().canUndo(); ++i)
            access.tick();
        EXPECT_TRUE(access.settle());
    }
    const auto stored = juce::ValueTree::fromXml(session.workspace);
    EXPECT_EQ(static_cast<int>(stored.getProperty("schema")), 1);
    EXPECT_EQ(stored.getChildWithName("Live").getChild(0).getProperty("state").toString().toStdString(),
              stateToToml(edited()));

    // In the program: the settings file keeps the newer text when the program closes unused.
    const auto file = test::OwnHome::writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>"
                                                          "<VALUE name=\"workspace\">" +
                                                          newer + "</VALUE>");
    {
        MainComponent editor(nullptr, true, noDevice());
        EditorAccess{editor}.stopTimer();
        EXPECT_TRUE(EditorAccess{editor}.settle());
    }
    // A reader of its own takes the text from disk after the editor has gone. The sample entry was
    // not in the text written above, so finding it proves that the file was saved and the newer
    // workspace went through that save.
    juce::PropertiesFile reader(file, {});
    EXPECT_TRUE(sameXml(reader.getValue("workspace"), newer));
    EXPECT_EQ(reader.getValue("sample"), "riff:fifth-dimension.flac");
}

// What JUCE's reader cannot take safely never reaches it: a settings file nested too deep
// is left byte for byte as it was (the editor keeps a temporary one), and an audio setup
// nested too deep inside a good file opens the default device.
TEST(EditorSettings, UnsafeSettingsNeverReachJucesParser)
{
    const auto file =
        test::OwnHome::writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/><VALUE name=\"x\">" +
                                            juce::String(tessaly::test::nestedXml(40000)) + "</VALUE>");
    // Taken from the file and not from the string that was passed in, so the later comparison
    // covers the whole file as it lay on disk.
    const auto before = file.loadFileAsString();
    {
        MainComponent editor(nullptr, true, noDevice());
        EditorAccess access{editor};
        access.stopTimer();
        // A non-empty path means that the editor has turned to a temporary file. The setting
        // changed next gives it something to save, which must not land in the real file.
        EXPECT_NE(access.tempSettingsFile(), juce::File());
        access.settings().setValue("spectrum", false);
        EXPECT_TRUE(access.settle());
    }
    EXPECT_EQ(file.loadFileAsString(), before);

    // The brackets are escaped, so the settings file itself stays flat and can be read. The
    // nesting appears only when the value of "audio" is parsed as XML in its own right, 40000
    // levels deep.
    juce::String deepSetup;
    for (int i = 0; i < 40000; ++i)
        deepSetup << "&lt;a&gt;";
    test::OwnHome::writeProgramSettings(
        "<VALUE name=\"updateAutoCheck\" val=\"0\"/><VALUE name=\"audio\" val=\"" + deepSetup + "\"/>");
    EditorOptions options;
    // A fake device type, so that the default device opened here does not depend on the machine's
    // hardware.
    options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
    {
        MainComponent editor(nullptr, true, options);
        EditorAccess access{editor};
        access.stopTimer();
        EXPECT_EQ(access.tempSettingsFile(), juce::File()) << "the file itself is safe to read";
        EXPECT_EQ(access.engine()->deviceManager.getCurrentAudioDeviceType(), "Fake");
        EXPECT_TRUE(access.settle());
    }
}

TEST(EditorSettings, TemporarySettingsLeaveNoFile)
{
    // Declared outside the block so the path outlives the editor, whose destruction has to remove
    // the file even though a setting was changed in it.
    juce::File temporary;
    {
        MainComponent editor(nullptr, false, noDevice());
        EditorAccess access{editor};
        access.stopTimer();
        temporary = access.tempSettingsFile();
        access.settings().setValue("spectrum", false);
        EXPECT_TRUE(access.settle());
    }
    EXPECT_NE(temporary, juce::File());
    EXPECT_FALSE(temporary.exists());
}

TEST(EditorSettings, DeviceInUseIsStoredForTheNextStart)
{
    const auto file = test::OwnHome::writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>");
    EditorOptions options;
    options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
    {
        MainComponent editor(nullptr, true, options);
        EditorAccess access{editor};
        access.stopTimer();
        // The stored setup describes the device in use, so the test makes no sense unless one was
        // really opened.
        ASSERT_NE(test::FakeAudioDevice::current, nullptr);
        EXPECT_TRUE(access.settle());
    }
    // Read only after the editor has been destroyed, when its last save is done. DEVICESETUP is
    // the element JUCE's device manager writes for its state.
    juce::PropertiesFile reader(file, {});
    const auto audio = juce::parseXML(reader.getValue("audio"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getTagName(), "DEVICESETUP");
    EXPECT_EQ(audio->getStringAttribute("deviceType"), "Fake");
    EXPECT_EQ(audio->getStringAttribute("audioOutputDeviceName"), "Fake Device");

    // The next start opens it from there.
    {
        MainComponent editor(nullptr, true, options);
        EditorAccess access{editor};
        access.stopTimer();
        EXPECT_EQ(access.engine()->deviceManager.getCurrentAudioDeviceType(), "Fake");
        EXPECT_EQ(access.engine()->deviceManager.getAudioDeviceSetup().outputDeviceName, "Fake Device");
        EXPECT_TRUE(access.settle());
    }
}

// Each row writes a source into the settings file, starts an editor on it and checks which source
// is selected.
TEST(EditorSettings, SampleSourceComesBackFromTheSettings)
{
    const auto wav = test::OwnHome::home.getChildFile("take one.wav");
    {
        // The block ends the writer's life, which completes the file and closes it before an
        // editor reads it. The stream belongs to the writer once that has been made.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::FileOutputStream(wav), 48000.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        // One channel of 4800 samples at 48 kHz, a tenth of a second of a quiet sine.
        juce::AudioBuffer<float> buffer(1, 4800);
        for (int i = 0; i < 4800; ++i)
            buffer.setSample(0, i, 0.25f * std::sin(0.05f * static_cast<float>(i)));
        writer->writeFromAudioSampleBuffer(buffer, 0, 4800);
    }
    struct Case
    {
        const char* name;
        juce::String sample;
        bool input;
        // -1 when the source is not a riff, which holds for live input and for a sample file
        // alike.
        int riffIndex;
        juce::String label;
    };
    // A source that cannot be used falls back to the riff at index 0. The relative "take one.wav"
    // is such a case although a file of that name was just written: only the full path is
    // accepted.
    const Case cases[] = {
        {"live input", "input:", true, -1, {}},
        {"a sample file", wav.getFullPathName(), false, -1, "take one.wav"},
        {"a sample file that has gone", "/no/such/folder/take.wav", false, 0, "Fifth Dimension"},
        {"a relative path", "take one.wav", false, 0, "Fifth Dimension"},
        {"the riff", "riff:fifth-dimension.flac", false, 0, "Fifth Dimension"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written anew for each row, since the editor of the row before stores its own source in
        // the same file.
        test::OwnHome::writeProgramSettings(
            "<VALUE name=\"updateAutoCheck\" val=\"0\"/><VALUE name=\"sample\" val=\"" + c.sample + "\"/>");
        MainComponent editor(nullptr, true, noDevice());
        EditorAccess access{editor};
        access.stopTimer();
        EXPECT_EQ(access.engine()->isInputSelected(), c.input);
        EXPECT_EQ(access.riffIndex(), c.riffIndex);
        // Live input has no sample label to compare, so its row leaves the field empty.
        if (!c.input)
            EXPECT_EQ(access.engine()->sampleLabel(), c.label);
        // Restoring a source selects it but does not start playback.
        EXPECT_FALSE(access.engine()->isPlaying());
        EXPECT_TRUE(access.settle());
    }
}

TEST(EditorSettings, OnlyTheOneRiffIsOffered)
{
    MainComponent editor(nullptr, false, noDevice());
    EditorAccess access{editor};
    access.stopTimer();
    // Moves away from the riff first, so that both a refused and an accepted useRiff() can be told
    // from the start state.
    access.useInput(false);
    const int serial = access.sourceSerial();
    // Index 1 is past the only riff and must do nothing: the serial stays, and the setting still
    // says live input. Index 0 then raises the serial by exactly one, for a single change of
    // source.
    access.useRiff(1);
    EXPECT_EQ(access.sourceSerial(), serial);
    EXPECT_EQ(access.settings().getValue("sample"), "input:");
    access.useRiff(0);
    EXPECT_EQ(access.sourceSerial(), serial + 1);
    EXPECT_EQ(access.riffIndex(), 0);
    EXPECT_EQ(access.settings().getValue("sample"), "riff:fifth-dimension.flac");
}

TEST(EditorSettings, WithoutTheRiffLiveInputIsTheSource)
{
    // createTempFile() only picks an unused name, so the folder has to be made. It stays empty:
    // the riff is missing, but the folder exists.
    auto folder = juce::File::createTempFile("no-riffs");
    folder.createDirectory();
    EditorOptions options = noDevice();
    options.riffsFolder = folder;
    MainComponent editor(nullptr, false, options);
    EditorAccess access{editor};
    access.stopTimer();
    EXPECT_FALSE(access.samplesEnabled());
    EXPECT_TRUE(access.engine()->isInputSelected());
    // With samples disabled the editor also turns down a dragged audio file, which would otherwise
    // be a way to a sample source.
    EXPECT_FALSE(editor.isInterestedInFileDrag({"/tmp/a.wav"}));
}
} // namespace
} // namespace ravik::app
