#pragma once

// XML text from outside (a host's state chunk, the workspace inside it, the settings file,
// the audio device setup) read without recursion and within limits, before a recursive
// parser such as JUCE's ever sees it: JUCE's reader recurses once per nested element and
// reads past the end of a text cut inside a multi-byte character.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravik::xml
{
struct Limits
{
    std::size_t maxBytes = std::size_t{64} << 20;
    // Nesting of elements, the root counting 1. A few dozen levels cost a recursive
    // parser a few kilobytes of stack; JUCE's overflows a thread's stack at some thousands.
    int maxDepth = 64;
};

struct Root
{
    std::string name;
    // In document order, the values with their entity and character references decoded.
    std::vector<std::pair<std::string, std::string>> attributes;
    bool hasChildElements = false;
    // Where the root's start tag ends, in bytes from the start of the text.
    std::size_t startTagEnd = 0;

    const std::string* attribute(std::string_view attributeName) const;
};

// The root element of `text`, when all of the text is valid UTF-8 without NUL bytes, no
// longer than the limit and nested no deeper, and well-formed XML of the kinds JUCE writes:
// an optional declaration, comments, processing instructions (inside an element only where
// markup follows them), one root element whose descendants have matching end tags,
// attributes in quotes, text, CDATA sections, the five predefined entities and character
// references. Document type declarations and anything else give no root.
std::optional<Root> readDocument(std::string_view text, const Limits& limits = {});
} // namespace ravik::xml
