/*
 * Checks that a State survives the trip through its TOML text, and which texts are refused. Many
 * cases make one replacement in defaultText or eqText, read the result with stateFromToml and
 * compare it with a State edited by hand; others go from State to text and back. Both directions
 * round to the digits of each key, so that equal settings give equal texts. A refusal is an empty
 * optional when reading and an empty string when writing. The last tests look at the issue list,
 * the decimal conversion and agreement with Python's tomllib.
 */
#include "state/StateToml.h"
#include "toml/TomlOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using ravik::State;
using ravik::stateFromToml;
using ravik::stateToToml;

namespace
{
// The exact text of defaultPresetState(). Settings have a fixed number of decimals: none for
// horn_db, one for angle, three for the others. speaker, wall, cone, room and [eq] are left out at
// their defaults. shift belongs to [mic.b], so it has to stay inside that table.
const char* const defaultText = "ravik = 1\n"
                                "box = \"4x12-closed\"\n"
                                "back = \"closed\"\n"
                                "horn = true\n"
                                "horn_db = 0\n"
                                "blend = 0.350\n"
                                "align = true\n"
                                "invert = false\n"
                                "\n"
                                "[mic.a]\n"
                                "on = true\n"
                                "model = \"sm57\"\n"
                                "x = -0.300\n"
                                "y = 0.000\n"
                                "distance = 0.030\n"
                                "angle = 0.0\n"
                                "\n"
                                "[mic.b]\n"
                                "on = false\n"
                                "model = \"ribbon\"\n"
                                "x = 0.400\n"
                                "y = 0.000\n"
                                "distance = 0.100\n"
                                "angle = 0.0\n"
                                "shift = 0.000\n";

// Appended straight to defaultText, so it opens with the blank line before its header. Apart from
// "on", the values are the EQ defaults.
const char* const eqText = "\n"
                           "[eq]\n"
                           "on = true\n"
                           "high_pass = 0\n"
                           "low_pass = 0\n"
                           "high_pass_slope = 12\n"
                           "low_pass_slope = 12\n"
                           "\n"
                           "[eq.bell1]\n"
                           "hz = 250\n"
                           "db = 0.0\n"
                           "q = 1.00\n"
                           "\n"
                           "[eq.bell2]\n"
                           "hz = 800\n"
                           "db = 0.0\n"
                           "q = 1.00\n"
                           "\n"
                           "[eq.bell3]\n"
                           "hz = 3500\n"
                           "db = 0.0\n"
                           "q = 1.00\n";

// The text with the first `from` replaced (or, when `to` is empty, removed).
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    // The first match decides what a short pattern hits: "on = true" is the one in [mic.a], "q =
    // 1.00" the one in bell1. A pattern that is not found fails the test, so a case cannot pass
    // unnoticed on an unedited text.
    const std::size_t at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}

std::string defaultWith (const std::string& from, const std::string& to)
{
    return replaced (defaultText, from, to);
}
} // namespace

TEST (StateToml, DefaultPresetTextAndReadBack)
{
    const State preset = ravik::defaultPresetState();
    const std::string text = stateToToml (preset);
    EXPECT_EQ (text, defaultText);
    EXPECT_EQ (std::count (text.begin(), text.end(), '\n'), 25);
    EXPECT_EQ (stateFromToml (text), preset);
}

TEST (StateToml, DefaultConstructedAndEqTexts)
{
    const std::string fresh = stateToToml (State {});
    EXPECT_NE (fresh.find ("back = \"own\"\n"), std::string::npos);
    // The slice stops at [mic.b] because that table does have a model line; microphone A's empty
    // model writes none.
    const std::string micA = fresh.substr (fresh.find ("[mic.a]"), fresh.find ("[mic.b]") - fresh.find ("[mic.a]"));
    EXPECT_EQ (micA.find ("model"), std::string::npos);
    EXPECT_NE (fresh.find ("[mic.b]\non = false\nmodel = \"u87\"\n"), std::string::npos);
    EXPECT_FALSE (stateFromToml (fresh)); // its box is empty

    State eqOn = ravik::defaultPresetState();
    eqOn.eq.on = true;
    // Switching the EQ on writes the whole section, default values included.
    EXPECT_EQ (stateToToml (eqOn), std::string (defaultText) + eqText);
    EXPECT_EQ (stateFromToml (stateToToml (eqOn)), eqOn);
}

