/*
 * Checks the exact text the writer gives for small tables and that it refuses tables beyond its
 * limits. The layout cases are built, written, compared with the expected bytes and measured, then
 * collected and handed to tomllib in one go, so a layout that matches the expectation must also
 * mean the right values. The refusal cases need write and measure to give up together, and a few
 * tables right at a limit must still be written.
 */
#include "toml/Toml.h"
#include "toml/TomlOracle.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmora::toml;

namespace
{
// Works on its own copy of the table and marks only that table; tables inside it keep their style.
Table inlineOf (Table t)
{
    t.style = Table::Style::Inline;
    return t;
}

// Each value is built by its function at the moment it is inserted, and the entries keep the order
// listed. The result of insert is ignored, so a repeated key would silently keep the first value.
Table with (std::initializer_list<std::pair<const char*, std::function<Value()>>> entries)
{
    Table t;
    for (const auto& [k, make] : entries)
        t.insert (k, make());
    return t;
}

// Does no checking, so the refusal cases can build invalid decimals with it. dec (5, 2) stands for
// 0.05.
Value dec (std::int64_t mantissa, int digits, bool negativeZero = false)
{
    return Value::ofDecimal ({mantissa, static_cast<std::uint8_t> (digits), negativeZero});
}

// A table nested n deep under single keys: {k = {k = ... {}}}.
Table nested (int n)
{
    // Builds from the innermost table outwards. The root is not counted: nested (2) is a root with
    // two tables below it.
    Table t;
    for (int i = 0; i < n; ++i)
    {
        Table outer;
        outer.insert ("k", Value (std::move (t)));
        t = std::move (outer);
    }
    return t;
}
} // namespace

