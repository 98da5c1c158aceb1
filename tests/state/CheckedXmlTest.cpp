// XML from outside reaches JUCE's parser only when it is safe to parse: texts, and the
// settings file before juce::PropertiesFile reads it.
#include "state/CheckedXml.h"
#include "state/XmlReader.h"
#include "support/NestedXml.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Replaces whatever the path held, so a loop can reuse one file name for case after case. The
// stream is a temporary that flushes and closes at the end of the statement, so the bytes are on
// file before the caller's next line reads them.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

fs::path scratchFolder(const char* name)
{
    // The process id keeps test programs running at the same time apart. A later process can get
    // the same id again, so leftovers under that name are cleared before the folder is made. The
    // caller removes it at the end.
    const auto folder = fs::temp_directory_path() / (name + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

juce::File juceFile(const fs::path& path)
{
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

// What JUCE's tree says of its root, in the terms of our reader.
void expectSameRoot(const juce::XmlElement* juce, const ravik::xml::Root& ours, const std::string& what)
{
    // A failed ASSERT returns from this helper only: the null tree is not dereferenced below, and
    // the caller's loop goes on with its next case.
    ASSERT_NE(juce, nullptr) << what;
    EXPECT_EQ(juce->getTagName().toStdString(), ours.name) << what;
    // Must hold before the loop, which indexes our attributes by JUCE's count and would run past
    // their end if JUCE had more.
    ASSERT_EQ(static_cast<std::size_t>(juce->getNumAttributes()), ours.attributes.size()) << what;
    // Pairs attributes by position, so the two readers must agree on their order as well as on
    // names and values.
    for (int a = 0; a < juce->getNumAttributes(); ++a)
    {
        EXPECT_EQ(juce->getAttributeName(a).toStdString(), ours.attributes[static_cast<std::size_t>(a)].first)
            << what;
        EXPECT_EQ(juce->getAttributeValue(a).toStdString(),
                  ours.attributes[static_cast<std::size_t>(a)].second)
            << what;
    }
    // JUCE keeps text as child elements too, so a plain child count would not do: <R>x</R> has one
    // child but must give false here, while <R><A/></R> gives true.
    bool elements = false;
    for (auto* child : juce->getChildIterator())
        elements = elements || !child->isTextElement();
    EXPECT_EQ(elements, ours.hasChildElements) << what;
}
} // namespace

// Whatever the check accepts, JUCE's parser reads to the same root, from a text and from a
// file. Names are where the two could part: JUCE takes only ASCII letters, digits and
// "_-:." into a name (beyond ASCII it asks the C library, which in the C locale the
// program runs in knows no letters), and a name it stops reading inside an element fails
// the whole document. References are the other place: JUCE decodes some that are no
// references (capitals, a letter among the digits, a ninth digit) to something else.
TEST(CheckedXml, AcceptsOnlyWhatJuceReadsTheSame)
{
    // `accepted` is what our reader must answer; just the accepted rows go on to JUCE. Non-ASCII
    // characters are spelled as UTF-8 bytes. Where an "a" or "b" follows such a byte the literal
    // is split in two, because a hex escape takes in every hex digit after it: "\xA0a" would be
    // one escape, not a byte and a letter.
    const struct
    {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"ASCII names of every kind", "<R a=\"1\"><A-b.c:d_9 x.y=\"2\"/></R>", true},
        {"non-ASCII in values, text, comments, instructions, CDATA",
         "<R v=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"><!-- \xC3\xA9 --><?p \xC3\xA9?><A>\xC3\xA9</A>"
         "<![CDATA[\xC3\xA9]]></R>",
         true},
        {"byte order mark", "\xEF\xBB\xBF<R a=\"1\"><A/></R>", true},
        {"references at the ends of the code space",
         "<R v=\"&#x1;&#x1F;&#x7F;&#x80;&#x9F;&#xFEFF;&#xFFFE;&#xFFFF;&#x10FFFF;&#1114111;\"/>", true},
        {"references with leading zeros", "<R v=\"&#x0010FFFF;&#00000065;&#x00041;\"><A>&#0065;</A></R>",
         true},
        {"references in text", "<R><A>&#60;B/&#62;&lt;C/&gt;&amp;&quot;&apos;</A></R>", true},
        {"non-ASCII letter inside the root's name", "<R\xC3\xA9/>", false},
        {"non-ASCII letter starting the root's name", "<\xC3\xA9R/>", false},
        {"Greek root name", "<\xCE\xA9/>", false},
        {"non-ASCII attribute name", "<R \xC3\xA9=\"1\"/>", false},
        {"non-ASCII letter inside an attribute name", "<R a\xC3\xA9=\"1\"/>", false},
        {"CJK attribute name", "<R \xE5\x90\x8D=\"1\"/>", false},
        {"non-ASCII child name", "<R><A\xC3\xA9/></R>", false},
        {"non-ASCII name two levels down", "<R><A><B\xC3\xA9 x=\"1\"/></A></R>", false},
        {"non-ASCII attribute name on a child", "<R><A x\xC3\xA9=\"1\"/></R>", false},
        {"non-ASCII end tag", "<R\xC3\xA9></R\xC3\xA9>", false},
        {"C1 control in a name", "<R\xC2\x85/>", false},
        {"no-break space after a name",
         "<R\xC2\xA0"
         "a=\"1\"/>",
         false},
        {"ideographic space between attributes",
         "<R a=\"1\"\xE3\x80\x80"
         "b=\"2\"/>",
         false},
        {"entity in capitals", "<R v=\"&AMP;\"/>", false},
        {"hexadecimal mark in capitals", "<R v=\"&#X41;\"/>", false},
        {"nine hexadecimal digits", "<R v=\"&#x000000041;\"/>", false},
        {"letter in a decimal reference", "<R v=\"&#6a;\"/>", false},
        {"reference without digits", "<R v=\"&#x;\"/>", false},
        {"entity without its semicolon", "<R v=\"&amp\"/><!-- ; -->", false},
    };
    const auto folder = scratchFolder("tessaly-xml-agree-");
    for (const auto& c : cases)
    {
        const auto ours = ravik::xml::readDocument(c.text);
        EXPECT_EQ(ours.has_value(), c.accepted) << c.name;
        // For a row that should be refused this is the normal end: there is no root of ours to
        // compare JUCE's with.
        if (!ours)
            continue;
        const auto text = juce::String::fromUTF8(c.text.data(), static_cast<int>(c.text.size()));
        // The parsed tree is owned by a temporary that lives until the end of the full expression,
        // so the raw pointer stays valid throughout the call.
        expectSameRoot(ravik::app::parseCheckedXml(text).get(), *ours, std::string(c.name) + ", from a text");
        // The same bytes again by way of a file, where JUCE itself does the decoding, byte order
        // mark included.
        write(folder / "case.xml", c.text);
        expectSameRoot(juce::parseXML(juceFile(folder / "case.xml")).get(), *ours,
                       std::string(c.name) + ", from a file");
    }
    fs::remove_all(folder);
}

// A settings file passes the check exactly when juce::PropertiesFile reads it: one it
// cannot read it takes as empty, and the next save would write defaults over the user's
// values.
TEST(CheckedXml, SettingsFileIsSafeOnlyWhenJuceReadsIt)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Longer than 8 KiB (8192 bytes) by itself, so what follows it lies beyond the first block. As
    // the root's `note` it pushes the end of the root's start tag out there; as a child's `val` it
    // does not, since the 39 bytes of `head` and "<PROPERTIES>" end at byte 51.
    const std::string longValue(9000, 'x');
    const struct
    {
        const char* name;
        std::string text;
        bool safe;
    } cases[] = {
        {"as JUCE writes it",
         head + "<PROPERTIES>\n  <VALUE name=\"updateAutoCheck\" val=\"0\"/>\n</PROPERTIES>\n", true},
        {"with a byte order mark",
         "\xEF\xBB\xBF" + head + "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", true},
        {"root in small letters, as JUCE compares it",
         "<properties><VALUE name=\"a\" val=\"1\"/></properties>", true},
        {"non-ASCII element name",
         head + "<PROPERTIES><VALUE name=\"a\" val=\"1\"/><VAL\xC3\x9C name=\"b\"/></PROPERTIES>", false},
        {"non-ASCII attribute name", head + "<PROPERTIES><VALUE name=\"a\" v\xC3\xA1l=\"1\"/></PROPERTIES>",
         false},
        {"another root", head + "<SETTINGS><VALUE name=\"a\" val=\"1\"/></SETTINGS>", false},
        {"root's start tag past the first 8 KiB, which JUCE reads alone first",
         head + "<PROPERTIES note=\"" + longValue + "\"><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", false},
        {"root past the first 8 KiB", head + "<!--" + longValue + "--><PROPERTIES/>", false},
        {"a long value later on",
         head + "<PROPERTIES><VALUE name=\"a\" val=\"" + longValue + "\"/></PROPERTIES>", true},
    };
    const auto folder = scratchFolder("tessaly-settings-agree-");
    for (const auto& c : cases)
    {
        const auto path = folder / "case.settings";
        write(path, c.text);
        EXPECT_EQ(ravik::app::settingsFileIsSafe(juceFile(path)), c.safe) << c.name;
        // The options are never used to save: the object only reads.
        juce::PropertiesFile::Options options;
        options.doNotSave = true;
        const juce::PropertiesFile read(juceFile(path), options);
        // Held against the same column as the check above, which ties the two together: a row
        // fails if either one changes its mind alone.
        EXPECT_EQ(read.isValidFile(), c.safe) << c.name;
        // A valid file could still have yielded no values, so one known key is looked up. Each
        // safe row needs a VALUE named "a" or "updateAutoCheck".
        if (c.safe)
            EXPECT_TRUE(read.containsKey("a") || read.containsKey("updateAutoCheck")) << c.name;
    }
    fs::remove_all(folder);
}

