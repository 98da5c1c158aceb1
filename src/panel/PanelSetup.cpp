/*
 * Converts a State to the panel's CabSetup and back. On the way out, ids become positions in the
 * catalog's lists and doubles narrow to float; on the way back, positions become ids again. A
 * position that matches no entry leaves that State field at its default.
 */
#include "panel/Panel.h"

namespace ravik
{
namespace
{
// Null for a position outside the list, negative ones included, so that toState can skip the
// assignment. The pointer refers into the list itself.
const std::string* entryAt (const std::vector<std::string>& list, int position)
{
    return position >= 0 && static_cast<size_t> (position) < list.size() ? &list[static_cast<size_t> (position)]
                                                                          : nullptr;
}

Panel::Setup::Mic toPart (const State::Mic& m, const State& s)
{
    return {static_cast<float> (m.x),        static_cast<float> (m.y),     static_cast<float> (m.distance), s.horn,
            m.model,                         static_cast<float> (m.angle), static_cast<float> (s.hornDb)};
}

State::Mic toMic (bool on, const Panel::Setup::Mic& m)
{
    return {on, m.model, m.x, m.y, m.distance, m.angle};
}
} // namespace

Panel::CabSetup Panel::toSetup (const State& s)
{
    const auto& c = catalog();
    CabSetup out;
    out.cab = cabIndex (s.box);
    Setup& u = out.setup;
    u.a = toPart (s.micA, s);
    u.b = toPart (s.micB, s);
    u.blend = static_cast<float> (s.blend);
    u.shift = static_cast<float> (s.shift);
    u.align = s.align;
    u.invert = s.invert;
    u.back = s.back;
    u.wall = s.wall;
    u.aOn = s.micA.on;
    u.bOn = s.micB.on;
    u.speaker = positionIn (c.voicingIds, s.speaker);
    u.cone = ! s.cone.empty();
    u.room = positionIn (c.rooms, s.room);
    u.eq = s.eq;
    return out;
}

State Panel::toState (int cabIndex, const Setup& u)
{
    const auto& c = catalog();
    State s;
    if (const auto* row = cabRow (cabIndex))
        s.box = row->id;
    s.back = u.back;
    if (const auto* id = entryAt (c.voicingIds, u.speaker))
        s.speaker = *id;
    s.wall = u.wall;
    // The setup holds only a flag, so the id comes from the catalog; with none there, the State's
    // cone stays as constructed.
    if (u.cone && ! c.cone.empty())
        s.cone = c.cone;
    if (const auto* id = entryAt (c.rooms, u.room))
        s.room = *id;
    // toSetup copies the one horn and level into both parts, so the first part is enough to
    // restore them.
    s.horn = u.a.horn;
    s.hornDb = u.a.hornDb;
    s.micA = toMic (u.aOn, u.a);
    s.micB = toMic (u.bOn, u.b);
    s.blend = u.blend;
    s.align = u.align;
    s.invert = u.invert;
    s.shift = u.shift;
    s.eq = u.eq;
    return s;
}
} // namespace ravik
