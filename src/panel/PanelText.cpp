/*
 * Turns numbers into the panel's short labels, measures text, and cuts help text into lines that
 * fit a width. Rounding goes through nearest, which also makes non-finite values harmless to cast.
 * wrapHelp works in two passes, first gathering the paragraphs of one section, then wrapping them
 * with textWidth, so its line breaks follow the installed font measure.
 */
#include "panel/Panel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ravik
{
namespace
{
// "%.*f" as in the "C" locale, whatever the process locale.
std::string fixed (double value, int decimals)
{
    // Room for the largest double, 309 digits before the point, with a sign and the one or two
    // decimals used here.
    char buffer[400];
    const auto r = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string (buffer, r.ptr) : std::string ("0");
}

// Nearest whole number, halves away from zero, kept in a range where the cast is defined.
long long nearest (double value)
{
    if (! std::isfinite (value))
        return 0;
    return static_cast<long long> (std::round (std::clamp (value, -1.0e15, 1.0e15)));
}

std::string trimmedLine (const std::string& line)
{
    size_t begin = 0;
    size_t end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.substr (begin, end - begin);
}

} // namespace

float Panel::textWidth (const std::string& text, float size, float tracking)
{
    const auto& width = ui::look().width;
    // Without an installed measure, each byte counts as 0.6 of the size plus tracking: 10 bytes at
    // size 13 and tracking 0 give 78.
    return width ? width (text, size, tracking) : static_cast<float> (text.size()) * size * (tracking + 0.6f);
}

int Panel::labelWidth (const std::string& text)
{
    return static_cast<int> (nearest (textWidth (text, 13.0f, 0.06f))) + 4;
}

std::string Panel::distanceText (double distanceM)
{
    // The unit is chosen after rounding, so 0.996 m becomes 100 and reads "1.0 m", not "100 cm".
    // Metres then cut the second decimal: 1.29 m gives 129 and "1.2 m".
    const long long n = nearest (distanceM * 100.0);
    if (n < 100)
        return std::to_string (n) + " cm";
    return std::to_string (n / 100) + "." + std::to_string ((n % 100) / 10) + " m";
}

std::string Panel::freqText (float hz)
{
    // Two decimals below 10 kHz and one from there on: 1234 gives "1.23 KHZ", 12345 gives "12.3
    // KHZ".
    if (hz >= 1000.0f)
        return fixed (static_cast<double> (hz) / 1000.0, hz >= 10000.0f ? 1 : 2) + " KHZ";
    return std::to_string (nearest (hz)) + " HZ";
}

std::vector<std::string> Panel::wrapHelp (const char* text, const std::string& key, float width)
{
    std::vector<std::string> paragraphs;
    if (text == nullptr)
        return {};

    const std::string wantedHeader = "[" + key + "]";
    bool inSection = false;
    std::string paragraph;
    auto endParagraph = [&] {
        if (! paragraph.empty())
            paragraphs.push_back (paragraph);
        paragraph.clear();
    };

    const std::string all = text;
    size_t start = 0;
    // Using <= lets a last line without a newline through; start then becomes size + 1 and ends
    // the loop.
    while (start <= all.size())
    {
        size_t end = all.find ('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = trimmedLine (all.substr (start, end - start));
        start = end + 1;

        // Skipped before the blank-line test, so a comment line does not split the paragraph
        // around it.
        if (! line.empty() && line.front() == '#')
            continue;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        {
            if (inSection)
                endParagraph();
            // The whole line must equal the header, case included. Sections that repeat the header
            // add their paragraphs to the same result.
            inSection = line == wantedHeader;
            continue;
        }
        if (! inSection)
            continue;
        if (line.empty())
            endParagraph();
        else
            paragraph += (paragraph.empty() ? "" : " ") + line;
    }
    if (inSection)
        endParagraph();

    std::vector<std::string> lines;
    for (const auto& p : paragraphs)
    {
        // One empty line between paragraphs, none before the first or after the last.
        if (! lines.empty())
            lines.emplace_back();
        std::string current;
        size_t at = 0;
        while (at < p.size())
        {
            size_t next = p.find (' ', at);
            if (next == std::string::npos)
                next = p.size();
            const std::string word = p.substr (at, next - at);
            at = next + 1;
            if (word.empty())
                continue;
            // A word wider than the whole width is still taken here and gets a line to itself, so
            // the loop always moves on.
            if (current.empty())
            {
                current = word;
            }
            else if (textWidth (current + " " + word, 13.0f, 0.0f) <= width)
            {
                current += " " + word;
            }
            else
            {
                lines.push_back (current);
                current = word;
            }
        }
        if (! current.empty())
            lines.push_back (current);
    }
    return lines;
}
} // namespace ravik
