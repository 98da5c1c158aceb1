#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravik::synth
{
// One section of the cabinet data text: key to raw value text, ordered by key.
using Section = std::map<std::string, std::string>;

// The parsed cabinet data: (name, section) in text order, option sections already laid
// over their targets. Names may repeat; two sections of one name stay two entries.
using Table = std::vector<std::pair<std::string, Section>>;

struct Point
{
    double x = 0.0;
    double y = 0.0;

    bool operator==(const Point&) const = default;
};

// A (frequency, Q, level) triple of the data: a peak in dB or a mode's amplitude.
struct Triple
{
    double hz = 0.0;
    double q = 0.0;
    double gain = 0.0;

    bool operator==(const Triple&) const = default;
};

// The built-in cabinet data, parsed on the first call (from any thread; concurrent first
// callers wait for the one parse) and kept unchanged until the process ends.
const Table& parseTable();

// Parses a cabinet data text. Option sections whose group is listed in switchedOff are
// dropped; the others are laid over every section their target names.
Table parseText(std::string_view text, const std::vector<std::string>& switchedOff = {});

// The flattened view of every section called `name` with everything it inherits.
// Callers pass depth 0; inheritance deeper than eight levels is cut (which also ends
// a cycle). An unknown name gives an empty section.
Section resolve(const Table& table, const std::string& name, int depth);

// Whether the data describes the cabinet `box` (a State box id), i.e. holds its cap
// section. A cabinet that is not there yields a Cab without drivers and so a silent
// IR, which callers should refuse rather than present as a result.
bool hasCabinet(const Table& table, const std::string& box);

// Accessors on a resolved section. None fails; malformed numbers read as 0 or as their
// leading number, independent of the process locale.
double number(const Section& section, const std::string& key, double fallback);
std::string text(const Section& section, const std::string& key, std::string fallback);
std::vector<double> numbers(std::string_view value);
std::vector<Triple> triples(const Section& section, const std::string& key);
std::vector<Point> points(const Section& section, const std::string& key);
std::pair<double, double> range(const Section& section, const std::string& key, double lo, double hi);

// The longest leading decimal number of a text (blanks before it skipped), 0 when there
// is none. Always finite: a number beyond the range of double reads as 0.
double decimal(std::string_view text);

std::string trim(std::string s);      // blanks
std::string trimWhite(std::string s); // blanks, tabs and carriage returns
} // namespace ravik::synth
