/*
 * Checks parsing of TOML text and writing of the resulting tables, mostly by running rows of
 * sample text through parse. Accepted rows are compared as JSON, and the round-trip test sends the
 * same rows through write and parse again. Rejected rows must match in error code, line and
 * column, so they fix where the parser gives up as well as why. The limit rows use generated text
 * whose expected columns can be worked out.
 */
#include "toml/Toml.h"
#include "toml/TomlOracle.h"

#include <gtest/gtest.h>

using namespace velmora::toml;
using velmora::toml::testing::json;

namespace
{
struct Accepted
{
    const char* name;
    std::string text;
    std::string expected; // JSON of the table, decimals as {"$dec": text}
};

// Accepted forms with the values they give. The round-trip test below reuses them.
const std::vector<Accepted>& acceptedForms()
{
    // Decimals keep their digits but lose underscores, so 0.350 keeps its last zero and 1_0.0_5
    // becomes 10.05. The integer -0 becomes plain 0, while -0.0 keeps its sign. The largest
    // mantissa is 2^53: 9007199.254740992 without its dot is 9007199254740992. In strings, CR LF
    // turns into one line feed, and a run of five quotes closes the string with its last three,
    // leaving two in the content.
    static const std::vector<Accepted> forms = {
        {"empty text", "", "{}"},
        {"blank lines and comments", "# one\n\n  \t# two\r\n\n", "{}"},
        {"integers", "a = 0\nb = -0\nc = +5\nd = 1_000\ne = 12", R"({"a":0,"b":0,"c":5,"d":1000,"e":12})"},
        {"int64 bounds", "lo = -9223372036854775808\nhi = 9223372036854775807",
         R"({"lo":-9223372036854775808,"hi":9223372036854775807})"},
        {"decimals keep their digits", "a = 0.350\nb = -0.300\nc = 0.123456789\nd = 1_0.0_5",
         R"({"a":{"$dec":"0.350"},"b":{"$dec":"-0.300"},"c":{"$dec":"0.123456789"},"d":{"$dec":"10.05"}})"},
        {"negative zero decimal", "a = -0.0", R"({"a":{"$dec":"-0.0"}})"},
        {"largest decimal mantissa", "a = 9007199.254740992\nb = -9007199254740.992",
         R"({"a":{"$dec":"9007199.254740992"},"b":{"$dec":"-9007199254740.992"}})"},
        {"booleans", "t = true\nf = false", R"({"t":true,"f":false})"},
        {"escapes", R"(s = "\t\n\"\\\b\f\r\u00e9\U0001F600")", "{\"s\":\"\\u0009\\u000a\\\"\\\\\\u0008\\u000c\\u000d\xC3\xA9\xF0\x9F\x98\x80\"}"},
        {"raw tab in a string", "s = \"a\tb\"", R"({"s":"a\u0009b"})"},
        {"multi-line string drops its first line break", "s = \"\"\"\nabc\"\"\"", R"({"s":"abc"})"},
        {"four quotes leave one in the content", "s = \"\"\"x\"\"\"\"", R"({"s":"x\""})"},
        {"five quotes leave two", "s = \"\"\"x\"\"\"\"\"", R"({"s":"x\"\""})"},
        {"quotes inside a multi-line string", "s = \"\"\"a\"b\"\"c\"\"\"", R"({"s":"a\"b\"\"c"})"},
        {"CR LF inside a multi-line string", "s = \"\"\"a\r\nb\"\"\"", R"({"s":"a\u000ab"})"},
        {"line-ending backslash", "s = \"\"\"a \\  \n  \n   b\"\"\"", R"({"s":"a b"})"},
        {"empty strings", "a = \"\"\nb = \"\"\"\"\"\"", R"({"a":"","b":""})"},
        {"quoted keys", "\"\" = 1\n\"a.b\" = 2\n\"\\u00e9\" = 3", "{\"\":1,\"a.b\":2,\"\xC3\xA9\":3}"},
        {"dotted keys", "a.b = 1\na.c = 2\n x . \"y z\" . w = 3", R"({"a":{"b":1,"c":2},"x":{"y z":{"w":3}}})"},
        {"headers", "top = 1\n[a]\nx = 1\n[a.b]\ny = 2\n[ c . d ] # note\nz = 3",
         R"({"top":1,"a":{"x":1,"b":{"y":2}},"c":{"d":{"z":3}}})"},
        {"a super-table after its sub-table", "[a.b]\nc = 1\n[a]\nd = 2", R"({"a":{"b":{"c":1},"d":2}})"},
        {"dotted keys under a header", "[t]\na.b = 1\na.c = 2", R"({"t":{"a":{"b":1,"c":2}}})"},
        {"arrays of tables", "[[p]]\nx = 1\n[[p]]\nx = 2\n[p.q]\ny = 3\n[[p.r]]\n",
         R"({"p":[{"x":1},{"x":2,"q":{"y":3},"r":[{}]}]})"},
        {"arrays", "a = [1, 2, 3]\nb = []\nc = [\"x\", \"y\",]\nd = [\n  true, # c\n\n  false,\n]",
         R"({"a":[1,2,3],"b":[],"c":["x","y"],"d":[true,false]})"},
        {"array of decimals", "a = [0.5, 1.25]", R"({"a":[{"$dec":"0.5"},{"$dec":"1.25"}]})"},
        {"inline tables", "a = { b = 1, c = { d = \"x\" }, e.f = true }\nz = {}",
         R"({"a":{"b":1,"c":{"d":"x"},"e":{"f":true}},"z":{}})"},
        {"array of inline tables", "a = [{x = 1}, {x = 2, y = [3]}]", R"({"a":[{"x":1},{"x":2,"y":[3]}]})"},
        {"inline table holding an array over lines", "a = { b = [\n1,\n2] }", R"({"a":{"b":[1,2]}})"},
        {"CR LF line ends", "a = 1\r\n[t]\r\nb = 2\r\n", R"({"a":1,"t":{"b":2}})"},
        {"comments after values", "a = 1 # one\n[t] # table\nb = \"#\"#x", R"({"a":1,"t":{"b":"#"}})"},
    };
    return forms;
}

