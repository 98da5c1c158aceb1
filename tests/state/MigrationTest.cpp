/*
 * Tests how the settings file and presets folder of older products are carried to the current
 * product's places, on real files below a temporary root. A test lays out the older places, runs
 * carry or carryBoth, and compares the returned codes and a listing of the tree, where folders end
 * in "/" and links in "@". Older files are copied, never moved, and whatever already stands at a
 * current place wins. Presets are gathered in a staging folder beside their destination and
 * renamed into place, so several tests look for stages left behind. Others call the single steps,
 * such as sweeping and choosing a free name, directly.
 */
#include "state/Places.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/time.h>

namespace mg = velmora::appkit::migration;
namespace places = ravik::app::places;
using namespace tessaly::test;
using Strings = std::vector<std::string>;

namespace
{

juce::File fileOf(const fs::path& path)
{
    return juce::File(juce::String(path.string()));
}

// Sets the access and modification times back by ageSeconds. lutimes changes a link itself and not
// its target. Call it after the entry is filled, since adding something to a folder renews the
// folder's time.
void makeOld(const fs::path& file, int ageSeconds)
{
    struct timeval times[2];
    ::gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= ageSeconds;
    times[1] = times[0];
    ::lutimes(file.c_str(), times);
}

// One user's machine: a settings folder and a documents folder with the older products'
// places in them.
struct CarryTest : ::testing::Test
{
    // Members are initialised in the order of their declaration and each path is built from
    // earlier ones, so root has to come first and docs before the folders below it.
    TempRoot root;
    fs::path config = root.path / "config" / "Halvorn";
    fs::path docs = root.path / "docs";
    fs::path carrowen = docs / "Halvorn" / "Carrowen Guitar Tessaly" / "Presets";
    fs::path pallista = docs / "Halvorn" / "Guitar Pallista" / "Presets";
    fs::path presets = docs / "Halvorn" / "Tessaly" / "Presets" / "Guitar";
    fs::path settings = config / "Guitar Tessaly.settings";

    // With plugin set, the settings files taking part are those whose names end in "
    // Plugin.settings".
    mg::Carried carry(bool plugin = false) { return places::carry(fileOf(config), fileOf(docs), plugin); }

    // Both older products' presets take part, as a places function without the precedence.
    mg::Carried carryBoth()
    {
        return mg::carryLegacy(
            [this](const juce::String& name)
            {
                auto p = places::forName(fileOf(config), fileOf(docs), name, false);
                // The ordinary places give this product no presets of its own while the first
                // product's exist; naming its folder here makes both sources take part.
                if (name == "Guitar Pallista")
                    p.presetsFolder = fileOf(pallista);
                return p;
            });
    }
};

} // namespace

TEST_F(CarryTest, NothingOnDiskCreatesNothing)
{
    const auto result = carry();
    EXPECT_EQ(result.settings, mg::nothingToCarry);
    EXPECT_EQ(result.presets, mg::nothingToCarry);
    // An empty listing means that not even the parent folders of the new places were made.
    EXPECT_EQ(tree(root.path), Strings{});
}

TEST_F(CarryTest, EmptyRootsCarryNothing)
{
    writeText(config / "Carrowen Guitar Tessaly.settings", "old");
    writeText(carrowen / "a.toml", "a");
    const auto before = tree(root.path);
    // An empty juce::File stands for a place that isn't known. The older files are there, yet
    // nothing may be read or made.
    const auto result = places::carry(juce::File(), juce::File(), false);
    EXPECT_EQ(result.settings, mg::nothingToCarry);
    EXPECT_EQ(result.presets, mg::nothingToCarry);
    EXPECT_EQ(tree(root.path), before);
    EXPECT_EQ(mg::carryLegacy(nullptr).settings, mg::nothingToCarry);
}

