// What the standalone program plays: the riff, a sample file (dropped, opened or restored) or
// live input, which input is heard and remembered per device, and the audio settings.
#include "EditorTestSupport.h"
#include "app/Application.h"
#include "appkit/ChromeTestSupport.h"
#include "audio/FakeAudioDevice.h"

#include <gmock/gmock.h>

#include <cmath>

namespace ravik::app
{
namespace
{
using test::FakeAudioDevice;
using test::findChild;
using test::menuLines;
using test::writeWav;

// The extension comes from the caller and the content is plain text, so a test can give it any
// name and still have a file that is no sound. An existing file of that name is replaced.
juce::File writeText(const juce::String& name)
{
    auto file = test::OwnHome::home.getChildFile(name);
    file.replaceWithText("not a sound\n");
    return file;
}

// A device whose inputs another program holds: it opens only without them.
class HeldInputsDevice : public FakeAudioDevice
{
public:
    using FakeAudioDevice::FakeAudioDevice;
    // JUCE takes a non-empty string from open as a failure and shows it as the reason. One input
    // bit in the request is enough to fail here.
    juce::String open(const juce::BigInteger& in, const juce::BigInteger& out, double rate,
                      int block) override
    {
        if (!in.isZero())
            return "The device \"Fake Device\" is busy (another application is using it).";
        // Reached with an empty input mask alone, so playing through the outputs works while the
        // inputs are held.
        return FakeAudioDevice::open(in, out, rate, block);
    }
};

class TypeWithHeldInputs : public test::FakeAudioDeviceType
{
public:
    // The output name comes first, and the input name serves when no output is asked for. The
    // device is handed over as a raw pointer that the caller must delete, as JUCE's interface has
    // it.
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String& in) override
    {
        return new HeldInputsDevice(out.isNotEmpty() ? out : in);
    }
};

// A device with sixteen outputs and a control panel of its own: the longest output list and
// the extra row of buttons the selector shows.
class LargeDevice : public FakeAudioDevice
{
public:
    using FakeAudioDevice::FakeAudioDevice;
    // Replaces the fake's own list with Out 1 to Out 16, which gives the selector's output channel
    // list sixteen entries.
    juce::StringArray getOutputChannelNames() override
    {
        juce::StringArray names;
        for (int i = 1; i <= 16; ++i)
            names.add("Out " + juce::String(i));
        return names;
    }
    // Answering true is what makes JUCE's selector add the button for the device's own panel.
    bool hasControlPanel() const override { return true; }
};

class TypeWithLargeDevice : public test::FakeAudioDeviceType
{
public:
    juce::AudioIODevice* createDevice(const juce::String& out, const juce::String& in) override
    {
        return new LargeDevice(out.isNotEmpty() ? out : in);
    }
};

// Sets a factory rather than a device type, so each editor built from these options makes a device
// type of its own. With heldInputs, asking for an input fails but the outputs still open.
EditorOptions fakeDevice(bool heldInputs = false)
{
    EditorOptions options;
    if (heldInputs)
        options.deviceType = [] { return std::make_unique<TypeWithHeldInputs>(); };
    else
        options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
    return options;
}

// The program's editor over a fake device, its timer stopped.
struct Program
{
    // With persistent left false a test works on settings that need not outlast it; the restart
    // test passes true so that a second Program finds what the first one stored.
    explicit Program(EditorOptions options = fakeDevice(), bool persistent = false)
        : editor(nullptr, persistent, std::move(options))
    {
        // Stopped before anything else, so that no timer tick changes the state between a test's
        // steps.
        access.stopTimer();
        EXPECT_TRUE(access.settle());
    }
    // The body of a destructor runs before the members go, so the editor is still whole while it
    // settles.
    ~Program() { EXPECT_TRUE(access.settle()); }

    Engine& engine() { return *access.engine(); }
    // What the settings remember as the source: a file's full path, "riff:" and a file name, or
    // "input:" for live input.
    juce::String sample() { return access.settings().getValue("sample"); }

