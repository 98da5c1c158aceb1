// The state chunk as a host may hand it back: which chunks are applied, and what of them.
// The JUCE-written chunks of a real instance are in the processor and module tests.
#include "plugin/StateChunk.h"
#include "support/NestedXml.h"

#include "state/StateToml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using ravik::app::readStateChunk;

namespace
{
// Works one character at a time, so an ampersand it has written is not escaped again. A newline
// becomes &#10; because XML attribute normalisation turns a literal one into a space, and the TOML
// text needs its line ends.
std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out += c;
        }
    return out;
}

// JUCE's binary XML form; `length` replaces the true length word when it is set.
std::string chunkOf(const std::string& text, std::int64_t length = -1)
{
    // The parameter is 64 bits wide so that 0x80000010 stays positive and reaches the length word.
    // In a 32-bit int it would be negative and select the true length.
    const auto word =
        static_cast<std::uint32_t>(length >= 0 ? length : static_cast<std::int64_t>(text.size()));
    std::string chunk = "VC2!";
    // Lowest byte first: 0x80000010 is written as 10 00 00 80.
    for (int shift = 0; shift < 32; shift += 8)
        chunk += static_cast<char>((word >> shift) & 0xFF);
    // The closing zero byte is part of the returned string but is not counted in the true length
    // word, so an undamaged chunk is 9 bytes longer than its text.
    return chunk + text + '\0';
}

std::string element(const std::string& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CarrowenTessaly " + attributes + "/>";
}

const std::string defaultToml = ravik::stateToToml(ravik::defaultPresetState());
// Must stay below defaultToml: constants in one source file are initialised in order, and this one
// reads the other.
const std::string goodState = "state=\"" + escaped(defaultToml) + "\"";

std::optional<ravik::app::ChunkTexts> read(const std::string& chunk)
{
    return readStateChunk(chunk.data(), chunk.size());
}

} // namespace

TEST(StateChunk, AppliesOnlyWhatItCanPlay)
{
    const std::string good =
        chunkOf(element("workspace=\"&lt;Workspace/&gt;\" " + goodState + " width=\"1440\""));
    // Swaps the first occurrence only. If the default state no longer contains `from`, find gives
    // npos and replace throws, so such a case cannot pass on an unchanged text.
    const auto with = [](const std::string& from, const std::string& to)
    {
        auto text = defaultToml;
        return text.replace(text.find(from), from.size(), to);
    };
    // Only the outermost of the 40000 elements carries the state, and none is closed. A parser
    // that recurses once per level would go that deep before reaching the end.
    std::string nested;
    for (int i = 0; i < 40000; ++i)
        nested += "<CarrowenTessaly " + (i == 0 ? goodState : "") + ">";

    // Most cases keep goodState, so the refusal comes from the one thing that is wrong. Cutting 4
    // bytes off `good` removes the zero byte, the closing /> and the last quote, leaving
    // width="1440 open. The length word is then too large as well, but that alone is no reason to
    // refuse, as the next test shows.
    const struct
    {
        const char* name;
        std::string chunk;
    } refused[] = {
        {"empty", ""},
        {"text", "hello, host"},
        {"eight bytes", "VC2!\x01\x00\x00\x00"},
        {"another magic", "VC3!" + good.substr(4)},
        {"length word 0", chunkOf(element(goodState), 0)},
        {"length word with the top bit", chunkOf(element(goodState), 0x80000010)},
        {"cut after 100 bytes", good.substr(0, 100)},
        {"cut before the end of the element", good.substr(0, good.size() - 4)},
        {"another root", chunkOf("<SomethingElse " + goodState + "/>")},
        {"our root with children", chunkOf("<CarrowenTessaly " + goodState + "><a/></CarrowenTessaly>")},
        {"no attributes", chunkOf(element(""))},
        {"state that is not TOML", chunkOf(element("state=\"box = \""))},
        {"state with an unknown cabinet",
         chunkOf(element("state=\"" + escaped(with("4x12-closed", "8x10-fridge")) + "\""))},
        {"state with an unknown microphone",
         chunkOf(element("state=\"" + escaped(with("\"ribbon\"", "\"c414\"")) + "\""))},
        {"nested 40000 deep", chunkOf(nested)},
        {"cut inside a UTF-8 sequence", chunkOf("<CarrowenTessaly state=\"ab\xE2")},
        {"workspace nested 40000 deep",
         chunkOf(element("workspace=\"" + escaped(tessaly::test::nestedXml(40000)) + "\" " + goodState))},
        {"workspace that is not XML", chunkOf(element("workspace=\"&lt;Workspace\" " + goodState))},
        {"workspace with a name JUCE's parser stops in",
         chunkOf(element("workspace=\"" + escaped("<Workspace><Regist\xC3\xA9r/></Workspace>") + "\" " +
                         goodState))},
        {"workspace with an attribute name JUCE's parser stops in",
         chunkOf(element("workspace=\"" + escaped("<Workspace sch\xC3\xA9ma=\"2\"/>") + "\" " + goodState))},
        {"state twice", chunkOf(element(goodState + " " + goodState))},
    };
    for (const auto& c : refused)
        EXPECT_FALSE(read(c.chunk).has_value()) << c.name;

    // The undamaged chunk from the same helpers is accepted, so the refusals above are not caused
    // by the way chunks are built here.
    const auto texts = read(good);
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->workspace, "<Workspace/>");
    EXPECT_EQ(texts->state, defaultToml);
    EXPECT_EQ(texts->width, 1440);
}