TEST_F(CarryTest, SettingsFile)
{
    // The flags say which settings files exist beforehand. A null content means that no current
    // file may exist afterwards.
    struct Case
    {
        bool carrowen, pallista, current, plugin;
        int code;
        const char* from;
        const char* content;
    };
    const Case cases[] = {
        {false, false, false, false, mg::nothingToCarry, "", nullptr},
        {true, false, false, false, mg::carried, "Carrowen Guitar Tessaly", "carrowen"},
        {false, true, false, false, mg::carried, "Guitar Pallista", "pallista"},
        {true, true, false, false, mg::carried, "Carrowen Guitar Tessaly", "carrowen"},
        {true, true, true, false, mg::leftAlone, "", "current"},
        {true, false, false, true, mg::carried, "Carrowen Guitar Tessaly", "carrowen"},
    };
    for (const auto& c : cases)
    {
        // Only the settings side is cleared between cases; this test never makes any presets.
        fs::remove_all(root.path / "config");
        const auto suffix = std::string(c.plugin ? " Plugin" : "") + ".settings";
        if (c.carrowen)
            writeText(config / ("Carrowen Guitar Tessaly" + suffix), "carrowen");
        if (c.pallista)
            writeText(config / ("Guitar Pallista" + suffix), "pallista");
        if (c.current)
            writeText(config / ("Guitar Tessaly" + suffix), "current");
        const auto result = carry(c.plugin);
        const auto name = testing::PrintToString(c.code) + " from " + c.from;
        EXPECT_EQ(result.settings, c.code) << name;
        EXPECT_EQ(result.settingsFrom, juce::String(c.from)) << name;
        EXPECT_EQ(readText(config / ("Guitar Tessaly" + suffix)),
                  c.content ? std::optional<std::string>(c.content) : std::nullopt)
            << name;
        if (c.carrowen)
        {
            // The older file must keep its text, so the older product still finds its settings.
            EXPECT_EQ(readText(config / ("Carrowen Guitar Tessaly" + suffix)), "carrowen") << name;
        }
        if (!c.carrowen && !c.pallista && !c.current)
        {
            EXPECT_FALSE(fs::exists(config)) << name;
        }
    }
}

TEST_F(CarryTest, PresetsAreMergedOnceWithTheMarker)
{
    writeText(carrowen / "a.toml", "a");
    writeText(carrowen / "b.toml", "b");
    writeText(carrowen / "x" / "c.toml", "c");
    // The older folder has a marker from a carry of its own. It doesn't prevent this one, and the
    // new folder ends up with a single marker.
    writeText(carrowen / ".hv-carried", "");
    const auto old = tree(carrowen);

    auto result = carry();
    EXPECT_EQ(result.presets, mg::carried);
    ASSERT_EQ(result.presetsFrom.size(), 1u);
    EXPECT_EQ(result.presetsFrom[0].first, "Carrowen Guitar Tessaly");
    EXPECT_EQ(result.presetsFrom[0].second, "");
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a.toml", "b.toml", "x/", "x/c.toml"}));
    EXPECT_EQ(readText(presets / "x" / "c.toml"), "c");
    EXPECT_EQ(tree(carrowen), old);

    // A second start finds everything in place.
    result = carry();
    // The folder now has contents, so nothing is merged a second time and no source is reported.
    EXPECT_EQ(result.presets, mg::leftAlone);
    EXPECT_TRUE(result.presetsFrom.empty());

    // Emptying the folder completely, the marker too, asks for the carrying again.
    for (const auto& entry : fs::directory_iterator(presets))
        fs::remove_all(entry.path());
    // An empty folder counts as not being there, which is why it is filled again.
    EXPECT_EQ(carry().presets, mg::carried);
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a.toml", "b.toml", "x/", "x/c.toml"}));

    // Removing only the presets but keeping the marker does not.
    fs::remove(presets / "a.toml");
    fs::remove(presets / "b.toml");
    fs::remove_all(presets / "x");
    // The marker alone makes the folder count as used, so presets the user deleted don't come
    // back.
    EXPECT_EQ(carry().presets, mg::leftAlone);
}

