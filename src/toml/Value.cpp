/*
 * Implements the document model, values that own their payload and tables that find entries by
 * key, and the UTF-8 checks. A table holds two parallel arrays, the entries in insertion order and
 * the tree nodes, linked by 1-based numbers with 0 for none. Insertion appends to both arrays
 * first and then links the new node on the way back up the tree, rebalancing as it goes. Lookups
 * walk the same tree, so both must order keys the same way.
 */
#include "toml/Toml.h"

#include <algorithm>

namespace velmora::toml
{
// At least one fraction digit is required, so the default Decimal, 0.0, is valid. The minus-zero
// flag may be set only on a zero mantissa.
bool Decimal::isValid() const
{
    return digits >= 1 && digits <= maxFractionDigits && mantissa >= -maxDecimalMantissa
           && mantissa <= maxDecimalMantissa && (! negativeZero || mantissa == 0);
}

Value::Value() = default;
Value::Value (std::string text) : payload (std::in_place_index<0>, std::move (text)) {}
Value::Value (std::int64_t number) : payload (std::in_place_index<1>, number) {}
Value::Value (Table table)
    : position (table.position), payload (std::in_place_index<5>, std::make_unique<Table> (std::move (table)))
{
}

Value::Value (const Value& other) : position (other.position)
{
    *this = other;
}

// Makes a deep copy. The self check matters because emplace destroys the old payload before it
// builds the new one from the source.
Value& Value::operator= (const Value& other)
{
    if (this == &other)
        return *this;
    position = other.position;
    std::visit (
        [this] (const auto& p) {
            using Payload = std::decay_t<decltype (p)>;
            // A unique_ptr can't be copied, so the table behind it is cloned, which recurses
            // through its entries. A null pointer, as a moved-from table value has, stays null.
            if constexpr (std::is_same_v<Payload, std::unique_ptr<Table>>)
                payload.emplace<Payload> (p ? std::make_unique<Table> (*p) : nullptr);
            else
                payload.emplace<Payload> (p);
        },
        other.payload);
    return *this;
}

Value::~Value() = default;

const Table* Value::asTable() const
{
    // Null for other kinds, and also for a table value that was moved from, though its kind still
    // says Table.
    const auto* p = std::get_if<5> (&payload);
    return p == nullptr ? nullptr : p->get();
}

Table* Value::asTable()
{
    auto* p = std::get_if<5> (&payload);
    return p == nullptr ? nullptr : p->get();
}

bool Value::operator== (const Value& other) const
{
    if (payload.index() != other.payload.index())
        return false;
    // Comparing the variants would compare table addresses, so tables are compared by content
    // here. Two null tables are equal.
    if (payload.index() == 5)
    {
        const Table* a = asTable();
        const Table* b = other.asTable();
        return a == nullptr || b == nullptr ? a == b : *a == *b;
    }
    return payload == other.payload;
}
Value::Value (std::vector<Table> tables) : payload (std::in_place_index<6>, std::move (tables)) {}

Value Value::ofDecimal (toml::Decimal d)
{
    Value v;
    v.setDecimal (d);
    return v;
}

Value Value::ofBool (bool b)
{
    Value v;
    v.setBool (b);
    return v;
}

Value Value::ofArray (std::vector<Value> elements)
{
    Value v;
    v.payload.emplace<4> (std::move (elements));
    return v;
}

Table::Table() = default;
Table::Table (Table&&) noexcept = default;
// Nodes refer to entries by number and not by address, so copying member by member gives an
// independent, working tree.
Table::Table (const Table&) = default;
Table& Table::operator= (Table&&) noexcept = default;
Table& Table::operator= (const Table&) = default;
Table::~Table() = default;

// Keys compare byte by byte, so case matters. The result is one more than the position in
// entries(), which keeps 0 free for a missing key.
std::size_t Table::find (std::string_view key) const
{
    std::size_t n = root_;
    while (n != 0)
    {
        const int order = key.compare (entries_[n - 1].key);
        if (order == 0)
            return n;
        n = order < 0 ? index_[n - 1].left : index_[n - 1].right;
    }
    return 0;
}

// The pointer leads into the entry array, so a later insertion that makes the array grow
// invalidates it.
const Value* Table::get (std::string_view key) const
{
    const std::size_t n = find (key);
    return n == 0 ? nullptr : &entries_[n - 1].value;
}

Value* Table::get (std::string_view key)
{
    const std::size_t n = find (key);
    return n == 0 ? nullptr : &entries_[n - 1].value;
}

// Takes a 0-based index below size(), unlike the numbers from find(): entry number 3 is valueAt
// (2).
Value& Table::valueAt (std::size_t i)
{
    return entries_[i].value;
}

bool Table::insert (std::string key, Value value, Position keyPosition)
{
    return insertOrFind (std::move (key), std::move (value), keyPosition) == 0;
}

std::size_t Table::insertOrFind (std::string&& key, Value&& value, Position keyPosition)
{
    // Grow both arrays before storing anything, so a failed allocation leaves the table whole.
    if (entries_.size() == entries_.capacity())
        entries_.reserve (std::max<std::size_t> (1, entries_.size() * 2));
    if (index_.size() == index_.capacity())
        index_.reserve (std::max<std::size_t> (1, index_.size() * 2));

    // The entry goes in before the search because insertNode() reads the new key from the array.
    entries_.push_back (Entry {std::move (key), std::move (value), keyPosition});
    index_.push_back (Node {});
    std::size_t present = 0;
    const std::size_t newRoot = insertNode (root_, entries_.size(), present);
    // On a duplicate no link was written, so dropping the last element of both arrays restores the
    // table. The caller's key and value have been moved from by then.
    if (present != 0)
    {
        entries_.pop_back();
        index_.pop_back();
        return present;
    }
    root_ = newRoot;
    return 0;
}

// Relies on the heights of both children being current, so updates have to run from the bottom up.
void Table::updateHeight (std::size_t n)
{
    Node& node = index_[n - 1];
    node.height = 1 + std::max (heightOf (node.left), heightOf (node.right));
}

// Needs a right child, which becomes the root of the subtree; the caller must store the returned
// number in the parent's link. For a chain 1, 2, 3 to the right, rotating 1 returns 2 with 1 and 3
// below it. The old root's height is updated first, as it now lies below the new one.
std::size_t Table::rotateLeft (std::size_t n)
{
    const std::size_t c = index_[n - 1].right;
    index_[n - 1].right = index_[c - 1].left;
    index_[c - 1].left = n;
    updateHeight (n);
    updateHeight (c);
    return c;
}

std::size_t Table::rotateRight (std::size_t n)
{
    const std::size_t c = index_[n - 1].left;
    index_[n - 1].left = index_[c - 1].right;
    index_[c - 1].right = n;
    updateHeight (n);
    updateHeight (c);
    return c;
}

// Returns the new subtree root; when the key is found on the way down, sets `present` and
// returns without having changed a node.
std::size_t Table::insertNode (std::size_t node, std::size_t added, std::size_t& present)
{
    // An empty place was reached: the new node, already a leaf of height 1, goes here.
    if (node == 0)
        return added;

    const int order = std::string_view (entries_[added - 1].key).compare (entries_[node - 1].key);
    if (order == 0)
    {
        present = node;
        return node;
    }
    const bool left = order < 0;
    const std::size_t child = insertNode (left ? index_[node - 1].left : index_[node - 1].right, added, present);
    // Leaves before the link and height are written, on each level of the way up.
    if (present != 0)
        return node;
    (left ? index_[node - 1].left : index_[node - 1].right) = child;
    updateHeight (node);

    Node& n = index_[node - 1];
    const int balance = heightOf (n.right) - heightOf (n.left);
    if (balance >= 2)
    {
        // If the right child leans left, one rotation would only move the imbalance, so the child
        // is turned first. Keys a, c, b inserted in that order are turned at c and then at a,
        // which leaves b on top.
        const Node& r = index_[n.right - 1];
        if (heightOf (r.left) > heightOf (r.right))
            n.right = rotateRight (n.right);
        return rotateLeft (node);
    }
    if (balance <= -2)
    {
        const Node& l = index_[n.left - 1];
        if (heightOf (l.right) > heightOf (l.left))
            n.left = rotateLeft (n.left);
        return rotateRight (node);
    }
    return node;
}

bool Table::operator== (const Table& other) const
{
    // Keys are unique within a table, so with equal sizes it is enough to look up one side's keys
    // in the other.
    if (entries_.size() != other.entries_.size())
        return false;
    for (const Entry& e : entries_)
    {
        const Value* theirs = other.get (e.key);
        if (theirs == nullptr || ! (e.value == *theirs))
            return false;
    }
    return true;
}

// The lead byte sets the length, and for some leads it also narrows the second byte. E2 82 AC
// gives 3; ED A0 80, a surrogate, gives 0, as does a continuation byte at the start.
int utf8SequenceLength (std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return 0;
    const auto byte = [&] (std::size_t i) { return static_cast<unsigned char> (text[offset + i]); };
    const unsigned char lead = byte (0);
    if (lead < 0x80)
        return 1;

    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        else if (lead == 0xED)
            high = 0x9F; // surrogates U+D800..U+DFFF
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    }
    else
        return 0;

    // Subtracting can't wrap, as offset is below the size here. A sequence cut off by the end of
    // the text counts as malformed.
    if (text.size() - offset < static_cast<std::size_t> (length))
        return 0;
    if (byte (1) < low || byte (1) > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if (byte (i) < 0x80 || byte (i) > 0xBF)
            return 0;
    return length;
}

// The limit counts bytes, not characters. Empty text is valid.
bool isValidUtf8 (std::string_view text, std::size_t byteLimit)
{
    if (text.size() > byteLimit)
        return false;
    std::size_t i = 0;
    while (i < text.size())
    {
        if (static_cast<unsigned char> (text[i]) < 0x80)
        {
            ++i;
            continue;
        }
        const int n = utf8SequenceLength (text, i);
        if (n == 0)
            return false;
        i += static_cast<std::size_t> (n);
    }
    return true;
}
} // namespace velmora::toml
