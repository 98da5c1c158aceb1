#pragma once

// velmora-toml: a strict TOML subset with exact fixed-point decimals, no dates and no floats.
// The whole surface of the library: the document model, the reader with numbered errors and
// the writer, which share one set of limits, so whatever the reader returns can be written.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora::toml
{
// Limits shared by the reader and the writer.
inline constexpr std::size_t maxTextBytes = 1048576;
inline constexpr std::size_t maxKeyBytes = 256;
inline constexpr std::size_t maxStringBytes = 65536;
inline constexpr std::size_t maxArrayElements = 65536;
inline constexpr std::size_t maxEntries = 65536;
inline constexpr int maxKeyParts = 16;
inline constexpr int maxFractionDigits = 9;
inline constexpr std::int64_t maxDecimalMantissa = std::int64_t {1} << 53;

// Where something came from; all zero for things built by code. Columns count characters:
// every byte that is not a UTF-8 continuation byte starts one.
struct Position
{
    int line = 0;
    int column = 0;
    int source = 0;

    bool operator== (const Position&) const = default;
};

// An exact fixed-point number, mantissa / 10^digits. The digit count is significant: it is
// how the number is written back.
struct Decimal
{
    std::int64_t mantissa = 0;
    std::uint8_t digits = 1;
    bool negativeZero = false; // a zero written with a minus sign, kept so it round-trips

    bool isValid() const;
    bool operator== (const Decimal&) const = default;
};

class Value;
struct Entry;

// A table keeps its entries in insertion order (the order the writer emits them) and an AVL
// tree over the same entries for lookup; node i belongs to entry i, so no per-node allocation.
class Table
{
public:
    enum class Style : std::uint8_t
    {
        Section = 0, // under a header line of its own
        Inline = 1,  // in braces on the line of its key
    };

    // How the reader came to create the table; it decides what later lines may still add.
    enum class Origin : int
    {
        Implicit = 0, // the root, a middle part of a header path, or built by code
        Dotted = 1,   // created by (or passed through by) a dotted key
        Header = 2,   // named by a table header or appended by an array-of-tables header
        Closed = 3,   // an inline table
    };

    struct Node
    {
        std::size_t left = 0;  // 1-based entry numbers, 0 = none
        std::size_t right = 0;
        int height = 1;
    };

    Table();
    Table (Table&&) noexcept;
    Table (const Table&);
    Table& operator= (Table&&) noexcept;
    Table& operator= (const Table&);
    ~Table();

    // The 1-based number of the entry with this key, 0 when there is none.
    std::size_t find (std::string_view key) const;

    // Appends the entry; false (key and value dropped) when the key is present already.
    bool insert (std::string key, Value value, Position keyPosition = {});

    // The same in one descent of the index: 0 when inserted, else the number of the entry that
    // holds the key already (key and value dropped).
    std::size_t insertOrFind (std::string&& key, Value&& value, Position keyPosition);

    // Convenience lookups: the value under a key, or nullptr.
    const Value* get (std::string_view key) const;
    Value* get (std::string_view key);

    const std::vector<Entry>& entries() const { return entries_; }
    // Values may be edited in place; keys may not, the index is ordered by them.
    Value& valueAt (std::size_t i);

    std::size_t size() const;
    bool empty() const;

    const std::vector<Node>& index() const { return index_; }
    std::size_t root() const { return root_; }

    // Same keys with equal values; entry order, style, origin and positions are not compared
    // (a table read back from written text may list its sub-tables after its plain keys).
    bool operator== (const Table&) const;

    Style style = Style::Section;
    Origin origin = Origin::Implicit;
    Position position;

private:
    std::size_t insertNode (std::size_t node, std::size_t added, std::size_t& present);
    std::size_t rotateLeft (std::size_t n);
    std::size_t rotateRight (std::size_t n);
    int heightOf (std::size_t n) const { return n == 0 ? 0 : index_[n - 1].height; }
    void updateHeight (std::size_t n);

    std::vector<Entry> entries_;
    std::vector<Node> index_;
    std::size_t root_ = 0;
};

// A tagged value with its position. Values own their payload and are moved, not shared.
class Value
{
public:
    // The numbers are part of the format's contract.
    enum class Kind : std::uint8_t
    {
        String = 0,
        Integer = 1,
        Decimal = 2,
        Bool = 3,
        Array = 4, // scalars of one kind
        Table = 5,
        TableArray = 6,
    };

    Value(); // an empty string
    Value (Value&&) noexcept = default;
    Value (const Value& other);
    Value& operator= (Value&&) noexcept = default;
    Value& operator= (const Value& other);
    ~Value();
    Value (std::string text);
    Value (const char* text) : Value (std::string (text)) {}
    Value (std::int64_t number);
    Value (int number) : Value (static_cast<std::int64_t> (number)) {}
    Value (bool) = delete; // would silently become an Integer: use ofBool
    Value (Table table); // takes the table's position
    Value (std::vector<Table> tables);

    static Value ofDecimal (toml::Decimal d);
    static Value ofBool (bool b);
    static Value ofArray (std::vector<Value> elements);

    Kind kind() const { return static_cast<Kind> (payload.index()); }

    // The payload when the value is of that kind, else nullptr.
    const std::string* asString() const { return std::get_if<0> (&payload); }
    const std::int64_t* asInteger() const { return std::get_if<1> (&payload); }
    const toml::Decimal* asDecimal() const { return std::get_if<2> (&payload); }
    const bool* asBool() const { return std::get_if<3> (&payload); }
    const std::vector<Value>* asArray() const { return std::get_if<4> (&payload); }
    const toml::Table* asTable() const;
    const std::vector<toml::Table>* asTableArray() const { return std::get_if<6> (&payload); }
    std::string* asString() { return std::get_if<0> (&payload); }
    std::vector<Value>* asArray() { return std::get_if<4> (&payload); }
    toml::Table* asTable();
    std::vector<toml::Table>* asTableArray() { return std::get_if<6> (&payload); }

    void setDecimal (toml::Decimal d) { payload.emplace<2> (d); }
    void setBool (bool b) { payload.emplace<3> (b); }

    // Kind and payload; positions are not compared.
    bool operator== (const Value& other) const;

    Position position;

private:
    // A table is held by pointer: it is far larger than the other payloads, and every value,
    // scalar or not, would otherwise carry its size.
    std::variant<std::string, std::int64_t, toml::Decimal, bool, std::vector<Value>, std::unique_ptr<toml::Table>,
                 std::vector<toml::Table>>
        payload;
};

struct Entry
{
    std::string key; // unquoted, any bytes (the writer requires UTF-8 of at most 256 bytes)
    Value value;
    Position position; // of the key (its last part, for a dotted key)
};

inline std::size_t Table::size() const
{
    return entries_.size();
}

inline bool Table::empty() const
{
    return entries_.empty();
}

// Numbered reader errors; the numbers are stable and callers may store them.
enum class ErrorCode : int
{
    TextTooLong = 0,          // over 1,048,576 bytes
    NotWritable = 1,          // read, but over one of the writer's limits
    ByteOrderMark = 2,
    BadUtf8 = 3,
    ControlByte = 4,
    LoneCarriageReturn = 5,
    EmptyKey = 6,
    KeyTooLong = 7,
    KeyTooDeep = 8,           // a 17th key part from the root
    MissingEquals = 9,
    MissingValue = 10,
    BadValueStart = 11,
    UnclosedString = 12,
    StringTooLong = 13,
    BadEscape = 14,
    BadUnicodeEscape = 15,
    BadNumber = 16,
    IntegerOutOfRange = 17,
    TooManyFractionDigits = 18,
    DecimalOutOfRange = 19,
    MissingArraySeparator = 20,
    UnclosedArray = 21,
    MixedArray = 22,
    TooManyElements = 23,
    MissingBracket = 24,
    TrailingContent = 25,
    DuplicateKey = 26,
    TableRedefined = 27,
    PathConflict = 28,
    TooManyEntries = 29,
    InlineTableBroken = 30,   // a line end, comment or end of text inside braces
    InlineTableSeparator = 31,
};

struct Error
{
    ErrorCode code = ErrorCode::TextTooLong;
    int line = 1;
    int column = 1;

    bool operator== (const Error&) const = default;
};

// A document or the first error found in it.
class ParseResult
{
public:
    ParseResult (Table table) : outcome (std::move (table)) {}
    ParseResult (Error error) : outcome (error) {}

    bool ok() const { return outcome.index() == 0; }
    explicit operator bool() const { return ok(); }
    Table* table() { return std::get_if<0> (&outcome); }
    const Table* table() const { return std::get_if<0> (&outcome); }
    const Error* error() const { return std::get_if<1> (&outcome); }

private:
    std::variant<Table, Error> outcome;
};

// Reads a UTF-8 text; every position gets the given source number.
ParseResult parse (std::string_view text, int source = 0);

// The text of a table in the library's one layout, or nothing when a limit is exceeded.
std::optional<std::string> write (const Table& table);

// The length write() would produce, or nothing exactly when write() would fail.
std::optional<std::size_t> measure (const Table& table);

// Pieces of the writer that callers use to spell keys and numbers as the writer does.
void appendQuoted (std::string& out, std::string_view text);
void appendEscaped (std::string& out, unsigned char byte);
void appendDigits (std::string& out, std::uint64_t number);
// A key as the writer writes it: bare when it is not empty and all A-Z a-z 0-9 _ -, else quoted.
void appendKey (std::string& out, std::string_view key);
bool isBareKey (std::string_view key);

// The UTF-8 bytes of one code point (below U+110000), appended.
void appendUtf8 (std::string& out, std::uint32_t cp);
// Length (1-4) of the well-formed UTF-8 sequence at offset, 0 when there is none.
int utf8SequenceLength (std::string_view text, std::size_t offset);
bool isValidUtf8 (std::string_view text, std::size_t byteLimit);
} // namespace velmora::toml