struct Rejected
{
    const char* name;
    // A std::string because the row with a NUL passes an explicit length of 8; built from a C
    // string it would end at the NUL.
    std::string text;
    ErrorCode code;
    int line;
    // Counted from 1 in characters, not bytes: in a = "é" x the x is at column 9, though it is the
    // tenth byte.
    int column;
};

Error errorOf (const std::string& text)
{
    const ParseResult r = parse (text);
    // Success is turned into an error at 0:0. Expected positions start at 1, so a text that is
    // wrongly accepted cannot match a row, whatever its code.
    return r.ok() ? Error {ErrorCode::TextTooLong, 0, 0} : *r.error();
}
} // namespace

TEST (TomlReader, AcceptedForms)
{
    for (const auto& c : acceptedForms())
    {
        const ParseResult r = parse (c.text);
        // ASSERT ends the test before a missing table would be dereferenced. The message is
        // evaluated only on failure, when there is an error to read.
        ASSERT_TRUE (r.ok()) << c.name << ": code " << static_cast<int> (r.error()->code) << " at "
                             << r.error()->line << ":" << r.error()->column;
        EXPECT_EQ (json (*r.table()), c.expected) << c.name;
    }
}

// The column depends on the kind of error. A bad number is reported at its first character, so a =
// 1.2.3 gives column 5 and not that of the second dot. A string left open is reported where it
// stops, so a = "abc gives column 9, one past the last character. A header that redefines a table
// points at the offending part of its name, so a second [a] gives column 2.
TEST (TomlReader, RejectedForms)
{
    using E = ErrorCode;
    // Byte-level errors compete with syntax errors by position. When a = "x is followed by the
    // byte 80, both the open string and the byte stop at 1:7 and the byte wins; with a line feed
    // between them the string fails at 1:7, ahead of the byte at 2:1. The byte-order mark is a
    // literal of its own because a hex escape takes in all hex digits that follow, and the key a
    // is one.
    const std::vector<Rejected> cases = {
        {"byte-order mark", "\xEF\xBB\xBF" "a = 1", E::ByteOrderMark, 1, 1},
        {"form feed in a comment", "a = 1\n# \f", E::ControlByte, 2, 3},
        {"NUL in a string", std::string ("a = \"x\0\"", 8), E::ControlByte, 1, 7},
        {"lone CR at the end", "x = 1\r", E::LoneCarriageReturn, 1, 6},
        {"lone CR inside", "x = 1\ry = 2", E::LoneCarriageReturn, 1, 6},
        {"malformed UTF-8", "a = 1\n\x80", E::BadUtf8, 2, 1},
        {"string into a bad byte: the prescan wins the tie", "a = \"x\x80\"", E::BadUtf8, 1, 7},
        {"string open at its line end before a bad byte", "a = \"x\n\x80", E::UnclosedString, 1, 7},
        {"no key", "= 1", E::EmptyKey, 1, 1},
        {"single-quoted key", "'a' = 1", E::EmptyKey, 1, 1},
        {"non-ASCII bare key", "\xC3\xA9 = 1", E::EmptyKey, 1, 1},
        {"dot at the end of a key", "a. = 1", E::EmptyKey, 1, 4},
        {"empty header", "[]", E::EmptyKey, 1, 2},
        {"key at the end of the text", "a.", E::EmptyKey, 1, 3},
        {"no equals sign", "a 1", E::MissingEquals, 1, 3},
        {"key alone", "a", E::MissingEquals, 1, 2},
        {"value missing at the end", "a =", E::MissingValue, 1, 4},
        {"value missing at the line end", "a = \n", E::MissingValue, 1, 5},
        {"value missing before a comment", "a = # x", E::MissingValue, 1, 5},
        {"single-quoted string", "a = 'x'", E::BadValueStart, 1, 5},
        {"leading dot", "a = .5", E::BadValueStart, 1, 5},
        {"inf", "a = inf", E::BadValueStart, 1, 5},
        {"nan", "a = nan", E::BadValueStart, 1, 5},
        {"capital True", "a = True", E::BadValueStart, 1, 5},
        {"nested array", "a = [[1]]", E::BadValueStart, 1, 6},
        {"date", "a = 1979-05-27", E::BadNumber, 1, 5},
        {"LF inside a basic string", "a = \"abc\n\"", E::UnclosedString, 1, 9},
        {"string not closed", "a = \"abc", E::UnclosedString, 1, 9},
        {"backslash at the end", "a = \"x\\", E::UnclosedString, 1, 8},
        {"multi-line string not closed", "a = \"\"\"x\n\"\"", E::UnclosedString, 2, 3},
        {"unknown escape", "a = \"\\x41\"", E::BadEscape, 1, 7},
        {"backslash space in a basic string", "a = \"\\ \"", E::BadEscape, 1, 7},
        {"line-ending backslash before text", "a = \"\"\"x\\ y\"\"\"", E::BadEscape, 1, 10},
        {"surrogate escape", "a = \"\\uD800\"", E::BadUnicodeEscape, 1, 6},
        {"escape above U+10FFFF", "a = \"\\U00110000\"", E::BadUnicodeEscape, 1, 6},
        {"short unicode escape", "a = \"\\u12\"", E::BadUnicodeEscape, 1, 10},
        {"leading zero", "a = 007", E::BadNumber, 1, 5},
        {"exponent", "a = 1e5", E::BadNumber, 1, 5},
        {"hexadecimal", "a = 0x10", E::BadNumber, 1, 5},
        {"signed inf", "a = +inf", E::BadNumber, 1, 5},
        {"dot without fraction", "a = 1.", E::BadNumber, 1, 5},
        {"double underscore", "a = 1__0", E::BadNumber, 1, 5},
        {"underscore after the sign", "a = +_1", E::BadNumber, 1, 5},
        {"trailing underscore", "a = 1_", E::BadNumber, 1, 5},
        {"underscore before the dot", "a = 1_.5", E::BadNumber, 1, 5},
        {"sign alone", "a = -", E::BadNumber, 1, 5},
        {"tru", "a = tru", E::BadNumber, 1, 5},
        {"truex", "a = truex", E::BadNumber, 1, 5},
        {"second dot", "a = 1.2.3", E::BadNumber, 1, 5},
        {"integer past int64", "a = 9223372036854775808", E::IntegerOutOfRange, 1, 5},
        {"integer below int64", "a = -9223372036854775809", E::IntegerOutOfRange, 1, 5},
        {"ten fraction digits", "a = 0.1234567890", E::TooManyFractionDigits, 1, 16},
        {"mantissa past 2^53", "a = 9007199.254740993", E::DecimalOutOfRange, 1, 5},
        {"negative mantissa past 2^53", "a = -9007199254740993.0", E::DecimalOutOfRange, 1, 5},
        {"no comma in an array", "a = [1 2]", E::MissingArraySeparator, 1, 8},
        {"array not closed", "a = [1,", E::UnclosedArray, 1, 8},
        {"array open at the end", "a = [", E::UnclosedArray, 1, 6},
        {"integer and decimal", "a = [1, 2.5]", E::MixedArray, 1, 9},
        {"inline table then integer", "a = [{x = 1}, 1]", E::MixedArray, 1, 15},
        {"integer then inline table", "a = [1, {}]", E::MixedArray, 1, 9},
        {"header not closed", "[a", E::MissingBracket, 1, 3},
        {"array header not closed", "[[a]", E::MissingBracket, 1, 5},
        {"array header with a gap", "[[a] ]", E::MissingBracket, 1, 5},
        {"text after a value", "a = 1 b", E::TrailingContent, 1, 7},
        {"text after a header", "[a] x", E::TrailingContent, 1, 5},
        {"text after an inline table", "a = {b = 1}}", E::TrailingContent, 1, 12},
        {"duplicate key", "a = 1\na = 2", E::DuplicateKey, 2, 1},
        {"duplicate key in an inline table", "a = {b = 1, b = 2}", E::DuplicateKey, 1, 13},
        {"header after dotted keys", "a.b = 1\n[a]", E::TableRedefined, 2, 2},
        {"header twice", "[a]\n[a]", E::TableRedefined, 2, 2},
        {"header over a dotted table", "[x]\ny.z = 1\n[x.y]", E::TableRedefined, 3, 4},
        {"dotted key through a header table", "[a.b]\nc = 1\n[a]\nb.d = 2", E::TableRedefined, 4, 1},
        {"dotted key through a scalar", "a = 1\na.b = 2", E::PathConflict, 2, 1},
        {"table header on an array of tables", "[[a]]\n[a]", E::PathConflict, 2, 2},
        {"header on a scalar", "[a]\nb = 1\n[a.b]", E::PathConflict, 3, 4},
        {"header on an inline table", "a = {b = 1}\n[a]", E::PathConflict, 2, 2},
        {"header through an inline table", "a = {b = 1}\n[a.c]", E::PathConflict, 2, 2},
        {"dotted key into an inline table", "a = {b = 1}\na.c = 2", E::PathConflict, 2, 1},
        {"array header on an array of inline tables", "a = [{b = 1}]\n[[a]]", E::PathConflict, 2, 3},
        {"array header on an array", "a = []\n[[a]]", E::PathConflict, 2, 3},
        {"key ending on a table", "[a.b]\n[a]\nb = 1", E::PathConflict, 3, 1},
        {"trailing comma in an inline table", "a = {b = 1,}", E::EmptyKey, 1, 12},
        {"inline table over two lines", "a = {b = 1\n}", E::InlineTableBroken, 1, 11},
        {"inline table at the end", "a = {", E::InlineTableBroken, 1, 6},
        {"inline value missing", "a = {b = }", E::MissingValue, 1, 10},
        {"comment in an inline table", "a = {b = # x\n1}", E::InlineTableBroken, 1, 10},
        {"missing comma in an inline table", "a = {b = 1 c = 2}", E::InlineTableSeparator, 1, 12},
        {"key without value in an inline table", "a = {b}", E::MissingEquals, 1, 7},
        {"columns count characters", "a = \"\xC3\xA9\" x", E::TrailingContent, 1, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ (errorOf (c.text), (Error {c.code, c.line, c.column}))
            << c.name << ": got code " << static_cast<int> (errorOf (c.text).code);
}

TEST (TomlReader, StylesOriginsAndPositions)
{
    // The 7 is handed to parse and comes back as the third part of each position checked below.
    const ParseResult r = parse ("a = 1\n[t]\n  b = [{x = 1}, {x = 2}]\n[[p]]\n", 7);
    ASSERT_TRUE (r.ok());
    const Table& root = *r.table();
    EXPECT_EQ (root.position, (Position {1, 1, 7}));
    // An entry is placed at its key and its value at the value's first character, so for a = 1 the
    // columns are 1 and 5.
    EXPECT_EQ (root.entries()[0].position, (Position {1, 1, 7}));
    EXPECT_EQ (root.get ("a")->position, (Position {1, 5, 7}));

    const Value& t = *root.get ("t");
    // A table opened by a header is placed at the opening bracket, column 1, not at its name.
    EXPECT_EQ (t.position, (Position {2, 1, 7}));
    EXPECT_EQ (t.asTable()->origin, Table::Origin::Header);
    EXPECT_EQ (t.asTable()->style, Table::Style::Section);

    const Value& b = *t.asTable()->get ("b");
    ASSERT_EQ (b.kind(), Value::Kind::TableArray);
    EXPECT_EQ (b.position, (Position {3, 7, 7}));
    for (const Table& element : *b.asTableArray())
    {
        EXPECT_EQ (element.style, Table::Style::Inline);
        // Inline tables take no later additions: the rejected rows show [a.c] and a.c = 2 both
        // failing after a = {b = 1}.
        EXPECT_EQ (element.origin, Table::Origin::Closed);
    }
    // The array opens at column 7, the first element fills 8 to 14, and the second starts at 17,
    // after the comma and the space.
    EXPECT_EQ ((*b.asTableArray())[1].position, (Position {3, 17, 7}));

    const auto& p = *root.get ("p")->asTableArray();
    ASSERT_EQ (p.size(), 1u);
    EXPECT_EQ (p[0].origin, Table::Origin::Header);
    EXPECT_EQ (p[0].position, (Position {4, 1, 7}));
}

TEST (TomlReader, LimitsAtAndPastEachBound)
{
    using E = ErrorCode;
    // A bare key's 257th byte is at column 257, while a quoted one's is at 258 because the opening
    // quote takes column 1. The escaped line feed counts as the one byte it yields and is reported
    // at its backslash.
    const std::string key256 (256, 'k');
    // The key, equals sign and quote take 5 columns, so byte 65537 is at 5 + 65537 = 65542. After
    // 65535 bytes a two-byte character passes the bound as a whole, and the error is at its start,
    // column 65541. Three opening quotes make the prefix 7 columns, which gives 65544.
    const std::string string65536 (65536, 's');

    auto headerOf = [] (int parts) {
        std::string h = "[p";
        for (int i = 1; i < parts; ++i)
            h += ".p";
        return h + "]\n";
    };
    // The comma after the last element is legal, so each element is two characters. With 5 columns
    // before them, element n is at 5 + 2 * (n - 1) + 1, which for n = 65537 is the expression in
    // the case list.
    auto scalarArray = [] (std::size_t n) {
        std::string s = "a = [";
        for (std::size_t i = 0; i < n; ++i)
            s += "1,";
        return s + "]";
    };
    // The number keeps the keys distinct, so no duplicate is met on the way. A line has at most 11
    // bytes, so 65537 of them stay below 721,000 bytes and the bound on the text is not met first.
    auto keyLines = [] (std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "k" + std::to_string (i) + " = 0\n";
        return s;
    };
    auto arrayHeaders = [] (std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += "[[a]]\n";
        return s;
    };

    struct Case
    {
        const char* name;
        std::string text;
        std::optional<Error> error; // none: accepted
    };
    // The text bound points at the first byte too many: the # and 2^20 further bytes end at column
    // 1048577.
    const std::vector<Case> cases = {
        {"text of 2^20 bytes", "#" + std::string (maxTextBytes - 1, 'x'), std::nullopt},
        {"text one byte longer", "#" + std::string (maxTextBytes, 'x'), Error {E::TextTooLong, 1, 1048577}},
        {"bare key of 256 bytes", key256 + " = 1", std::nullopt},
        {"bare key of 257 bytes", key256 + "k = 1", Error {E::KeyTooLong, 1, 257}},
        {"quoted key of 256 bytes", "\"" + key256 + "\" = 1", std::nullopt},
        {"quoted key of 257 bytes", "\"" + key256 + "k\" = 1", Error {E::KeyTooLong, 1, 258}},
        {"quoted key of 257 bytes by escape", "\"" + key256 + "\\n\" = 1", Error {E::KeyTooLong, 1, 258}},
        {"string of 65536 bytes", "a = \"" + string65536 + "\"", std::nullopt},
        {"string of 65537 bytes", "a = \"" + string65536 + "s\"", Error {E::StringTooLong, 1, 65542}},
        {"string over its bound in a two-byte character",
         "a = \"" + std::string (65535, 's') + "\xC3\xA9\"", Error {E::StringTooLong, 1, 65541}},
        {"multi-line string of 65537 bytes", "a = \"\"\"" + string65536 + "\n\"\"\"",
         Error {E::StringTooLong, 1, 65544}},
        {"15 header parts and a one-part key", headerOf (15) + "b = 1", std::nullopt},
        {"15 header parts and a two-part key", headerOf (15) + "b.c = 1", Error {E::KeyTooDeep, 2, 3}},
        {"16 header parts", headerOf (16), std::nullopt},
        {"16 header parts and a key", headerOf (16) + "b = 1", Error {E::KeyTooDeep, 2, 1}},
        {"17 header parts", headerOf (17), Error {E::KeyTooDeep, 1, 34}},
        {"inline tables count their keys' parts",
         headerOf (14) + "a = { b = { c = 1 } }", Error {E::KeyTooDeep, 2, 13}},
        {"array of 65536 scalars", scalarArray (65536), std::nullopt},
        {"array of 65537 scalars", scalarArray (65537), Error {E::TooManyElements, 1, 5 + 2 * 65536 + 1}},
        {"65536 entries", keyLines (65536), std::nullopt},
        {"65537 entries", keyLines (65537), Error {E::TooManyEntries, 65537, 1}},
        // The array's own key is an entry too, so its elements meet the entry bound first.
        {"array of 65535 tables", arrayHeaders (65535), std::nullopt},
        {"array of 65536 tables", arrayHeaders (65536), Error {E::TooManyEntries, 65536, 3}},
    };
    for (const auto& c : cases)
    {
        const ParseResult r = parse (c.text);
        if (! c.error)
        {
            EXPECT_TRUE (r.ok()) << c.name << ": code " << static_cast<int> (r.error()->code);
        }
        else
        {
            // Success becomes an error at 0:0, as in errorOf, but r is reused, so the large texts
            // are parsed once.
            const Error got = r.ok() ? Error {E::TextTooLong, 0, 0} : *r.error();
            EXPECT_EQ (got, *c.error) << c.name << ": got code " << static_cast<int> (got.code);
        }
    }
}

TEST (TomlReader, RefusesWhatTheWriterCouldNotWriteBack)
{
    // Short dotted keys under a long header path expand past 2^20 bytes when every sub-table
    // gets its full header.
    std::string text = "[" + std::string (120, 'a') + "." + std::string (120, 'b') + "]\n";
    // Each line adds a table holding one z. Even the shortest full header, for k0, takes 247 bytes
    // with its line feed, and 5000 of those are 1,235,000, above the 1,048,576 allowed.
    for (int i = 0; i < 5000; ++i)
        text += "k" + std::to_string (i) + ".z = 1\n";
    // Shows that the refusal below comes from the written size and not from the length of the
    // input.
    ASSERT_LT (text.size(), maxTextBytes);
    const ParseResult r = parse (text);
    ASSERT_FALSE (r.ok());
    EXPECT_EQ (*r.error(), (Error {ErrorCode::NotWritable, 5002, 1}));

    text.pop_back();
    const Error withoutLastLf = *parse (text).error();
    EXPECT_EQ (withoutLastLf, (Error {ErrorCode::NotWritable, 5001, 12}));
}

TEST (TomlReader, RoundTripOfEveryAcceptedForm)
{
    std::vector<velmora::toml::testing::OracleCase> oracle;
    for (const auto& c : acceptedForms())
    {
        const ParseResult first = parse (c.text);
        ASSERT_TRUE (first.ok()) << c.name;
        const std::optional<std::string> written = write (*first.table());
        ASSERT_TRUE (written) << c.name;
        // measure has to predict the written size exactly.
        EXPECT_EQ (measure (*first.table()), written->size()) << c.name;

        const ParseResult second = parse (*written);
        ASSERT_TRUE (second.ok()) << c.name << "\n" << *written;
        EXPECT_TRUE (*second.table() == *first.table()) << c.name << "\n" << *written;
        // The written form must be stable: writing the table read back from it yields the same
        // bytes.
        EXPECT_EQ (write (*second.table()), written) << c.name;
        const Table copy = *first.table();
        EXPECT_TRUE (copy == *first.table()) << c.name;
        EXPECT_EQ (write (copy), written) << c.name;
        // The JSON comes from the first parse, so the check after the loop holds the written text
        // against what the original text meant, not against this parser's second reading.
        oracle.push_back ({*written, json (*first.table())});
    }
    // All rows go over in one call. A failed ASSERT above leaves the test early, in which case
    // this comparison does not run.
    EXPECT_EQ (velmora::toml::testing::tomllibDisagreement (oracle), "");
}
