// The settings file is written whole or not at all, in the format JUCE's reader takes.
#include "app/SettingsFile.h"
#include "support/NestedXml.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <vector>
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

// The VST3 and the CLAP module of one process each keep their own settings object on the
// plug-ins' file: whatever order they change and save in, neither undoes the other.
TEST(SettingsFile, ObjectsOfTwoModulesKeepEachOthersChanges)
{
    struct Step
    {
        int object; // 0 or 1
        const char* key;
        const char* value; // null: remove the key; "save": save the object
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::map<juce::String, juce::String> expected;
    };
    const std::map<juce::String, juce::String> start{
        {"spectrum", "1"}, {"downloadFormat", "48000 24 0"}, {"inputOf x", "a"}};
    const Case cases[] = {
        {"different keys",
         {{0, "spectrum", "0"}, {1, "downloadFormat", "96000 16 512"}, {0, "", "save"}, {1, "", "save"}},
         {{"spectrum", "0"}, {"downloadFormat", "96000 16 512"}, {"inputOf x", "a"}}},
        {"one key, the later save wins",
         {{0, "downloadFormat", "44100 16 0"}, {1, "downloadFormat", "96000 24 0"}, {1, "", "save"},
          {0, "", "save"}},
         {{"spectrum", "1"}, {"downloadFormat", "44100 16 0"}, {"inputOf x", "a"}}},
        {"a value set back to what was read is no change",
         {{0, "spectrum", "0"}, {0, "", "save"}, {1, "spectrum", "1"}, {1, "", "save"}},
         {{"spectrum", "0"}, {"downloadFormat", "48000 24 0"}, {"inputOf x", "a"}}},
        {"a removed key stays removed",
         {{0, "inputOf x", nullptr}, {1, "spectrum", "0"}, {1, "", "save"}, {0, "", "save"}},
         {{"spectrum", "0"}, {"downloadFormat", "48000 24 0"}}},
        {"added keys and repeated saves",
         {{1, "updateAutoCheck", "0"},
          {1, "", "save"},
          {0, "updateLastCheckEpoch", "12345"},
          {0, "", "save"},
          {1, "spectrum", "0"},
          {1, "", "save"},
          {0, "", "save"}},
         {{"spectrum", "0"},
          {"downloadFormat", "48000 24 0"},
          {"inputOf x", "a"},
          {"updateAutoCheck", "0"},
          {"updateLastCheckEpoch", "12345"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Folder folder;
        {
            SettingsFile first(folder.file(), options(), false);
            for (const auto& [key, value] : start)
                first.setValue(key, value);
            ASSERT_TRUE(saveSettingsWhole(first));
        }
        SettingsFile a(folder.file(), options(), false), b(folder.file(), options(), false);
        a.mergeOnSave();
        b.mergeOnSave();
        SettingsFile* objects[] = {&a, &b};
        for (const auto& step : c.steps)
        {
            auto& settings = *objects[step.object];
            if (step.value == nullptr)
                settings.removeValue(step.key);
            else if (juce::String(step.value) == "save")
                ASSERT_TRUE(saveSettingsWhole(settings));
            else
                settings.setValue(step.key, step.value);
        }
        juce::PropertiesFile reader(folder.file(), options());
        std::map<juce::String, juce::String> stored;
        for (const auto& key : reader.getAllProperties().getAllKeys())
            stored[key] = reader.getValue(key);
        EXPECT_EQ(stored, c.expected);
    }
}

TEST(SettingsFile, OneSharedObjectPerFileWhileHeld)
{
    Folder folder;
    auto first = SettingsFile::shared(folder.file(), options());
    auto second = SettingsFile::shared(folder.file(), options());
    EXPECT_EQ(first, second);
    EXPECT_NE(SettingsFile::shared(folder.dir.getChildFile("other.settings"), options()), first);
    first->setValue("spectrum", false);
    first.reset();
    second.reset();
    // The last holder gone, the object saved; the next one reads the file afresh.
    auto third = SettingsFile::shared(folder.file(), options());
    EXPECT_FALSE(third->getBoolValue("spectrum", true));
}
} // namespace
} // namespace ravik::app
