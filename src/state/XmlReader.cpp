#include "state/XmlReader.h"

#include "toml/Toml.h"

#include <cstdint>

namespace ravik::xml
{
namespace
{
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// JUCE's identifier characters, which also start names with digits, dots and dashes. Past
// ASCII, JUCE refuses U+0080 to U+009F and asks the C library's iswalnum about the rest,
// which in the C locale (the program's) knows no letters: JUCE stops the name there and
// then fails the document. Past ASCII nothing is a name character here, so that what passes
// here JUCE reads to the same names in whatever locale its host has set.
bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '.' || c == '-';
}

bool isScalarValue(std::uint32_t c)
{
    return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// One pass over the text with an explicit stack of open elements, so the depth of the
// text costs memory bounded by the limit and no stack.
class Reader
{
public:
    explicit Reader(std::string_view t)
        : text(t)
    {
    }

    std::optional<Root> document(int maxDepth)
    {
        if (at("\xEF\xBB\xBF"))
            pos += 3;
        if (maxDepth < 1 || !skipMisc() || !at("<") || at("<!"))
            return {};
        ++pos;
        Root root;
        std::string_view rootName;
        const Tag rootTag = startTag(rootName, &root);
        if (rootTag == Tag::bad)
            return {};
        root.name = std::string(rootName);
        root.startTagEnd = pos;

        std::vector<std::string_view> open;
        if (rootTag == Tag::open)
            open.push_back(rootName);
        while (!open.empty())
        {
            if (atEnd())
                return {};
            if (text[pos] == '&')
            {
                if (!reference(nullptr))
                    return {};
                continue;
            }
            if (text[pos] != '<')
            {
                ++pos;
                continue;
            }
            if (at("</"))
            {
                pos += 2;
                const auto closed = name();
                skipSpace();
                if (closed != open.back() || !at(">"))
                    return {};
                ++pos;
                open.pop_back();
            }
            else if (at("<![CDATA["))
            {
                if (!skipPast("<![CDATA[", "]]>"))
                    return {};
            }
            else if (at("<!--"))
            {
                if (!skipPast("<!--", "-->"))
                    return {};
            }
            else if (at("<?"))
            {
                // JUCE's parser skips an instruction with the white space, comments and
                // instructions after it, and never returns when text comes next: only markup
                // may follow.
                if (!skipMisc() || !at("<"))
                    return {};
            }
            else if (at("<!"))
                return {}; // a declaration, which needs a DTD
            else
            {
                ++pos;
                std::string_view child;
                const Tag tag = startTag(child, nullptr);
                if (tag == Tag::bad || static_cast<int>(open.size()) + 1 > maxDepth)
                    return {};
                root.hasChildElements = true;
                if (tag == Tag::open)
                    open.push_back(child);
            }
        }
        if (!skipMisc() || !atEnd())
            return {};
        return root;
    }

private:
    enum class Tag
    {
        open,
        empty,
        bad
    };

    bool atEnd() const { return pos >= text.size(); }
    bool at(std::string_view s) const { return text.compare(pos, s.size(), s) == 0; }

    bool skipSpace()
    {
        const auto from = pos;
        while (!atEnd() && isSpace(text[pos]))
            ++pos;
        return pos != from;
    }

    // At `start`: past the first `end` after it. Searched from the end of `start`, as JUCE
    // does: "<!-->" opens a comment and does not close it, and a reader that took it for a
    // whole comment would see elements that JUCE skips, and miss how deep JUCE nests.
    bool skipPast(std::string_view start, std::string_view end)
    {
        const auto found = text.find(end, pos + start.size());
        if (found == std::string_view::npos)
            return false;
        pos = found + end.size();
        return true;
    }

    bool skipCommentOrInstruction() { return at("<!--") ? skipPast("<!--", "-->") : skipPast("<?", "?>"); }

    std::string_view name()
    {
        const auto from = pos;
        while (!atEnd() && isNameChar(text[pos]))
            ++pos;
        return text.substr(from, pos - from);
    }

    // White space, comments and processing instructions (the declaration among them)
    // outside the root element; false on one that never ends.
    bool skipMisc()
    {
        for (;;)
        {
            skipSpace();
            if (!at("<!--") && !at("<?"))
                return true;
            if (!skipCommentOrInstruction())
                return false;
        }
    }

    // At '&': one predefined entity or character reference, appended when `into` is set.
    bool reference(std::string* into)
    {
        // "&#x10FFFF;" is the longest a valid reference needs, with room for leading zeros;
        // the search is bounded, so a text of ampersands stays linear.
        constexpr std::size_t longest = 16;
        const auto end = text.substr(pos, longest).find(';');
        if (end == std::string_view::npos)
            return false;
        const auto body = text.substr(pos + 1, end - 1);
        std::uint32_t c = 0;
        if (body == "amp")
            c = '&';
        else if (body == "lt")
            c = '<';
        else if (body == "gt")
            c = '>';
        else if (body == "quot")
            c = '"';
        else if (body == "apos")
            c = '\'';
        else if (body.size() >= 2 && body[0] == '#')
        {
            const bool hex = body[1] == 'x';
            const auto digits = body.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8)
                return false;
            for (const char d : digits)
            {
                int value = -1;
                if (d >= '0' && d <= '9')
                    value = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    value = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    value = d - 'A' + 10;
                if (value < 0)
                    return false;
                c = c * (hex ? 16u : 10u) + static_cast<std::uint32_t>(value);
            }
            if (!isScalarValue(c))
                return false;
        }
        else
            return false;
        if (into != nullptr)
            velmora::toml::appendUtf8(*into, c);
        pos += end + 1;
        return true;
    }

    // At an opening quote: the attribute value, decoded into `into` when it is set.
    bool quoted(std::string* into)
    {
        const char quote = text[pos++];
        while (!atEnd())
        {
            const char c = text[pos];
            if (c == quote)
            {
                ++pos;
                return true;
            }
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (!reference(into))
                    return false;
                continue;
            }
            if (into != nullptr)
                *into += c;
            ++pos;
        }
        return false;
    }

    // After '<': the element's name and attributes, up to '>' or "/>". The attributes
    // are kept only for the root.
    Tag startTag(std::string_view& tagName, Root* root)
    {
        tagName = name();
        if (tagName.empty())
            return Tag::bad;
        for (;;)
        {
            const bool spaced = skipSpace();
            if (at("/>"))
            {
                pos += 2;
                return Tag::empty;
            }
            if (at(">"))
            {
                ++pos;
                return Tag::open;
            }
            if (!spaced)
                return Tag::bad;
            const auto attributeName = name();
            if (attributeName.empty())
                return Tag::bad;
            skipSpace();
            if (!at("="))
                return Tag::bad;
            ++pos;
            skipSpace();
            if (!at("\"") && !at("'"))
                return Tag::bad;
            std::string value;
            if (!quoted(root != nullptr ? &value : nullptr))
                return Tag::bad;
            if (root != nullptr)
                root->attributes.emplace_back(std::string(attributeName), std::move(value));
        }
    }

    std::string_view text;
    std::size_t pos = 0;
};
} // namespace

const std::string* Root::attribute(std::string_view attributeName) const
{
    for (const auto& [key, value] : attributes)
        if (key == attributeName)
            return &value;
    return nullptr;
}

std::optional<Root> readDocument(std::string_view text, const Limits& limits)
{
    // No NUL either: JUCE's strings end there.
    if (!velmora::toml::isValidUtf8(text, limits.maxBytes) || text.find('\0') != std::string_view::npos)
        return {};
    return Reader(text).document(limits.maxDepth);
}
} // namespace ravik::xml