// Values finer than the text are rounded, while one that cannot be written empties the whole
// result. That holds even for the distance of microphone B, which is off in this preset. A NaN
// horn level is the exception and writes 0.
TEST (StateToml, WritingRoundsAndRefuses)
{
    using Edit = std::function<void (State&)>;
    struct Case
    {
        const char* name;
        Edit edit;
        const char* line; // expected in the text; nullptr: the text is empty
        Edit readBack;    // what the text reads back as, applied to the same default
    };
    // Halves go away from zero, so -2.5 becomes -3; 0.12345 at three digits becomes 0.123; back 9
    // is clamped to 3, "half".
    const Case cases[] = {
        {"horn level rounds half away from zero", [] (State& s) { s.hornDb = -2.5; }, "horn_db = -3\n",
         [] (State& s) { s.hornDb = -3.0; }},
        {"blend rounds to three digits", [] (State& s) { s.blend = 0.12345; }, "blend = 0.123\n",
         [] (State& s) { s.blend = 0.123; }},
        {"negative zero is a plain zero", [] (State& s) { s.blend = -0.0; }, "blend = 0.000\n",
         [] (State& s) { s.blend = 0.0; }},
        {"a tiny negative rounds to a plain zero", [] (State& s) { s.micA.y = -0.0004; }, "y = 0.000\n",
         [] (State& s) { s.micA.y = 0.0; }},
        {"back out of its range is clamped", [] (State& s) { s.back = 9; }, "back = \"half\"\n",
         [] (State& s) { s.back = 3; }},
        {"optional strings and the wall", [] (State& s) { s.speaker = "bright", s.cone = "paper", s.room = "r", s.wall = true; },
         "speaker = \"bright\"\nwall = true\ncone = \"paper\"\nroom = \"r\"\nhorn = true\n", {}},
        {"NaN blend", [] (State& s) { s.blend = std::numeric_limits<double>::quiet_NaN(); }, nullptr, {}},
        {"infinite distance", [] (State& s) { s.micB.distance = INFINITY; }, nullptr, {}},
        {"huge shift", [] (State& s) { s.shift = 1e13; }, nullptr, {}},
        {"NaN horn level writes 0", [] (State& s) { s.hornDb = NAN; }, "horn_db = 0\n",
         [] (State& s) { s.hornDb = 0.0; }},
    };
    for (const auto& c : cases)
    {
        State s = ravik::defaultPresetState();
        c.edit (s);
        const std::string text = stateToToml (s);
        if (c.line == nullptr)
        {
            EXPECT_EQ (text, "") << c.name;
            continue;
        }
        EXPECT_NE (text.find (c.line), std::string::npos) << c.name << "\n" << text;
        // Without readBack the edited State itself must come back. With it, edit and then readBack
        // run on a fresh default, so the rounded value replaces the raw one. The NaN case needs
        // this, since NaN never compares equal.
        State expected = s;
        if (c.readBack)
        {
            expected = ravik::defaultPresetState();
            c.edit (expected);
            c.readBack (expected);
        }
        EXPECT_EQ (stateFromToml (text), expected) << c.name;
    }

    // Equal settings, equal texts.
    State minusZero = ravik::defaultPresetState();
    // -0.0 equals 0.0, so the two States are equal and must give the same bytes; a sign kept from
    // the double would print "-0.000".
    minusZero.micA.y = -0.0;
    minusZero.shift = -0.0;
    EXPECT_EQ (minusZero, ravik::defaultPresetState());
    EXPECT_EQ (stateToToml (minusZero), defaultText);
}

