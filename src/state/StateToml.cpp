#include "state/StateToml.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace ravik
{
namespace toml = velmora::toml;

namespace
{
constexpr std::array<const char*, 5> backNames {"own", "closed", "ported", "open", "half"};

// The digits after the point each number is written with. The reader rounds what it reads
// to the same digits, so what plays is what a save writes; frequencies are whole numbers.
constexpr int placeDigits = 3; // x, y and distance
constexpr int angleDigits = 1;
constexpr int shiftDigits = 3;
constexpr int blendDigits = 3;
constexpr int dbDigits = 1;
constexpr int qDigits = 2;
constexpr int hzDigits = 0;

// Round half away from zero to an int; NaN, infinities and values outside the int range give 0.
std::int64_t roundedInteger (double x)
{
    if (! std::isfinite (x) || x < static_cast<double> (INT_MIN) || x > static_cast<double> (INT_MAX))
        return 0;
    return std::lround (x);
}

toml::Value decimalValue (double x, int digits)
{
    return toml::Value::ofDecimal (toDecimal (x, digits));
}

// The mantissa of d at `digits` fraction digits, rounded half away from zero as the writer
// rounds. Only called for values inside a State range, so nothing here can overflow.
std::int64_t roundedMantissa (const toml::Decimal& d, int digits)
{
    std::int64_t scale = 1;
    for (int i = std::min<int> (d.digits, digits); i < std::max<int> (d.digits, digits); ++i)
        scale *= 10;
    if (d.digits <= digits)
        return d.mantissa * scale;
    const std::int64_t magnitude = (std::abs (d.mantissa) + scale / 2) / scale;
    return d.mantissa < 0 ? -magnitude : magnitude;
}

bool isDefaultEq (const State::Eq& eq)
{
    const State::Eq standard;
    return ! eq.on && eq.highPass == 0.0 && eq.lowPass == 0.0 && eq.highPassSlope == 12 && eq.lowPassSlope == 12
           && eq.bells == standard.bells;
}

// The reading context of one table.
class StateTomlReader
{
public:
    StateTomlReader (const toml::Table& t, std::vector<StateIssue>& out, bool tolerate, std::string tablePath)
        : table (t), issues (out), tolerateUnrecognised (tolerate), path (std::move (tablePath)),
          seen (t.size(), false)
    {
    }

    // The keys nobody looked up are reported once, when the table's reading is over.
    ~StateTomlReader() { reportUnrecognised(); }

    void required (std::string_view key)
    {
        if (table.find (key) == 0)
            add (StateIssue::missing, key, table.position);
    }

    void text (std::string_view key, std::string& field)
    {
        if (const toml::Value* v = lookUp (key))
        {
            if (const std::string* s = v->asString())
                field = *s;
            else
                add (StateIssue::wrongKind, key, v->position);
        }
    }

    void flag (std::string_view key, bool& field)
    {
        if (const toml::Value* v = lookUp (key))
        {
            if (const bool* b = v->asBool())
                field = *b;
            else
                add (StateIssue::wrongKind, key, v->position);
        }
    }

    void integer (std::string_view key, std::int64_t& field, std::int64_t lowest, std::int64_t highest)
    {
        if (const toml::Value* v = lookUp (key))
        {
            const std::int64_t* i = v->asInteger();
            if (i == nullptr)
                add (StateIssue::wrongKind, key, v->position);
            else if (*i < lowest || *i > highest)
                add (StateIssue::outOfRange, key, v->position);
            else
                field = *i;
        }
    }

    // An Integer or a Decimal within [lowest, highest], rounded to the digits it is written
    // with: what is read is then exactly what the next save writes and reads back, so a
    // setting never plays one way and saves another (a low-pass of 0.125 Hz plays as an
    // almost silent IR, but saves as 0, which is "off").
    void number (std::string_view key, double& field, double lowest, double highest, int digits)
    {
        const toml::Value* v = lookUp (key);
        if (v == nullptr)
            return;
        toml::Decimal d;
        if (const std::int64_t* i = v->asInteger())
        {
            // As a one-digit decimal, which bounds it well inside the exact range of a double.
            if (*i > 900719925474099 || *i < -900719925474099)
                return add (StateIssue::outOfRange, key, v->position);
            d = {*i * 10, 1, false};
        }
        else if (const toml::Decimal* dec = v->asDecimal())
            d = *dec;
        else
            return add (StateIssue::wrongKind, key, v->position);

        double value = static_cast<double> (d.mantissa) / std::pow (10.0, d.digits);
        if (d.negativeZero)
            value = -0.0;
        if (! (value >= lowest && value <= highest))
            return add (StateIssue::outOfRange, key, v->position);
        field = static_cast<double> (roundedMantissa (d, digits)) / std::pow (10.0, digits);
    }

    // The sub-table under key, or nullptr when it is missing or not a table.
    const toml::Table* subTable (std::string_view key)
    {
        const toml::Value* v = lookUp (key);
        if (v == nullptr)
            return nullptr;
        const toml::Table* t = v->asTable();
        if (t == nullptr)
            add (StateIssue::wrongKind, key, v->position);
        return t;
    }

    std::string childPath (std::string_view key) const
    {
        std::string p = path;
        if (! p.empty())
            p += '.';
        toml::appendKey (p, key);
        return p;
    }

private:
    const toml::Value* lookUp (std::string_view key)
    {
        const std::size_t n = table.find (key);
        if (n == 0)
            return nullptr;
        seen[n - 1] = true; // whatever its kind
        return &table.entries()[n - 1].value;
    }

    void add (int kind, std::string_view key, toml::Position position)
    {
        issues.push_back ({kind, false, childPath (key), position});
    }

    void reportUnrecognised()
    {
        if (reported)
            return;
        reported = true;
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (! seen[i])
            {
                const toml::Entry& e = table.entries()[i];
                issues.push_back ({StateIssue::unrecognised, tolerateUnrecognised, childPath (e.key), e.position});
            }
    }

    const toml::Table& table;
    std::vector<StateIssue>& issues;
    bool tolerateUnrecognised;
    std::string path;
    std::vector<bool> seen;
    bool reported = false;
};

void readMic (StateTomlReader& parent, std::string_view key, State::Mic& mic, double* shift,
              std::vector<StateIssue>& issues, bool tolerate)
{
    const toml::Table* t = parent.subTable (key);
    if (t == nullptr)
        return;
    StateTomlReader r (*t, issues, tolerate, parent.childPath (key));
    r.flag ("on", mic.on);
    r.text ("model", mic.model);
    r.number ("x", mic.x, -1.5, 1.5, placeDigits);
    r.number ("y", mic.y, -1.5, 1.5, placeDigits);
    r.number ("distance", mic.distance, 0.001, 2.0, placeDigits);
    r.number ("angle", mic.angle, 0.0, 90.0, angleDigits);
    if (shift != nullptr)
        r.number ("shift", *shift, -2.0, 2.0, shiftDigits);
}

int snappedSlope (std::int64_t slope)
{
    return slope < 9 ? 6 : slope < 18 ? 12 : slope < 36 ? 24 : 48;
}
} // namespace

toml::Decimal toDecimal (double x, int digits)
{
    const toml::Decimal invalid {0, 0, false};
    if (digits < 1 || digits > toml::maxFractionDigits)
        return invalid;
    const double limit = static_cast<double> (toml::maxDecimalMantissa);
    const double y = std::fabs (x * std::pow (10.0, digits));
    if (! (y >= 0.0 && y <= limit))
        return invalid;
    const double whole = std::trunc (y);
    const double n = y - whole >= 0.5 ? whole + 1.0 : whole;
    if (n > limit)
        return invalid;
    const auto magnitude = static_cast<std::int64_t> (n);
    // No negative zero: -0.0004 and 0.0 are equal settings and must write the same text.
    return {std::signbit (x) ? -magnitude : magnitude, static_cast<std::uint8_t> (digits), false};
}

toml::Table micToToml (const State::Mic& mic, bool emptyModelToo)
{
    toml::Table t;
    t.insert ("on", toml::Value::ofBool (mic.on));
    if (emptyModelToo || ! mic.model.empty())
        t.insert ("model", toml::Value (mic.model));
    t.insert ("x", decimalValue (mic.x, placeDigits));
    t.insert ("y", decimalValue (mic.y, placeDigits));
    t.insert ("distance", decimalValue (mic.distance, placeDigits));
    t.insert ("angle", decimalValue (mic.angle, angleDigits));
    return t;
}

std::string stateToToml (const State& s)
{
    toml::Table root;
    root.insert ("ravik", toml::Value (1));
    root.insert ("box", toml::Value (s.box));
    root.insert ("back", toml::Value (backNames[static_cast<std::size_t> (std::clamp (s.back, -1, 3) + 1)]));
    if (! s.speaker.empty())
        root.insert ("speaker", toml::Value (s.speaker));
    if (s.wall)
        root.insert ("wall", toml::Value::ofBool (true));
    if (! s.cone.empty())
        root.insert ("cone", toml::Value (s.cone));
    if (! s.room.empty())
        root.insert ("room", toml::Value (s.room));
    root.insert ("horn", toml::Value::ofBool (s.horn));
    root.insert ("horn_db", toml::Value (roundedInteger (s.hornDb)));
    root.insert ("blend", decimalValue (s.blend, blendDigits));
    root.insert ("align", toml::Value::ofBool (s.align));
    root.insert ("invert", toml::Value::ofBool (s.invert));

    // The writer puts the plain keys first, so the header of the key-less "mic" table starts
    // right after them and the blank line: its offset comes from the tree, never from searching
    // the text, where a box or model id could hold the same characters.
    const std::optional<std::size_t> plainLength = toml::measure (root);
    if (! plainLength)
        return {};

    toml::Table mic;
    mic.insert ("a", toml::Value (micToToml (s.micA)));
    // Microphone B's model is written even when empty (the cabinet's own microphone): a
    // missing key reads as the record's default for B, "u87", which is another microphone.
    toml::Table b = micToToml (s.micB, true);
    b.insert ("shift", decimalValue (s.shift, shiftDigits));
    mic.insert ("b", toml::Value (std::move (b)));
    root.insert ("mic", toml::Value (std::move (mic)));

    if (! isDefaultEq (s.eq))
    {
        toml::Table eq;
        eq.insert ("on", toml::Value::ofBool (s.eq.on));
        eq.insert ("high_pass", toml::Value (roundedInteger (s.eq.highPass)));
        eq.insert ("low_pass", toml::Value (roundedInteger (s.eq.lowPass)));
        eq.insert ("high_pass_slope", toml::Value (static_cast<std::int64_t> (s.eq.highPassSlope)));
        eq.insert ("low_pass_slope", toml::Value (static_cast<std::int64_t> (s.eq.lowPassSlope)));
        for (std::size_t n = 0; n < s.eq.bells.size(); ++n)
        {
            const State::Bell& bell = s.eq.bells[n];
            toml::Table t;
            t.insert ("hz", toml::Value (roundedInteger (bell.hz)));
            t.insert ("db", decimalValue (bell.db, dbDigits));
            t.insert ("q", decimalValue (bell.q, qDigits));
            eq.insert ("bell" + std::to_string (n + 1), toml::Value (std::move (t)));
        }
        root.insert ("eq", toml::Value (std::move (eq)));
    }

    std::optional<std::string> text = toml::write (root);
    if (! text)
        return {};
    constexpr std::string_view micHeader = "[mic]\n\n";
    const std::size_t at = *plainLength + 1;
    if (text->size() < at + micHeader.size() || text->compare (at, micHeader.size(), micHeader) != 0)
        return {}; // the writer's layout changed; refuse rather than cut the wrong bytes
    text->erase (at, micHeader.size());
    return std::move (*text);
}

std::vector<StateIssue> readStateDocument (const toml::Table& root, StateFields& f, bool tolerate)
{
    std::vector<StateIssue> issues;
    {
        StateTomlReader r (root, issues, tolerate, "");
        State& s = f.state;
        std::int64_t format = 1;
        r.required ("ravik");
        r.integer ("ravik", format, 1, 1);
        r.required ("box");
        r.text ("box", s.box);
        r.text ("back", f.back);
        r.text ("speaker", s.speaker);
        r.flag ("wall", s.wall);
        r.text ("cone", s.cone);
        r.text ("room", s.room);
        r.flag ("horn", s.horn);
        r.integer ("horn_db", f.hornDb, -12, 0);
        r.number ("blend", s.blend, 0.0, 1.0, blendDigits);
        r.flag ("align", s.align);
        r.flag ("invert", s.invert);

        if (const toml::Table* mic = r.subTable ("mic"))
        {
            StateTomlReader m (*mic, issues, tolerate, r.childPath ("mic"));
            readMic (m, "a", s.micA, nullptr, issues, tolerate);
            readMic (m, "b", s.micB, &s.shift, issues, tolerate);
        }
        if (const toml::Table* eq = r.subTable ("eq"))
        {
            StateTomlReader e (*eq, issues, tolerate, r.childPath ("eq"));
            e.flag ("on", s.eq.on);
            e.number ("high_pass", s.eq.highPass, 0.0, 2000.0, hzDigits);
            e.number ("low_pass", s.eq.lowPass, 0.0, 24000.0, hzDigits);
            e.integer ("high_pass_slope", f.highPassSlope, 6, 48);
            e.integer ("low_pass_slope", f.lowPassSlope, 6, 48);
            for (std::size_t n = 0; n < s.eq.bells.size(); ++n)
            {
                const std::string key = "bell" + std::to_string (n + 1);
                const toml::Table* bell = e.subTable (key);
                if (bell == nullptr)
                    continue;
                StateTomlReader b (*bell, issues, tolerate, e.childPath (key));
                b.number ("hz", s.eq.bells[n].hz, 20.0, 20000.0, hzDigits);
                b.number ("db", s.eq.bells[n].db, -24.0, 24.0, dbDigits);
                b.number ("q", s.eq.bells[n].q, 0.1, 20.0, qDigits);
            }
        }
    }
    return issues;
}

std::optional<State> stateFromToml (std::string_view text)
{
    const toml::ParseResult parsed = toml::parse (text, 0);
    if (! parsed.ok())
        return std::nullopt;

    StateFields f;
    for (const StateIssue& issue : readStateDocument (*parsed.table(), f, true))
        if (! issue.tolerated)
            return std::nullopt;
    if (f.state.box.empty())
        return std::nullopt;

    State s = std::move (f.state);
    s.back = backOwn;
    for (std::size_t i = 0; i < backNames.size(); ++i)
        if (f.back == backNames[i])
            s.back = static_cast<int> (i) - 1;
    s.hornDb = static_cast<double> (f.hornDb);
    s.eq.highPassSlope = snappedSlope (f.highPassSlope);
    s.eq.lowPassSlope = snappedSlope (f.lowPassSlope);
    return s;
}
} // namespace ravik