TEST(CheckedXml, ParsesOnlyWhatIsSafe)
{
    const auto setup =
        ravik::app::parseCheckedXml("<DEVICESETUP deviceType=\"ALSA\" audioInputDeviceName=\"&#233;\"/>");
    ASSERT_NE(setup, nullptr);
    // The decimal reference 233 is 0xE9 (14 * 16 + 9), so the value arrives decoded, not as the
    // reference's text.
    EXPECT_EQ(setup->getStringAttribute("audioInputDeviceName"), juce::String::charToString(0xE9));
    // The end tags are there, so the text is well formed and its depth is what gets it refused.
    EXPECT_EQ(ravik::app::parseCheckedXml(juce::String(tessaly::test::nestedXml(40000))), nullptr);
    EXPECT_EQ(ravik::app::parseCheckedXml("<Workspace"), nullptr);
    EXPECT_EQ(ravik::app::parseCheckedXml(""), nullptr);
}

TEST(CheckedXml, SettingsFileIsReadOnlyWhenSafe)
{
    const auto folder = fs::temp_directory_path() / ("tessaly-checked-xml-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    // What JUCE writes is read.
    juce::PropertiesFile::Options options;
    juce::PropertiesFile written(juce::File(juce::String((folder / "written.settings").string())), options);
    // Both values are XML texts themselves, so the saved file carries nested elements and not just
    // flat attributes.
    written.setValue("audio", "<DEVICESETUP deviceType=\"ALSA\"/>");
    written.setValue("workspace", "<Workspace schema=\"1\"><Live/></Workspace>");
    // Has to stop the test on failure: a missing file counts as safe, so "written.settings" would
    // pass below without ever having been written.
    ASSERT_TRUE(written.saveIfNeeded());

    // Well formed and under the right root, which leaves the nesting as the reason to refuse it.
    write(folder / "deep.settings",
          "<?xml version=\"1.0\"?>\n<PROPERTIES>" + tessaly::test::nestedXml(40000) + "</PROPERTIES>");
    // Ends inside a character: 0xE2 opens a three-byte UTF-8 sequence whose other two bytes are
    // not there.
    write(folder / "cut.settings", "<PROPERTIES><VALUE name=\"a\" val=\"ab\xE2");
    ::mkfifo((folder / "fifo.settings").c_str(), 0600);
    // The two links differ in their target alone, so their opposite answers show that the check
    // judges what a link leads to.
    fs::create_symlink(folder / "written.settings", folder / "link.settings");
    fs::create_symlink(folder / "fifo.settings", folder / "fifo-link.settings");
    {
        std::ofstream huge(folder / "huge.settings", std::ios::binary);
        // Seeking to 2^30 - 1 and putting one byte there makes the size exactly 2^30. The
        // enclosing block closes the stream before the file is checked.
        huge.seekp((std::streamoff(1) << 30) - 1);
        huge.put('\0'); // a sparse file of 1 GiB
    }

    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        {"written.settings", true}, {"missing.settings", true}, {"deep.settings", false},
        {"cut.settings", false},    {"fifo.settings", false},   {"link.settings", true},
        {"huge.settings", false}, {"fifo-link.settings", false},
    };
    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ravik::app::settingsFileIsSafe(juce::File(juce::String((folder / c.name).string()))),
                  c.safe)
            << c.name;
        // Timed as well as compared, so a right answer that took reading through the huge file
        // slowly fails too. Opening a FIFO for reading normally waits for a writer, and none
        // exists here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    }
    fs::remove_all(folder);
}
