/*
 * Reads a TOML text in one forward pass and builds a tree of tables from it. A check of the bytes
 * first sets how far the grammar may read; the main loop then takes one header or key/value line
 * at a time, and a header picks the table that the following keys go into. The methods share one
 * cursor and record the first failure in the object, so callers test for failure before using a
 * result. Each table's origin notes how it came to be and decides whether later lines may extend
 * it. A Parser serves one text, as nothing rewinds its state.
 */
#include "toml/Parser.h"

#include <algorithm>

namespace velmora::toml
{
namespace
{
bool isBareKeyByte (unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Moves a line and column over the bytes [from, to): LF starts a line, and every byte that is
// not a UTF-8 continuation byte is one more character.
void advance (std::string_view text, std::size_t from, std::size_t to, int& line, int& column)
{
    for (std::size_t i = from; i < to; ++i)
    {
        const auto c = static_cast<unsigned char> (text[i]);
        if (c == '\n')
        {
            ++line;
            column = 1;
        }
        else if ((c & 0xC0) != 0x80)
            ++column;
    }
}
} // namespace

ParseResult parse (std::string_view text, int source)
{
    Parser parser (text, source);
    return parser.run();
}

// Keeps a view, not a copy, so the text has to stay alive while the parser runs.
Parser::Parser (std::string_view t, int s) : text (t), source (s), limit (t.size()) {}

ParseResult Parser::run()
{
    Table root;
    if (auto error = document (root))
        return *error;

    // A document the writer would refuse is refused here, so everything read can be saved again.
    if (! measure (root))
        return errorAt (ErrorCode::NotWritable, text.size());
    return root;
}

// Only the first failure is kept; calls made while the callers unwind leave it alone.
void Parser::fail (ErrorCode code, std::size_t offset)
{
    if (failed)
        return;
    failed = true;
    failCode = code;
    failOffset = offset;
}

// Remembers where it last counted to, so rising offsets cost one pass over the text altogether. A
// smaller offset restarts from the top, which is why callers ask for a position before they parse
// on.
Position Parser::positionAt (std::size_t offset)
{
    if (offset < cacheOffset)
    {
        cacheOffset = 0;
        cacheLine = 1;
        cacheColumn = 1;
    }
    advance (text, cacheOffset, offset, cacheLine, cacheColumn);
    cacheOffset = offset;
    return Position {cacheLine, cacheColumn, source};
}

// Counts from the beginning and leaves the position cache alone, which is cheap enough for the one
// error a parse returns.
Error Parser::errorAt (ErrorCode code, std::size_t offset) const
{
    int line = 1, column = 1;
    advance (text, 0, std::min (offset, text.size()), line, column);
    return Error {code, line, column};
}

// Finds the first byte that may not stand in the text at all. Before that point every '\r' is
// followed by its '\n' and every multi-byte sequence is whole, which the grammar methods rely on.
void Parser::prescan()
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text.data());
    const std::size_t n = text.size();
    auto stop = [this] (ErrorCode code, std::size_t offset) {
        prescanFailed = true;
        prescanCode = code;
        prescanOffset = offset;
    };

    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return stop (ErrorCode::ByteOrderMark, 0);

    std::size_t i = 0;
    while (i < n)
    {
        const unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x7F)
        {
            ++i;
            continue;
        }
        if (c == '\n' || c == '\t')
        {
            ++i;
            continue;
        }
        if (c == '\r')
        {
            if (i + 1 >= n || bytes[i + 1] != '\n')
                return stop (ErrorCode::LoneCarriageReturn, i);
            i += 2;
            continue;
        }
        if (c < 0x20 || c == 0x7F)
            return stop (ErrorCode::ControlByte, i);
        const int length = utf8SequenceLength (text, i);
        if (length == 0)
            return stop (ErrorCode::BadUtf8, i);
        i += static_cast<std::size_t> (length);
    }
}