TEST(StateChunk, ReadsWhatIsPresentAndRangeChecksTheWidth)
{
    // A width that is negative, malformed or too large for int reads as 0 and the rest still
    // applies, whereas a bad workspace or state refuses the whole chunk. 2147483647 is the last
    // width kept.
    const struct
    {
        const char* name;
        std::string chunk;
        std::string workspace;
        int width;
    } cases[] = {
        {"length word past the data", chunkOf(element(goodState + " width=\"960\""), 1 << 20), "", 960},
        {"no workspace, no width", chunkOf(element(goodState)), "", 0},
        {"attributes in another order, one unknown",
         chunkOf(element("width=\"700\" extra=\"x\" " + goodState + " workspace=\"&lt;W/&gt;\"")), "<W/>",
         700},
        {"largest width", chunkOf(element(goodState + " width=\"2147483647\"")), "", 2147483647},
        {"width past int", chunkOf(element(goodState + " width=\"99999999999\"")), "", 0},
        {"negative width", chunkOf(element(goodState + " width=\"-5\"")), "", 0},
        {"width that is not a number", chunkOf(element(goodState + " width=\"12px\"")), "", 0},
        {"workspace at the nesting limit",
         chunkOf(element("workspace=\"" + escaped(tessaly::test::nestedXml(64)) + "\" " + goodState)),
         tessaly::test::nestedXml(64), 0},
    };
    for (const auto& c : cases)
    {
        const auto texts = read(c.chunk);
        ASSERT_TRUE(texts.has_value()) << c.name;
        EXPECT_EQ(texts->state, defaultToml) << c.name;
        EXPECT_EQ(texts->workspace, c.workspace) << c.name;
        EXPECT_EQ(texts->width, c.width) << c.name;
    }
}

// Damaged copies of a good chunk, as a broken host or disk gives them back: the reader
// never reads outside the bytes (the sanitizer builds check that) and accepts only what
// it can apply whole.
TEST(StateChunk, DamagedChunksAreReadSafely)
{
    // The workspace is XML inside an XML attribute, so it is decoded twice: &amp;#233; in the
    // chunk becomes &#233; in the workspace text, and a character only when that text is parsed.
    const std::string good = chunkOf(element(
        "workspace=\"" + escaped("<Workspace schema=\"1\"><Live><S a=\"&#233;\"/></Live></Workspace>") +
        "\" " + goodState + " width=\"1440\""));
    // The fixed seed repeats the same damage on each run with a given standard library.
    std::mt19937 random(28);
    int accepted = 0;
    for (int round = 0; round < 10000; ++round)
    {
        std::string chunk = good;
        const int damage = std::uniform_int_distribution<int>(1, 4)(random);
        // Each step damages the result of the one before, so `at` is drawn from the current size.
        for (int d = 0; d < damage; ++d)
        {
            const auto at = std::uniform_int_distribution<size_t>(0, chunk.size() - 1)(random);
            switch (random() % 4)
            {
            case 0:
                chunk[at] = static_cast<char>(chunk[at] ^ (1 << (random() % 8)));
                break;
            case 1:
                chunk.resize(at);
                break;
            case 2:
                // The literal holds exactly eight characters, the written \0 being the last, so
                // index 7 inserts a zero byte.
                chunk.insert(at, 1, "<>&\"'\xE2\x80\0"[random() % 8]);
                break;
            default:
                // erase stops at the end of the string, so a count past it is allowed.
                chunk.erase(at, 1 + random() % 8);
                break;
            }
            // On an empty chunk size() - 1 would wrap round to the largest size_t in the next
            // step.
            if (chunk.empty())
                break;
        }
        // A copy of exactly its size, so reading a byte past it is an error the sanitizer sees.
        const std::vector<char> bytes(chunk.begin(), chunk.end());
        // After a cut at 0 the vector is empty, so the reader also gets size 0, possibly with a
        // null pointer.
        if (const auto texts = readStateChunk(bytes.data(), bytes.size()))
        {
            ++accepted;
            EXPECT_GE(texts->width, 0);
        }
    }
    // Without one accepted chunk the width check above would never have run.
    EXPECT_GT(accepted, 0) << "some damage (in the workspace text, say) leaves a chunk that plays";
}
