// The settings file is written whole or not at all, in the format JUCE's reader takes.
#include "app/SettingsFile.h"
#include "support/NestedXml.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Starts the saver process (SettingsSaver.cpp) on `file`: COUNT saves of the keys PREFIX0 to
// PREFIX7, as the user `as` when given. Its process id, or -1.
pid_t startSaver(const juce::File& file, const char* prefix, int count, std::optional<uid_t> as = {})
{
    std::vector<std::string> args{SETTINGS_SAVER, file.getFullPathName().toStdString(), prefix,
                                  std::to_string(count)};
    if (as)
        args.push_back(std::to_string(*as));
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, SETTINGS_SAVER, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// The saver's exit status (its failed saves), or -1 when it did not exit by itself.
int exitStatus(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The names in a folder, sorted, one line each.
juce::String namesIn(const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, "*"))
        names.add(f.getFileName());
    names.sort(false);
    return names.joinIntoString("\n");
}

struct stat statOf(const juce::File& f)
{
    struct stat st
    {
    };
    ::lstat(f.getFullPathName().toRawUTF8(), &st);
    return st;
}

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
         {{0, "downloadFormat", "44100 16 0"},
          {1, "downloadFormat", "96000 24 0"},
          {1, "", "save"},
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

// Hosts that run each plug-in in a process of its own save the one plug-ins' file at the same
// time: every save of each keeps what the other wrote, and none fails.
TEST(SettingsFile, TwoProcessesKeepEachOthersSaves)
{
    Folder folder;
    const auto file = folder.dir.getChildFile("Guitar Tessaly Plugin.settings");
    constexpr int saves = 300;
    const pid_t a = startSaver(file, "a", saves);
    const pid_t b = startSaver(file, "b", saves);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(exitStatus(a), 0) << "failed saves";
    EXPECT_EQ(exitStatus(b), 0) << "failed saves";
    juce::PropertiesFile reader(file, options());
    for (const char* prefix : {"a", "b"})
        for (int key = 0; key < 8; ++key)
        {
            const auto name = juce::String(prefix) + juce::String(key);
            EXPECT_EQ(reader.getValue(name), juce::String(key + 8 * ((saves - 1 - key) / 8))) << name;
        }
}

// A process that holds the lock and does not let go (stopped, hung on a network folder) delays
// the others' saves for a moment only: they are written all the same.
TEST(SettingsFile, ALockHeldForeverDelaysASaveBriefly)
{
    Folder folder;
    const auto file = folder.dir.getChildFile("Guitar Tessaly Plugin.settings");
    folder.dir.createDirectory();
    const int held =
        ::open(folder.dir.getChildFile(".Guitar Tessaly Plugin.settings.lock").getFullPathName().toRawUTF8(),
               O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const pid_t pid = startSaver(file, "h", 1);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exitStatus(pid), 0);
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 10000.0);
    EXPECT_EQ(juce::PropertiesFile(file, options()).getValue("h0"), "0");
    ::close(held);
}

// A save killed part-way leaves no temporary file that stays: at the latest the next save
// removes it, and the settings file is whole.
TEST(SettingsFile, KilledSavesLeaveNothingBehind)
{
    Folder folder;
    for (int round = 0; round < 8; ++round)
    {
        const pid_t pid = startSaver(folder.file(), "k", 1000000);
        ASSERT_GT(pid, 0);
        ::usleep(static_cast<useconds_t>(30000 + 7000 * round));
        ::kill(pid, SIGKILL);
        EXPECT_EQ(exitStatus(pid), -1);
    }
    SettingsFile settings(folder.file(), options(), false);
    settings.mergeOnSave();
    EXPECT_TRUE(settings.getValue("k0").isNotEmpty()) << "the killed saves' file is whole";
    settings.setValue("after", 1);
    ASSERT_TRUE(saveSettingsWhole(settings));
    EXPECT_EQ(namesIn(folder.dir), ".Guitar Tessaly.settings.lock\nGuitar Tessaly.settings");
    EXPECT_EQ(juce::PropertiesFile(folder.file(), options()).getValue("after"), "1");

    // What killed saves left before the writer named its temporaries itself goes too, once it
    // is old enough that no save of that writer can still be at work on it; a temporary that
    // its writer holds locked, and other files, stay.
    const auto plant = [&](const char* name, int ageS)
    {
        folder.dir.getChildFile(name).replaceWithText("part of a save");
        folder.dir.getChildFile(name).setLastModificationTime(juce::Time::getCurrentTime() -
                                                              juce::RelativeTime::seconds(ageS));
    };
    plant(".Guitar Tessaly.settings.0a1b2c3d4e5f.tmp", 0);
    plant(".Guitar Tessaly.settings.inprogress00.tmp", 0);
    plant(".Guitar Tessaly-new.settings", 120);
    plant(".Guitar Tessaly-new2.settings", 120);
    plant(".Guitar Tessaly-new3.settings", 0);
    plant("notes.tmp", 120);
    const int writing = ::open(
        folder.dir.getChildFile(".Guitar Tessaly.settings.inprogress00.tmp").getFullPathName().toRawUTF8(),
        O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);
    settings.setValue("after", 2);
    ASSERT_TRUE(saveSettingsWhole(settings));
    EXPECT_EQ(namesIn(folder.dir),
              ".Guitar Tessaly-new3.settings\n.Guitar Tessaly.settings.inprogress00.tmp\n"
              ".Guitar Tessaly.settings.lock\nGuitar Tessaly.settings\nnotes.tmp");
    ::close(writing);
    settings.setValue("after", 3);
    ASSERT_TRUE(saveSettingsWhole(settings));
    EXPECT_FALSE(folder.dir.getChildFile(".Guitar Tessaly.settings.inprogress00.tmp").exists());
}

