// Our reader and writer side by side with toml++ on the same texts: a typical preset, and
// documents of about 100 KB and 1 MB in the subset both read (decimals, strings, booleans,
// integers, arrays, sub-tables and arrays of tables).

#include "BenchSupport.h"
#include "toml/Toml.h"

#include <toml++/toml.h>

#include <sstream>
#include <string>

namespace
{
const char* const presetText = R"(name = "Default"
style = "Clean"
ravik = 1
box = "4x12-closed"
back = "closed"
horn = true
horn_db = 0
blend = 0.350
align = true
invert = false

[mic.a]
on = true
model = "sm57"
x = -0.300
y = 0.000
distance = 0.030
angle = 0.0

[mic.b]
on = false
model = "ribbon"
x = 0.400
y = 0.000
distance = 0.100
angle = 0.0
shift = 0.000
)";

// One register after another, each a few hundred bytes, until the text reaches the size.
std::string documentOf (std::size_t bytes)
{
    // The header goes in whatever the limit is. The loop tests the size before each register, and
    // a register's number is also its index.
    std::string text = "format = 1\ntitle = \"Session registers\"\n";
    for (int i = 0; text.size() < bytes; ++i)
    {
        const std::string n = std::to_string (i);
        std::string reg = "\n[[register]]\nname = \"Register " + n + " \\u00e9 with a longer description\"\n"
                          "index = " + n + "\nblend = 0." + std::to_string (100 + i % 900) + "\n"
                          "active = " + (i % 2 ? "true" : "false") + "\n"
                          "levels = [0.125, -0.250, 1.500, " + n + ".0]\n"
                          "tags = [\"warm\", \"tight\"]\n"
                          "\n[register.mic]\nmodel = \"sm57\"\nx = -0.300\ny = 0.125\ndistance = 0.030\n"
                          "angle = 12.5\n";
        // Stopping before a register that would overshoot keeps the text within the limit and ends
        // it on a complete register. The large text is built to maxTextBytes itself and must not
        // pass it.
        if (text.size() + reg.size() > bytes)
            break;
        text += reg;
    }
    return text;
}

// The first call builds all three texts, whichever is asked for. Callers fetch theirs before the
// timed loop, so that cost stays out of the results. Values other than 0 and 1 give the large
// text.
const std::string& textFor (int which)
{
    static const std::string preset = presetText;
    static const std::string medium = documentOf (100 * 1024);
    static const std::string large = documentOf (velmora::toml::maxTextBytes);
    return which == 0 ? preset : which == 1 ? medium : large;
}

void setLabel (benchmark::State& state, const std::string& text)
{
    // Call this after the loop, when the iteration count is final. The writers also pass their
    // input text, so their rate is per byte of source, not per byte written.
    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations() * text.size()));
    state.SetLabel (std::to_string (text.size()) + " bytes");
    tessaly::bench::reportPeakMemory (state);
}

void velmoraParse (benchmark::State& state)
{
    const std::string& text = textFor (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        auto result = velmora::toml::parse (text);
        // Without this test a quick refusal would be reported as a fast parse.
        if (! result.ok())
            state.SkipWithError ("refused");
        benchmark::DoNotOptimize (result);
    }
    setLabel (state, text);
}

void tomlplusplusParse (benchmark::State& state)
{
    const std::string& text = textFor (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        // The result lives inside the loop, so freeing the parsed tree is timed too, as in
        // velmoraParse.
        auto result = toml::parse (text);
        benchmark::DoNotOptimize (result);
    }
    setLabel (state, text);
}

void velmoraWrite (benchmark::State& state)
{
    const std::string& text = textFor (static_cast<int> (state.range (0)));
    // Parsed once outside the loop, so that writing alone is timed.
    const auto table = velmora::toml::parse (text);
    for (auto _ : state)
    {
        auto written = velmora::toml::write (*table.table());
        benchmark::DoNotOptimize (written);
    }
    setLabel (state, text);
}

void tomlplusplusWrite (benchmark::State& state)
{
    const std::string& text = textFor (static_cast<int> (state.range (0)));
    const toml::table table = toml::parse (text);
    for (auto _ : state)
    {
        // A new stream for each pass: a reused one would keep growing. Copying the text out with
        // str() is part of the measured time.
        std::ostringstream out;
        out << table;
        auto written = out.str();
        benchmark::DoNotOptimize (written);
    }
    setLabel (state, text);
}
} // namespace

// Argument: 0 the preset text, 1 about 100 KB, 2 about 1 MB.
BENCHMARK (velmoraParse)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (tomlplusplusParse)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (velmoraWrite)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK (tomlplusplusWrite)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
