// The open dialog for a sample, as JUCE shows it on Linux: zenity when it is installed, else
// JUCE's own dialog. The run says which through TESSALY_FILE_DIALOG ("zenity" or "builtin");
// for the built-in one the program's PATH holds nothing but `which`, the tool JUCE looks for
// zenity and kdialog with. JUCE decides once per process, so each kind is a run of its own.
#include "EditorTestSupport.h"
#include "support/OtherWindows.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace ravik::app
{
namespace
{
constexpr const char* title = "A guitar sample";

bool builtIn()
{
    const char* kind = std::getenv("TESSALY_FILE_DIALOG");
    return kind != nullptr && juce::String(kind) == "builtin";
}

// Hides every program but `which` before JUCE looks for zenity.
class DialogKind : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!builtIn())
            return;
        folder = juce::File::createTempFile("no-dialogs");
        folder.createDirectory();
        const auto which =
            juce::File("/usr/bin/which").exists() ? juce::File("/usr/bin/which") : juce::File("/bin/which");
        ASSERT_TRUE(which.createSymbolicLink(folder.getChildFile("which"), true));
        setenv("PATH", folder.getFullPathName().toRawUTF8(), 1);
    }
    void TearDown() override { folder.deleteRecursively(); }

    juce::File folder;
};
const auto* const kind = ::testing::AddGlobalTestEnvironment(new DialogKind);

juce::FileChooserDialogBox* builtInDialog()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i)))
            if (box->isShowing() && box->getName() == title)
                return box;
    return nullptr;
}

juce::TextButton* button(juce::Component& parent, const juce::String& text)
{
    return test::findChild<juce::TextButton>(parent,
                                             [&](juce::TextButton& b) { return b.getButtonText() == text; });
}

// The arguments of the zenity that this program started.
std::vector<std::string> zenityArguments()
{
    // The files of /proc tell no size, which JUCE's readers go by.
    auto read = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::istringstream stat(read(entry.path() / "stat"));
        std::string pid, comm, state;
        long parent = 0;
        // pid (comm) state ppid ...
        if (stat >> pid >> comm >> state >> parent && comm == "(zenity)" && parent == getpid())
        {
            std::vector<std::string> arguments;
            std::istringstream line(read(entry.path() / "cmdline"));
            for (std::string argument; std::getline(line, argument, '\0');)
                arguments.push_back(argument);
            return arguments;
        }
    }
    return {};
}

// The sample formats the dialog lets the user pick, as its own filter answers.
juce::StringArray offeredFormats()
{
    juce::StringArray offered;
    const char* names[] = {"a.wav", "a.aif", "a.aiff", "a.flac", "a.ogg", "a.mp3", "a.txt", "a.mid", "a.wma"};
    if (builtIn())
    {
        auto* box = builtInDialog();
        auto* browser = box != nullptr ? test::findChild<juce::FileBrowserComponent>(*box) : nullptr;
        if (browser == nullptr)
            return {"no browser"};
        for (const char* name : names)
            if (browser->isFileSuitable(juce::File("/x").getChildFile(name)))
                offered.add(name);
        return offered;
    }
    // zenity's filter: its patterns, blank-separated.
    for (const auto& argument : zenityArguments())
        if (argument.rfind("--file-filter=", 0) == 0)
            for (const char* name : names)
                for (const auto& pattern : juce::StringArray::fromTokens(
                         juce::String(argument).fromFirstOccurrenceOf("=", false, false), " ", ""))
                    if (juce::String(name).matchesWildcard(pattern, true))
                        offered.addIfNotAlreadyThere(name);
    return offered;
}

bool dialogShown()
{
    return builtIn() ? builtInDialog() != nullptr : tessaly::test::otherWindowShown(title);
}

// The user's Cancel: the built-in dialog's button, or closing zenity's window, which zenity
// answers as a cancel.
void cancelDialog()
{
    if (builtIn())
    {
        if (auto* box = builtInDialog())
            if (auto* cancel = button(*box, "Cancel"))
                cancel->triggerClick();
    }
    else
        tessaly::test::askOtherWindowToClose(title);
}

struct OpenDialog : ::testing::Test
{
    void SetUp() override
    {
        EditorOptions options;
        options.openAudioDevice = false;
        editor = std::make_unique<MainComponent>(nullptr, false, options);
        access = std::make_unique<EditorAccess>(EditorAccess{*editor});
        access->stopTimer();
        ASSERT_TRUE(access->settle());
        ASSERT_EQ(juce::FileChooser::isPlatformDialogAvailable(), !builtIn())
            << (builtIn() ? "a dialog program is still on PATH"
                          : "zenity is not installed: run scripts/setup");
    }
    void TearDown() override
    {
        if (editor != nullptr)
            EXPECT_TRUE(access->settle());
    }

    bool openDialog()
    {
        access->openSample();
        return tessaly::test::pumpUntil(dialogShown, 15000);
    }

    std::unique_ptr<MainComponent> editor;
    std::unique_ptr<EditorAccess> access;
};

TEST_F(OpenDialog, OpensAndCancelsWithTheSourceUnchanged)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(openDialog());
        EXPECT_EQ(builtInDialog() != nullptr, builtIn()) << "the dialog of the kind this run expects";
        // Every format the engine decodes, and nothing else.
        EXPECT_EQ(offeredFormats().joinIntoString(" "), "a.wav a.aif a.aiff a.flac a.ogg a.mp3");
        cancelDialog();
        EXPECT_TRUE(tessaly::test::pumpUntil([] { return !dialogShown(); }, 10000));
        // zenity's end is noticed by a 100 ms timer, then the callback runs.
        tessaly::test::pumpFor(400);
        EXPECT_EQ(access->engine()->sampleLabel(), builtInRiffLabel);
        EXPECT_EQ(access->riffIndex(), 0);
        EXPECT_EQ(access->settings().getValue("sample"), "riff:fifth-dimension.flac");
    }
}

TEST_F(OpenDialog, ClosingTheProgramWithTheDialogOpen)
{
    ASSERT_TRUE(openDialog());
    editor.reset();
    EXPECT_TRUE(tessaly::test::pumpUntil([] { return !dialogShown(); }, 10000))
        << "the dialog goes with the editor";
    tessaly::test::pumpFor(300);
}

TEST_F(OpenDialog, AFileChosenInTheBuiltInDialogPlays)
{
    if (!builtIn())
        GTEST_SKIP() << "typing into zenity needs a keyboard the test does not have";
    const auto take = test::OwnHome::home.getChildFile("take.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            format.createWriterFor(new juce::FileOutputStream(take), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer(1, 4800);
        buffer.clear();
        writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    }
    ASSERT_TRUE(openDialog());
    auto* box = builtInDialog();
    ASSERT_NE(box, nullptr);
    auto* browser = test::findChild<juce::FileBrowserComponent>(*box);
    ASSERT_NE(browser, nullptr);
    browser->setFileName(take.getFullPathName());
    auto* open = button(*box, "Open");
    ASSERT_NE(open, nullptr);
    open->triggerClick();
    EXPECT_TRUE(
        tessaly::test::pumpUntil([&] { return access->engine()->sampleLabel() == "take.wav"; }, 5000));
    EXPECT_EQ(access->settings().getValue("sample"), take.getFullPathName());
    EXPECT_EQ(access->riffIndex(), -1);
    EXPECT_FALSE(dialogShown());
}
} // namespace
} // namespace ravik::app