TEST (StateToml, OnlyTheMicHeaderIsRemoved)
{
    // Ids come from files a user can edit; one holding the header's own characters must
    // come back unchanged.
    const std::string trap = "[mic]\n\n[mic.a]";
    State s = ravik::defaultPresetState();
    // The trap goes into ids written before the microphone tables and into one written after
    // [mic.a], so it surrounds the real header.
    s.box = trap;
    s.speaker = trap;
    s.micB.model = "x" + trap;
    const std::string text = stateToToml (s);
    ASSERT_NE (text, "");
    EXPECT_EQ (stateFromToml (text), s) << text;
    // No bare [mic] line may remain: [mic.a] follows the blank line after invert directly.
    EXPECT_NE (text.find ("invert = false\n\n[mic.a]\n"), std::string::npos) << text;
}

TEST (StateToml, Reading)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::function<void (State&)> expected; // applied to the default preset; empty: no State
    };
    // For texts with something unusual in them that still read as the default preset.
    auto same = [] (State&) {};
    // One bad value refuses the whole text, as does a missing or empty box, or a ravik that is not
    // the integer 1 (1.0 does not count). Unknown keys and tables are passed over, and an unknown
    // word for back becomes -1. Decimal keys also take integers, so blend = 1 works, but horn_db
    // takes no decimal. Limits are inclusive: -12 passes, -13 does not. They apply before
    // rounding: blend = 1.0001 is refused although it would round to 1.000.
    const Case cases[] = {
        {"only ravik and box", "ravik = 1\nbox = \"2x12-open\"\n",
         [] (State& s) { s = State {}; s.box = "2x12-open"; }},
        {"no ravik", defaultWith ("ravik = 1\n", ""), {}},
        {"ravik = 2", defaultWith ("ravik = 1", "ravik = 2"), {}},
        {"ravik = 1.0", defaultWith ("ravik = 1", "ravik = 1.0"), {}},
        {"no box", defaultWith ("box = \"4x12-closed\"\n", ""), {}},
        {"empty box", defaultWith ("\"4x12-closed\"", "\"\""), {}},
        {"box not a string", defaultWith ("\"4x12-closed\"", "412"), {}},
        {"not a document", "ravik = 1\nbox = \"x", {}},
        {"preset file with its own keys first",
         std::string ("name = \"Default\"\nstyle = \"Clean\"\n") + defaultText, same},
        {"horn_db as a decimal", defaultWith ("horn_db = 0", "horn_db = -3.0"), {}},
        {"horn_db below its range", defaultWith ("horn_db = 0", "horn_db = -13"), {}},
        {"horn_db at its lowest", defaultWith ("horn_db = 0", "horn_db = -12"), [] (State& s) { s.hornDb = -12; }},
        {"blend past 1", defaultWith ("blend = 0.350", "blend = 1.0001"), {}},
        {"blend as an integer", defaultWith ("blend = 0.350", "blend = 1"), [] (State& s) { s.blend = 1; }},
        {"blend as a string", defaultWith ("blend = 0.350", "blend = \"1\""), {}},
        {"huge integer blend", defaultWith ("blend = 0.350", "blend = 900719925474100"), {}},
        {"distance at its lowest", defaultWith ("distance = 0.030", "distance = 0.001"),
         [] (State& s) { s.micA.distance = 0.001; }},
        {"distance zero", defaultWith ("distance = 0.030", "distance = 0.000"), {}},
        {"angle past 90", defaultWith ("angle = 0.0\n\n", "angle = 90.1\n\n"), {}},
        {"shift at its highest", defaultWith ("shift = 0.000", "shift = 2"), [] (State& s) { s.shift = 2; }},
        {"negative zero reads as zero", defaultWith ("shift = 0.000", "shift = -0.0"), same},
        {"unknown back", defaultWith ("\"closed\"", "\"diagonal\""), [] (State& s) { s.back = -1; }},
        {"back as a number", defaultWith ("\"closed\"", "3"), {}},
        {"mic not a table", "ravik = 1\nbox = \"b\"\nmic = 1\n", {}},
        {"mic.a an array of tables", "ravik = 1\nbox = \"b\"\n[[mic.a]]\n", {}},
        {"mic on as a string", defaultWith ("on = true", "on = \"true\""), {}},
        {"unknown keys anywhere", defaultWith ("invert = false\n", "invert = false\nnote = 1\n[eq.bell2]\ngain = 2\n[mic.c]\n"),
         [] (State&) {}},
        {"unknown key inside mic.a", defaultWith ("angle = 0.0\n\n", "angle = 0.0\nc = 1\n\n"), same},
    };
    for (const auto& c : cases)
    {
        const std::optional<State> got = stateFromToml (c.text);
        if (! c.expected)
        {
            EXPECT_FALSE (got) << c.name;
            continue;
        }
        State expected = ravik::defaultPresetState();
        c.expected (expected);
        // An empty optional is unequal to any State, so an unexpected refusal fails here without
        // being dereferenced.
        EXPECT_EQ (got, expected) << c.name;
    }
}

