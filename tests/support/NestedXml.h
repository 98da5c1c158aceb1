#pragma once

// XML text of elements nested `depth` deep, what overflows a recursive parser's stack;
// without its end tags when `closed` is false.

#include <string>

namespace tessaly::test
{
inline std::string nestedXml(int depth, bool closed = true)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; closed && i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace tessaly::test
