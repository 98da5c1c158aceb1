/*
 * Builds the query text of a setting by appending fields in a fixed order to one string. stateLink
 * drives the work and hands ids, numbers, microphones and filters to small helpers that each
 * produce one piece of text. Numbers all pass through trimmedNumber, directly or by way of
 * wholeNumber, so rounding and zero handling stay the same throughout. The box is the one field
 * that needs the catalogue, which is searched to decide between a size label and the id itself.
 */
#include "state/StateLink.h"

#include "state/Catalog.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ravik
{
namespace
{
// Percent-escapes everything but the unreserved characters of a URL, so that an id holding
// "&", "=", "#", "," or a blank cannot add keys or split a field of the link.
std::string escaped (const std::string& id)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve (id.size());
    // The unsigned type matters: bytes from 0x80 up would be negative in a signed char and index
    // hex out of bounds. A blank, 0x20, becomes "%20".
    for (unsigned char ch : id)
    {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')
                           || ch == '-' || ch == '.' || ch == '_' || ch == '~';
        if (plain)
        {
            out += static_cast<char> (ch);
        }
        else
        {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 0x0f];
        }
    }
    return out;
}

std::string wholeNumber (double value)
{
    return trimmedNumber (std::round (value), 0);
}

std::string boxText (const std::string& box)
{
    const int i = cabIndex (box);
    if (i < 0)
        return escaped (box);
    const std::string label = cabSizeLabel (i);
    // Several cabinets can share a size label, and boxIdFor finds just the first in chooser order.
    // The label is used only if that lookup leads back to this very box; otherwise the id is
    // written.
    return boxIdFor (label) == box ? label : escaped (box);
}

const char* backText (int back)
{
    static const char* const words[] = {"own", "closed", "ported", "open", "half"};
    // Values run from -1 to 3, so adding 1 gives the index: -1 is "own", 3 is "half". The clamp
    // keeps other values inside the array, so 7 also gives "half".
    return words[std::clamp (back, -1, 3) + 1];
}
} // namespace

std::string trimmedNumber (double value, int decimals)
{
    // std::to_chars prints like "%.*f" in the "C" locale whatever the process locale is; the
    // buffer holds the widest double in fixed notation.
    char buffer[400];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed,
                                       std::clamp (decimals, 0, 17));
    if (result.ec != std::errc())
        return "0";
    std::string text (buffer, result.ptr);
    // Without a point the zeros are significant: "100" must not shrink to "1". With one, "2.500"
    // becomes "2.5" and "3.000" becomes "3".
    if (text.find ('.') != std::string::npos)
    {
        while (! text.empty() && text.back() == '0')
            text.pop_back();
        if (! text.empty() && text.back() == '.')
            text.pop_back();
    }
    // Small negatives end up here: -0.04 at one decimal prints "-0.0", which the trimming cuts to
    // "-0".
    if (text == "-0")
        text = "0";
    return text;
}

std::string micLink (const State::Mic& mic)
{
    // The factor 100 turns the stored distance into centimetres, so 0.025 is written as "2.5".
    return (mic.model.empty() ? std::string ("own") : escaped (mic.model)) + "," + trimmedNumber (mic.x, 3) + ","
           + trimmedNumber (mic.y, 3) + "," + trimmedNumber (mic.distance * 100.0, 1) + ","
           + trimmedNumber (mic.angle, 1);
}

void filterLink (std::string& text, const char* name, double hz, int slope, double defaultHz, int defaultSlope)
{
    // Frequency and slope share one field, so a change in either writes both.
    if (hz == defaultHz && slope == defaultSlope)
        return;
    text += std::string ("&") + name + "=" + wholeNumber (hz) + "," + std::to_string (slope);
}

std::string boxIdFor (const std::string& label)
{
    for (const auto& column : catalog().pickerRows)
        for (const auto& id : column)
        {
            // Chooser ids that the catalogue cannot resolve are skipped.
            const int i = cabIndex (id);
            if (i >= 0 && cabSizeLabel (i) == label)
                return id;
        }
    return {};
}

std::string stateLink (const State& s)
{
    std::string text = "cab=1&box=" + boxText (s.box);
    text += std::string ("&back=") + backText (s.back);
    if (! s.speaker.empty())
        text += "&speaker=" + escaped (s.speaker);
    if (s.wall)
        text += "&wall=1";
    if (! s.cone.empty())
        text += "&cone=" + escaped (s.cone);
    if (! s.room.empty())
        text += "&room=" + escaped (s.room);
    // "off" keeps a disabled horn distinct from one playing at level 0.
    text += "&horn=" + (s.horn ? wholeNumber (s.hornDb) : std::string ("off"));
    if (s.micA.on)
        text += "&a=" + micLink (s.micA);
    if (s.micB.on)
        text += "&b=" + micLink (s.micB);
    text += "&blend=" + trimmedNumber (s.blend, 3);
    text += std::string ("&align=") + (s.align ? "1" : "0");
    text += std::string ("&invert=") + (s.invert ? "1" : "0");
    text += "&shift=" + trimmedNumber (s.shift, 3);

    // An equaliser that is off but has edited bands still differs from the default, so it is
    // written with "eq=0" and its bands survive.
    if (! (s.eq == State::Eq {}))
    {
        text += std::string ("&eq=") + (s.eq.on ? "1" : "0");
        filterLink (text, "hpf", s.eq.highPass, s.eq.highPassSlope);
        filterLink (text, "lpf", s.eq.lowPass, s.eq.lowPassSlope);
        const State::Eq defaults;
        for (size_t n = 0; n < s.eq.bells.size(); ++n)
        {
            const auto& bell = s.eq.bells[n];
            if (bell == defaults.bells[n])
                continue;
            // Names count from 1, and skipped bands keep their number: if only bells[2] changed,
            // just "bell3" appears.
            text += "&bell" + std::to_string (n + 1) + "=" + wholeNumber (bell.hz) + "," + trimmedNumber (bell.db, 1)
                    + "," + trimmedNumber (bell.q, 2);
        }
    }
    return text;
}
} // namespace ravik