TEST (TomlWriter, Layout)
{
    // Holds a function instead of a finished table, so each table is built only when its case
    // runs.
    struct Case
    {
        const char* name;
        std::function<Table()> make;
        std::string text;
    };
    const Case cases[] = {
        {"empty root", [] { return Table {}; }, ""},
        {"only a sub-table: no blank line first",
         [] { return with ({{"t", [] { return Value (with ({{"x", [] { return Value (1); }}})); }}}); },
         "[t]\nx = 1\n"},
        {"plain keys, then sub-tables with their subtrees",
         [] {
             Table u = with ({{"y", [] { return Value (2); }}});
             u.insert ("v", Value (with ({{"z", [] { return Value (3); }}})));
             Table root;
             root.insert ("s", Value (with ({{"x", [] { return Value (1); }}})));
             root.insert ("u", Value (std::move (u)));
             // Inserted last but written first. After a header such as [u.v] the line "a = 1"
             // would belong to that table and not to the root.
             root.insert ("a", Value (1));
             return root;
         },
         "a = 1\n\n[s]\nx = 1\n\n[u]\ny = 2\n\n[u.v]\nz = 3\n"},
        {"a sub-table without plain keys still has its header",
         [] { return with ({{"a", [] { return Value (with ({{"b", [] { return Value (Table {}); }}})); }}}); },
         "[a]\n\n[a.b]\n"},
        {"quoted path part",
         [] {
             // Only the part with the space is quoted; the dot between the parts must stay outside
             // the quotes, or it would be part of a key.
             return with ({{"a", [] { return Value (with ({{"b c", [] { return Value (Table {}); }}})); }}});
         },
         "[a]\n\n[a.\"b c\"]\n"},
        {"arrays of section tables after sub-tables",
         [] {
             Table root;
             // Comes after [s] in the text although it was inserted first. The empty second
             // element still needs its own [[p]] line, or the array would read back with one
             // element.
             root.insert ("p", Value (std::vector<Table> {with ({{"x", [] { return Value (1); }}}), Table {}}));
             root.insert ("s", Value (Table {}));
             return root;
         },
         "[s]\n\n[[p]]\nx = 1\n\n[[p]]\n"},
        {"array of inline tables on its key line",
         [] {
             std::vector<Table> elements;
             // The inline style of the elements selects the bracketed form, one element to a line,
             // in place of [[p]] headers.
             elements.push_back (inlineOf (with ({{"x", [] { return Value (1); }}})));
             elements.push_back (inlineOf (Table {}));
             return with ({{"p", [&] { return Value (std::move (elements)); }}});
         },
         "p = [\n    { x = 1 },\n    {},\n]\n"},
        {"inline tables, nested arrays of tables inline elsewhere",
         [] {
             std::vector<Table> inner;
             inner.push_back (inlineOf (with ({{"y", [] { return Value (2); }}})));
             inner.push_back (inlineOf (with ({{"y", [] { return Value (3); }}})));
             Table t = inlineOf (with ({{"x", [] { return Value (1); }}}));
             // Inside an inline table the same kind of array stays on one line, unlike in the case
             // before.
             t.insert ("q", Value (std::move (inner)));
             return with ({{"t", [&] { return Value (std::move (t)); }}});
         },
         "t = { x = 1, q = [{ y = 2 }, { y = 3 }] }\n"},
        {"scalars",
         [] {
             // The smallest integer has no positive counterpart in 64 bits, so it cannot be
             // written by negating it first. Decimals keep the digits they carry: -300 with 3
             // digits is -0.300, and the trailing zeros stay.
             return with ({
                 {"s", [] { return Value ("x"); }},
                 {"i", [] { return Value (std::int64_t {-42}); }},
                 {"min", [] { return Value (std::numeric_limits<std::int64_t>::min()); }},
                 {"d1", [] { return dec (-300, 3); }},
                 {"d2", [] { return dec (0, 1, true); }},
                 {"d3", [] { return dec (5, 2); }},
                 {"d4", [] { return dec (123456789012, 9); }},
                 {"b", [] { return Value::ofBool (false); }},
                 {"arr", [] { return Value::ofArray ({Value (1), Value (2)}); }},
                 {"empty", [] { return Value::ofArray ({}); }},
             });
         },
         "s = \"x\"\ni = -42\nmin = -9223372036854775808\nd1 = -0.300\nd2 = -0.0\nd3 = 0.05\n"
         "d4 = 123.456789012\nb = false\narr = [1, 2]\nempty = []\n"},
        {"keys bare or quoted",
         [] {
             // Bare keys are limited to ASCII letters, digits, '_' and '-'. The empty key and the
             // accented one therefore need quotes, and "a.b" without them would read as key b in
             // table a.
             return with ({{"", [] { return Value (1); }},
                           {"a-b_C9", [] { return Value (2); }},
                           {"a.b", [] { return Value (3); }},
                           {"\xC3\xA9", [] { return Value (4); }}});
         },
         "\"\" = 1\na-b_C9 = 2\n\"a.b\" = 3\n\"\xC3\xA9\" = 4\n"},
        {"escapes",
         [] { return with ({{"s", [] { return Value (std::string ("\x7F\x1B\t\b\f\r\"\\\x01\xC3\xA9")); }}}); },
         "s = \"\\u007F\\u001B\t\\b\\f\\r\\\"\\\\\\u0001\xC3\xA9\"\n"},
        {"multi-line on a key line of a section table",
         [] { return with ({{"s", [] { return Value ("a\nb\"c\"\"d\r\""); }}}); },
         "s = \"\"\"\na\nb\"c\\\"\"d\\r\\\"\"\"\"\n"},
        {"a line feed stays escaped inside arrays and inline tables",
         [] {
             // In these two places the line feed is written as \n. In the multi-line case above it
             // is a real line break, and a quote is escaped where another quote or the end of the
             // string follows, so that three in a row cannot close the string early.
             Table t = inlineOf (with ({{"s", [] { return Value ("a\nb"); }}}));
             Table root;
             root.insert ("t", Value (std::move (t)));
             root.insert ("a", Value::ofArray ({Value ("c\nd")}));
             return root;
         },
         "t = { s = \"a\\nb\" }\na = [\"c\\nd\"]\n"},
    };
    std::vector<velmora::toml::testing::OracleCase> oracle;
    for (const auto& c : cases)
    {
        const Table t = c.make();
        const auto text = write (t);
        // Has to be an ASSERT, as the lines below read the text and a refused table has none.
        ASSERT_TRUE (text) << c.name;
        EXPECT_EQ (*text, c.text) << c.name;
        // measure must predict the length to the byte, not just an upper bound.
        EXPECT_EQ (measure (t), text->size()) << c.name;
        // The expected JSON comes from the table and not from the text, so a wrong text cannot
        // confirm itself.
        oracle.push_back ({*text, velmora::toml::testing::json (t)});
    }
    EXPECT_EQ (velmora::toml::testing::tomllibDisagreement (oracle), "");
}