    MainComponent editor;
    // Holds a reference to editor, so it must stay declared after it: members are built in this
    // order and destroyed in reverse.
    EditorAccess access{editor};
};

// The content of the call-out open over the editor's bar, once it is there.
template <typename T>
T* callOutContent(MainComponent& editor)
{
    // The call-out may appear only after messages have run, hence the wait. A timeout is not
    // reported here: the result is null both when no box came and when the box holds no T, so
    // callers check it before use.
    tessaly::test::pumpUntil([&] { return findChild<juce::CallOutBox>(editor) != nullptr; }, 2000);
    auto* box = findChild<juce::CallOutBox>(editor);
    return box != nullptr ? findChild<T>(*box) : nullptr;
}

// The first path of a drop decides alone. A WAV in front is loaded and the files behind it are
// ignored; a text file in front leaves the riff in place even with a WAV behind it.
TEST(Sources, DroppedFilesPlayTheFirstOneThatIsASound)
{
    const auto take = writeWav("take.wav");
    const auto other = writeWav("other take.wav");
    const auto text = writeText("notes.txt");
    struct Case
    {
        const char* name;
        juce::StringArray files;
        bool playing;
        juce::String label; // empty: nothing changes
    };
    const Case cases[] = {
        {"a WAV while the riff plays", {take.getFullPathName()}, true, "take.wav"},
        {"a WAV while the riff is stopped", {take.getFullPathName()}, false, "take.wav"},
        {"three files",
         {other.getFullPathName(), take.getFullPathName(), text.getFullPathName()},
         true,
         "other take.wav"},
        {"a text file", {text.getFullPathName()}, true, {}},
        {"a text file before a WAV", {text.getFullPathName(), take.getFullPathName()}, true, {}},
        {"a folder", {test::OwnHome::home.getFullPathName()}, true, {}},
        {"a path that has gone", {"/no/such/take.wav"}, true, {}},
        {"a relative path", {"take.wav"}, true, {}},
        {"nothing", {}, true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Program program;
        auto& engine = program.engine();
        ASSERT_EQ(program.access.riffIndex(), 0);
        engine.setPlaying(c.playing);
        // Read before the drop, so that the checks below can tell a source loaded once (serial +
        // 1) from one left alone (the same serial).
        const int serial = program.access.sourceSerial();
        // Interest is shown in each of these lists, the empty one and the text file included;
        // whether a file can be played is settled at the drop.
        EXPECT_TRUE(program.editor.isInterestedInFileDrag(c.files));
        program.editor.filesDropped(c.files, 480, 500);
        EXPECT_EQ(engine.isPlaying(), c.playing) << "a drop neither starts nor stops what plays";
        EXPECT_FALSE(engine.isInputSelected());
        // A refused drop must leave no trace: label, riff index, stored key and serial are those
        // of the start.
        if (c.label.isEmpty())
        {
            EXPECT_EQ(engine.sampleLabel(), builtInRiffLabel);
            EXPECT_EQ(program.access.riffIndex(), 0);
            EXPECT_EQ(program.sample(), "riff:fifth-dimension.flac");
            EXPECT_EQ(program.access.sourceSerial(), serial);
        }
        else
        {
            EXPECT_EQ(engine.sampleLabel(), c.label);
            // An index of -1 means that no built-in riff is the source.
            EXPECT_EQ(program.access.riffIndex(), -1);
            EXPECT_EQ(program.sample(), c.files[0]) << "the full path";
            EXPECT_EQ(program.access.sourceSerial(), serial + 1);
        }
    }
}

// Loading a file or the riff keeps the playing state, and so does a device change. Picking live
// input from the menu is the exception: it ends stopped, even from an input that was running.
TEST(Sources, ASwitchNeitherStartsNorStopsWhatPlays)
{
    const auto take = writeWav("take.wav");
    enum class From
    {
        riff,
        sample,
        input
    };
    enum class To
    {
        sample,
        riffItem,
        inputItem,
        deviceChange
    };
    struct Case
    {
        const char* name;
        From from;
        bool playing;
        To to;
        bool input, playingAfter;
        // The text expected under "sample" after the switch. It also gives the expected riff
        // index: 0 for riffKey, -1 for a file or live input.
        juce::String key;
    };
    const juce::String riffKey = "riff:fifth-dimension.flac";
    const Case cases[] = {
        {"playing riff to a sample", From::riff, true, To::sample, false, true, take.getFullPathName()},
        {"stopped riff to a sample", From::riff, false, To::sample, false, false, take.getFullPathName()},
        {"playing sample to the riff", From::sample, true, To::riffItem, false, true, riffKey},
        {"stopped sample to the riff", From::sample, false, To::riffItem, false, false, riffKey},
        {"running input to a sample", From::input, true, To::sample, false, true, take.getFullPathName()},
        // Live input picked by hand starts stopped, even when it already ran.
        {"playing sample to input by hand", From::sample, true, To::inputItem, true, false, "input:"},
        {"running input to input by hand", From::input, true, To::inputItem, true, false, "input:"},
        // A device change keeps what was playing.
        {"playing riff to input by a device change", From::riff, true, To::deviceChange, true, true,
         "input:"},
        {"stopped riff to input by a device change", From::riff, false, To::deviceChange, true, false,
         "input:"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Program program;
        auto& engine = program.engine();
        // From::riff needs no step, since a new Program starts on the riff.
        if (c.from == From::sample)
            program.access.useSample(take);
        else if (c.from == From::input)
            program.access.useInput(false);
        // Set after the source is chosen, so that the case starts from the state it names whatever
        // the choice did to playback.
        engine.setPlaying(c.playing);
        ASSERT_EQ(engine.isPlaying(), c.playing);

        // The menu ids used here are 1 for the riff and 2000 for live input. useInput(true) stands
        // for the device change, which keeps what was playing, unlike the choice by hand.
        if (c.to == To::sample)
            program.access.useSample(take);
        else if (c.to == To::riffItem)
            program.access.sampleChosen(1);
        else if (c.to == To::inputItem)
            program.access.sampleChosen(2000);
        else
            program.access.useInput(true);
        EXPECT_EQ(engine.isInputSelected(), c.input);
        EXPECT_EQ(engine.isPlaying(), c.playingAfter);
        EXPECT_EQ(program.sample(), c.key);
        EXPECT_EQ(program.access.riffIndex(), c.key == riffKey ? 0 : -1);
    }
}

TEST(Sources, SampleMenuOffersInputRiffAndFile)
{
    // Each line is an item's id and text, with a star on the item in use and "---" for a
    // separator.
    const std::vector<std::string> withRiff = {"2000 INPUT (AUDIO INTERFACE)", "---", "1 Fifth Dimension *",
                                               "---", "1000 OPEN A FILE..."};
    Program program;
    EXPECT_EQ(menuLines(program.access.sampleMenu()), withRiff);
    program.access.sampleChosen(2000);
    EXPECT_EQ(menuLines(program.access.sampleMenu()),
              (std::vector<std::string>{"2000 INPUT (AUDIO INTERFACE) *", "---", "1 Fifth Dimension", "---",
                                        "1000 OPEN A FILE..."}));
    // JUCE returns 0 for a menu closed without a choice; 7 matches none of the items listed above.
    // Both must leave live input selected.
    program.access.sampleChosen(0);
    program.access.sampleChosen(7);
    EXPECT_TRUE(program.engine().isInputSelected()) << "a dismissed menu or an unknown item does nothing";
    program.access.sampleChosen(1);
    EXPECT_EQ(menuLines(program.access.sampleMenu()), withRiff);

    // The riff deleted since the start: the item goes, loading it changes nothing.
    auto riffs = juce::File::createTempFile("riffs");
    // createTempFile only picks a free name, so the folder has to be made before the riff is
    // copied into it.
    riffs.createDirectory();
    ASSERT_TRUE(
        builtInRiffsFolder().getChildFile(builtInRiffFile).copyFileTo(riffs.getChildFile(builtInRiffFile)));
    auto options = fakeDevice();
    options.riffsFolder = riffs;
    Program moved(options);
    const auto take = writeWav("take.wav");
    // The source moves to a file before the riff goes, so the checks at the end can show that this
    // file stays loaded.
    moved.access.useSample(take);
    riffs.deleteRecursively();
    // The menu is built from what is on disk now. Without the riff its item is missing but both
    // separators stay, so two "---" follow each other.
    EXPECT_EQ(
        menuLines(moved.access.sampleMenu()),
        (std::vector<std::string>{"2000 INPUT (AUDIO INTERFACE)", "---", "---", "1000 OPEN A FILE..."}));
    // The id of the missing item can still arrive, from a menu opened before the riff was deleted.
    // The file then stays both in the engine and in the settings.
    moved.access.sampleChosen(1);
    EXPECT_EQ(moved.engine().sampleLabel(), "take.wav");
    EXPECT_EQ(moved.sample(), take.getFullPathName());
}

TEST(Sources, TheSourceComesBackAtTheNextStart)
{
    const auto take = writeWav("take.wav");
    struct Case
    {
        const char* name;
        std::function<void(Program&)> choose;
        bool heldInputs; // the next start finds the inputs held by another program
        bool input;
        // Not compared when live input is expected, so the live input case leaves it empty.
        juce::String label;
    };
    const Case cases[] = {
        {"a dropped file", [&](Program& p) { p.editor.filesDropped({take.getFullPathName()}, 0, 0); }, false,
         false, "take.wav"},
        {"live input", [](Program& p) { p.access.sampleChosen(2000); }, false, true, {}},
        {"the riff after a file",
         [&](Program& p)
         {
             p.access.useSample(take);
             p.access.sampleChosen(1);
         },
         false, false, builtInRiffLabel},
        {"a file that has gone since",
         [&](Program& p)
         {
             p.access.useSample(take);
             take.deleteFile();
         },
         false, false, builtInRiffLabel},
        {"a file that is no sound any more",
         [&](Program& p)
         {
             p.access.useSample(take);
             take.replaceWithText("no longer a sound\n");
         },
         false, false, builtInRiffLabel},
        {"live input whose device is held", [](Program& p) { p.access.sampleChosen(2000); }, true, false,
         builtInRiffLabel},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because some cases delete the file or turn it into text.
        writeWav("take.wav");
        // Replaces the stored settings, so the source chosen in the previous case cannot pass for
        // this one's.
        test::OwnHome::writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>");
        {
            // Lives in a scope of its own: it is gone before the next Program starts, which can
            // then learn the choice from the stored settings alone.
            Program first(fakeDevice(), true);
            c.choose(first);
        }
        // Held inputs make the stored live input fail to open, and the start falls back to the
        // riff. A missing file, or one that is no sound any more, ends the same way.
        Program next(fakeDevice(c.heldInputs), true);
        auto& engine = next.engine();
        EXPECT_EQ(engine.isInputSelected(), c.input);
        EXPECT_TRUE(engine.hasSource()) << "never without a source while the riff is there";
        if (!c.input)
            EXPECT_EQ(engine.sampleLabel(), c.label);
        EXPECT_FALSE(engine.isPlaying()) << "restored stopped";
    }
}

TEST(Sources, InputListChoosesWhatIsHeardAndRemembersIt)
{
    // Set before the Program is built, so that the device it opens already has three inputs.
    FakeAudioDevice::inputs = 3;
    Program program;
    auto& engine = program.engine();
    program.access.sampleChosen(2000);
    ASSERT_TRUE(engine.isInputSelected());
    // The device change that opening the input made is answered by recallInput.
    tessaly::test::pumpFor(50);
    // Stored counting from 1, while cells and channels count from 0: the first input is "1".
    EXPECT_EQ(program.access.settings().getValue("inputOf Fake Device"), "1");
    ASSERT_TRUE(program.access.inputCellShown());
    // Needed because live input picked from the menu starts stopped; heard() would not measure the
    // input otherwise.
    engine.setPlaying(true);
    engine.setBypass(true); // the dry input is heard

    program.access.showInputs();
    auto* list = callOutContent<velmora::appkit::InputList>(program.editor);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->inputCount(), 3);
    auto* box = list->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getParentComponent(), &program.editor);

    // Each input carries its own level; after the 20 ms fade the chosen one is heard.
    auto heard = [&]
    {
        // Twelve blocks of 256 are 3072 samples, which is 64 ms at 48 kHz and still 32 ms at 96
        // kHz. The fade is over by then, and the last sample carries the level of the chosen
        // input.
        std::vector<float> out;
        for (int block = 0; block < 12; ++block)
            out = FakeAudioDevice::current->renderEach(
                {std::vector<float>(256, 0.1f), std::vector<float>(256, 0.2f), std::vector<float>(256, 0.3f)},
                256);
        return out.back();
    };
    EXPECT_FLOAT_EQ(heard(), 0.1f);
    struct Case
    {
        int cell;
        float level;
        const char* stored;
    };
    // Starts with the last cell because input 0 is already chosen: in this order each click is a
    // real change.
    for (const Case c : {Case{2, 0.3f, "3"}, Case{1, 0.2f, "2"}, Case{0, 0.1f, "1"}})
    {
        SCOPED_TRACE(c.cell);
        const auto centre = list->cellBounds(c.cell).getCentre().toFloat();
        list->mouseDown(chrometest::mouseAt(*list, centre, centre));
        // The channel sits above the low eight bits, which are zero here: cell 2 gives 2 << 8 =
        // 512.
        EXPECT_EQ(engine.router.choiceWord.load(), static_cast<std::uint32_t>(c.cell) << 8);
        EXPECT_EQ(program.access.settings().getValue("inputOf Fake Device"), c.stored);
        EXPECT_FLOAT_EQ(heard(), c.level);
        EXPECT_NE(findChild<velmora::appkit::InputList>(program.editor), nullptr)
            << "the call-out stays open";
    }
}

// A remembered number that the device lacks falls back to channel 0 but stays stored, so "3"
// counts again once the device has three inputs. A missing or unreadable text is replaced by "1".
TEST(Sources, DeviceChangeBringsBackTheRememberedInput)
{
    struct Case
    {
        const char* name;
        juce::String stored; // empty: nothing stored
        int inputs;
        int channel;
        juce::String storedAfter;
    };
    const Case cases[] = {
        {"remembered input 3 of four", "3", 4, 2, "3"}, {"remembered input 3 of two", "3", 2, 0, "3"},
        {"a device never seen", {}, 3, 0, "1"},         {"a stored text that is no input", "3+", 3, 0, "1"},
        {"input 64 of three", "64", 3, 0, "64"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeAudioDevice::inputs = c.inputs;
        Program program;
        // An empty text means no key at all, not a key with an empty value.
        if (c.stored.isNotEmpty())
            program.access.settings().setValue("inputOf Fake Device", c.stored);
        program.access.useInput(false);
        // The remembered input is recalled in answer to the device change, which arrives as a
        // message, so messages must run before the checks.
        tessaly::test::pumpFor(50);
        EXPECT_EQ(program.engine().router.choiceWord.load(), static_cast<std::uint32_t>(c.channel) << 8);
        EXPECT_EQ(program.access.settings().getValue("inputOf Fake Device"), c.storedAfter);
        // One bit for each input: four inputs give 16 - 1 = 15. Choosing one channel to hear does
        // not close the others.
        EXPECT_EQ(program.engine().activeInputMask(), (std::uint64_t(1) << c.inputs) - 1)
            << "all inputs open";
    }
    // The count is static and would carry over into the tests that run after this one.
    FakeAudioDevice::inputs = 3;
}

// A failed switch to live input must undo itself: the request with inputs is refused, the device
// opens again without them, and source, stored key and serial are as before.
TEST(Sources, AHeldInputDeviceKeepsTheSourceAndTheOverlaySaysWhy)
{
    Program program(fakeDevice(true));
    auto& engine = program.engine();
    engine.setPlaying(true);
    const int serial = program.access.sourceSerial();
    program.access.sampleChosen(2000);
    EXPECT_FALSE(engine.isInputSelected());
    EXPECT_TRUE(engine.isPlaying()) << "the riff plays on";
    EXPECT_EQ(engine.sampleLabel(), builtInRiffLabel);
    EXPECT_EQ(program.sample(), "riff:fifth-dimension.flac");
    EXPECT_EQ(program.access.sourceSerial(), serial);
    ASSERT_NE(engine.deviceManager.getCurrentAudioDevice(), nullptr) << "the output is open again";
    // Picked by hand, the failure opens the audio settings at once.
    auto* line = callOutContent<juce::Label>(program.editor);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    // The text comes from HeldInputsDevice::open, so this shows that the device's own reason
    // reaches the user.
    EXPECT_THAT(line->getText().toStdString(), ::testing::HasSubstr("is busy"));
}

TEST(Sources, AudioOverlayNamesAMissingDevice)
{
    struct Case
    {
        const char* name;
        bool device;
        juce::String line;
    };
    const Case cases[] = {
        {"no device", false, "No audio device is open: choose one below."},
        {"a device", true, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto options = fakeDevice();
        // When false, the editor starts without opening a device, which is the state the line has
        // to explain.
        options.openAudioDevice = c.device;
        Program program(options);
        program.access.showAudio();
        auto* panel = callOutContent<velmora::appkit::AudioSettingsPanel>(program.editor);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->getWidth(), 460);
        EXPECT_EQ(panel->getHeight(), 380);
        // The line is not part of the panel but of the component that holds both, so the search
        // starts at the parent.
        auto* line = findChild<juce::Label>(*panel->getParentComponent());
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->isVisible(), c.line.isNotEmpty());
        EXPECT_EQ(line->getText(), c.line);
        // The line adds 36 to the height when it shows, giving 416; hidden, it takes no room.
        EXPECT_EQ(panel->getParentComponent()->getHeight(), c.line.isEmpty() ? 380 : 380 + 36);
    }
}

// The part of `c` that shows within `top`: each parent on the way clips its children, a
// viewport's inner component among them.
juce::Rectangle<int> shownPart(juce::Component& c, juce::Component& top)
{
    // Starts as the whole component in its own coordinates; each step of the loop moves it one
    // parent up.
    auto area = c.getLocalBounds();
    // Converts the area to the parent's coordinates, then cuts it to the parent's bounds. A row
    // 100 high at y 350 in a parent 380 high keeps 30. The result is in the coordinates of `top`,
    // and is empty when nothing shows.
    for (auto* at = &c; at != &top && at->getParentComponent() != nullptr; at = at->getParentComponent())
        area = at->getParentComponent()->getLocalBounds().getIntersection(
            at->getParentComponent()->getLocalArea(at, area));
    return area;
}

TEST(Sources, EveryRowOfTheAudioSettingsShowsInTheOverlay)
{
    struct Case
    {
        const char* name;
        // The zoom menu's id: 40 is 75 % and 41 is 100 %.
        int zoomId;
        bool advanced;
        bool large = false;
    };
    const Case cases[] = {
        {"100 %", 41, false},
        {"100 %, advanced settings", 41, true},
        {"75 %", 40, false},
        {"75 %, advanced settings", 40, true},
        {"a large device, 100 %", 41, false, true},
        {"a large device, 75 %, advanced settings", 40, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // No device stored by an earlier test: the one given here opens.
        test::OwnHome::writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>");
        Window window("Audio settings");
        auto options = fakeDevice();
        if (c.large)
            options.deviceType = [] { return std::make_unique<TypeWithLargeDevice>(); };
        // The window takes ownership in setContentOwned, so this must not be deleted here; the
        // editor reference below is good for as long as the window keeps its content.
        auto* scaler = new Scaler(options);
        window.setContentOwned(scaler, true);
        window.setTopLeftPosition(100, 100);
        window.addToDesktop();
        window.setVisible(true);
        auto& editor = scaler->editor;
        EditorAccess access{editor};
        access.stopTimer();
        ASSERT_TRUE(access.settle());
        // Chosen before the overlay opens, so that the overlay is laid out at this zoom.
        access.zoomChosen(c.zoomId);
        access.showAudio();
        auto* selector = callOutContent<juce::AudioDeviceSelectorComponent>(editor);
        ASSERT_NE(selector, nullptr);
        // Found by part of its text, because the selector holds other buttons as well.
        auto* advanced = findChild<juce::TextButton>(
            *selector, [](juce::TextButton& b) { return b.getButtonText().contains("advanced settings"); });
        ASSERT_NE(advanced, nullptr);
        if (c.advanced)
        {
            // JUCE delivers this click as a message, so the toggle state changes only once
            // messages have run, hence the wait.
            advanced->triggerClick();
            tessaly::test::pumpUntil([&] { return advanced->getToggleState(); }, 2000);
            ASSERT_TRUE(advanced->getToggleState());
        }
        tessaly::test::pumpFor(50);

        // Every row the device panel shows: its menus, channel lists and buttons.
        std::vector<juce::Component*> rows;
        // A std::function because the lambda calls itself, which it cannot do through an auto
        // variable.
        std::function<void(juce::Component&)> collect = [&](juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                // Leaving out a hidden component leaves out its children too, even those marked
                // visible themselves.
                if (!child->isVisible())
                    continue;
                // A menu, list or button counts as one row and is not searched further, so the
                // parts inside it are not taken for rows.
                if (dynamic_cast<juce::ComboBox*>(child) != nullptr ||
                    dynamic_cast<juce::ListBox*>(child) != nullptr ||
                    dynamic_cast<juce::Button*>(child) != nullptr)
                    rows.push_back(child);
                else
                    collect(*child);
            }
        };
        collect(*selector);
        const int combos = static_cast<int>(std::count_if(
            rows.begin(), rows.end(), [](auto* r) { return dynamic_cast<juce::ComboBox*>(r) != nullptr; }));
        // Also keeps the loop below from passing on an empty or half-built panel, where there
        // would be nothing to compare.
        EXPECT_EQ(combos, c.advanced ? 4 : 2) << "output and input, then rate and buffer size";
        for (auto* row : rows)
        {
            // The row's full bounds without clipping, in the editor's coordinates like shownPart's
            // result. The two are equal just when no parent on the way cuts the row.
            const auto whole = editor.getLocalArea(row, row->getLocalBounds());
            const auto shown = shownPart(*row, editor);
            EXPECT_EQ(shown, whole) << row->getName() << " " << row->getTitle() << " at " << whole.toString()
                                    << " shows only " << shown.toString();
        }
        window.setVisible(false);
        ASSERT_TRUE(access.settle());
    }
}
} // namespace
} // namespace ravik::app