TEST (StateToml, EveryAcceptedStateComesBackEqual)
{
    // Each text is accepted; what it reads as is given by hand, and that State must write a
    // text that reads back as the same State and writes the same text again.
    struct Case
    {
        const char* name;
        std::string text;
        std::function<void (State&)> expected; // applied to the default preset
    };
    const std::string eqOn = std::string (defaultText) + eqText;
    // For edits inside the EQ section. To switch the EQ off, a pattern must take in the line after
    // "on = true", as those words alone would hit [mic.a].
    auto eqWith = [&] (const std::string& from, const std::string& to) { return replaced (eqOn, from, to); };
    // Rounding already happens on reading: x = -0.30049 gives -0.300 and -0.3005 gives -0.301.
    // Frequencies go to whole hertz, so 0.4999 is 0, which is off, and 0.5 is 1. q = 0.105 becomes
    // 0.11 and db = -0.05 becomes -0.1. If the reader kept the raw value, the State would differ
    // from the one its own text gives back. With the EQ off, a high_pass of 0.3 must likewise
    // leave the default EQ.
    const Case cases[] = {
        {"microphone B on the cabinet's own microphone", defaultWith ("model = \"ribbon\"", "model = \"\""),
         [] (State& s) { s.micB.model.clear(); }},
        {"microphone A on the cabinet's own microphone", defaultWith ("model = \"sm57\"\n", ""),
         [] (State& s) { s.micA.model.clear(); }},
        {"both on the cabinet's own microphone",
         replaced (defaultWith ("model = \"sm57\"", "model = \"\""), "model = \"ribbon\"", "model = \"\""),
         [] (State& s) { s.micA.model.clear(), s.micB.model.clear(); }},
        {"a low-pass below the lowest written frequency is off", eqWith ("low_pass = 0", "low_pass = 0.125"),
         [] (State& s) { s.eq.on = true; }},
        {"a high-pass just below half a hertz is off", eqWith ("high_pass = 0", "high_pass = 0.4999"),
         [] (State& s) { s.eq.on = true; }},
        {"half a hertz is one hertz", eqWith ("low_pass = 0", "low_pass = 0.5"),
         [] (State& s) { s.eq.on = true, s.eq.lowPass = 1; }},
        {"the lowest bell frequency", eqWith ("hz = 250", "hz = 20.4"),
         [] (State& s) { s.eq.on = true, s.eq.bells[0].hz = 20; }},
        {"a fractional EQ value with the EQ off and otherwise default",
         eqWith ("on = true\nhigh_pass = 0", "on = false\nhigh_pass = 0.3"), [] (State&) {}},
        {"a fractional bell with the EQ off",
         replaced (eqWith ("on = true\nhigh_pass = 0", "on = false\nhigh_pass = 0"), "hz = 800", "hz = 800.2"),
         [] (State&) {}},
        {"more digits than written", defaultWith ("x = -0.300", "x = -0.30049"), [] (State&) {}},
        {"rounding half away from zero", defaultWith ("x = -0.300", "x = -0.3005"), [] (State& s) { s.micA.x = -0.301; }},
        {"q to two digits", eqWith ("q = 1.00", "q = 0.105"), [] (State& s) { s.eq.on = true, s.eq.bells[0].q = 0.11; }},
        {"db to one digit", eqWith ("db = 0.0", "db = -0.05"), [] (State& s) { s.eq.on = true, s.eq.bells[0].db = -0.1; }},
        {"angle to one digit", defaultWith ("angle = 0.0", "angle = 89.96"), [] (State& s) { s.micA.angle = 90; }},
        {"a distance that rounds to the lowest", defaultWith ("distance = 0.030", "distance = 0.0014"),
         [] (State& s) { s.micA.distance = 0.001; }},
        {"blend that rounds to one", defaultWith ("blend = 0.350", "blend = 0.99951"), [] (State& s) { s.blend = 1; }},
        {"a tiny negative shift", defaultWith ("shift = 0.000", "shift = -0.0004"), [] (State&) {}},
    };
    for (const auto& c : cases)
    {
        const std::optional<State> first = stateFromToml (c.text);
        State expected = ravik::defaultPresetState();
        c.expected (expected);
        // Stops the test on a refusal, since the lines below read through the optional.
        ASSERT_TRUE (first) << c.name << "\n" << c.text;
        EXPECT_EQ (*first, expected) << c.name;
        // The second lap: the written text must read as the same State and then be written again
        // byte for byte.
        const std::string written = stateToToml (*first);
        ASSERT_NE (written, "") << c.name;
        EXPECT_EQ (stateFromToml (written), first) << c.name << "\n" << written;
        EXPECT_EQ (stateToToml (*stateFromToml (written)), written) << c.name;
    }

    // The same from the other side: States with empty models, as the panel makes them.
    for (const bool a : {false, true})
        for (const bool b : {false, true})
        {
            // State {} has an empty model on microphone A but "u87" on B, so a left-out model line
            // can stand for an empty model on A only. All four combinations are tried.
            State s = ravik::defaultPresetState();
            if (a)
                s.micA.model.clear();
            if (b)
                s.micB.model.clear();
            EXPECT_EQ (stateFromToml (stateToToml (s)), s) << a << b;
        }
}

