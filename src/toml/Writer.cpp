/*
 * Turns a table into TOML text, or works out the length of that text without building it. One
 * traversal template walks the table recursively and sends each piece to a sink: one sink appends
 * the bytes, the other adds up their lengths. The escaping rules are shared by both sinks, so a
 * change to what is appended needs the matching change to what is counted. A breached limit or
 * unwritable value sets a failure flag that stops the walk, and the caller then gets no result
 * instead of partial text.
 */
#include "toml/Toml.h"

namespace velmora::toml
{
namespace
{
constexpr char hexDigits[] = "0123456789ABCDEF";

// The two-character escape of a byte, or 0 when it has none.
char shortEscape (unsigned char byte)
{
    switch (byte)
    {
        case 0x08: return 'b';
        case 0x0A: return 'n';
        case 0x0C: return 'f';
        case 0x0D: return 'r';
        case 0x22: return '"';
        case 0x5C: return '\\';
        default: return 0;
    }
}

bool needsUnicodeEscape (unsigned char byte)
{
    return (byte < 0x20 && byte != 0x09 && shortEscape (byte) == 0) || byte == 0x7F;
}

std::size_t escapedLength (unsigned char byte)
{
    if (shortEscape (byte) != 0)
        return 2;
    return needsUnicodeEscape (byte) ? 6 : 1;
}

std::size_t digitCount (std::uint64_t n)
{
    // Starts at one because zero is still written as one digit.
    std::size_t count = 1;
    while (n >= 10)
    {
        n /= 10;
        ++count;
    }
    return count;
}

// Gives 1 for n of zero or less. The largest power that fits 64 bits is n = 19; beyond that the
// product wraps.
std::uint64_t powerOfTen (int n)
{
    std::uint64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// What the multi-line form writes for the byte at i: the quote rule keeps three unescaped
// quotes from ever standing in a row and the last content byte from being a quote.
bool multiLineQuoteEscaped (std::string_view s, std::size_t i)
{
    // In a""b the first quote is escaped because another follows, and the second stays plain,
    // giving a\""b. A quote at the very end would otherwise merge with the closing delimiter.
    return i + 1 >= s.size() || s[i + 1] == '"';
}

// The text sink: appends to the output.
struct TextSink
{
    std::string out;
    using Path = std::string;

    std::size_t size() const { return out.size(); }
    void put (char c) { out += c; }
    void put (std::string_view s) { out.append (s); }
    void digits (std::uint64_t n) { appendDigits (out, n); }
    void zeroPadded (std::uint64_t n, int width)
    {
        // Filled from the right, so missing high digits become zeros: 5 at width 3 gives 005. The
        // width must lie between 0 and the buffer's 20 bytes.
        char buffer[20];
        for (int i = width - 1; i >= 0; --i)
        {
            buffer[i] = static_cast<char> ('0' + n % 10);
            n /= 10;
        }
        out.append (buffer, static_cast<std::size_t> (width));
    }
    void quoted (std::string_view s) { appendQuoted (out, s); }
    void key (std::string_view k) { appendKey (out, k); }
    void multiLine (std::string_view s)
    {
        // A TOML reader drops a newline directly after the opening quotes, so this one is not
        // content and a string that itself starts with a newline keeps it.
        out.append ("\"\"\"\n");
        for (std::size_t i = 0; i < s.size(); ++i)
        {
            const auto byte = static_cast<unsigned char> (s[i]);
            // Has to be tested before appendEscaped, which would turn the line break into a
            // two-character escape.
            if (byte == '\n')
                out += '\n';
            else if (byte == '"')
                out.append (multiLineQuoteEscaped (s, i) ? "\\\"" : "\"");
            else
                appendEscaped (out, byte);
        }
        out.append ("\"\"\"");
    }
    static Path extend (const Path& parent, bool dot, std::string_view k)
    {
        // Works on a copy, so sibling tables all extend the same unchanged parent. Parent a with
        // key b c gives a."b c".
        Path p = parent;
        if (dot)
            p += '.';
        appendKey (p, k);
        return p;
    }
    void path (const Path& p) { out.append (p); }
};

// The measuring sink: counts what TextSink would append, byte for byte.
struct CountSink
{
    std::size_t count = 0;
    using Path = std::size_t; // only the length of a path is needed

    static std::size_t quotedLength (std::string_view s)
    {
        // The two enclosing quotes.
        std::size_t n = 2;
        for (const char c : s)
            n += escapedLength (static_cast<unsigned char> (c));
        return n;
    }
    static std::size_t keyLength (std::string_view k) { return isBareKey (k) ? k.size() : quotedLength (k); }

    std::size_t size() const { return count; }
    void put (char) { ++count; }
    void put (std::string_view s) { count += s.size(); }
    void digits (std::uint64_t n) { count += digitCount (n); }
    void zeroPadded (std::uint64_t, int width) { count += static_cast<std::size_t> (width); }
    void quoted (std::string_view s) { count += quotedLength (s); }
    void key (std::string_view k) { count += keyLength (k); }
    void multiLine (std::string_view s)
    {
        // Three opening quotes, the newline after them and three closing quotes.
        count += 7;
        for (std::size_t i = 0; i < s.size(); ++i)
        {
            const auto byte = static_cast<unsigned char> (s[i]);
            if (byte == '\n')
                ++count;
            else if (byte == '"')
                count += multiLineQuoteEscaped (s, i) ? 2 : 1;
            else
                count += escapedLength (byte);
        }
    }
    static Path extend (Path parent, bool dot, std::string_view k) { return parent + (dot ? 1 : 0) + keyLength (k); }
    void path (Path p) { count += p; }
};

// One traversal for writing and for measuring, so the two can never disagree on a limit or
// a length.
template <typename Sink>
class Traversal
{
public:
    Sink sink;
    // Runs over the whole traversal, nested tables included, and counts keys as well as the
    // elements of table arrays.
    std::size_t entryCount = 0;
    // Once set it is never cleared. Code that calls a nested step tests it afterwards and returns,
    // so the sink may be left holding an unfinished piece.
    bool failed = false;

    // Writes plain key lines first, then sub-tables, then arrays of tables. The order matters
    // because in TOML a key line belongs to the last header above it: a plain key written after a
    // sub-table would be read as part of that sub-table.
    void table (const Table& t, const typename Sink::Path& path, int depth)
    {
        if (depth > maxKeyParts)
            return fail();

        for (const Entry& e : t.entries())
        {
            // Entries left for the later passes are counted and their keys checked here too, so
            // those passes need not repeat it. At depth maxKeyParts a table may exist but only if
            // it is empty.
            if (! countEntry() || depth == maxKeyParts || ! validKey (e.key))
                return fail();
            if (isSectionTable (e.value) || isSectionTableArray (e.value))
                continue;
            sink.key (e.key);
            sink.put (" = ");
            value (e.value, depth + 1, true);
            if (failed)
                return;
            sink.put ('\n');
            if (tooLong())
                return;
        }

        for (const Entry& e : t.entries())
        {
            if (! isSectionTable (e.value))
                continue;
            const auto childPath = Sink::extend (path, depth != 0, e.key);
            // Written even when the child has no entries, since the header is the only trace of an
            // empty table.
            header (childPath, false);
            if (failed)
                return;
            table (*e.value.asTable(), childPath, depth + 1);
            if (failed)
                return;
        }

        for (const Entry& e : t.entries())
        {
            if (! isSectionTableArray (e.value))
                continue;
            const auto& tables = *e.value.asTableArray();
            // An array in this form exists only through its elements' headers, so an empty one
            // would vanish from the text.
            if (tables.empty() || tables.size() > maxArrayElements)
                return fail();
            const auto childPath = Sink::extend (path, depth != 0, e.key);
            for (const Table& element : tables)
            {
                // Each element costs one entry besides its keys: an array of two tables with three
                // keys each uses 1 + 2 + 6 = 9.
                if (! countEntry())
                    return fail();
                header (childPath, true);
                if (failed)
                    return;
                table (element, childPath, depth + 1);
                if (failed)
                    return;
            }
        }
    }

private:
    void fail() { failed = true; }

    bool tooLong()
    {
        // Checked after appending, so the text can briefly exceed the limit before the walk stops.
        // A text of exactly maxTextBytes passes.
        if (sink.size() > maxTextBytes)
            failed = true;
        return failed;
    }

    bool countEntry() { return ++entryCount <= maxEntries; }

    static bool validKey (std::string_view key) { return isValidUtf8 (key, maxKeyBytes); }

    static bool isSectionTable (const Value& v)
    {
        const Table* t = v.asTable();
        return t != nullptr && t->style == Table::Style::Section;
    }

    // Empty arrays of tables go here too, where they are refused.
    static bool isSectionTableArray (const Value& v)
    {
        const auto* tables = v.asTableArray();
        if (tables == nullptr)
            return false;
        if (tables->empty())
            return true;
        // A single section-style element puts the whole array into header form, because one array
        // cannot mix headers with inline tables.
        for (const Table& t : *tables)
            if (t.style == Table::Style::Section)
                return true;
        return false;
    }

    void header (const typename Sink::Path& path, bool isArray)
    {
        // A blank line separates sections, except when the header is the first thing in the text.
        if (sink.size() != 0)
            sink.put ('\n');
        sink.put (isArray ? "[[" : "[");
        sink.path (path);
        sink.put (isArray ? "]]\n" : "]\n");
        tooLong();
    }

    // keyLine is true only for a value directly on a key line of its own, where it may spread over
    // several lines. Inside inline tables and arrays it is false and everything stays on one line.
    void value (const Value& v, int depth, bool keyLine)
    {
        if (const auto* elements = v.asArray())
        {
            if (elements->size() > maxArrayElements)
                return fail();
            sink.put ('[');
            for (std::size_t i = 0; i < elements->size(); ++i)
            {
                const Value& element = (*elements)[i];
                // Every element must have the kind of the first, so integers and decimals cannot
                // be mixed. An empty array skips the loop and becomes [].
                if (element.kind() != elements->front().kind())
                    return fail();
                if (i != 0)
                    sink.put (", ");
                // Going straight to scalar means that an array or table nested in an array is
                // refused by its last branch.
                scalar (element, false);
                if (failed)
                    return;
            }
            sink.put (']');
            return;
        }
        if (const Table* t = v.asTable())
            return inlineTable (*t, depth);
        if (const auto* tables = v.asTableArray())
        {
            if (tables->empty() || tables->size() > maxArrayElements)
                return fail();
            // On a key line each table gets its own indented line with a trailing comma, which
            // TOML arrays permit; otherwise commas go only between elements.
            sink.put (keyLine ? "[\n" : "[");
            for (std::size_t i = 0; i < tables->size(); ++i)
            {
                if (! countEntry())
                    return fail();
                if (keyLine)
                    sink.put ("    ");
                else if (i != 0)
                    sink.put (", ");
                inlineTable ((*tables)[i], depth);
                if (failed)
                    return;
                if (keyLine)
                    sink.put (",\n");
                if (tooLong())
                    return;
            }
            sink.put (']');
            return;
        }
        scalar (v, keyLine);
    }

    // Recurses with value. The style of nested tables is not consulted here, so a section-style
    // table inside an inline one is written inline as well.
    void inlineTable (const Table& t, int depth)
    {
        if (depth > maxKeyParts)
            return fail();
        if (t.empty())
            return sink.put ("{}");
        sink.put ("{ ");
        bool first = true;
        for (const Entry& e : t.entries())
        {
            if (! countEntry() || depth == maxKeyParts || ! validKey (e.key))
                return fail();
            if (! first)
                sink.put (", ");
            first = false;
            sink.key (e.key);
            sink.put (" = ");
            value (e.value, depth + 1, false);
            if (failed || tooLong())
                return;
        }
        sink.put (" }");
    }

    void scalar (const Value& v, bool keyLine)
    {
        if (const std::string* s = v.asString())
        {
            if (! isValidUtf8 (*s, maxStringBytes))
                return fail();
            if (keyLine && s->find ('\n') != std::string::npos)
                sink.multiLine (*s);
            else
                sink.quoted (*s);
        }
        else if (const std::int64_t* i = v.asInteger())
        {
            if (*i < 0)
                sink.put ('-');
            // The magnitude of the most negative integer does not fit an int64.
            const auto magnitude = *i < 0 ? std::uint64_t {0} - static_cast<std::uint64_t> (*i)
                                          : static_cast<std::uint64_t> (*i);
            sink.digits (magnitude);
        }
        else if (const Decimal* d = v.asDecimal())
        {
            if (! d->isValid())
                return fail();
            // The sign goes out first because both number parts come from the magnitude: for -0.5
            // the whole part is 0 and could not carry it. A zero mantissa needs the separate flag.
            if (d->mantissa < 0 || d->negativeZero)
                sink.put ('-');
            const auto magnitude = static_cast<std::uint64_t> (d->mantissa < 0 ? -d->mantissa : d->mantissa);
            const std::uint64_t scale = powerOfTen (d->digits);
            // A mantissa of -1205 with 2 digits has scale 100: 1205 / 100 gives 12 and the
            // remainder 5 is padded to 05, so the text is -12.05.
            sink.digits (magnitude / scale);
            sink.put ('.');
            sink.zeroPadded (magnitude % scale, d->digits);
        }
        else if (const bool* b = v.asBool())
            sink.put (*b ? "true" : "false");
        else
            return fail();
        tooLong();
    }
};
} // namespace

void appendEscaped (std::string& out, unsigned char byte)
{
    if (const char e = shortEscape (byte))
    {
        out += '\\';
        out += e;
    }
    else if (needsUnicodeEscape (byte))
    {
        // Only bytes below 0x80 get here, so the upper two hex digits are always 00. The array has
        // no terminator, which makes its size exactly the six characters to append.
        const char escape[] = {'\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0x0F]};
        out.append (escape, sizeof escape);
    }
    else
        out += static_cast<char> (byte);
}

void appendQuoted (std::string& out, std::string_view text)
{
    out += '"';
    // Start of the run of unescaped bytes not yet copied. For a"b the quote flushes a, its escape
    // follows, the start moves to 2, and the final append adds b.
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const auto byte = static_cast<unsigned char> (text[i]);
        if (escapedLength (byte) == 1)
            continue;
        out.append (text.data() + plainFrom, i - plainFrom);
        appendEscaped (out, byte);
        plainFrom = i + 1;
    }
    out.append (text.data() + plainFrom, text.size() - plainFrom);
    out += '"';
}

void appendDigits (std::string& out, std::uint64_t number)
{
    // The largest 64-bit value has 20 digits. They are produced lowest first, so the buffer fills
    // from its end.
    char buffer[20];
    std::size_t n = 0;
    do
    {
        buffer[sizeof buffer - 1 - n++] = static_cast<char> ('0' + number % 10);
        number /= 10;
    } while (number != 0);
    out.append (buffer + sizeof buffer - n, n);
}

bool isBareKey (std::string_view key)
{
    // An empty key is valid TOML only in quotes, so appendKey writes it as "".
    if (key.empty())
        return false;
    for (const char c : key)
    {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
                        || c == '-';
        if (! ok)
            return false;
    }
    return true;
}

void appendKey (std::string& out, std::string_view key)
{
    if (isBareKey (key))
        out.append (key);
    else
        appendQuoted (out, key);
}

std::optional<std::string> write (const Table& table)
{
    Traversal<TextSink> writer;
    writer.table (table, {}, 0);
    if (writer.failed)
        return std::nullopt;
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return; without it the whole text would be copied.
    return std::move (writer.sink.out);
}

// Succeeds for exactly the tables write accepts, and gives the byte length of its text.
std::optional<std::size_t> measure (const Table& table)
{
    Traversal<CountSink> measuring;
    measuring.table (table, 0, 0);
    if (measuring.failed)
        return std::nullopt;
    return measuring.sink.count;
}
} // namespace velmora::toml
