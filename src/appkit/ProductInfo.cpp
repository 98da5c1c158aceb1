/*
 * Works byte by byte, which is sound for UTF-8 because no multibyte sequence contains the
 * apostrophe's byte 0x27.
 */
#include "appkit/ProductInfo.h"

namespace velmora::appkit
{

std::string typographicApostrophes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        if (c == '\'')
            out += "\xE2\x80\x99";
        else
            out += c;
    }
    return out;
}

} // namespace velmora::appkit