// A save writes through a link to the file it names, keeps the file's permission bits, and
// takes a name as long as the file system allows.
TEST(SettingsFile, ASaveKeepsWhatTheFileIs)
{
    struct Case
    {
        const char* name;
        std::function<void(const juce::File& dir)> make;
        const char* written; // the file, relative to the folder, that must hold the text
        mode_t mode;         // its permission bits after the save
        bool saved = true;
    };
    const auto link = [](const juce::File& dir, const char* from, const char* to)
    { ::symlink(to, dir.getChildFile(from).getFullPathName().toRawUTF8()); };
    const auto file = [](const juce::File& dir, const char* name, mode_t mode)
    {
        dir.getChildFile(name).getParentDirectory().createDirectory();
        dir.getChildFile(name).replaceWithText("before");
        ::chmod(dir.getChildFile(name).getFullPathName().toRawUTF8(), mode);
    };
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const auto longName = std::string(246, 'n') + ".settings"; // 255 bytes
    const Case cases[] = {
        {"a new file", [](const juce::File&) {}, "Guitar Tessaly.settings", 0644 & ~mask},
        {"a private file", [&](const juce::File& d) { file(d, "Guitar Tessaly.settings", 0600); },
         "Guitar Tessaly.settings", 0600},
        {"an absolute link",
         [&](const juce::File& d)
         {
             file(d, "dotfiles/real.settings", 0640);
             link(d, "Guitar Tessaly.settings",
                  d.getChildFile("dotfiles/real.settings").getFullPathName().toRawUTF8());
         },
         "dotfiles/real.settings", 0640},
        {"a relative link to a relative link",
         [&](const juce::File& d)
         {
             file(d, "dotfiles/real.settings", 0600);
             link(d, "dotfiles/middle.settings", "real.settings");
             link(d, "Guitar Tessaly.settings", "dotfiles/middle.settings");
         },
         "dotfiles/real.settings", 0600},
        {"a link to a file yet to be made",
         [&](const juce::File& d)
         {
             d.getChildFile("dotfiles").createDirectory();
             link(d, "Guitar Tessaly.settings", "dotfiles/new.settings");
         },
         "dotfiles/new.settings", 0644 & ~mask},
        {"a loop of links",
         [&](const juce::File& d)
         {
             link(d, "Guitar Tessaly.settings", "other.settings");
             link(d, "other.settings", "Guitar Tessaly.settings");
         },
         "", 0, false},
        {"a name of 255 bytes", [](const juce::File&) {}, longName.c_str(), 0644 & ~mask},
    };
    const char text[] = "<PROPERTIES/>";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Folder folder;
        c.make(folder.dir);
        const auto before = namesIn(folder.dir);
        const auto target = c.written == longName ? folder.dir.getChildFile(c.written) : folder.file();
        std::map<juce::String, juce::String> links;
        for (const auto& f : folder.dir.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            if (f.isSymbolicLink())
                links[f.getFullPathName()] = f.getLinkedTarget().getFullPathName();
        EXPECT_EQ(replaceFileWhole(target, text, sizeof(text) - 1), c.saved);
        EXPECT_EQ(namesIn(folder.dir), c.saved && before.isEmpty() ? target.getFileName() : before);
        for (const auto& [from, to] : links)
        {
            EXPECT_TRUE(juce::File(from).isSymbolicLink()) << from;
            EXPECT_EQ(juce::File(from).getLinkedTarget().getFullPathName(), to) << from;
        }
        if (!c.saved)
            continue;
        const auto written = folder.dir.getChildFile(c.written);
        EXPECT_EQ(written.loadFileAsString(), text);
        EXPECT_EQ(statOf(written).st_mode & 07777, c.mode);
        EXPECT_TRUE(S_ISREG(statOf(written).st_mode));
    }
}

// A settings file that its user may not write is left as it is, even where the folder would let
// a new file take its place: the save fails and stays pending.
TEST(SettingsFile, AFileTheUserCannotWriteIsLeftAsItIs)
{
    Folder folder;
    folder.file().replaceWithText("<PROPERTIES><VALUE name=\"k0\" val=\"kept\"/></PROPERTIES>");
    const auto before = folder.file().loadFileAsString();
    ::chmod(folder.file().getFullPathName().toRawUTF8(), 0444);
    std::optional<uid_t> as;
    if (::geteuid() == 0)
    {
        // Root may write any file: the save runs as another user, who owns the folder.
        as = 65534;
        ASSERT_EQ(::chown(folder.dir.getFullPathName().toRawUTF8(), *as, *as), 0);
    }
    const pid_t pid = startSaver(folder.file(), "k", 1, as);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(exitStatus(pid), 1) << "one failed save, left pending";
    EXPECT_EQ(folder.file().loadFileAsString(), before);
    EXPECT_EQ(statOf(folder.file()).st_mode & 07777, 0444);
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