TEST_F(CarryTest, ExistingCurrentPresetsFolder)
{
    writeText(carrowen / "a.toml", "a");
    struct Case
    {
        std::function<void()> make;
        int code;
        const char* name;
    };
    // An empty real folder gives way to the carried one; a hidden file, a plain file or a link of
    // either kind makes the place taken.
    const Case cases[] = {
        {[&] { fs::create_directories(presets); }, mg::carried, "empty folder is replaced"},
        {[&] { writeText(presets / ".hidden", ""); }, mg::leftAlone, "one hidden file"},
        {[&] { writeText(presets, "a file"); }, mg::leftAlone, "a file"},
        {[&]
         {
             fs::create_directories(root.path / "elsewhere");
             fs::create_directory_symlink(root.path / "elsewhere", presets);
         },
         mg::leftAlone, "a link to an empty folder"},
        {[&] { fs::create_symlink(root.path / "nowhere", presets); }, mg::leftAlone, "a dangling link"},
    };
    for (const auto& c : cases)
    {
        // remove_all deletes a link and not what it points to, so "elsewhere" is still there for
        // the checks after the loop.
        fs::remove_all(presets);
        fs::create_directories(presets.parent_path());
        c.make();
        EXPECT_EQ(carry().presets, c.code) << c.name;
    }
    // Nothing was written through either link.
    EXPECT_EQ(tree(root.path / "elsewhere"), Strings{});
    EXPECT_FALSE(fs::exists(root.path / "nowhere"));
}

TEST_F(CarryTest, BothOlderPresetsMergeWithNumberedNames)
{
    writeText(carrowen / "a.toml", "carrowen a");
    writeText(pallista / "a.toml", "pallista a");
    writeText(pallista / "a (2).toml", "pallista a2");
    writeText(pallista / "z.toml", "z");

    const auto result = carryBoth();
    EXPECT_EQ(result.presets, mg::carried);
    EXPECT_EQ(result.presetsFrom.size(), 2u);
    // The first product's a.toml keeps its name. The second's a.toml needs a number, but 2 belongs
    // to that product's own "a (2).toml", so it becomes "a (3).toml".
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a (2).toml", "a (3).toml", "a.toml", "z.toml"}));
    EXPECT_EQ(readText(presets / "a.toml"), "carrowen a");
    EXPECT_EQ(readText(presets / "a (2).toml"), "pallista a2");
    EXPECT_EQ(readText(presets / "a (3).toml"), "pallista a");

    // Through the places themselves only the first older product's presets are carried.
    fs::remove_all(presets);
    EXPECT_EQ(carry().presets, mg::carried);
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a.toml"}));
}