std::optional<Error> Parser::document (Table& root)
{
    if (text.size() > maxTextBytes)
        return errorAt (ErrorCode::TextTooLong, maxTextBytes);

    prescan();
    // The part before a bad byte is still parsed, because a syntax error there comes earlier in
    // the text and has to be reported instead.
    limit = prescanFailed ? prescanOffset : text.size();

    root.style = Table::Style::Section;
    root.origin = Table::Origin::Implicit;
    root.position = Position {1, 1, source};

    // Both change only on a header line. baseDepth is the number of parts in that header, so the
    // limit on key depth counts the whole path from the root.
    Table* current = &root;
    int baseDepth = 0;
    while (! failed)
    {
        skipBlank(); // blank lines and comment lines
        if (cursor >= limit)
            break;
        if (peek() == '[')
        {
            if (Table* t = headerLine (root, baseDepth))
                current = t;
        }
        else
            keyValueLine (*current, baseDepth);
    }

    // A syntax error wins only when it lies strictly before the bad byte. One at the bad byte may
    // merely come from the text being cut there, as with an array still open at the limit, so the
    // byte error is given.
    if (failed && (! prescanFailed || failOffset < prescanOffset))
        return errorAt (failCode, failOffset);
    if (prescanFailed)
        return errorAt (prescanCode, prescanOffset);
    return std::nullopt;
}

void Parser::skipSpaces()
{
    while (cursor < limit && (text[cursor] == ' ' || text[cursor] == '\t'))
        ++cursor;
}

void Parser::skipComment()
{
    if (peek() != '#')
        return;
    // Stops in front of the line end, not past it, so that atLineEnd() and skipBlank() still find
    // it.
    while (cursor < limit && text[cursor] != '\n' && text[cursor] != '\r')
        ++cursor;
}

bool Parser::atLineEnd() const
{
    if (cursor >= limit || text[cursor] == '\n')
        return true;
    return text[cursor] == '\r' && cursor + 1 < limit && text[cursor + 1] == '\n';
}

void Parser::skipBlank()
{
    for (;;)
    {
        skipSpaces();
        skipComment();
        if (peek() == '\n')
            ++cursor;
        else if (peek() == '\r' && cursor + 1 < limit && text[cursor + 1] == '\n')
            cursor += 2;
        else
            return;
    }
}

void Parser::keyValueLine (Table& current, int baseDepth)
{
    // One buffer reused by each line. It has to survive value() below, since assign() needs it
    // afterwards; inline tables inside the value collect their keys in a buffer of their own.
    Key& parts = lineKey;
    if (! key (parts, baseDepth, false))
        return;
    if (peek() != '=')
        return fail (ErrorCode::MissingEquals, cursor);
    ++cursor;
    skipSpaces();

    // Under [a.b] the key c.d gives depth 4, and keys inside an inline table value count on from
    // there.
    Value v = value (baseDepth + static_cast<int> (parts.size()));
    if (failed)
        return;

    skipSpaces();
    skipComment();
    if (! atLineEnd())
        return fail (ErrorCode::TrailingContent, cursor);
    // Stored only once the rest of the line has been checked, so trailing content is reported
    // ahead of a duplicate key.
    assign (current, parts, std::move (v));
}

Table* Parser::headerLine (Table& root, int& baseDepth)
{
    const Position headerPosition = positionAt (cursor);
    ++cursor;
    const bool isArray = peek() == '[';
    if (isArray)
        ++cursor;

    Key& parts = lineKey;
    if (! key (parts, 0, false))
        return nullptr;
    if (peek() != ']')
        return fail (ErrorCode::MissingBracket, cursor), nullptr;
    ++cursor;
    if (isArray)
    {
        // The closing brackets have to touch: "[[a] ]" fails here.
        if (peek() != ']')
            return fail (ErrorCode::MissingBracket, cursor), nullptr;
        ++cursor;
    }
    skipSpaces();
    skipComment();
    if (! atLineEnd())
        return fail (ErrorCode::TrailingContent, cursor), nullptr;

    Table* t = header (root, parts, isArray, headerPosition);
    if (t != nullptr)
        baseDepth = static_cast<int> (parts.size());
    return t;
}

