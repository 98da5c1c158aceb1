/*
 * Turns line-based text of named key/value sections into a table and answers typed questions about
 * it. The text is read into sections in one pass, then option sections are laid over their
 * targets; the built-in text goes through this once and stays cached for the process. A caller
 * resolves a name to flatten its inherited keys into one section, then reads single values, lists
 * or ranges from it. All numeric accessors end in the same decimal conversion.
 */
#include "synth/Table.h"

#include "tessaly_resources.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <mutex>

namespace ravik::synth
{
namespace
{
bool isBlank(char c)
{
    return c == ' ';
}
bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Narrows a window from both ends and copies what is left. Text made only of dropped characters
// stops at begin == end and comes back empty.
template <typename Pred>
std::string trimBy(std::string s, Pred drop)
{
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && drop(s[begin]))
        ++begin;
    while (end > begin && drop(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

// An option section held back during parsing: the name it overlays and the keys it brings.
struct Option
{
    std::string target;
    Section pairs;
};

// "option <group>: <target>" with the group and target trimmed of blanks only.
bool splitOption(const std::string& name, std::string& group, std::string& target)
{
    static constexpr std::string_view prefix = "option ";
    if (name.size() < prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    // "option wood: big cap" gives group "wood" and target "big cap". A name without a colon is
    // left to be an ordinary section.
    const auto colon = name.find(':', prefix.size());
    if (colon == std::string::npos)
        return false;
    group = trim(name.substr(prefix.size(), colon - prefix.size()));
    target = trim(name.substr(colon + 1));
    return true;
}

std::string_view builtInText()
{
    // The result is a view onto the embedded bytes, not a copy. When no blob matches it is empty,
    // and parsing it yields an empty table.
    for (int i = 0; i < ravik::embedded::blobCount; ++i)
    {
        const auto& blob = ravik::embedded::blobs[i];
        if (std::string_view(blob.file) == "cabinets.txt")
            return {reinterpret_cast<const char*>(blob.data), static_cast<size_t>(blob.size)};
    }
    return {};
}
} // namespace

std::string trim(std::string s)
{
    return trimBy(std::move(s), isBlank);
}
std::string trimWhite(std::string s)
{
    return trimBy(std::move(s), isWhite);
}

double decimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // The sign is taken here because std::from_chars rejects a leading '+'. A second sign fails
    // the test below, so "+-5" reads as 0 while "-.5" reads as -0.5.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Only digits and a point start a number here: no "inf", "nan" or hexadecimal, which
    // a general conversion would accept.
    const bool starts = i < text.size() &&
                        (isDigit(text[i]) || (text[i] == '.' && i + 1 < text.size() && isDigit(text[i + 1])));
    if (!starts)
        return 0.0;
    double value = 0.0;
    // Conversion stops at the first character that does not fit, so "3.5dB" gives 3.5. A value out
    // of range, such as "1e999", sets the error and gives 0.
    const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    if (error != std::errc() || !std::isfinite(value))
        return 0.0;
    return negative ? -value : value;
}

Table parseText(std::string_view input, const std::vector<std::string>& switchedOff)
{
    std::vector<std::pair<std::string, Section>> read;
    size_t pos = 0;
    while (pos <= input.size())
    {
        auto lineEnd = input.find('\n', pos);
        if (lineEnd == std::string_view::npos)
            lineEnd = input.size();
        std::string line(input.substr(pos, lineEnd - pos));
        pos = lineEnd + 1;

        // The comment is cut before the line is looked at, so a '#' also ends a header or a value;
        // there is no quoting.
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        line = trimWhite(std::move(line));
        if (line.empty())
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2)
        {
            read.emplace_back(trimWhite(line.substr(1, line.size() - 2)), Section{});
            continue;
        }
        const auto eq = line.find('=');
        // A line without '=' is skipped silently, as is a pair before the first header, which has
        // no section to go to.
        if (eq == std::string::npos || read.empty())
            continue;
        // Only the first '=' separates, so "a = b=c" stores "b=c" under "a". A key repeated in one
        // section keeps its last value.
        read.back().second[trimWhite(line.substr(0, eq))] = trimWhite(line.substr(eq + 1));
    }

    Table table;
    // Options wait here until every plain section is in the table, so an option may stand before
    // its target in the text.
    std::vector<Option> options;
    for (auto& [name, section] : read)
    {
        std::string group, target;
        if (!splitOption(name, group, target))
        {
            table.emplace_back(std::move(name), std::move(section));
            continue;
        }
        bool off = false;
        for (const auto& g : switchedOff)
            off = off || g == group;
        if (!off)
            options.push_back({std::move(target), std::move(section)});
    }
    // Applied in text order: of two options setting one key on the same target, the later wins. An
    // option's "label" never reaches the target.
    for (const auto& option : options)
        for (auto& [name, section] : table)
            if (name == option.target)
                for (const auto& [key, value] : option.pairs)
                    if (key != "label")
                        section[key] = value;
    return table;
}

const Table& parseTable()
{
    // Groups of options switched off for comparison; nothing in the product fills it.
    static const std::vector<std::string> switchedOff;
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<const Table>> cache;

    // Held across lookup and parse, as both touch the shared cache. The returned reference
    // outlives the lock because entries are neither erased nor replaced.
    const std::scoped_lock guard(lock);
    std::string key;
    // The newline before each group keeps lists apart: {"a", "b"} gives "\na\nb" but {"ab"} gives
    // "\nab".
    for (const auto& group : switchedOff)
        key += "\n" + group;
    auto& slot = cache[key];
    if (!slot)
        slot = std::make_unique<const Table>(parseText(builtInText(), switchedOff));
    return *slot;
}

namespace
{
// One resolution, with each (name, depth) flattened once: a section that names the same
// parent many times, at every level, would otherwise cost that count to the eighth power.
// What a name resolves to at a depth depends on nothing else, so reusing it changes nothing.
class Resolver
{
public:
    explicit Resolver(const Table& t)
        : table(t)
    {
    }