TEST (TomlWriter, RefusesWhatIsOverALimit)
{
    struct Case
    {
        const char* name;
        std::function<Table()> make;
    };
    const Case cases[] = {
        {"key of 257 bytes", [] {
             Table t;
             // The insertion itself has to succeed. If the long key were turned away, the table
             // would be empty and would be written without complaint.
             t.insert (std::string (257, 'k'), Value (1));
             return t;
         }},
        {"string of 65537 bytes", [] { return with ({{"s", [] { return Value (std::string (65537, 'x')); }}}); }},
        {"string that is not UTF-8", [] { return with ({{"s", [] { return Value ("\xC0\x80"); }}}); }},
        {"array mixing kinds", [] { return with ({{"a", [] { return Value::ofArray ({Value (1), Value ("x")}); }}}); }},
        {"table in an array", [] { return with ({{"a", [] { return Value::ofArray ({Value (Table {})}); }}}); }},
        {"array in an array",
         [] { return with ({{"a", [] { return Value::ofArray ({Value::ofArray ({})}); }}}); }},
        {"empty array of tables", [] { return with ({{"a", [] { return Value (std::vector<Table> {}); }}}); }},
        {"invalid decimal", [] { return with ({{"d", [] { return dec (5, 0); }}}); }},
        {"negative-zero flag on a non-zero", [] { return with ({{"d", [] { return dec (5, 1, true); }}}); }},
        {"tables nested 17 deep", [] { return nested (17); }},
        {"a key in a table at depth 16", [] {
             // The loop goes down 15 tables and the last get reaches the 16th. That table may be
             // written while it is empty, as the check on nested (16) below shows, but not with a
             // key in it.
             Table t = nested (16);
             Table* deepest = &t;
             for (int i = 0; i < 15; ++i)
                 deepest = deepest->get ("k")->asTable();
             deepest->get ("k")->asTable()->insert ("x", Value (1));
             return t;
         }},
        {"output over 2^20 bytes", [] {
             Table t;
             // Each string is within its own limit; only the sum is too large. 17 * 65000 is
             // 1105000, above 1048576, while 16 strings would still fit.
             for (int i = 0; i < 17; ++i)
                 t.insert ("s" + std::to_string (i), Value (std::string (65000, 'x')));
             return t;
         }},
        {"65537 entries", [] {
             Table t;
             // A line such as "65536 = 1" takes 10 bytes with its line feed, so the text stays
             // under 656000 bytes and it is the number of entries that is refused, not the size.
             for (int i = 0; i < 65537; ++i)
                 t.insert (std::to_string (i), Value (1));
             return t;
         }},
    };
    for (const auto& c : cases)
    {
        const Table t = c.make();
        // Both must refuse, so that a caller who measures first gets the same answer as one who
        // writes.
        EXPECT_FALSE (write (t)) << c.name;
        EXPECT_FALSE (measure (t)) << c.name;
    }

    // And just inside each bound.
    EXPECT_TRUE (write (nested (16)));
    EXPECT_TRUE (write (with ({{"s", [] { return Value (std::string (65536, 'x')); }}})));
    Table entries;
    for (int i = 0; i < 65536; ++i)
        entries.insert (std::to_string (i), Value (1));
    EXPECT_TRUE (write (entries));
}

TEST (TomlWriter, AppendsKeysAndDigitsAsItWritesThem)
{
    std::string s;
    appendQuoted (s, "a\"b\x1F");
    EXPECT_EQ (s, "\"a\\\"b\\u001F\"");
    s.clear();
    // Zero must still give one digit, and the largest unsigned value gives all 20. The space shows
    // where each number ends.
    for (std::uint64_t n : {std::uint64_t {0}, std::uint64_t {7}, std::uint64_t {18446744073709551615u}})
        appendDigits (s, n), s += ' ';
    EXPECT_EQ (s, "0 7 18446744073709551615 ");
}