TEST_F(CarryTest, InterruptedCarryLeavesNothingAndItsStageIsSweptLater)
{
    writeText(carrowen / "a.toml", "a");
    fs::create_directories(presets.parent_path());

    // Killed after the stage is complete and before the rename.
    const pid_t child = ::fork();
    // The child does a real staged write and kills itself with SIGKILL, which can't be caught, so
    // no destructor or cleanup runs and the stage stays as after a crash.
    if (child == 0)
    {
        mg::stagedWrite(fileOf(presets),
                        [&](const juce::File& stage)
                        {
                            mg::Counters counters;
                            mg::mergeFolder(fileOf(carrowen), stage, counters, 0);
                            ::raise(SIGKILL);
                            return true;
                        });
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that got past the kill would exit normally and fail here, so the checks below can
    // rely on a real interruption.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(fs::exists(presets));
    const auto left = tree(presets.parent_path());
    ASSERT_EQ(left.size(), 2u); // the stage folder with its a.toml, nothing else
    // The folder sorts before its contents and is listed with a "/" at the end, which is cut off
    // to get the name.
    const auto stage = presets.parent_path() / left[0].substr(0, left[0].size() - 1);
    EXPECT_TRUE(mg::isStagingName(juce::String(stage.filename().string())));

    // The next start carries anew and leaves the young stage of a possibly running process.
    EXPECT_EQ(carry().presets, mg::carried);
    EXPECT_TRUE(fs::exists(stage));

    // A day later it is gone.
    makeOld(stage, 86400 + 60);
    fs::remove_all(presets);
    EXPECT_EQ(carry().presets, mg::carried);
    EXPECT_FALSE(fs::exists(stage));
}

TEST_F(CarryTest, SweepRemovesOnlyStaleStagingEntries)
{
    const auto folder = root.path / "f";
    fs::create_directories(root.path / "target");
    writeText(root.path / "target" / "keep", "k");
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> make;
        int ageSeconds;
        bool removed;
    };
    // 90000 seconds are 25 hours. A name qualifies with exactly eight characters of the form
    // 0123abcd after the prefix: capitals, seven or nine are refused. A matching name one hour old
    // stays, and so does an old link.
    const Case cases[] = {
        {".hv-carry-0123abcd", [](const fs::path& p) { writeText(p / "x", ""); }, 90000, true},
        {".hv-carry-89efabcd", [](const fs::path& p) { writeText(p, ""); }, 90000, true},
        {".hv-carry-0123ABCD", [](const fs::path& p) { fs::create_directories(p); }, 90000, false},
        {".hv-carry-0123abc", [](const fs::path& p) { fs::create_directories(p); }, 90000, false},
        {".hv-carry-0123abcde", [](const fs::path& p) { fs::create_directories(p); }, 90000, false},
        {".hv-carry-4567abcd", [](const fs::path& p) { fs::create_directories(p); }, 3600, false},
        // Not UTF-8: JUCE would decode the last byte B2 as "2" and see a staging name.
        {".hv-carry-4567abc\xB2", [](const fs::path& p) { writeText(p, "user's"); }, 90000, false},
        {".hv-carry-aaaabbbb",
         [&](const fs::path& p) { fs::create_directory_symlink(root.path / "target", p); }, 90000, false},
    };
    fs::create_directories(folder);
    for (const auto& c : cases)
    {
        // Filling comes before ageing, because creating "x" inside the first folder would make it
        // young again.
        c.make(folder / c.name);
        makeOld(folder / c.name, c.ageSeconds);
    }
    // A stale stage whose contents are read-only still goes.
    fs::permissions(folder / ".hv-carry-0123abcd", fs::perms::owner_read | fs::perms::owner_exec);

    mg::sweepStaging(fileOf(folder));
    // symlink_status looks at the entry itself, so the link counts as present whatever its target
    // is.
    for (const auto& c : cases)
        EXPECT_EQ(!fs::exists(fs::symlink_status(folder / c.name)), c.removed) << c.name;
    EXPECT_EQ(readText(root.path / "target" / "keep"), "k");
}

TEST_F(CarryTest, UnsafeEntriesInOlderFoldersAreLeftBehind)
{
    writeText(carrowen / "a.toml", "a");
    fs::create_symlink(root.path / "gone.toml", carrowen / "dangling.toml");
    fs::create_symlink("a.toml", carrowen / "relative.toml");
    fs::create_directory_symlink(docs, carrowen / "up");
    ASSERT_EQ(::mkfifo((carrowen / "pipe.toml").c_str(), 0600), 0);
    {
        std::ofstream huge(carrowen / "huge.toml");
    }
    // One byte over the limit, the smallest size that must be refused.
    fs::resize_file(carrowen / "huge.toml", mg::maxCarriedFileBytes + 1);
    const auto old = tree(carrowen);

    const auto result = carry();
    EXPECT_EQ(result.presets, mg::carried);
    EXPECT_EQ(result.linksMade, 0);
    // The three links are the dangling one, the relative one and the one to the documents folder;
    // the two skipped entries are the pipe and the oversized file. The carry still succeeds with
    // what remains.
    EXPECT_EQ(result.linksFailed, 3);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a.toml"}));
    EXPECT_EQ(tree(carrowen), old);
}

