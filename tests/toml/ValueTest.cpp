/*
 * Tests the table, value, decimal and UTF-8 building blocks on their own, without the parser. A
 * table keeps its entries in insertion order and beside them a search tree whose nodes refer to
 * entries by number, counted from 1 with 0 for none. The tests read that tree directly through
 * root() and index(), so they depend on its layout as well as on lookup results.
 */
#include "toml/Toml.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velmora::toml;

namespace
{
// Height of the subtree at n, checking the AVL balance and the key order on the way.
int checkedHeight (const Table& t, std::size_t n, bool& ok)
{
    // Number 0 is the empty subtree. Node n and entry n share the slot n - 1 in their two arrays.
    if (n == 0)
        return 0;
    const Table::Node& node = t.index()[n - 1];
    const std::string_view key = t.entries()[n - 1].key;
    // Only the direct children are compared here. The in-order walk in KeyOrderIsUnsignedBytes
    // looks at the whole sequence. The flag is only ever cleared, so the caller must start it at
    // true.
    if (node.left != 0 && ! (t.entries()[node.left - 1].key < key))
        ok = false;
    if (node.right != 0 && ! (key < t.entries()[node.right - 1].key))
        ok = false;
    const int l = checkedHeight (t, node.left, ok);
    const int r = checkedHeight (t, node.right, ok);
    // A leaf has height 1. Children of heights 2 and 0 break the balance, and a stored height that
    // was not updated after a rotation fails the last test.
    if (l - r > 1 || r - l > 1 || node.height != 1 + std::max (l, r))
        ok = false;
    return 1 + std::max (l, r);
}
} // namespace

TEST (TomlTable, KeepsInsertionOrderAndFindsByKey)
{
    Table t;
    EXPECT_EQ (t.find ("a"), 0u);
    EXPECT_TRUE (t.insert ("b", 1));
    EXPECT_TRUE (t.insert ("a", 2));
    EXPECT_TRUE (t.insert ("c", 3));
    // find gives the insertion number and not the rank by key: "a" went in second, so it is 2.
    EXPECT_EQ (t.find ("a"), 2u);
    EXPECT_EQ (t.find ("b"), 1u);
    EXPECT_EQ (t.find ("d"), 0u);
    EXPECT_EQ (write (t), "b = 1\na = 2\nc = 3\n");

    // A duplicate key is refused, and the first value and the size stay as they were.
    EXPECT_FALSE (t.insert ("a", 9));
    EXPECT_EQ (*t.get ("a")->asInteger(), 2);
    EXPECT_EQ (t.size(), 3u);
}

TEST (TomlTable, KeyOrderIsUnsignedBytes)
{
    Table t;
    // With signed char the byte 0xC3 would sort before "a". It goes in first here, so the tree has
    // to place the others around it.
    for (const char* k : {"\xC3\xA9", "ab", "a", "z", "~"})
        ASSERT_TRUE (t.insert (k, 0));
    bool ok = true;
    checkedHeight (t, t.root(), ok);
    EXPECT_TRUE (ok);
    // In order: a < ab < z < ~ < the two-byte key.
    std::vector<std::string> inOrder;
    // A std::function, so that the lambda can call itself through the captured reference.
    std::function<void (std::size_t)> walk = [&] (std::size_t n) {
        if (n == 0)
            return;
        walk (t.index()[n - 1].left);
        inOrder.push_back (t.entries()[n - 1].key);
        walk (t.index()[n - 1].right);
    };
    walk (t.root());
    EXPECT_EQ (inOrder, (std::vector<std::string> {"a", "ab", "z", "~", "\xC3\xA9"}));
}

