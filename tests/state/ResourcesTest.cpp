/*
 * Checks the embedded files against those in the source tree. The name and file tables are walked
 * with one index, each name is looked up with embeddedResource, and the bytes are compared with
 * the file on disk. Further tests compare the listed presets with the preset folder and make sure
 * that near-miss names find nothing.
 */
#include "state/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path dataFolder = fs::path(TESSALY_SOURCE_DIR) / "src" / "data";

std::string fileBytes(const std::string& file)
{
    // Presets sit in a subfolder. A file that cannot be opened reads as an empty string.
    const auto path = file.ends_with(".toml") ? dataFolder / "presets" / file : dataFolder / file;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Resources, EveryNameGivesItsFilesBytes)
{
    for (int i = 0; i < ravik::resourceCount; ++i) {
        const std::string file = ravik::resourceFiles[i];
        // The name is the file name without "-" and with "_" for the extension's dot.
        auto expected = file;
        expected.erase(std::remove(expected.begin(), expected.end(), '-'), expected.end());
        // Only the last dot turns into "_": "cabinets.txt" gives "cabinets_txt".
        expected[expected.rfind('.')] = '_';
        EXPECT_EQ(ravik::resourceNames[i], expected) << file;

        int size = -1;
        const char* data = ravik::embeddedResource(ravik::resourceNames[i], size);
        ASSERT_NE(data, nullptr) << file;
        EXPECT_EQ(std::string(data, static_cast<size_t>(size)), fileBytes(file)) << file;
        // The terminator stands after the counted bytes and is not part of size.
        EXPECT_EQ(data[size], '\0') << file;
    }
}

TEST(Resources, TomlEntriesAreExactlyThePresetFiles)
{
    std::set<std::string> listed, onDisk;
    for (const auto* file : ravik::resourceFiles)
        if (std::string(file).ends_with(".toml"))
            listed.insert(file);
    for (const auto& entry : fs::directory_iterator(dataFolder / "presets"))
        onDisk.insert(entry.path().filename().string());
    EXPECT_EQ(listed.size(), 52u);
    EXPECT_EQ(listed, onDisk);
    EXPECT_STREQ(ravik::resourceFiles[0], "cabinets.txt");
    EXPECT_STREQ(ravik::resourceFiles[1], "mark.svg");
    // Two fixed entries come first, so the sorted part starts at index 2. Strings are built
    // because bare pointers would compare by address.
    EXPECT_TRUE(std::is_sorted(std::begin(ravik::resourceFiles) + 2, std::end(ravik::resourceFiles),
                               [](const char* a, const char* b) { return std::string(a) < b; }));
}

TEST(Resources, OtherNamesGiveNothing)
{
    struct Case {
        const char* name;
        const char* why;
    };
    // The last two names collide in the hash, so a lookup has to compare the whole name as well.
    const Case cases[] = {
        {nullptr, "null"},
        {"", "empty"},
        {"cabinets.txt", "the file name"},
        {"cabinets_tx", "a prefix"},
        {"mark_svgx", "longer"},
        {"mbSk_svg", "same hash as mark_svg"},
        {"cabinets_tyU", "same hash as cabinets_txt"},
    };
    for (const auto& c : cases) {
        // Starts non-zero so that the 0 below must come from the call.
        int size = 7;
        EXPECT_EQ(ravik::embeddedResource(c.name, size), nullptr) << c.why;
        EXPECT_EQ(size, 0) << c.why;
    }
}