TEST_F(CarryTest, UnusableOlderPresetsFolders)
{
    struct Case
    {
        std::function<void()> make;
        const char* name;
    };
    // The new folder lies below docs / "Halvorn", so copying from that folder or from docs would
    // meet the growing stage and copy it into itself.
    const Case cases[] = {
        {[&] { fs::create_directory_symlink(root.path / "gone", carrowen); }, "link to a missing folder"},
        {[&] { fs::create_directory_symlink(docs / "Halvorn", carrowen); },
         "link to an ancestor of the new one"},
        {[&] { fs::create_directory_symlink(docs, carrowen); }, "link to the documents folder"},
        {[&]
         {
             fs::create_directories(presets);
             fs::create_directory_symlink(presets, carrowen);
         },
         "link to the new folder itself"},
        {[&]
         {
             writeText(root.path / "file.toml", "x");
             fs::create_symlink(root.path / "file.toml", carrowen);
         },
         "link to a file"},
    };
    for (const auto& c : cases)
    {
        fs::remove_all(docs);
        fs::create_directories(carrowen.parent_path());
        writeText(docs / "Halvorn" / "other.toml", "o");
        c.make();
        const auto result = carry();
        // The cases may end in different codes; what matters is that none reports a carry or
        // leaves a marker.
        EXPECT_NE(result.presets, mg::carried) << c.name;
        EXPECT_FALSE(fs::exists(presets / ".hv-carried")) << c.name;
        // No stage copied into itself, no stage left.
        for (const auto& entry : tree(docs))
            EXPECT_EQ(entry.find(".hv-carry-"), std::string::npos) << c.name << ": " << entry;
    }
}

TEST_F(CarryTest, LinkToExistingOlderFolderIsReadThrough)
{
    writeText(root.path / "real" / "a.toml", "a");
    fs::create_directories(carrowen.parent_path());
    // A link standing for the older folder itself is followed, unlike links found inside that
    // folder, which are left behind.
    fs::create_directory_symlink(root.path / "real", carrowen);
    EXPECT_EQ(carry().presets, mg::carried);
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a.toml"}));
}

TEST_F(CarryTest, LinksAtTheCurrentPlacesAreNeverWrittenThrough)
{
    writeText(config / "Carrowen Guitar Tessaly.settings", "old");
    // The target doesn't exist, so a test that follows links would call the place free and a write
    // would create the victim file.
    fs::create_symlink(root.path / "victim.settings", settings);
    EXPECT_EQ(carry().settings, mg::leftAlone);
    EXPECT_FALSE(fs::exists(root.path / "victim.settings"));
    EXPECT_TRUE(fs::is_symlink(settings));
}

