/*
 * Tests the cabinet data from text to numbers. parseText() turns the text into an ordered table
 * and lays option sections over their targets, resolve() flattens one section with what it
 * inherits, and small readers turn the strings into numbers, ranges, pairs and triples. The
 * built-in table is checked for its sections and a sample of resolved values, the grammar on short
 * texts, and resolve() against a literal walk of the same rule. Order matters throughout, because
 * later entries win over earlier ones.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

using namespace ravik::synth;

namespace
{
std::vector<std::string> namesOf(const Table& t)
{
    std::vector<std::string> names;
    for (const auto& [name, section] : t)
        names.push_back(name);
    return names;
}

// Returns a marker for an absent key, so that a key stored with an empty value can be told apart
// from it.
std::string value(const Section& s, const std::string& key)
{
    const auto it = s.find(key);
    return it == s.end() ? "<missing>" : it->second;
}
} // namespace

TEST(CabinetData, FileHas59SectionsWithCrLfLineEnds)
{
    // Opened in binary, because text mode may translate the line ends this test counts.
    std::ifstream in(TESSALY_SOURCE_DIR "/src/data/cabinets.txt", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(bytes.empty());
    int headers = 0, bareLineFeeds = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        // A bracket counts as a header just at the start of a line, so one inside a comment or a
        // value is passed over.
        if (bytes[i] == '[' && (i == 0 || bytes[i - 1] == '\n'))
            ++headers;
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            ++bareLineFeeds;
    }
    // 59 headers against 51 parsed sections leaves 8 option sections, which are folded into their
    // targets.
    EXPECT_EQ(headers, 59);
    EXPECT_EQ(bareLineFeeds, 0);
    // The parsed table drops every option section and nothing else.
    EXPECT_EQ(parseText(bytes).size(), 51u);
}

TEST(CabinetData, BuiltInTableListsItsSectionsInTextOrder)
{
    // The list adds up to the same 51: 1 for the defaults, 6 + 6 speakers, 6 microphones, 4
    // positions and 7 * 4 boxes.
    std::vector<std::string> expected{"defaults"};
    for (const char* v : {"mid", "bright", "dark", "snap", "scoop", "flat"})
        expected.push_back(std::string("speaker-") + v);
    for (const char* v : {"mid", "bright", "dark", "snap", "scoop", "flat"})
        expected.push_back(std::string("speaker-") + v + "-paper");
    for (const char* m : {"sm57", "e906", "md421", "re20", "u87", "ribbon"})
        expected.push_back(std::string("mic-") + m);
    for (const char* p : {"cap", "edge", "offaxis", "distance"})
        expected.push_back(std::string("pos-") + p);
    for (const char* box :
         {"4x12-closed", "2x12-vertical", "2x12-open", "1x12-open", "4x10-open", "2x10-open", "1x10-open"})
        for (const char* p : {"cap", "edge", "offaxis", "distance"})
            expected.push_back(std::string(box) + " " + p);
    EXPECT_EQ(namesOf(parseTable()), expected);
}

TEST(CabinetData, OptionsAreLaidOverTheirTargets)
{
    const Table& t = parseTable();
    const auto dark = resolve(t, "speaker-dark", 0);
    EXPECT_EQ(value(dark, "top_eq"), "6300/2/2, 8000/2/2.5, 10000/2/1, 16000/1.2/-5");
    // The label describes the option and is not copied to the target.
    EXPECT_EQ(value(dark, "label"), "<missing>");
    EXPECT_EQ(number(resolve(t, "mic-ribbon", 0), "proximity_strength", -1), 1.0);
    // Laid over before inheritance: the paper variant and the boxes see it too.
    EXPECT_EQ(value(resolve(t, "speaker-dark-paper", 0), "top_eq"), value(dark, "top_eq"));
    EXPECT_EQ(value(resolve(t, "1x12-open cap", 0), "top_eq"), value(dark, "top_eq"));
}

TEST(CabinetData, ParsesOnceForConcurrentCallers)
{
    std::vector<const Table*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own slot, so no lock is needed, and join() makes the slots visible to
    // the main thread. Equal addresses prove that all callers share one table.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &parseTable(); });
    for (auto& th : threads)
        th.join();
    for (const auto* p : seen)
        EXPECT_EQ(p, &parseTable());
}

TEST(CabinetData, ResolvedCapSectionsHoldTheirValues)
{
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    // These values come from different levels: the box's own section, its position, speaker and
    // microphone sections, and the defaults. The "inherit" key itself survives flattening, as one
    // case shows.
    const Case cases[] = {
        {"4x12-closed cap", "length_ms", "100"},
        {"4x12-closed cap", "speaker_name", "mid"},
        {"4x12-closed cap", "proximity_strength", "0.6"},
        {"4x12-closed cap", "mic_distance_m", "0.03"},
        {"4x12-closed cap", "cap_top", "-22/6500/11000/0.7"},
        {"4x12-closed cap", "inherit", "defaults, speaker-mid, mic-sm57, pos-cap"},
        {"4x12-closed cap", "top_eq", "8000/2/1, 16000/1.2/-1"},
        {"4x12-closed cap", "horn", "absent"},
        {"2x12-open cap", "open_q_factor", "0.45"},
        {"2x12-open cap", "alignment", "open"},
        {"2x12-open cap", "cap_top", "-22/8500/9500/1.4"},
        {"2x12-vertical cap", "alignment", "half"},
        {"1x10-open cap", "top_tail", "-33/4000/12"},
        {"4x10-open cap", "top_tail", "-27/4000/12"},
        {"4x12-closed distance", "mic_distance_m", "0.25"},
        {"4x12-closed distance", "mic_top_corner_hz", "20000"},
        {"2x12-open distance", "mic_pattern", "figure8"},
        {"4x12-closed offaxis", "proximity_strength", "0.6"},
        {"2x10-open offaxis", "proximity_strength", "1.4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(resolve(parseTable(), c.section, 0), c.key), c.expected) << c.section << " " << c.key;
}

TEST(CabinetData, UnknownNamesResolveEmpty)
{
    const auto s = resolve(parseTable(), "8x12-closed cap", 0);
    EXPECT_TRUE(s.empty());
    // An empty section is not an error for the readers; they return the caller's fallback, here
    // 200.
    EXPECT_EQ(number(s, "length_ms", 200), 200);
    EXPECT_TRUE(hasCabinet(parseTable(), "4x12-closed"));
    EXPECT_TRUE(hasCabinet(parseTable(), "1x10-open"));
    EXPECT_FALSE(hasCabinet(parseTable(), "8x12-closed"));
    // This is a real section, but the cabinet is the part before the position word, so the full
    // section name is refused.
    EXPECT_FALSE(hasCabinet(parseTable(), "4x12-closed cap"));
    EXPECT_FALSE(hasCabinet(parseTable(), ""));
}

TEST(DataGrammar, LinesAreReadByTheirForm)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* section;
        const char* key;
        const char* expected; // "<missing>" when the key is not stored
    };
    // A "#" ends the line's content wherever it stands, and just the first "=" splits key from
    // value. A line with an empty key is stored under "", while a line without "=" is dropped.
    // "[option air]" has no colon and is therefore an ordinary section.
    const Case cases[] = {
        {"before any header", "x = 1\n[a]\ny = 2\n", "a", "x", "<missing>"},
        {"header trimmed", "[  a b \t]\r\nx = 1\r\n", "a b", "x", "1"},
        {"second equals kept", "[a]\nx = b = c\n", "a", "x", "b = c"},
        {"comment after value", "[a]\nx = 5   # five\n", "a", "x", "5"},
        {"hash inside value", "[a]\nx = a#b\n", "a", "x", "a"},
        {"commented header", "# [b]\n[a]\nx = 1\n", "a", "x", "1"},
        {"later line wins", "[a]\nx = 1\nx = 2\n", "a", "x", "2"},
        {"empty value", "[a]\nx =\n", "a", "x", ""},
        {"empty key", "[a]\n = 3\n", "a", "", "3"},
        {"no equals dropped", "[a]\njust words\n", "a", "just words", "<missing>"},
        {"empty name", "[]\nx = 1\n", "", "x", "1"},
        {"last line without line feed", "[a]\nx = 7", "a", "x", "7"},
        {"tabs trimmed", "[a]\n\tx\t=\t8\t\r\n", "a", "x", "8"},
        {"option without colon", "[option air]\nx = 1\n", "option air", "x", "1"},
        {"option laid over", "[a]\nx = 1\n[option g: a]\nx = 2\nlabel = G\n", "a", "x", "2"},
        {"option label not copied", "[a]\nx = 1\n[option g: a]\nlabel = G\n", "a", "label", "<missing>"},
        {"later option wins", "[a]\n[option g: a]\nx = 2\n[option h: a]\nx = 3\n", "a", "x", "3"},
        {"option reaches both of a name", "[a]\n[a]\ny = 1\n[option g: a]\nx = 2\n", "a", "x", "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(resolve(parseText(c.text), c.section, 0), c.key), c.expected) << c.name;
}

TEST(DataGrammar, OptionSectionsLeaveTheTable)
{
    const auto t =
        parseText("[a]\nx = 1\n[option g: a]\nx = 2\n[option g: nowhere]\ny = 1\n[option h: a]\nz = 3\n");
    // An option whose target does not exist disappears without creating a section of that name.
    EXPECT_EQ(namesOf(t), std::vector<std::string>{"a"});
    // The second argument names options to leave out. With "g" off, x keeps its 1, while option h
    // still adds z.
    const auto off = parseText("[a]\nx = 1\n[option g: a]\nx = 2\n[option h: a]\nz = 3\n", {"g"});
    EXPECT_EQ(namesOf(off), std::vector<std::string>{"a"});
    EXPECT_EQ(value(off[0].second, "x"), "1");
    EXPECT_EQ(value(off[0].second, "z"), "3");
}

TEST(DataGrammar, InheritanceOrder)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* key;
        const char* expected;
    };
    // A section's own keys beat inherited ones, but sections sharing a name are applied in order.
    // In the third case the first [a] sets x to 1, then the second [a] brings in 2 from b, and 2
    // stays.
    const Case cases[] = {
        {"own key wins wherever inherit stands", "[a]\nx = 1\ninherit = b\n[b]\nx = 2\n", "x", "1"},
        {"later inherited wins", "[a]\ninherit = b, c\n[b]\nx = 2\n[c]\nx = 3\n", "x", "3"},
        {"second section of a name after the first", "[a]\nx = 1\n[a]\ninherit = b\n[b]\nx = 2\n", "x", "2"},
        {"pieces trimmed of blanks", "[a]\ninherit =  b ,, c \n[b]\ny = 2\n[c]\nz = 3\n", "z", "3"},
        {"self inheritance ends", "[a]\ninherit = a\nx = 1\n", "x", "1"},
        {"unknown parent ignored", "[a]\ninherit = nobody\nx = 1\n", "x", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(resolve(parseText(c.text), "a", 0), c.key), c.expected) << c.name;

    // Ten sections each inheriting the next: depths 0 to 8 are read, the tenth never.
    std::string chain;
    // s0 is read at depth 0 and s8 at depth 8, where inheritance is no longer followed. So k8 is
    // present and k9 is not, although s9 exists.
    for (int i = 0; i < 10; ++i)
        chain += "[s" + std::to_string(i) + "]\ninherit = s" + std::to_string(i + 1) + "\nk" +
                 std::to_string(i) + " = 1\n";
    const auto flat = resolve(parseText(chain), "s0", 0);
    EXPECT_EQ(value(flat, "k8"), "1");
    EXPECT_EQ(value(flat, "k9"), "<missing>");
}

namespace
{
// The resolution rule walked literally, every parent afresh: the oracle for small tables.
Section resolveLiterally(const Table& table, const std::string& name, int depth)
{
    Section result;
    // Goes through the whole table instead of stopping at the first match, since a name may occur
    // more than once and later sections overwrite earlier ones.
    for (const auto& [sectionName, section] : table)
    {
        if (sectionName != name)
            continue;
        // At depth 8 a section still gives its own keys but no longer its parents'. This limit is
        // what ends cycles such as a section inheriting itself.
        if (const auto inherit = section.find("inherit"); inherit != section.end() && depth < 8)
        {
            // The added comma closes the last name, so the loop needs no special case for it.
            // Empty pieces between commas are skipped.
            std::string list = inherit->second + ",";
            for (auto comma = list.find(','); comma != std::string::npos; comma = list.find(','))
            {
                const auto piece = trim(list.substr(0, comma));
                list.erase(0, comma + 1);
                if (!piece.empty())
                    for (const auto& [key, value] : resolveLiterally(table, piece, depth + 1))
                        result[key] = value;
            }
        }
        // Own keys are copied after the inherited ones so that they win.
        for (const auto& [key, value] : section)
            result[key] = value;
    }
    return result;
}
} // namespace

TEST(DataGrammar, RepeatedParentsResolveOnceEach)
{
    // Small enough for the literal walk; repeats, diamonds, cycles and names used twice.
    const char* const texts[] = {
        "[a]\ninherit = a, a, a\nx = 1\n",
        "[a]\ninherit = b, c, b\n[b]\ninherit = d\nx = b\n[c]\ninherit = d\nx = c\n[d]\ninherit = a\ny = d\n",
        "[a]\ninherit = b, a\nk0 = 1\n[b]\ninherit = a, b, c\nk1 = 1\n"
        "[c]\ninherit = c, a\nk2 = 1\n[a]\nz = 2\n",
        "[a]\ninherit = b, b\n[b]\ninherit = c, c\nx = b\n[c]\ninherit = a\nx = c\ny = c\n",
    };
    for (const char* text : texts)
    {
        const auto table = parseText(text);
        // Starting at other depths matters because the same name resolves differently near the
        // limit. A result remembered by name alone, without its depth, would fail here. Depth 9
        // starts beyond the limit.
        for (const auto& [name, section] : table)
            for (int depth = 0; depth <= 9; ++depth)
                EXPECT_EQ(resolve(table, name, depth), resolveLiterally(table, name, depth))
                    << text << name << " at " << depth;
    }
    // The real table is compared as well, from depth 0, which is how the other tests resolve it.
    const auto& builtIn = parseTable();
    for (const auto& [name, section] : builtIn)
        EXPECT_EQ(resolve(builtIn, name, 0), resolveLiterally(builtIn, name, 0)) << name;

    // Sixteen times itself, and sixteen parents per level inheriting the next level's
    // sixteen: 16^8 walks the literal way, which would never finish here.
    std::string self = "[a]\ninherit = a";
    for (int i = 1; i < 16; ++i)
        self += ", a";
    EXPECT_EQ(value(resolve(parseText(self + "\nx = 1\n"), "a", 0), "x"), "1");
    std::string wide;
    // Ten levels of 16 sections share one name per level, and each section lists the next level 16
    // times. Each writes its own index into the level's key, so the last one, 15, must win. Level
    // 8 is the deepest one read, which leaves k9 missing.
    for (int level = 0; level < 10; ++level)
        for (int i = 0; i < 16; ++i)
        {
            wide += "[l" + std::to_string(level) + "]\ninherit = l" + std::to_string(level + 1);
            for (int j = 1; j < 16; ++j)
                wide += ", l" + std::to_string(level + 1);
            wide += "\nk" + std::to_string(level) + " = " + std::to_string(i) + "\n";
        }
    const auto flat = resolve(parseText(wide), "l0", 0);
    EXPECT_EQ(value(flat, "k0"), "15");
    EXPECT_EQ(value(flat, "k8"), "15");
    EXPECT_EQ(value(flat, "k9"), "<missing>");
}

TEST(DataAccessors, Numbers)
{
    struct Case
    {
        const char* text;
        std::vector<double> expected;
    };
    // Commas, slashes and blanks separate numbers, and empty pieces are skipped. A tab does not
    // separate: "1\t2" is one piece, read up to the tab as 1. A word such as "none" is one piece
    // too and gives a single 0.
    const Case cases[] = {
        {"85, 0.9, 60", {85, 0.9, 60}},
        {"-22/8500/11000/0.7", {-22, 8500, 11000, 0.7}},
        {"1\t2", {1}},
        {"1,,2", {1, 2}},
        {"none", {0}},
        {"", {}},
        {" 3 4 ", {3, 4}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numbers(c.text), c.expected) << c.text;
}

TEST(DataAccessors, DecimalConversionIsStrictAndFinite)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // The longest valid decimal start counts and the rest is ignored: "  -3.5e2x" gives -350, "1e"
    // gives 1 and "0x10" stops after the 0. Words for infinity and NaN, and values too large for a
    // double, give 0, so callers get a finite number.
    const Case cases[] = {
        {"0.65", 0.65}, {"  -3.5e2x", -350}, {"+2", 2},  {".5", 0.5}, {"5.", 5},   {"1e", 1},
        {"2..3", 2},    {"abc", 0},          {"inf", 0}, {"nan", 0},  {"-inf", 0}, {"0x10", 0},
        {"1e999", 0},   {"-1e999", 0},       {"", 0},    {"-", 0},    {"1,5", 1},  {"\t7", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decimal(c.text), c.expected) << c.text;
}

TEST(DataAccessors, SectionReaders)
{
    const Section s{{"r", "-2..2"},   {"one", "5"},          {"empty", ""},      {"half", "..4"},
                    {"none", "none"}, {"five", "1/2/3/4/5"}, {"three", "1 2 3"}, {"w", "sealed"}};
    using R = std::pair<double, double>;
    EXPECT_EQ(range(s, "r", 9, 9), (R{-2, 2}));
    EXPECT_EQ(range(s, "one", 9, 9), (R{5, 5}));
    // An empty value is treated differently by each reader: range() gives zeros, number() the
    // fallback and text() the empty string.
    EXPECT_EQ(range(s, "empty", 9, 9), (R{0, 0}));
    // A missing lower end reads as 0, not as the fallback.
    EXPECT_EQ(range(s, "half", 9, 9), (R{0, 4}));
    EXPECT_EQ(range(s, "missing", 9, 8), (R{9, 8}));
    EXPECT_EQ(number(s, "empty", 3), 3);
    EXPECT_EQ(number(s, "missing", 3), 3);
    EXPECT_EQ(number(s, "one", 3), 5);
    EXPECT_EQ(text(s, "empty", "x"), "");
    EXPECT_EQ(text(s, "missing", "x"), "x");
    EXPECT_EQ(text(s, "w", "x"), "sealed");
    EXPECT_TRUE(triples(s, "none").empty());
    EXPECT_TRUE(triples(s, "missing").empty());
    // Numbers that do not fill a group are dropped: five give one triple and lose two, three give
    // one point and lose one. This is also why "none", read as a single 0, yields nothing.
    EXPECT_EQ(triples(s, "five"), (std::vector<Triple>{{1, 2, 3}}));
    EXPECT_EQ(points(s, "three"), (std::vector<Point>{{1, 2}}));
    EXPECT_TRUE(points(s, "none").empty()); // one 0: an odd number, no point
    EXPECT_TRUE(points(s, "missing").empty());
}

TEST(DataAccessors, Trims)
{
    // trim() removes blanks alone, so the tab at the end stays and shields the blank before it.
    // trimWhite() takes tabs and carriage returns as well.
    EXPECT_EQ(trim("  a b \t"), "a b \t");
    EXPECT_EQ(trimWhite("\t a b \r"), "a b");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trimWhite(" \t\r "), "");
}