TEST (StateToml, SlopesSnap)
{
    struct Case
    {
        int written;
        std::optional<int> read;
    };
    // A slope goes to the nearest of 6, 12, 24 and 48, and one exactly halfway goes up: 9 to 12,
    // 18 to 24, 36 to 48. Values outside 6 to 48 are refused, not snapped, so 5 and 49 give no
    // State.
    const Case cases[] = {{6, 6}, {8, 6}, {9, 12}, {17, 12}, {18, 24}, {20, 24}, {35, 24}, {36, 48}, {48, 48},
                          {5, std::nullopt}, {49, std::nullopt}};
    for (const auto& c : cases)
    {
        std::string text = std::string (defaultText) + eqText;
        const std::string line = "high_pass_slope = " + std::to_string (c.written) + "\n";
        // 21 here and 20 below are the lengths of the replaced lines with their newlines; a
        // changed pattern needs a changed length.
        text.replace (text.find ("high_pass_slope = 12\n"), 21, line);
        text.replace (text.find ("low_pass_slope = 12\n"), 20, "low_pass_slope = " + std::to_string (c.written) + "\n");
        const std::optional<State> got = stateFromToml (text);
        if (! c.read)
        {
            EXPECT_FALSE (got) << c.written;
            continue;
        }
        ASSERT_TRUE (got) << c.written;
        EXPECT_EQ (got->eq.highPassSlope, *c.read) << c.written;
        EXPECT_EQ (got->eq.lowPassSlope, *c.read) << c.written;
    }
}

