/*
 * Reads one scalar at the cursor: a quoted string, true or false, an integer or an exact decimal.
 * A quote hands control to the string reader, which also serves quoted keys. Other values are cut
 * out as a token first, then checked for digit syntax, and only then turned into a number. Errors
 * go through fail(), and what is returned with them is just an empty placeholder, so a caller has
 * to look at the shared failed flag before it uses the result.
 */
#include "toml/Parser.h"

#include <algorithm>

namespace velmora::toml
{
namespace
{
// Quotes, letters and '=' do not end a token, so 12"x" stays in one piece and is refused as a bad
// number instead of being read as 12.
bool isTokenEnd (char c)
{
    switch (c)
    {
        case '\t':
        case '\r':
        case ' ':
        case '\n':
        case '#':
        case ',':
        case ']':
        case '}':
            return true;
        default:
            return false;
    }
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// The -1 is also what the escape reader uses for the end of the text, so one test there covers
// both a wrong character and a missing one.
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// The ranges decide the length; the lead byte takes the top bits and each later byte takes six.
// U+20AC becomes E2 82 AC. Surrogates and values above U+10FFFF must be refused before the call,
// as string() does.
void appendUtf8 (std::string& out, std::uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xC0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xE0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
}

// Moves offset over digits and underscores and stops at the first other character; count grows by
// the digits alone. 1_000 gives true with a count of 4, 1__0 gives false. An empty run gives true
// with nothing counted, so the caller has to test the count as well.
bool Parser::digits (std::size_t& offset, std::size_t tokenEnd, bool fractionMode, std::size_t& count)
{
    const std::size_t runStart = offset;
    while (offset < tokenEnd)
    {
        const char c = text[offset];
        if (isDigit (c))
        {
            ++count;
            if (fractionMode && count > static_cast<std::size_t> (maxFractionDigits))
            {
                // The error points at the tenth digit. The result is still true because false
                // stands for a misplaced underscore, which the caller would report as a bad
                // number.
                fail (ErrorCode::TooManyFractionDigits, offset);
                return true;
            }
        }
        else if (c == '_')
        {
            const bool digitBefore = offset > runStart && isDigit (text[offset - 1]);
            const bool digitAfter = offset + 1 < tokenEnd && isDigit (text[offset + 1]);
            if (! digitBefore || ! digitAfter)
                return false;
        }
        else
            break;
        ++offset;
    }
    return true;
}

Value Parser::scalar()
{
    const std::size_t start = cursor;
    if (cursor >= limit)
        return fail (ErrorCode::MissingValue, cursor), Value {};
    const char first = text[cursor];
    switch (first)
    {
        // These characters end the place where a value belongs, so the error is a missing value
        // and not a bad start.
        case '\n':
        case '\r':
        case '#':
        case ',':
        case ']':
        case '}':
            return fail (ErrorCode::MissingValue, cursor), Value {};
        case '"':
            return Value (string (false));
        default:
            break;
    }
    // Letting t and f through is enough for the two words compared below; anything else that
    // starts with them, such as tru, falls into the number path and fails there with no digits
    // counted.
    if (! (first == '+' || first == '-' || isDigit (first) || first == 't' || first == 'f'))
        return fail (ErrorCode::BadValueStart, cursor), Value {};

    std::size_t end = cursor;
    while (end < limit && ! isTokenEnd (text[end]))
        ++end;
    const std::string_view token = text.substr (start, end - start);
    // The cursor moves on before the token is checked, so the number errors below use start to
    // point at its first character.
    cursor = end;

    if (token == "true")
        return Value::ofBool (true);
    if (token == "false")
        return Value::ofBool (false);

    std::size_t at = start;
    const bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-')
        ++at;

    const std::size_t integerStart = at;
    std::size_t integerDigits = 0;
    // A lone sign has no digits and fails here. A zero may only stand alone: 0 and -0 pass, 007
    // and 0_1 do not, as the count skips underscores.
    if (! digits (at, end, false, integerDigits) || integerDigits == 0
        || (text[integerStart] == '0' && integerDigits > 1))
        return fail (ErrorCode::BadNumber, start), Value {};
    const std::size_t integerEnd = at;

    bool isDecimal = false;
    std::size_t fractionStart = at, fractionDigits = 0;
    if (at < end && text[at] == '.')
    {
        isDecimal = true;
        fractionStart = ++at;
        const bool underscoresOk = digits (at, end, true, fractionDigits);
        // Needed before the next test, because digits() reports a fraction that is too long by
        // failing while it returns true.
        if (failed)
            return Value {};
        if (! underscoresOk || fractionDigits == 0)
            return fail (ErrorCode::BadNumber, start), Value {};
    }
    // Whatever is left over makes the whole token wrong, as in 1e5, 0x1F or 1.2.3.
    if (at != end)
        return fail (ErrorCode::BadNumber, start), Value {};

    // The largest magnitude allowed. Negative integers get one more than positive ones, to reach
    // the lowest 64-bit value; decimals have the same bound for both signs.
    const std::uint64_t bound = isDecimal ? static_cast<std::uint64_t> (maxDecimalMantissa)
                                : negative ? std::uint64_t {1} << 63
                                           : (std::uint64_t {1} << 63) - 1;
    std::uint64_t magnitude = 0;
    auto accumulate = [&] (std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
        {
            if (! isDigit (text[i]))
                continue;
            const auto digit = static_cast<std::uint64_t> (text[i] - '0');
            // Tests before multiplying, so the magnitude can't pass the bound or wrap. With the
            // positive integer bound 9223372036854775807 and 922337203685477580 read so far, a 7
            // still fits, while an 8 compares against 922337203685477579 and is refused.
            if (magnitude > (bound - digit) / 10)
                return false;
            magnitude = magnitude * 10 + digit;
        }
        return true;
    };
    // The fraction continues the same magnitude, which drops the point: -12.50 gives 1250, and the
    // two fraction digits are kept apart as the scale.
    if (! accumulate (integerStart, integerEnd) || (isDecimal && ! accumulate (fractionStart, end)))
        return fail (isDecimal ? ErrorCode::DecimalOutOfRange : ErrorCode::IntegerOutOfRange, start), Value {};

    if (! isDecimal)
    {
        // Negated while still unsigned, because 2^63 has no positive signed counterpart to negate.
        const std::int64_t v = negative ? static_cast<std::int64_t> (0 - magnitude) : static_cast<std::int64_t> (magnitude);
        return Value (v);
    }
    Decimal d;
    d.mantissa = negative ? -static_cast<std::int64_t> (magnitude) : static_cast<std::int64_t> (magnitude);
    // Keeps trailing zeros: 1.5 is 15 with one digit, 1.50 is 150 with two, and the two compare
    // unequal.
    d.digits = static_cast<std::uint8_t> (fractionDigits);
    d.negativeZero = negative && magnitude == 0;
    return Value::ofDecimal (d);
}

// Expects the cursor on the opening quote and leaves it just after the closing one. Key mode has
// the smaller bound and no multi-line form, so three quotes there read as an empty key with the
// cursor left on the third.
std::string Parser::string (bool keyMode)
{
    const std::size_t bound = keyMode ? maxKeyBytes : maxStringBytes;
    const ErrorCode tooLong = keyMode ? ErrorCode::KeyTooLong : ErrorCode::StringTooLong;
    std::string content;

    bool multiLine = false;
    if (! keyMode && cursor + 3 <= limit && text.compare (cursor, 3, R"(""")") == 0)
    {
        multiLine = true;
        cursor += 3;
        // A line end right after the opening quotes is not part of the content.
        if (peek() == '\n')
            ++cursor;
        else if (peek() == '\r' && cursor + 1 < limit && text[cursor + 1] == '\n')
            cursor += 2;
    }
    else
        ++cursor;

    // Appends one character read at offset; false once the content is over its bound.
    auto add = [&] (std::string_view bytes, std::size_t offset) {
        if (content.size() + bytes.size() > bound)
            return fail (tooLong, offset), false;
        content.append (bytes);
        return true;
    };

    while (! failed)
    {
        if (cursor >= limit)
            return fail (ErrorCode::UnclosedString, limit), std::string {};

        // Plain bytes in bulk: the prescan has already checked that everything before the
        // limit is well-formed UTF-8 without control bytes other than TAB, LF and CR LF.
        std::size_t run = cursor;
        while (run < limit)
        {
            const char c = text[run];
            if (c == '"' || c == '\\' || c == '\n' || c == '\r')
                break;
            ++run;
        }
        if (run > cursor)
        {
            if (content.size() + (run - cursor) > bound)
            {
                // Finds the first byte that doesn't fit, then steps back to the start of its
                // character. With 250 bytes held and a bound of 256, that is the seventh byte of
                // the run.
                std::size_t over = cursor + (bound - content.size());
                while (over > cursor && (static_cast<unsigned char> (text[over]) & 0xC0) == 0x80)
                    --over;
                return fail (tooLong, over), std::string {};
            }
            // The prescan stops the limit at the first bad sequence, so a run never ends inside
            // one; still, refuse anything malformed rather than trust that.
            for (std::size_t i = cursor; i < run;)
            {
                const auto b = static_cast<unsigned char> (text[i]);
                if (b < 0x80)
                {
                    ++i;
                    continue;
                }
                // The view is cut at run, so a sequence can't borrow bytes from beyond it.
                const int n = utf8SequenceLength (text.substr (0, run), i);
                if (n == 0)
                    return fail (ErrorCode::BadUtf8, i), std::string {};
                i += static_cast<std::size_t> (n);
            }
            content.append (text.data() + cursor, run - cursor);
            cursor = run;
            continue;
        }

        const char c = text[cursor];
        if (c == '"')
        {
            if (! multiLine)
            {
                ++cursor;
                return content;
            }
            // Three quotes close the string and up to two before them are content, hence the cap
            // of five. Four quotes give one quote of content and then the end. With one or two,
            // the first is stored and the loop counts again.
            std::size_t quotes = 0;
            while (quotes < 5 && cursor + quotes < limit && text[cursor + quotes] == '"')
                ++quotes;
            if (quotes >= 3)
            {
                for (std::size_t q = 0; q < quotes - 3; ++q)
                    if (! add ("\"", cursor + q))
                        return {};
                cursor += quotes;
                return content;
            }
            if (! add ("\"", cursor))
                return {};
            ++cursor;
            continue;
        }

        if (c == '\n' || c == '\r')
        {
            if (! multiLine)
                return fail (ErrorCode::UnclosedString, cursor), std::string {};
            // CR LF is stored as a single LF, so the content doesn't depend on the file's line
            // ends.
            if (! add ("\n", cursor))
                return {};
            cursor += c == '\r' ? 2 : 1; // a CR here is always followed by LF
            continue;
        }

        // A backslash.
        const std::size_t backslash = cursor;
        if (cursor + 1 >= limit)
            return fail (ErrorCode::UnclosedString, cursor + 1), std::string {};
        const char e = text[cursor + 1];
        // A backslash at the end of a line joins lines: it adds nothing and skips blanks and line
        // ends up to the next other character. Blanks may stand between it and the line end, but a
        // character after them makes it a bad escape.
        if (multiLine && (e == ' ' || e == '\t' || e == '\n' || e == '\r'))
        {
            std::size_t at = cursor + 1;
            while (at < limit && (text[at] == ' ' || text[at] == '\t'))
                ++at;
            const bool lineEnd = at < limit
                                 && (text[at] == '\n' || (text[at] == '\r' && at + 1 < limit && text[at + 1] == '\n'));
            if (! lineEnd)
                return fail (ErrorCode::BadEscape, cursor + 1), std::string {};
            for (;;)
            {
                if (at < limit && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n'))
                    ++at;
                else if (at + 1 < limit && text[at] == '\r' && text[at + 1] == '\n')
                    at += 2;
                else
                    break;
            }
            cursor = at;
            continue;
        }

        // Zero means that no one-character escape matched; it is free for this because none of
        // them yields a zero byte.
        char single = 0;
        switch (e)
        {
            case '"': single = '"'; break;
            case '\\': single = '\\'; break;
            case 'b': single = '\b'; break;
            case 'f': single = '\f'; break;
            case 'n': single = '\n'; break;
            case 'r': single = '\r'; break;
            case 't': single = '\t'; break;
            case 'u':
            case 'U':
                break;
            default:
                return fail (ErrorCode::BadEscape, cursor + 1), std::string {};
        }
        if (single != 0)
        {
            if (! add (std::string_view (&single, 1), backslash))
                return {};
            cursor += 2;
            continue;
        }

        const std::size_t count = e == 'u' ? 4 : 8;
        std::uint32_t cp = 0;
        // Eight digits fill the 32 bits exactly, so the shift loses nothing.
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::size_t at = cursor + 2 + i;
            const int h = at < limit ? hexValue (text[at]) : -1;
            if (h < 0)
                return fail (ErrorCode::BadUnicodeEscape, std::min (at, limit)), std::string {};
            cp = (cp << 4) | static_cast<std::uint32_t> (h);
        }
        // Checked before encoding, since appendUtf8() would turn these values into malformed
        // UTF-8.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return fail (ErrorCode::BadUnicodeEscape, backslash), std::string {};
        std::string encoded;
        appendUtf8 (encoded, cp);
        if (! add (encoded, backslash))
            return {};
        cursor += 2 + count;
    }
    // Errors found inside the loop return from there, so this is reached when one was already
    // recorded on entry.
    return {};
}
} // namespace velmora::toml