// Reads a dotted key and leaves the cursor on the first byte after it that is not a space or tab,
// for the caller to match against '=' or ']'. Spaces around the dots are accepted. A false result
// means that a failure is already recorded.
bool Parser::key (Key& parts, int baseDepth, bool inlineMode)
{
    parts.clear();
    for (;;)
    {
        skipSpaces();
        if (inlineMode && (cursor >= limit || text[cursor] == '\n' || text[cursor] == '\r' || text[cursor] == '#'))
            return fail (ErrorCode::InlineTableBroken, cursor), false;
        // Equality is enough, since the count grows by one part at a time and is tested before
        // each. Every nested inline table adds at least one part, so this also bounds the
        // recursion between value() and inlineTable().
        if (baseDepth + static_cast<int> (parts.size()) == maxKeyParts)
            return fail (ErrorCode::KeyTooDeep, cursor), false;
        if (cursor >= limit)
            return fail (ErrorCode::EmptyKey, cursor), false;

        const std::size_t start = cursor;
        const Position position = positionAt (start);
        if (text[cursor] == '"')
        {
            std::string part = string (true);
            if (failed)
                return false;
            parts.push_back (KeyPart {std::move (part), start, position});
        }
        else
        {
            while (cursor < limit && isBareKeyByte (static_cast<unsigned char> (text[cursor])))
            {
                // Reached only when a further key byte follows, so a key of exactly maxKeyBytes
                // bytes passes.
                if (cursor - start == maxKeyBytes)
                    return fail (ErrorCode::KeyTooLong, cursor), false;
                ++cursor;
            }
            if (cursor == start)
                return fail (ErrorCode::EmptyKey, cursor), false;
            parts.push_back (KeyPart {std::string (text.substr (start, cursor - start)), start, position});
        }

        skipSpaces();
        if (peek() != '.')
            return true;
        ++cursor;
    }
}

// Adds a new entry and charges it to the count for the whole document. insertOrFind() returns 0
// when it added the entry, otherwise the one-based place of the existing one. A new entry lands
// last, which is where the returned pointer leads.
Value* Parser::insert (Table& into, KeyPart& part, Value&& v)
{
    if (entryCount >= maxEntries)
        return fail (ErrorCode::TooManyEntries, part.offset), nullptr;
    ++entryCount;
    if (into.insertOrFind (std::move (part.text), std::move (v), part.position) != 0)
        return fail (ErrorCode::DuplicateKey, part.offset), nullptr;
    return &into.valueAt (into.size() - 1);
}

namespace
{
Table makeTable (Table::Origin origin, Position position)
{
    Table t;
    t.origin = origin;
    t.position = position;
    return t;
}
} // namespace

// Walks from the root to the table a header names and creates what is missing. [a.b] makes a
// Implicit and b Header; a later [a] may claim a, which turns it into Header, and a second [a]
// then fails as TableRedefined.
Table* Parser::header (Table& root, Key& parts, bool isArray, Position headerPosition)
{
    Table* current = &root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    {
        KeyPart& part = parts[i];
        const std::size_t n = current->find (part.text);
        Table* next = nullptr;
        if (n == 0)
        {
            Value* v = insert (*current, part, Value (makeTable (Table::Origin::Implicit, part.position)));
            if (v == nullptr)
                return nullptr;
            next = v->asTable();
        }
        else
        {
            Value& v = current->valueAt (n - 1);
            // A path through an array of tables enters its latest element, so [x.y] after [[x]]
            // belongs to the element just opened.
            if (Table* t = v.asTable())
                next = t;
            else if (auto* tables = v.asTableArray(); tables != nullptr && ! tables->empty())
                next = &tables->back();
            if (next == nullptr || next->origin == Table::Origin::Closed)
                return fail (ErrorCode::PathConflict, part.offset), nullptr;
        }
        current = next;
    }

    KeyPart& last = parts.back();
    const std::size_t lastOffset = last.offset;
    std::size_t n = current->find (last.text);
    if (! isArray)
    {
        if (n == 0)
        {
            Value* v = insert (*current, last, Value (makeTable (Table::Origin::Header, headerPosition)));
            return v == nullptr ? nullptr : v->asTable();
        }
        Value& v = current->valueAt (n - 1);
        Table* t = v.asTable();
        if (t == nullptr || t->origin == Table::Origin::Closed)
            return fail (ErrorCode::PathConflict, lastOffset), nullptr;
        // Refuses tables made by dotted keys as well as those that already had a header; only an
        // Implicit one can still be claimed.
        if (t->origin != Table::Origin::Implicit)
            return fail (ErrorCode::TableRedefined, lastOffset), nullptr;
        t->origin = Table::Origin::Header;
        t->position = headerPosition;
        v.position = headerPosition;
        return t;
    }

    Value* v = nullptr;
    if (n == 0)
    {
        // The first [[x]] creates the empty array here and its first element below, so it costs
        // two entries; each further [[x]] costs one.
        Value fresh {std::vector<Table> {}};
        fresh.position = headerPosition;
        v = insert (*current, last, std::move (fresh));
        if (v == nullptr)
            return nullptr;
    }
    else
        v = &current->valueAt (n - 1);

    auto* tables = v->asTableArray();
    // An array written as a value, such as x = [{a = 1}], holds Closed tables and cannot be
    // continued with [[x]].
    if (tables == nullptr || (! tables->empty() && tables->back().origin == Table::Origin::Closed))
        return fail (ErrorCode::PathConflict, lastOffset), nullptr;
    if (tables->size() >= maxArrayElements)
        return fail (ErrorCode::TooManyElements, lastOffset), nullptr;
    if (entryCount >= maxEntries)
        return fail (ErrorCode::TooManyEntries, lastOffset), nullptr;
    ++entryCount;
    // Growing the vector may move the elements already in it, so a pointer to an earlier element
    // must not be used after this. The walk from the root for each header avoids keeping one.
    tables->push_back (makeTable (Table::Origin::Header, headerPosition));
    return &tables->back();
}