    // Merges by overwriting: for each section of this name in table order, first its parents from
    // left to right, then its own keys. Own keys beat inherited ones, and a later section of the
    // same name beats an earlier one even with a value it merely inherited.
    Section flatten(const std::string& name, int depth)
    {
        Section result;
        for (const auto& [sectionName, section] : table)
        {
            if (sectionName != name)
                continue;
            // Depths 0 to 7 follow parents; at depth 8 a section contributes only its own keys.
            if (const auto inherit = section.find("inherit"); inherit != section.end() && depth < 8)
            {
                const std::string& list = inherit->second;
                size_t start = 0;
                while (start <= list.size())
                {
                    auto comma = list.find(',', start);
                    if (comma == std::string::npos)
                        comma = list.size();
                    const auto piece = trim(list.substr(start, comma - start));
                    start = comma + 1;
                    if (!piece.empty())
                        for (const auto& [key, value] : parent(piece, depth + 1))
                            result[key] = value;
                }
            }
            for (const auto& [key, value] : section)
                result[key] = value;
        }
        return result;
    }

private:
    // Depth is part of the key because a name met deeper has fewer levels left to inherit. In a
    // cycle each step asks for a deeper slot, so it never waits on its own unfinished one.
    const Section& parent(const std::string& name, int depth)
    {
        auto slot = std::make_pair(name, depth);
        if (const auto known = done.find(slot); known != done.end())
            return known->second;
        auto flat = flatten(name, depth);
        return done.emplace(std::move(slot), std::move(flat)).first->second;
    }

    const Table& table;
    std::map<std::pair<std::string, int>, Section> done;
};
} // namespace

Section resolve(const Table& table, const std::string& name, int depth)
{
    return Resolver(table).flatten(name, depth);
}

bool hasCabinet(const Table& table, const std::string& box)
{
    const auto name = box + " cap";
    for (const auto& entry : table)
        if (entry.first == name)
            return true;
    return false;
}

double number(const Section& section, const std::string& key, double fallback)
{
    const auto it = section.find(key);
    // An empty value counts as missing, whereas unreadable text such as "abc" goes on and reads as
    // 0.
    if (it == section.end() || it->second.empty())
        return fallback;
    return decimal(it->second);
}

std::string text(const Section& section, const std::string& key, std::string fallback)
{
    const auto it = section.find(key);
    return it == section.end() ? std::move(fallback) : it->second;
}

// Blanks, commas and slashes all separate, and a run of them adds nothing: "80/1.2/3, 120" gives
// 80, 1.2, 3, 120. An unreadable token still takes its place as 0, so the numbers after it keep
// their positions.
std::vector<double> numbers(std::string_view value)
{
    std::vector<double> out;
    std::string token;
    auto flush = [&]
    {
        if (!token.empty())
            out.push_back(decimal(token));
        token.clear();
    };
    for (const char c : value)
    {
        if (c == ' ' || c == ',' || c == '/')
            flush();
        else
            token += c;
    }
    flush();
    return out;
}

std::vector<Triple> triples(const Section& section, const std::string& key)
{
    const auto it = section.find(key);
    if (it == section.end() || it->second == "none")
        return {};
    const auto n = numbers(it->second);
    std::vector<Triple> out;
    // Leftover numbers that do not fill a triple are dropped: seven numbers give two triples.
    for (size_t i = 0; i + 3 <= n.size(); i += 3)
        out.push_back({n[i], n[i + 1], n[i + 2]});
    return out;
}

std::vector<Point> points(const Section& section, const std::string& key)
{
    const auto it = section.find(key);
    if (it == section.end())
        return {};
    const auto n = numbers(it->second);
    std::vector<Point> out;
    for (size_t i = 0; i + 2 <= n.size(); i += 2)
        out.push_back({n[i], n[i + 1]});
    return out;
}

std::pair<double, double> range(const Section& section, const std::string& key, double lo, double hi)
{
    const auto it = section.find(key);
    if (it == section.end())
        return {lo, hi};
    const std::string& v = it->second;
    // "80..120" gives 80 and 120, in the order written even if reversed. lo and hi serve only when
    // the key is absent, so an empty value gives 0 and 0.
    if (const auto dots = v.find(".."); v.size() >= 2 && dots != std::string::npos)
        return {decimal(std::string_view(v).substr(0, dots)), decimal(std::string_view(v).substr(dots + 2))};
    const double single = decimal(v);
    return {single, single};
}
} // namespace ravik::synth