TEST_F(CarryTest, ReadOnlyOlderFolderIsCarriedAndUntouched)
{
    writeText(carrowen / "a.toml", "a");
    writeText(carrowen / "x" / "b.toml", "b");
    writeText(config / "Carrowen Guitar Tessaly.settings", "s");
    for (const auto& p :
         {carrowen / "a.toml", carrowen / "x" / "b.toml", config / "Carrowen Guitar Tessaly.settings"})
        fs::permissions(p, fs::perms::owner_read);
    // Without write permission on the folders, an attempt to add or remove something there would
    // fail for an ordinary user.
    fs::permissions(carrowen / "x", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(carrowen, fs::perms::owner_read | fs::perms::owner_exec);
    const auto old = tree(carrowen);

    const auto result = carry();
    EXPECT_EQ(result.settings, mg::carried);
    EXPECT_EQ(result.presets, mg::carried);
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "a.toml", "x/", "x/b.toml"}));
    EXPECT_EQ(tree(carrowen), old);
    EXPECT_EQ(fs::status(carrowen).permissions(), fs::perms::owner_read | fs::perms::owner_exec);
    // The carried copies are the user's to change.
    EXPECT_NE(fs::status(presets / "a.toml").permissions() & fs::perms::owner_write, fs::perms::none);
    // Copying the read-only mode along would leave the user with settings and presets that can't
    // be saved.
    EXPECT_NE(fs::status(settings).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(CarryTest, UnreadableOlderPlacesArePassedOver)
{
    writeText(carrowen / "a.toml", "carrowen");
    writeText(pallista / "b.toml", "pallista");
    writeText(config / "Carrowen Guitar Tessaly.settings", "carrowen");
    writeText(config / "Guitar Pallista.settings", "pallista");
    // Root ignores permission bits, so the carry below has to run as an ordinary user for these to
    // have an effect.
    fs::permissions(carrowen, fs::perms::none);
    fs::permissions(config / "Carrowen Guitar Tessaly.settings", fs::perms::none);

    if (!ordinaryUserCanReach(root.path))
        GTEST_SKIP() << "the temporary folder is out of an ordinary user's reach";
    EXPECT_TRUE(asOrdinaryUser(root.path,
                               [&]
                               {
                                   // The conditions are joined into one result for asOrdinaryUser
                                   // to return. Settings and presets each fall through to the
                                   // second product.
                                   const auto result = carry();
                                   return result.settings == mg::carried &&
                                          result.settingsFrom == "Guitar Pallista" &&
                                          readText(settings) == "pallista" && result.presets == mg::carried &&
                                          tree(presets) == Strings{".hv-carried", "b.toml"};
                               }));
}

TEST_F(CarryTest, UnreadableEntryInsideFailsTheWholeMerge)
{
    writeText(carrowen / "a.toml", "a");
    writeText(carrowen / "locked" / "b.toml", "b");
    // Here the older folder can be read but something inside it can't. That fails the merge as a
    // whole instead of falling through, and no half-filled folder remains.
    fs::permissions(carrowen / "locked", fs::perms::none);

    if (!ordinaryUserCanReach(root.path))
        GTEST_SKIP() << "the temporary folder is out of an ordinary user's reach";
    EXPECT_TRUE(asOrdinaryUser(root.path,
                               [&]
                               {
                                   const auto result = carry();
                                   return result.presets == mg::failed && !fs::exists(presets) &&
                                          !fs::exists(docs / "Halvorn" / "Tessaly");
                               }));
}

TEST_F(CarryTest, ShortCopyLeavesNoPartialSettingsFile)
{
    // A file that reads longer than its size says (the kernel's own files do).
    fs::create_directories(config);
    // The kernel reports a size of 0 for this file although reading it gives text, so the copied
    // length can't match the size.
    fs::create_symlink("/proc/self/status", config / "Carrowen Guitar Tessaly.settings");
    const auto result = carry();
    EXPECT_EQ(result.settings, mg::failed);
    EXPECT_EQ(tree(config), Strings{"Carrowen Guitar Tessaly.settings@"});

    EXPECT_FALSE(mg::copyFile(juce::File("/proc/self/status"), fileOf(root.path / "copy")));
    EXPECT_FALSE(fs::exists(root.path / "copy"));
}

TEST_F(CarryTest, FailedCarryRemovesTheFoldersItMade)
{
    auto deep = carrowen;
    // The file ends up 130 folders down, deeper than the merge accepts.
    for (int i = 0; i < 130; ++i)
        deep /= "d";
    writeText(deep / "a.toml", "a");
    EXPECT_EQ(carry().presets, mg::failed);
    EXPECT_FALSE(fs::exists(docs / "Halvorn" / "Tessaly"));
}

TEST_F(CarryTest, SpecialOlderSettingsFileIsNotRead)
{
    fs::create_directories(config);
    // Opening a FIFO for reading would wait for a writer, so its kind has to be found out before
    // it is opened.
    ASSERT_EQ(::mkfifo((config / "Carrowen Guitar Tessaly.settings").c_str(), 0600), 0);
    writeText(config / "Guitar Pallista.settings", "pallista");
    const auto result = carry();
    EXPECT_EQ(result.settings, mg::carried);
    EXPECT_EQ(result.settingsFrom, "Guitar Pallista");
}

TEST(CarrySteps, FreeNameAndRenames)
{
    TempRoot root;
    const auto dir = fileOf(root.path);
    writeText(root.path / "a.toml", "");
    writeText(root.path / "a (2).toml", "");
    fs::create_symlink(root.path / "gone", root.path / "b.toml");
    struct Case
    {
        const char *name, *expected;
    };
    // "a.toml" and "a (2).toml" are both taken, so the count goes on to 3; a name that is free
    // comes back unchanged.
    const Case cases[] = {
        {"c.toml", "c.toml"},
        {"a.toml", "a (3).toml"},
        {"b.toml", "b (2).toml"}, // a dangling link is taken
        {"x", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mg::freeName(dir.getChildFile(c.name)).getFileName(), juce::String(c.expected)) << c.name;

    writeText(root.path / "from", "new");
    // 1 means that the destination is taken, be it by a file or a dangling link. The source
    // survives both refusals, which lets the third rename succeed with 0.
    EXPECT_EQ(mg::renameRetrying(dir.getChildFile("from"), dir.getChildFile("a.toml")), 1);
    EXPECT_EQ(mg::renameRetrying(dir.getChildFile("from"), dir.getChildFile("b.toml")), 1);
    EXPECT_EQ(readText(root.path / "a.toml"), "");
    EXPECT_EQ(mg::renameRetrying(dir.getChildFile("from"), dir.getChildFile("c.toml")), 0);
    EXPECT_EQ(readText(root.path / "c.toml"), "new");

    const auto stage = mg::stagingSibling(dir.getChildFile("c.toml"));
    // A stage in the same folder as its destination is on the same file system, which a rename
    // needs.
    EXPECT_EQ(stage.getParentDirectory(), dir);
    EXPECT_TRUE(mg::isStagingName(stage.getFileName()));
}

TEST(CarryOnce, RunsOncePerProcessOnTheUsersPlaces)
{
    TempRoot root;
    // Both variables must be set before carryOnce looks up the user's folders, or it would work on
    // the real ones.
    ScopedEnv home("HOME", (root.path / "home").string());
    ScopedEnv xdg("XDG_CONFIG_HOME", (root.path / "xdg").string());
    const auto old = root.path / "xdg" / "Halvorn" / "Carrowen Guitar Tessaly.settings";
    const auto current = root.path / "xdg" / "Halvorn" / "Guitar Tessaly.settings";
    writeText(old, "old");
    writeText(root.path / "home" / "Documents" / "Halvorn" / "Guitar Pallista" / "Presets" / "p.toml", "p");

    places::carryOnce(false);
    EXPECT_EQ(readText(current), "old");
    EXPECT_EQ(
        readText(root.path / "home" / "Documents" / "Halvorn" / "Tessaly" / "Presets" / "Guitar" / "p.toml"),
        "p");

    fs::remove(current);
    // The older file is still there, so a second run would bring the settings back. The once-only
    // state belongs to the process, so this test needs a process in which carryOnce hasn't run
    // before.
    places::carryOnce(false);
    EXPECT_FALSE(fs::exists(current));
}

TEST_F(CarryTest, NamesJuceWouldReadAsOtherPlacesStayInsideTheStage)
{
    // A leading "~" reads as a home folder, and lenient UTF-8 decoding makes AE AE AF "../".
    const fs::path home = root.path / "home";
    fs::create_directories(home);
    ScopedEnv homeEnv("HOME", home.string());
    writeText(carrowen / "~x.toml", "carrowen");
    writeText(carrowen / "~" / "in.toml", "in");
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    writeText(carrowen / "\xAE\xAE\xAF" "escape.toml", "e");
    writeText(carrowen / "\xAE\xAE" / "up.toml", "u");
    writeText(carrowen / "bad\xFF.toml", "b");
    writeText(pallista / "~x.toml", "pallista");
    const auto oldCarrowen = tree(carrowen), oldPallista = tree(pallista);

    const auto result = carryBoth();
    EXPECT_EQ(result.presets, mg::carried);
    // The three names that aren't valid UTF-8 are skipped; the folder among them counts once,
    // without its contents.
    EXPECT_EQ(result.skipped, 3);
    EXPECT_EQ(tree(presets), (Strings{".hv-carried", "~/", "~/in.toml", "~x (2).toml", "~x.toml"}));
    EXPECT_EQ(readText(presets / "~x.toml"), "carrowen");
    EXPECT_EQ(readText(presets / "~x (2).toml"), "pallista");
    // Listing the parent as well shows that nothing landed beside the new folder and no stage was
    // left.
    EXPECT_EQ(tree(presets.parent_path()), (Strings{"Guitar/", "Guitar/.hv-carried", "Guitar/~/", "Guitar/~/in.toml",
                                                    "Guitar/~x (2).toml", "Guitar/~x.toml"}));
    EXPECT_EQ(tree(home), Strings{});
    EXPECT_EQ(tree(carrowen), oldCarrowen);
    EXPECT_EQ(tree(pallista), oldPallista);
}
