// The settings file is written whole or not at all, in the format JUCE's reader takes.
#include "app/SettingsFile.h"
#include "support/NestedXml.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace ravik::app
{
namespace
{
juce::PropertiesFile::Options options()
{
    juce::PropertiesFile::Options o;
    o.applicationName = "Guitar Tessaly";
    o.filenameSuffix = ".settings";
    o.folderName = "Halvorn";
    return o;
}

struct Folder
{
    juce::File dir = juce::File::createTempFile("settings-test");
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File file() const { return dir.getChildFile("Guitar Tessaly.settings"); }
};

// Lowers the largest file this process may write, so that a write comes up short (as on a full
// disk) without any privilege: the limit binds root too.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = saved;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

TEST(SettingsFile, JuceReadsBackWhatIsWritten)
{
    Folder folder;
    const juce::String workspace =
        "<Workspace schema=\"1\"><Live><Cabinet state=\"ravik = 1&#10;box = &quot;4x12&quot;\"/>"
        "</Live></Workspace>";
    {
        SettingsFile settings(folder.file(), options(), false);
        settings.setValue("window", "480 275 960 530");
        settings.setValue("workspace", workspace);
        settings.setValue("sample", "/home/someone/a \"quoted\" & <odd> name.wav");
        settings.setValue("spectrum", false);
        EXPECT_TRUE(saveSettingsWhole(settings));
        EXPECT_FALSE(settings.needsToBeSaved());
    }
    juce::PropertiesFile reader(folder.file(), options());
    EXPECT_EQ(reader.getValue("window"), "480 275 960 530");
    EXPECT_EQ(reader.getValue("sample"), "/home/someone/a \"quoted\" & <odd> name.wav");
    EXPECT_FALSE(reader.getBoolValue("spectrum", true));
    const auto stored = juce::parseXML(reader.getValue("workspace"));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->isEquivalentTo(juce::parseXML(workspace).get(), false));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(folder.dir.getNumberOfChildFiles(
                  juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
              1);
    EXPECT_EQ(folder.dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

// A value holding XML that JUCE's parser cannot take safely (from a settings file of
// outside origin) is written back as its text, not parsed into an element.
TEST(SettingsFile, UnsafeXmlValuesAreWrittenAsText)
{
    Folder folder;
    const auto deep = juce::String(tessaly::test::nestedXml(40000));
    {
        SettingsFile settings(folder.file(), options(), false);
        settings.setValue("workspace", deep);
        settings.setValue("audio", "<DEVICESETUP deviceType=\"ALSA\"/>");
        EXPECT_TRUE(saveSettingsWhole(settings));
    }
    const auto text = folder.file().loadFileAsString();
    EXPECT_TRUE(text.contains("<DEVICESETUP deviceType=\"ALSA\"/>")) << "safe XML stays an element";
    EXPECT_TRUE(text.contains("val=\"&lt;a&gt;&lt;a&gt;")) << "the rest is text";
    juce::PropertiesFile reader(folder.file(), options());
    EXPECT_EQ(reader.getValue("workspace"), deep);
}

TEST(SettingsFile, FailedWriteKeepsThePreviousFile)
{
    Folder folder;
    {
        SettingsFile first(folder.file(), options(), false);
        first.setValue("window", "0 0 960 530");
        ASSERT_TRUE(saveSettingsWhole(first));
    }
    const auto before = folder.file().loadFileAsString();
    ASSERT_GT(before.length(), 0);

    SettingsFile settings(folder.file(), options(), false);
    settings.setValue("sample", juce::String::repeatedString("/a/long/path", 400));
    {
        const FileSizeLimit limit(static_cast<rlim_t>(before.getNumBytesAsUTF8()) + 64);
        EXPECT_FALSE(saveSettingsWhole(settings));
        // JUCE's own writer, asked through the usual call, writes nothing either.
        EXPECT_FALSE(settings.saveIfNeeded());
    }
    EXPECT_TRUE(settings.needsToBeSaved());
    EXPECT_EQ(folder.file().loadFileAsString(), before);
    EXPECT_EQ(folder.dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);

    // Once there is room again the same settings are written.
    EXPECT_TRUE(saveSettingsWhole(settings));
    EXPECT_NE(folder.file().loadFileAsString(), before);
}

TEST(SettingsFile, UnwritablePlacesAreFailures)
{
    Folder folder;
    const juce::File places[] = {
        folder.dir,                                  // a folder where the file should be
        juce::File("/proc/self/no-such/x.settings"), // a parent that cannot be made
        juce::File(),
    };
    const char text[] = "<PROPERTIES/>";
    for (const auto& place : places)
    {
        SCOPED_TRACE(place.getFullPathName());
        EXPECT_FALSE(replaceFileWhole(place, text, sizeof(text) - 1));
    }
    EXPECT_TRUE(folder.dir.isDirectory());
}

TEST(SettingsFile, TemporarySettingsLeaveNothingBehind)
{
    Folder folder;
    {
        SettingsFile settings(folder.file(), options(), true);
        settings.setValue("window", "1 2 3 4");
        ASSERT_TRUE(saveSettingsWhole(settings));
        ASSERT_TRUE(folder.file().existsAsFile());
        settings.setValue("window", "5 6 7 8");
    }
    EXPECT_FALSE(folder.file().exists());
}
} // namespace
} // namespace ravik::app