TEST (TomlTable, StaysBalancedUnderAscendingInsertion)
{
    Table t;
    bool ok = true;
    for (int i = 0; i < 1000; ++i)
    {
        char key[8];
        // The zero padding makes byte order equal number order; without it "k10" would sort before
        // "k2".
        std::snprintf (key, sizeof key, "k%04d", i);
        ASSERT_TRUE (t.insert (key, i));
        // Ascending keys would turn an unbalanced tree into a chain. Checking after each insertion
        // names the first key that breaks the balance.
        checkedHeight (t, t.root(), ok);
        ASSERT_TRUE (ok) << "after " << key;
    }
    // Nine levels hold at most 511 nodes, so 1000 need at least ten, and the bound leaves one to
    // spare.
    EXPECT_LE (t.index()[t.root() - 1].height, 11); // 1.44 log2 1000
    for (int i = 0; i < 1000; i += 37)
    {
        char key[8];
        std::snprintf (key, sizeof key, "k%04d", i);
        EXPECT_EQ (t.find (key), static_cast<std::size_t> (i + 1));
    }
}

TEST (TomlValue, KindsAndPositions)
{
    Table inner;
    // The value takes over the position of the table it is built from.
    inner.position = {3, 4, 1};
    const Value fromTable (std::move (inner));
    EXPECT_EQ (fromTable.kind(), Value::Kind::Table);
    EXPECT_EQ (fromTable.position, (Position {3, 4, 1}));

    const Value empty;
    EXPECT_EQ (empty.kind(), Value::Kind::String);
    EXPECT_EQ (*empty.asString(), "");
    EXPECT_EQ (empty.asInteger(), nullptr);

    EXPECT_EQ (Value (std::int64_t {5}).kind(), Value::Kind::Integer);
    EXPECT_EQ (Value::ofBool (true).kind(), Value::Kind::Bool);
    EXPECT_EQ (Value::ofDecimal ({350, 3}).kind(), Value::Kind::Decimal);
    EXPECT_EQ (Value (std::vector<Table> (1)).kind(), Value::Kind::TableArray);
    // Pins the number of this kind, so inserting or reordering kinds before it shows up here.
    EXPECT_EQ (static_cast<int> (Value::Kind::TableArray), 6);

    Value moved ("text");
    moved.position = {2, 2, 0};
    Value target (std::move (moved));
    EXPECT_EQ (*target.asString(), "text");
    EXPECT_EQ (target.position, (Position {2, 2, 0}));
}

TEST (TomlDecimal, Validity)
{
    // Mantissas up to 2^53 either way are valid, with 1 to 9 digits, and the flag only goes with a
    // zero mantissa.
    const std::int64_t top = std::int64_t {1} << 53;
    struct Case
    {
        const char* name;
        Decimal d;
        bool valid;
    };
    const Case cases[] = {
        {"negative zero", {0, 1, true}, true},
        {"flag on a non-zero", {5, 1, true}, false},
        {"largest mantissa", {top, 9}, true},
        {"smallest mantissa", {-top, 9}, true},
        {"mantissa past the bound", {top + 1, 9}, false},
        {"no digits", {5, 0}, false},
        {"ten digits", {5, 10}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.d.isValid(), c.valid) << c.name;
}

TEST (TomlUtf8, WellFormedness)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t limit;
        bool valid;
    };
    // The limit counts bytes and is inclusive. C0 80 would spell U+0000 and E0 9F BF U+07FF, both
    // longer than needed; ED A0 80 is U+D800.
    const Case cases[] = {
        {"empty", "", 0, true},
        {"overlong two bytes", "\xC0\x80", 256, false},
        {"overlong three bytes", "\xE0\x9F\xBF", 256, false},
        {"surrogate", "\xED\xA0\x80", 256, false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 256, false},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", 256, true},
        {"truncated", "\xE2\x82", 256, false},
        {"lone continuation", "\x80", 256, false},
        {"256 bytes at the limit", std::string (256, 'a'), 256, true},
        {"257 bytes past the limit", std::string (257, 'a'), 256, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (isValidUtf8 (c.text, c.limit), c.valid) << c.name;

    // The length is 3 at the lead byte, but 0 in the middle of a sequence and at the end of the
    // text.
    EXPECT_EQ (utf8SequenceLength ("a\xE2\x82\xAC", 1), 3);
    EXPECT_EQ (utf8SequenceLength ("a\xE2\x82\xAC", 2), 0);
    EXPECT_EQ (utf8SequenceLength ("a", 1), 0);
}
