// The IR download: every format of the menu written and read back by independent readers
// (soxi, Python's wave module, a walk over every RIFF chunk, tomllib on the settings chunk),
// the file that the dialog confirmed, failed writes, and the format menu with its label.
#include "EditorTestSupport.h"
#include "IndependentReaders.h"

#include "state/Catalog.h"
#include "state/Places.h"
#include "state/StateToml.h"

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace ravik::app
{
namespace
{
// Each test drives a real session through access and writes only below its own folder in the test
// home. Questions and reports come up as modal dialogs on the message loop, so a test first looks
// with shownTitle() and then closes what it found with answer().
struct Download : ::testing::Test, test::SessionRig
{
    juce::File folder = test::OwnHome::home.getChildFile("downloads-test");

    void SetUp() override
    {
        // Files left by an interrupted run would change the outcome, since an existing target
        // leads to a question, so the folder starts empty.
        folder.deleteRecursively();
        folder.createDirectory();
    }
    void TearDown() override
    {
        // Both checks come before the deletion, so that no write is still under way when its
        // folder goes.
        EXPECT_TRUE(access.downloadsDone());
        EXPECT_TRUE(access.settle());
        folder.deleteRecursively();
    }

    juce::String shownTitle()
    {
        // Dialogs appear from the message loop, so it has to run before looking. An empty string
        // means that no modal dialog is open, which is how the tests assert that nothing was
        // asked.
        tessaly::test::pumpFor(20);
        auto* d = access.dialog();
        return d != nullptr && d->isCurrentlyModal() ? d->getName() : juce::String();
    }
    void answer(int result)
    {
        // Without a modal dialog the result is dropped, so callers assert the title first where a
        // question is expected.
        if (auto* d = access.dialog(); d != nullptr && d->isCurrentlyModal())
            d->exitModalState(result);
        // JUCE delivers the result of a modal state through the message loop; without this run the
        // caller would check files before the answer had taken effect.
        tessaly::test::pumpFor(50);
    }
};

// soxi's rate, bits, samples and channels of each file, as "rate bits samples channels".
juce::StringArray soxi(const juce::Array<juce::File>& files)
{
    std::vector<juce::StringArray> columns;
    // With a single option soxi prints one bare value per file, in argument order. Four runs
    // therefore give four columns, which are turned into one row per file below.
    for (const char* option : {"-r", "-b", "-s", "-c"})
    {
        juce::StringArray args{"soxi", option};
        for (const auto& file : files)
            args.add(file.getFullPathName());
        juce::ChildProcess p;
        // An empty result fails the caller's size check, so a machine without soxi fails the test
        // instead of skipping it.
        if (!p.start(args, juce::ChildProcess::wantStdOut))
            return {};
        auto lines = juce::StringArray::fromLines(p.readAllProcessOutput().trim());
        lines.removeEmptyStrings();
        columns.push_back(lines);
    }
    juce::StringArray rows;
    // StringArray gives an empty string for an index past its end, so a file that soxi could not
    // read shows up as a wrong row and not as a crash.
    for (int i = 0; i < files.size(); ++i)
        rows.add(columns[0][i] + " " + columns[1][i] + " " + columns[2][i] + " " + columns[3][i]);
    return rows;
}

// Writes one file per format and compares what outside readers report with the format asked for,
// so an error shared by this program's own writer and reader cannot hide.
TEST_F(Download, EveryFormatLoadsInIndependentReaders)
{
    const CatalogScope scope(&guitarCatalog());
    auto s = test::bothMicrophones();
    s.micB.x = 0.25;
    access.applyState(s);
    // The title is the preset's name while the setting is the preset's.
    const juce::String title = "My \"best\" \\ cab\\n";
    // The last field must be the text of the applied state: that match is what lets wavInfo() use
    // the title with its quotes and backslashes, which the INAM and settings checks below rely on.
    access.presetSelection() = {3, -1, title, stateToToml(s)};
    const auto info = access.wavInfo(s);
    ASSERT_EQ(info.name, title.toStdString());

    struct Written
    {
        DownloadFormat format;
        juce::File file;
    };
    std::vector<Written> written;
    juce::Array<juce::File> files;
    // 3 rates, 2 depths and 4 lengths make 24 files. A length of 0 stands for the full IR.
    for (const int rate : {44100, 48000, 96000})
        for (const int bits : {16, 24})
            for (const int length : {0, 512, 1024, 2048})
            {
                const DownloadFormat f{rate, bits, length};
                // The proposed name is made from the setting and the format, not from the title,
                // and is reduced to characters that a file name may hold.
                const auto name =
                    juce::File::createLegalFileName(juce::String::fromUTF8(downloadFileName(s, f).c_str()));
                const auto file = folder.getChildFile(name + ".wav");
                ASSERT_TRUE(writeDownload(file, s, f, info)) << file.getFullPathName();
                // Both lists grow together, so index i means the same file in written, files, read
                // and soxiRead.
                written.push_back({f, file});
                files.add(file);
            }
    // Every format has a name of its own.
    for (std::size_t i = 0; i < written.size(); ++i)
        for (std::size_t j = i + 1; j < written.size(); ++j)
            EXPECT_NE(written[i].file, written[j].file);

    const auto read = test::readIndependently("wav", files);
    ASSERT_EQ(read.size(), written.size());
    const auto soxiRead = soxi(files);
    ASSERT_EQ(soxiRead.size(), files.size());
    // The full IR is as long as the renderer makes it: 16384 or 32768 samples cut to the
    // cabinet's natural length.
    std::map<int, std::size_t> natural;
    // The expected full length is computed per rate with the renderer itself, since it follows
    // from the setting and is no constant.
    for (const int rate : {44100, 48000, 96000})
        natural[rate] =
            synth::PairRenderer()
                .mixed(synth::parseTable(), s.box, synth::Pair(s), rate <= 48000 ? 16384 : 32768, rate)
                .mix.size();
    // If the full IR had 2048 samples or fewer, the longest fixed length would cut nothing and the
    // checks on cut files would prove little.
    ASSERT_GT(natural[44100], 2048u);
    for (std::size_t i = 0; i < written.size(); ++i)
    {
        const auto& [f, file] = written[i];
        SCOPED_TRACE(file.getFileName());
        // A fixed length is expected to the sample, so 512 gives 512 frames at every rate; 0 gives
        // the natural length for that file's rate.
        const int frames = f.length > 0 ? f.length : static_cast<int>(natural[f.rate]);
        const auto& r = read[i];
        EXPECT_EQ(static_cast<int>(r["rate"]), f.rate);
        EXPECT_EQ(static_cast<int>(r["bits"]), f.bits);
        EXPECT_EQ(static_cast<int>(r["channels"]), 1);
        EXPECT_EQ(static_cast<int>(r["frames"]), frames);
        if (f.length > 0)
            EXPECT_EQ(static_cast<int>(r["last"]), 0); // the fade ends on an exact zero
        juce::StringArray chunks;
        for (const auto& c : *r["chunks"].getArray())
            chunks.add(c.toString());
        // The joined text checks the order as well as the presence of the chunks. RIFF identifiers
        // are four bytes long, hence the blank after fmt.
        EXPECT_EQ(chunks.joinIntoString(","), "fmt ,data,LIST,rvik");
        EXPECT_EQ(r["info"]["INAM"].toString(), title);
        EXPECT_EQ(r["info"]["IART"].toString(), "Halvorn");
        EXPECT_EQ(r["info"]["ISFT"].toString(), "Guitar Tessaly 0.6.3");
        // Only the start is compared, because the rest of the comment goes on to describe the
        // setting.
        EXPECT_TRUE(r["info"]["ICMT"].toString().startsWith("https://halvorn.com/guitar-tessaly#cab=1"));
        EXPECT_EQ(r["settingsName"].toString(), title);
        EXPECT_EQ(static_cast<int>(r["settingsRavik"]), 1);
        // A 96 kHz, 24 bit file of 512 samples has to read "96000 24 512 1".
        EXPECT_EQ(soxiRead[static_cast<int>(i)],
                  juce::String(f.rate) + " " + juce::String(f.bits) + " " + juce::String(frames) + " 1");
    }

    // The cut keeps the render up to its fade: the first three quarters of a 2048-sample IR
    // are the full IR's first samples.
    const auto fullBytes = downloadWav(s, {48000, 24, 0}, {});
    const auto cutBytes = downloadWav(s, {48000, 24, 2048}, {});
    // The samples start at byte 44: 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header.
    // A 24 bit mono sample takes 3 bytes, so the ranges below reach byte 44 + 6144 = 6188 and the
    // full file must be longer.
    ASSERT_GT(fullBytes.size(), 44u + 3 * 2048);
    // 1536 is three quarters of 2048, so bytes 44 to 4651 must be identical in both files.
    EXPECT_TRUE(std::equal(cutBytes.begin() + 44, cutBytes.begin() + 44 + 3 * 1536, fullBytes.begin() + 44));
    // The last 512 samples must differ, or the fade was not applied and the first comparison would
    // also pass for a plain cut.
    EXPECT_FALSE(std::equal(cutBytes.begin() + 44 + 3 * 1536, cutBytes.begin() + 44 + 3 * 2048,
                            fullBytes.begin() + 44 + 3 * 1536));
}

// The save dialog can only confirm the name it was given. When the .wav extension turns that into
// another file that exists, the user has to be asked again; otherwise a second question would be a
// nuisance.
TEST_F(Download, TheFileWrittenIsTheOneConfirmed)
{
    const auto s = defaultPresetState();
    const DownloadFormat f{44100, 16, 512};
    const auto info = access.wavInfo(s);
    const auto existing = folder.getChildFile("x.wav");
    existing.replaceWithText("an older file");
    struct Case
    {
        // chosen is the name handed over by the dialog and writtenAs the file it leads to. answer
        // is the button result, 0 to keep and 1 to replace, and replaced tells whether the target
        // holds a new IR afterwards.
        const char* what;
        juce::String chosen;
        int answer; // -1: no question expected
        juce::String writtenAs;
        bool replaced;
    };
    // 251 letters and ".wav" make 255 bytes, the usual limit for a file name on Linux. A temporary
    // file named by adding to the target's name would not fit there.
    const Case cases[] = {
        {"another extension over an existing file, kept", "x.txt", 0, "x.wav", false},
        {"another extension over an existing file, replaced", "x.txt", 1, "x.wav", true},
        {"the confirmed file itself", "x.wav", -1, "x.wav", true},
        {"no extension", "y", -1, "y.wav", true},
        {"a name of 255 bytes", juce::String::repeatedString("n", 251) + ".wav", -1,
         juce::String::repeatedString("n", 251) + ".wav", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rounds that replace x.wav leave an IR in it, so the older file is put back before
        // each one.
        existing.replaceWithText("an older file");
        const auto target = folder.getChildFile(c.writtenAs);
        access.downloadTo(folder.getChildFile(c.chosen), s, f, info);
        if (c.answer >= 0)
        {
            ASSERT_EQ(shownTitle(), "Replace file?");
            answer(c.answer);
        }
        else
            EXPECT_EQ(shownTitle(), "");
        ASSERT_TRUE(access.downloadsDone());
        // The IR must not land under the extension that was typed, whatever the answer was.
        EXPECT_FALSE(folder.getChildFile(c.chosen).withFileExtension("txt").existsAsFile());
        // A WAV file starts with RIFF and the older text does not, so the first bytes tell which
        // of the two is there.
        EXPECT_EQ(target.loadFileAsString().startsWith("RIFF"), c.replaced);
        if (!c.replaced)
            EXPECT_EQ(target.loadFileAsString(), "an older file");
        EXPECT_EQ(shownTitle(), "");
    }

    // A link to a file elsewhere is written through: the link stays, the file keeps its mode.
    const auto linked = folder.getChildFile("linked.wav");
    const auto elsewhere = folder.getChildFile("elsewhere/kept.wav");
    elsewhere.getParentDirectory().createDirectory();
    elsewhere.replaceWithText("an older file");
    ::chmod(elsewhere.getFullPathName().toRawUTF8(), 0600);
    // The link's target is relative and is resolved from the link's own folder, so a writer that
    // follows it from the working directory would miss the file.
    ASSERT_EQ(::symlink("elsewhere/kept.wav", linked.getFullPathName().toRawUTF8()), 0);
    access.downloadTo(linked, s, f, info);
    ASSERT_TRUE(access.downloadsDone());
    EXPECT_EQ(shownTitle(), "");
    // Renaming a finished temporary file onto the link itself would turn it into a regular file,
    // which this check catches.
    EXPECT_TRUE(linked.isSymbolicLink());
    EXPECT_TRUE(elsewhere.loadFileAsString().startsWith("RIFF"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(elsewhere.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits from st_mode. 0600 is narrower than a newly created file
    // usually gets, so a replacement that forgets to copy the mode is noticed.
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A file that cannot be written is reported; nothing is left behind.
    const auto blocked = folder.getChildFile("blocked");
    // A regular file in place of the parent folder makes the write fail for every user, even for
    // root, whom a read-only folder would not stop.
    blocked.replaceWithText("a file where a folder would be");
    access.downloadTo(blocked.getChildFile("z.wav"), s, f, info);
    ASSERT_TRUE(access.downloadsDone());
    EXPECT_EQ(shownTitle(), "IR not saved");
    // Closes the report, so that no modal dialog is left open when the test ends.
    answer(0);
}

TEST_F(Download, TheDialogStartsInDownloadsAndWaitsForARender)
{
    const CatalogScope scope(&guitarCatalog());
    const auto home = test::OwnHome::home;
    const auto name = juce::File::createLegalFileName(juce::String::fromUTF8(
                          downloadFileName(access.state(), access.downloadFormat()).c_str())) +
                      ".wav";
    // Without a Downloads folder the dialog has to start in the documents folder; once the folder
    // exists, it takes precedence. The file name is the same in both cases.
    home.getChildFile("Downloads").deleteRecursively();
    EXPECT_EQ(access.downloadStartFile(), places::documentsFolder().getChildFile(name));
    home.getChildFile("Downloads").createDirectory();
    EXPECT_EQ(access.downloadStartFile(), home.getChildFile("Downloads").getChildFile(name));
    home.getChildFile("Downloads").deleteRecursively();

    // Before a committed render there is nothing to download.
    access.lastWav().reset();
    access.download();
    EXPECT_EQ(access.chooser(), nullptr);
    // Four bytes are enough here: opening the dialog depends on there being a render, not on what
    // is in it.
    access.lastWav().append("RIFF", 4);
    access.download();
    ASSERT_NE(access.chooser(), nullptr);
    tessaly::test::pumpFor(50);
    // Closed without a choice (the dialog is the desktop's own where it has one): nothing is written.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    // Cancelling above reaches only JUCE's own modal components, so the chooser is closed as well
    // to cover a dialog that belongs to the desktop.
    access.closeChooser();
    tessaly::test::pumpFor(50);
    EXPECT_TRUE(access.downloadsDone());
    EXPECT_TRUE(folder.findChildFiles(juce::File::findFiles, true).isEmpty());
}

TEST_F(Download, TheFormatMenuAndLabelFollowTheChoice)
{
    const CatalogScope scope(&guitarCatalog());
    // Computed once for all steps, because the length in milliseconds belongs to the setting and
    // must not move with the chosen rate.
    const auto natural = juce::String(naturalLengthMs(synth::parseTable(), access.state()));
    struct Step
    {
        // lengths holds the milliseconds of 2048, 1024 and 512 samples in menu order. At 48 kHz
        // these are 42.7, 21.3 and 10.7, shown as 43, 21 and 11. A # in label stands for the
        // natural length.
        int item; // 0: the format as it starts
        const char* ticked;
        const char* lengths;
        const char* label;
        const char* stored;
    };
    // The steps build on each other: each choice changes one of rate, bits and length and keeps
    // the other two. Item 99 does not exist and must leave everything as it was. Nothing is stored
    // until the first choice, hence the empty text at the start.
    const Step steps[] = {
        {0, "48 kHz|24 bit|FULL", "43|21|11", "48 kHz, 24 bit, # ms", ""},
        {3, "96 kHz|24 bit|FULL", "21|11|5", "96 kHz, 24 bit, # ms", "96000 24 0"},
        {12, "96 kHz|16 bit|FULL", "21|11|5", "96 kHz, 16 bit, # ms", "96000 16 0"},
        {23, "96 kHz|16 bit|512", "21|11|5", "96 kHz, 16 bit, 512 samples", "96000 16 512"},
        {1, "44.1 kHz|16 bit|512", "46|23|12", "44.1 kHz, 16 bit, 512 samples", "44100 16 512"},
        {21, "44.1 kHz|16 bit|2048", "46|23|12", "44.1 kHz, 16 bit, 2048 samples", "44100 16 2048"},
        {11, "44.1 kHz|24 bit|2048", "46|23|12", "44.1 kHz, 24 bit, 2048 samples", "44100 24 2048"},
        {99, "44.1 kHz|24 bit|2048", "46|23|12", "44.1 kHz, 24 bit, 2048 samples", "44100 24 2048"},
        {20, "44.1 kHz|24 bit|FULL", "46|23|12", "44.1 kHz, 24 bit, # ms", "44100 24 0"},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.item);
        if (step.item != 0)
            access.formatChosen(step.item);
        juce::StringArray headers, ticked, lengths;
        const auto menu = access.formatMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            // Headers are collected apart from the choices. A ticked item loses its time and unit,
            // so that "2048 samples (43 ms)" is compared as "2048".
            if (item.isSectionHeader)
                headers.add(item.text);
            else if (item.isTicked)
                ticked.add(item.text.upToFirstOccurrenceOf(" (", false, false).replace(" samples", ""));
            // This is a separate test and not another else, since a ticked length has to be
            // counted among the lengths too.
            if (item.text.endsWith(" ms)") && !item.text.startsWith("FULL"))
                lengths.add(item.text.fromLastOccurrenceOf("(", false, false)
                                .upToFirstOccurrenceOf(" ", false, false));
            if (item.text.startsWith("FULL"))
                EXPECT_EQ(item.text, "FULL (" + natural + " ms)");
            EXPECT_TRUE(item.isEnabled);
        }
        EXPECT_EQ(headers.joinIntoString("|"), "RATE|BITS|LENGTH");
        EXPECT_EQ(ticked.joinIntoString("|"), step.ticked);
        EXPECT_EQ(lengths.joinIntoString("|"), step.lengths);
        EXPECT_EQ(juce::String(access.picker().model().formatLabel),
                  juce::String(step.label).replace("#", natural));
        // The stored text is rate, bits and length with blanks between them, with 0 for FULL.
        EXPECT_EQ(access.settings().getValue("downloadFormat"), step.stored);
    }
    // What was stored is what the next editor starts with.
    const auto chosen = access.downloadFormat();
    // The format is reset first, so that the equality can only come from the stored text. The last
    // step left 44.1 kHz, which differs from the rate the editor starts with.
    access.downloadFormat() = {};
    access.restoreDownloadFormat();
    EXPECT_EQ(access.downloadFormat(), chosen);
}
} // namespace
} // namespace ravik::app