TEST (StateToml, IssuesNameTheirKeyAndPlace)
{
    const auto parsed = velmora::toml::parse ("ravik = 1\nblend = 2\nnote = 1\n[mic.a]\n\"a b\" = 1\nx = \"far\"\n"
                                              "[eq.bell2]\ngain = 1\nq = 0.05\n");
    ASSERT_TRUE (parsed.ok());
    ravik::StateFields fields;
    const auto issues = ravik::readStateDocument (*parsed.table(), fields, true);

    struct Expected
    {
        int kind;
        bool tolerated;
        std::string path;
        int line, column;
    };
    const std::vector<Expected> expected = {
        {ravik::StateIssue::missing, false, "box", 1, 1},
        {ravik::StateIssue::outOfRange, false, "blend", 2, 9},
        {ravik::StateIssue::wrongKind, false, "mic.a.x", 6, 5},
        {ravik::StateIssue::unrecognised, true, "mic.a.\"a b\"", 5, 1},
        {ravik::StateIssue::outOfRange, false, "eq.bell2.q", 9, 5},
        {ravik::StateIssue::unrecognised, true, "eq.bell2.gain", 8, 1},
        {ravik::StateIssue::unrecognised, true, "note", 3, 1},
    };
    // Fatal on a mismatch, because the loop indexes issues by the size of expected.
    ASSERT_EQ (issues.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (issues[i].kind, expected[i].kind) << i;
        EXPECT_EQ (issues[i].tolerated, expected[i].tolerated) << i;
        EXPECT_EQ (issues[i].path, expected[i].path) << i;
        EXPECT_EQ (issues[i].position.line, expected[i].line) << i;
        EXPECT_EQ (issues[i].position.column, expected[i].column) << i;
    }
}

TEST (StateToml, DecimalsFromDoubles)
{
    struct Case
    {
        double x;
        int digits;
        velmora::toml::Decimal expected;
    };
    // The result is a whole number and its count of decimals: 0.35 at 3 digits is {350, 3}. Halves
    // go away from zero, so 0.0005 gives 1, while -0.0004 gives 0. Input that is not converted
    // gives {0, 0}: 0 or 10 digits, NaN, or 9007199254740992 (2 to the power 53) at one digit. A
    // real zero keeps its digits, as in {0, 1}.
    const Case cases[] = {
        {0.35, 3, {350, 3}},
        {-0.3, 3, {-300, 3}},
        {0.0005, 3, {1, 3}},
        {-0.0005, 3, {-1, 3}},
        {-0.0004, 3, {0, 3}},
        {-0.0, 1, {0, 1}},
        {2.5, 0, {0, 0}},
        {1.0, 10, {0, 0}},
        {NAN, 2, {0, 0}},
        {9007199254740992.0, 1, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ravik::toDecimal (c.x, c.digits), c.expected) << c.x << " with " << c.digits;
}

TEST (StateToml, TomllibReadsEveryTextWeWrite)
{
    State eqOn = ravik::defaultPresetState();
    eqOn.eq = {true, 80, 9000, 24, 48, {{{120, -3.5, 0.71}, {800, 2, 1.5}, {5000, -24, 20}}}};
    State odd = ravik::defaultPresetState();
    // One id with the characters that need escaping in a TOML string, plus the text of table
    // headers; the model below adds non-ASCII UTF-8.
    odd.box = "q\"uote\\back\tslash\nline [mic]\n\n[mic.a]";
    odd.micA.model = "\xC3\xA9t\xC3\xA9";
    odd.blend = 1;
    odd.micA.x = -1.5;
    std::vector<velmora::toml::testing::OracleCase> oracle;
    for (const State& s : {ravik::defaultPresetState(), State {}, eqOn, odd})
    {
        const std::string text = stateToToml (s);
        const auto parsed = velmora::toml::parse (text);
        ASSERT_TRUE (parsed.ok()) << text;
        // Each text is kept with our own parser's reading of it as JSON. The whole batch goes to
        // tomllib in one call at the end, where an empty answer means no disagreement.
        oracle.push_back ({text, velmora::toml::testing::json (*parsed.table())});
        // State {} has an empty box: its text must still parse as TOML, but stateFromToml refuses
        // it.
        if (! s.box.empty())
        {
            EXPECT_EQ (stateFromToml (text), s);
        }
    }
    EXPECT_EQ (velmora::toml::testing::tomllibDisagreement (oracle), "");
}
