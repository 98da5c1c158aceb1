/*
 * Gives the tests two views of a table that do not depend on the library's writer. The table is
 * walked recursively into JSON, which is stored in an OracleCase beside the TOML text the writer
 * produced. A single Python run then parses each text with tomllib and compares the result with
 * that JSON. Both sides go through files in a temporary directory, and an empty answer means
 * agreement.
 */
#pragma once

// Test helpers shared by the TOML and setting tests: a compact dump of a table that does not
// go through our writer, and Python's tomllib as an independent reader of texts we write.

#include "toml/Toml.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmora::toml::testing
{
inline void appendJsonString (std::string& out, std::string_view s)
{
    out += '"';
    for (const char c : s)
    {
        // Where char is signed, a byte such as 0xC3 would be negative and pass the test for
        // control characters. As unsigned it stays above 0x7F and is copied as it is, so UTF-8
        // goes through unescaped.
        const auto b = static_cast<unsigned char> (c);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (b < 0x20 || b == 0x7F)
        {
            char buffer[8];
            std::snprintf (buffer, sizeof buffer, "\\u%04x", b);
            out += buffer;
        }
        else
            out += c;
    }
    out += '"';
}

inline std::string decimalText (const Decimal& d)
{
    std::string s;
    std::int64_t m = d.mantissa < 0 ? -d.mantissa : d.mantissa;
    std::string digits = std::to_string (m);
    // Pads until at least one digit is left before the point, since the split below counts from
    // the end. Mantissa 5 with 2 digits becomes "005" and then "0.05".
    while (digits.size() <= d.digits)
        digits.insert (digits.begin(), '0');
    // A zero mantissa has no sign of its own, so the flag supplies it: {0, 1, true} gives "-0.0".
    if (d.mantissa < 0 || d.negativeZero)
        s += '-';
    s += digits.substr (0, digits.size() - d.digits);
    s += '.';
    s += digits.substr (digits.size() - d.digits);
    return s;
}

// JSON of a value; decimals become {"$dec": "text"} so the oracle can compare them exactly.
inline void appendJson (std::string& out, const Value& v);

inline void appendJson (std::string& out, const Table& t)
{
    out += '{';
    bool first = true;
    for (const Entry& e : t.entries())
    {
        if (! first)
            out += ',';
        first = false;
        appendJsonString (out, e.key);
        out += ':';
        appendJson (out, e.value);
    }
    out += '}';
}

inline void appendJson (std::string& out, const Value& v)
{
    if (const auto* s = v.asString())
        appendJsonString (out, *s);
    else if (const auto* n = v.asInteger())
        out += std::to_string (*n);
    else if (const auto* d = v.asDecimal())
    {
        out += "{\"$dec\":\"";
        out += decimalText (*d);
        out += "\"}";
    }
    else if (const auto* b = v.asBool())
        out += *b ? "true" : "false";
    else if (const auto* t = v.asTable())
        appendJson (out, *t);
    else
    {
        // Both array kinds share one form, because tomllib returns a list of dicts for an array of
        // tables too.
        out += '[';
        if (const auto* a = v.asArray())
            for (std::size_t i = 0; i < a->size(); ++i)
            {
                if (i != 0)
                    out += ',';
                appendJson (out, (*a)[i]);
            }
        if (const auto* ts = v.asTableArray())
            for (std::size_t i = 0; i < ts->size(); ++i)
            {
                if (i != 0)
                    out += ',';
                appendJson (out, (*ts)[i]);
            }
        out += ']';
    }
}

inline std::string json (const Table& t)
{
    std::string out;
    appendJson (out, t);
    return out;
}

// Has python3's tomllib read every text and found the values of its expected JSON? Returns
// an empty string when it agrees, else what tomllib said. One interpreter for all texts.
struct OracleCase
{
    std::string text;
    std::string expectedJson;
};

inline std::string tomllibDisagreement (const std::vector<OracleCase>& cases)
{
    namespace fs = std::filesystem;
    // The process id keeps test programs that run at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tomllib-oracle-" + std::to_string (::getpid()));
    fs::create_directories (dir);
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before Python starts. Binary mode keeps the bytes exactly as the writer made them.
        std::ofstream (dir / (std::to_string (i) + ".toml"), std::ios::binary) << cases[i].text;
        std::ofstream (dir / (std::to_string (i) + ".json"), std::ios::binary) << cases[i].expectedJson;
    }
    // The script is passed to the shell inside single quotes, so it must not contain one itself.
    // It decodes the TOML from raw bytes because read_text would translate carriage returns.
    const char* script = R"PY(
import json, sys, tomllib, pathlib
def dec(o):
    return float(o["$dec"]) if set(o) == {"$dec"} else o
d = pathlib.Path(sys.argv[1]); bad = []
for i in range(int(sys.argv[2])):
    text = (d / f"{i}.toml").read_bytes().decode("utf-8")
    want = json.loads((d / f"{i}.json").read_text("utf-8"), object_hook=dec)
    try:
        got = tomllib.loads(text)
    except Exception as e:
        bad.append(f"case {i}: {e}"); continue
    if got != want:
        bad.append(f"case {i}: tomllib read {got!r}, expected {want!r}")
out = "\n".join(bad)
(d / "result.txt").write_text(out, "utf-8")
)PY";
    const std::string command = "python3 -c '" + std::string (script) + "' '" + dir.string() + "' "
                                + std::to_string (cases.size());
    const int status = std::system (command.c_str());
    std::string result;
    // A mismatch does not change the exit status, it only fills result.txt. A non-zero status
    // means the script did not finish, for example because python3 or tomllib is not installed.
    if (status != 0)
        result = "python3 failed with status " + std::to_string (status);
    else
    {
        std::ifstream in (dir / "result.txt", std::ios::binary);
        result.assign (std::istreambuf_iterator<char> (in), {});
    }
    fs::remove_all (dir);
    return result;
}
} // namespace velmora::toml::testing