void Parser::assign (Table& into, Key& parts, Value&& v)
{
    Table* current = &into;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    {
        KeyPart& part = parts[i];
        const std::size_t n = current->find (part.text);
        if (n == 0)
        {
            Value* created = insert (*current, part, Value (makeTable (Table::Origin::Dotted, part.position)));
            if (created == nullptr)
                return;
            current = created->asTable();
            continue;
        }
        Table* t = current->valueAt (n - 1).asTable();
        // Dotted keys may not reach into an inline table: in {a = {x = 1}, a.y = 2} the second a
        // is Closed and fails here.
        if (t == nullptr || t->origin == Table::Origin::Closed)
            return fail (ErrorCode::PathConflict, part.offset);
        if (t->origin == Table::Origin::Header)
            return fail (ErrorCode::TableRedefined, part.offset);
        // Marks an Implicit table as taken by dotted keys. After [a.b.c], then [a] with b.x = 1,
        // table b is Dotted and a later [a.b] fails as TableRedefined.
        t->origin = Table::Origin::Dotted;
        current = t;
    }

    // A present key is found by the insertion itself; only a full document looks first, since
    // a present key is reported before a full one.
    KeyPart& last = parts.back();
    std::size_t present = 0;
    if (entryCount >= maxEntries)
    {
        present = current->find (last.text);
        if (present == 0)
            return fail (ErrorCode::TooManyEntries, last.offset);
    }
    else
    {
        present = current->insertOrFind (std::move (last.text), std::move (v), last.position);
        if (present == 0)
        {
            ++entryCount;
            return;
        }
    }

    // The key is taken, and what holds it picks the error: a table or table array that is still
    // open gives PathConflict, while a plain value or an inline table gives DuplicateKey. So b = 1
    // twice is a duplicate, but b = 1 in [a] after [a.b] is a conflict.
    const Value& existing = current->valueAt (present - 1);
    bool openTable = false;
    if (const Table* t = existing.asTable())
        openTable = t->origin != Table::Origin::Closed;
    else if (const auto* tables = existing.asTableArray(); tables != nullptr && ! tables->empty())
        openTable = tables->back().origin != Table::Origin::Closed;
    fail (openTable ? ErrorCode::PathConflict : ErrorCode::DuplicateKey, last.offset);
}

Value Parser::value (int depth)
{
    const std::size_t start = cursor;
    const int c = peek();
    if (c == '{')
    {
        Table t;
        inlineTable (t, depth);
        return Value (std::move (t));
    }

    // Asked for before the value is read; afterwards the position cache could stand further on and
    // would have to start over.
    const Position position = positionAt (start);
    Value result;
    if (c == '[')
        array (result, depth);
    else
        result = scalar();
    result.position = position;
    return result;
}

