/*
 * Checks the query-string text that stateLink builds from a State. Whole links are compared with
 * literals after edited() has changed some fields of defaultPresetState(), with a CatalogScope for
 * the guitar catalogue in place. Separate tests cover number text, box names, the optional EQ
 * tail, escaping of ids, and a link built under a comma-decimal locale.
 */
#include "state/Catalog.h"
#include "state/StateLink.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <locale>

namespace ravik
{
namespace
{
// The microphone part is model, x, y, distance and angle. The distance is written times 100, so
// 0.03 appears as 3.
const std::string defaultLink = "cab=1&box=4x12&back=closed&horn=0&a=sm57,-0.3,0,3,0&blend=0.35&align=1&invert=0&shift=0";

State edited (const std::function<void (State&)>& edit)
{
    State s = defaultPresetState();
    edit (s);
    return s;
}

// What stands between "&blend" and the end, or between "&shift=0" and the end, of a link.
std::string tailAfterShift (const std::string& link)
{
    const auto at = link.find ("&shift=");
    // Starts past the "&" of "&shift=" itself; if no other "&" follows, there is no tail.
    const auto next = link.find ('&', at + 1);
    return next == std::string::npos ? std::string() : link.substr (next);
}

TEST (StateLink, NumberText)
{
    struct Case
    {
        double value;
        int decimals;
        const char* text;
    };
    // Zeros at the end of the decimals go, and the point with them, but those of 250 and 100 stay.
    // A value that rounds to zero loses its minus sign: -0.0004 at 3 decimals is "0".
    const Case cases[] = {
        {0.5, 3, "0.5"},   {0.35, 3, "0.35"}, {2.0, 3, "2"},        {-0.0004, 3, "0"},   {250.0, 0, "250"},
        {-0.0, 1, "0"},    {-0.3, 3, "-0.3"}, {100.0, 1, "100"},    {1e300, 0, nullptr}, {2.24, 1, "2.2"},
        {-6.0, 1, "-6"},   {1.25, 2, "1.25"}, {0.7, 2, "0.7"},
    };
    for (const auto& c : cases)
    {
        const std::string text = trimmedNumber (c.value, c.decimals);
        if (c.text == nullptr)
        {
            EXPECT_EQ (text.size(), 301u) << "1e300 printed whole, not cut at a buffer";
        }
        else
        {
            EXPECT_EQ (text, c.text) << c.value << " with " << c.decimals;
        }
    }
}

TEST (StateLink, WholeLinks)
{
    struct Case
    {
        const char* name;
        State state;
        std::string link;
    };
    // The horn level is a whole number, halves going away from zero: 2.5 gives 3 and -0.4 gives 0.
    // A horn that is off gives "off" whatever its level, and a microphone that is off disappears.
    // An empty model is "own", and back is clamped at both ends: 7 to "half", -5 to "own".
    const Case cases[] = {
        {"default preset", defaultPresetState(), defaultLink},
        {"horn off", edited ([] (State& s) { s.horn = false; s.hornDb = -6.0; }),
         "cab=1&box=4x12&back=closed&horn=off&a=sm57,-0.3,0,3,0&blend=0.35&align=1&invert=0&shift=0"},
        {"horn rounds to zero", edited ([] (State& s) { s.hornDb = -0.4; }), defaultLink},
        {"no microphones", edited ([] (State& s) { s.micA.on = false; }),
         "cab=1&box=4x12&back=closed&horn=0&blend=0.35&align=1&invert=0&shift=0"},
        {"every optional part",
         edited ([] (State& s) {
             s.box = "2x12-open";
             s.back = 7;
             s.speaker = "dark";
             s.wall = true;
             s.cone = "paper";
             s.room = "hall";
             s.hornDb = 2.5;
             s.micA.model = "";
             s.micB.on = true;
             s.shift = -0.125;
         }),
         "cab=1&box=2x12-open&back=half&speaker=dark&wall=1&cone=paper&room=hall&horn=3&a=own,-0.3,0,3,0"
         "&b=ribbon,0.4,0,10,0&blend=0.35&align=1&invert=0&shift=-0.125"},
        {"unknown box, back below own", edited ([] (State& s) { s.box = "custom-box"; s.back = -5; }),
         "cab=1&box=custom-box&back=own&horn=0&a=sm57,-0.3,0,3,0&blend=0.35&align=1&invert=0&shift=0"},
    };
    CatalogScope scope (&guitarCatalog());
    for (const auto& c : cases)
        EXPECT_EQ (stateLink (c.state), c.link) << c.name;
}

TEST (StateLink, BoxTextUnderTheGuitarCatalogue)
{
    // A short size stands for one box only: "2x12" is the vertical one, so the open one keeps its
    // full id.
    const std::pair<const char*, const char*> cases[] = {
        {"4x12-closed", "4x12"}, {"2x12-vertical", "2x12"}, {"2x12-open", "2x12-open"}, {"1x12-open", "1x12"},
        {"4x10-open", "4x10"},   {"2x10-open", "2x10"},     {"1x10-open", "1x10"},
    };
    CatalogScope scope (&guitarCatalog());
    for (const auto& [box, text] : cases)
    {
        const std::string link = stateLink (edited ([&] (State& s) { s.box = box; }));
        EXPECT_EQ (link.substr (0, link.find ("&back")), std::string ("cab=1&box=") + text) << box;
    }
    EXPECT_EQ (boxIdFor ("8x10"), "");
}

TEST (StateLink, EqParts)
{
    struct Case
    {
        const char* name;
        std::function<void (State::Eq&)> edit;
        std::string tail;
    };
    // A part is written only where it differs from the default, and any difference brings in
    // "eq=", even with the EQ off. The slope counts too, so 24 alone gives "lpf=0,24". NaN equals
    // nothing, so that bell counts as changed. bells[0] is written as bell1.
    const Case cases[] = {
        {"default eq", [] (State::Eq&) {}, ""},
        {"only switched on", [] (State::Eq& e) { e.on = true; }, "&eq=1"},
        {"off with a high-pass", [] (State::Eq& e) { e.highPass = 80.0; }, "&eq=0&hpf=80,12"},
        {"slope only", [] (State::Eq& e) { e.lowPassSlope = 24; }, "&eq=0&lpf=0,24"},
        {"frequencies rounded", [] (State::Eq& e) { e.on = true; e.highPass = 79.5; e.lowPass = 9000.4; },
         "&eq=1&hpf=80,12&lpf=9000,12"},
        {"bells", [] (State::Eq& e) { e.bells[1] = {800.0, -3.0, 1.5}; e.bells[2].q = 0.7; e.bells[0].db = 2.24; },
         "&eq=0&bell1=250,2.2,1&bell2=800,-3,1.5&bell3=3500,0,0.7"},
        {"nan differs", [] (State::Eq& e) { e.bells[0].q = std::nan (""); }, "&eq=0&bell1=250,0,nan"},
    };
    CatalogScope scope (&guitarCatalog());
    for (const auto& c : cases)
    {
        const std::string link = stateLink (edited ([&] (State& s) { c.edit (s.eq); }));
        EXPECT_EQ (tailAfterShift (link), c.tail) << c.name;
    }
}

// Ids come from preset files a user can edit: they must not add keys or split fields.
TEST (StateLink, IdsAreEscaped)
{
    CatalogScope scope (&guitarCatalog());
    // Unescaped, "my box&a=1" would add a second "a" key and "sm57,9" a sixth microphone field.
    // The two bytes of the accented letter are escaped one by one.
    const State s = edited ([] (State& st) {
        st.box = "my box&a=1";
        st.speaker = "x=y";
        st.cone = "p#q";
        st.room = "r\xC3\xA9";
        st.micA.model = "sm57,9";
    });
    EXPECT_EQ (stateLink (s), "cab=1&box=my%20box%26a%3D1&back=closed&speaker=x%3Dy&cone=p%23q&room=r%C3%A9&horn=0"
                              "&a=sm57%2C9,-0.3,0,3,0&blend=0.35&align=1&invert=0&shift=0");
}

struct CommaDecimals : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
};

TEST (StateLink, NumbersIgnoreTheLocale)
{
    // The locale owns the facet made with new and deletes it.
    const std::locale before = std::locale::global (std::locale (std::locale::classic(), new CommaDecimals));
    // Where the system has a comma-decimal C locale, use it too.
    const std::string cBefore = std::setlocale (LC_ALL, nullptr);
    // Changes nothing if the system lacks this locale. The old name was copied into a string
    // first, because a later setlocale may overwrite the buffer it came in.
    std::setlocale (LC_ALL, "de_DE.UTF-8");
    CatalogScope scope (&guitarCatalog());
    const std::string link = stateLink (defaultPresetState());
    // Both locales are put back before the check, so the link is the only thing made under them.
    std::setlocale (LC_ALL, cBefore.c_str());
    std::locale::global (before);
    EXPECT_EQ (link, defaultLink);
}
} // namespace
} // namespace ravik
