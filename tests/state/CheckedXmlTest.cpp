// XML from outside reaches JUCE's parser only when it is safe to parse: texts, and the
// settings file before juce::PropertiesFile reads it.
#include "state/CheckedXml.h"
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
// The temporary stream is closed at the end of the statement, so the bytes are in the file when
// the function returns.
void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(CheckedXml, ParsesOnlyWhatIsSafe)
{
    // The reference &#233; is decimal for 0xE9, so the attribute must come back as that one
    // character.
    const auto setup =
        ravik::app::parseCheckedXml("<DEVICESETUP deviceType=\"ALSA\" audioInputDeviceName=\"&#233;\"/>");
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->getStringAttribute("audioInputDeviceName"), juce::String::charToString(0xE9));
    // Deep nesting, a tag cut short and an empty text each give null, not a partial element.
    EXPECT_EQ(ravik::app::parseCheckedXml(juce::String(tessaly::test::nestedXml(40000))), nullptr);
    EXPECT_EQ(ravik::app::parseCheckedXml("<Workspace"), nullptr);
    EXPECT_EQ(ravik::app::parseCheckedXml(""), nullptr);
}

TEST(CheckedXml, SettingsFileIsReadOnlyWhenSafe)
{
    // The process id keeps test runs going on at the same time apart.
    const auto folder = fs::temp_directory_path() / ("tessaly-checked-xml-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    // What JUCE writes is read.
    juce::PropertiesFile::Options options;
    juce::PropertiesFile written(juce::File(juce::String((folder / "written.settings").string())), options);
    // The values are XML themselves, which JUCE stores as nested elements, so ordinary nesting has
    // to pass.
    written.setValue("audio", "<DEVICESETUP deviceType=\"ALSA\"/>");
    written.setValue("workspace", "<Workspace schema=\"1\"><Live/></Workspace>");
    ASSERT_TRUE(written.saveIfNeeded());

    write(folder / "deep.settings",
          "<?xml version=\"1.0\"?>\n<PROPERTIES>" + tessaly::test::nestedXml(40000) + "</PROPERTIES>");
    // Ends inside an attribute, after the first byte of a three-byte UTF-8 character.
    write(folder / "cut.settings", "<PROPERTIES><VALUE name=\"a\" val=\"ab\xE2");
    ::mkfifo((folder / "fifo.settings").c_str(), 0600);
    fs::create_symlink(folder / "written.settings", folder / "link.settings");
    fs::create_symlink(folder / "fifo.settings", folder / "fifo-link.settings");
    {
        std::ofstream huge(folder / "huge.settings", std::ios::binary);
        // One byte written at offset 2^30 - 1 makes the length exactly 2^30.
        huge.seekp((std::streamoff(1) << 30) - 1);
        huge.put('\0'); // a sparse file of 1 GiB
    }

    // A missing file is safe because there is nothing to parse, and a link is judged by its
    // target.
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
        // Opening a FIFO without a writer blocks, and reading 1 GiB is slow; the limit asks for an
        // answer without either.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ravik::app::settingsFileIsSafe(juce::File(juce::String((folder / c.name).string()))),
                  c.safe)
            << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
    }
    fs::remove_all(folder);
}