void Parser::array (Value& result, int depth)
{
    ++cursor;
    skipBlank();
    if (cursor >= limit)
        return fail (ErrorCode::UnclosedArray, limit);

    // At most one of the two is ever filled, since each branch below refuses an element when the
    // other list has any.
    std::vector<Value> scalars;
    std::vector<Table> tables;
    while (peek() != ']')
    {
        const std::size_t start = cursor;
        if (scalars.size() + tables.size() >= maxArrayElements)
            return fail (ErrorCode::TooManyElements, start);

        if (peek() == '{')
        {
            if (! scalars.empty())
                return fail (ErrorCode::MixedArray, start);
            if (entryCount >= maxEntries)
                return fail (ErrorCode::TooManyEntries, start);
            // A table element counts as an entry besides its own keys, just as an [[x]] element
            // does.
            ++entryCount;
            Table t;
            inlineTable (t, depth);
            if (failed)
                return;
            tables.push_back (std::move (t));
        }
        else
        {
            if (! tables.empty())
                return fail (ErrorCode::MixedArray, start);
            const Position position = positionAt (start);
            Value v = scalar();
            if (failed)
                return;
            // Comparing with the first element is enough, because each one before it passed the
            // same test.
            if (! scalars.empty() && v.kind() != scalars.front().kind())
                return fail (ErrorCode::MixedArray, start);
            v.position = position;
            scalars.push_back (std::move (v));
        }

        skipBlank();
        if (cursor >= limit)
            return fail (ErrorCode::UnclosedArray, limit);
        if (peek() == ']')
            break;
        if (peek() != ',')
            return fail (ErrorCode::MissingArraySeparator, cursor);
        ++cursor;
        // A ']' right after the comma ends the loop, so a trailing comma is accepted. Blanks here
        // include line ends and comments, which lets an array run over several lines.
        skipBlank();
        if (cursor >= limit)
            return fail (ErrorCode::UnclosedArray, limit);
    }
    ++cursor;

    // An empty array has no tables and so becomes a plain array.
    if (! tables.empty())
        result = Value (std::move (tables));
    else
        result = Value::ofArray (std::move (scalars));
}

void Parser::inlineTable (Table& result, int depth)
{
    result.style = Table::Style::Inline;
    // Closed from the start, so no later header or dotted key can extend it. assign() can still
    // fill it, because it checks the tables below the one it is given, not that one itself.
    result.origin = Table::Origin::Closed;
    result.position = positionAt (cursor);

    // An inline table has to stay on one line; only an array among its values may span several.
    auto brokenLine = [this] {
        return cursor >= limit || text[cursor] == '\n' || text[cursor] == '\r' || text[cursor] == '#';
    };

    ++cursor;
    skipSpaces();
    if (peek() == '}')
    {
        ++cursor;
        return;
    }

    // Local because a nested inline table runs this method again while the outer key still waits
    // for assign().
    Key parts;
    for (;;)
    {
        if (! key (parts, depth, true))
            return;
        if (brokenLine())
            return fail (ErrorCode::InlineTableBroken, cursor);
        // brokenLine() has ruled out the end of the text, so the byte can be read directly.
        if (text[cursor] != '=')
            return fail (ErrorCode::MissingEquals, cursor);
        ++cursor;
        skipSpaces();
        if (brokenLine())
            return fail (ErrorCode::InlineTableBroken, cursor);

        Value v = value (depth + static_cast<int> (parts.size()));
        if (failed)
            return;
        assign (result, parts, std::move (v));
        if (failed)
            return;

        skipSpaces();
        if (peek() == ',')
        {
            // The loop goes back to key(), where a '}' counts as an empty key, so a trailing comma
            // fails here although arrays accept one.
            ++cursor;
            skipSpaces();
            continue;
        }
        if (peek() == '}')
        {
            ++cursor;
            return;
        }
        if (brokenLine())
            return fail (ErrorCode::InlineTableBroken, cursor);
        return fail (ErrorCode::InlineTableSeparator, cursor);
    }
}
} // namespace velmora::toml
