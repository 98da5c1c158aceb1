/*
 * Turns pointer, wheel and timer events into edits of one setup and reports them to the host
 * through callbacks. A press is resolved by hit() and handled in press(), which either applies an
 * edit at once or picks a drag mode. drag() then reshapes the setup and sends previews, and
 * release() commits the result through changed(). A setup the host sends during a drag is held
 * back until release() decides whether to drop or show it. tick() advances the shared clock, on
 * which the fades, lingering handles and help, the armed default button and the delayed wheel
 * commit depend, so it has to be called regularly.
 */
#include "panel/Panel.h"
#include "panel/Rects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace ravik
{
namespace
{
// The slopes a filter drag can choose, in rising order. slopePosition() returns indices into this
// table, so the two must be changed together.
constexpr int slopes[4] = {6, 12, 24, 48};

// distanceM is in metres, the same unit as the distance field it is copied to. press() clamps the
// preset index to 0..2 before reading a row.
struct PlacementPreset
{
    float x;
    float distanceM;
    float angle;
};
constexpr PlacementPreset placementPresets[3] = {{0.0f, 0.05f, 0.0f}, {0.8f, 0.04f, 0.0f}, {0.5f, 0.05f, 35.0f}};

// Maps any slope to the first table entry that is not below it, so a value outside the table still
// gives a valid index: 18 gives 2 (the entry 24), and anything above 24 gives 3.
int slopePosition (int slope)
{
    if (slope <= 6)
        return 0;
    if (slope <= 12)
        return 1;
    if (slope <= 24)
        return 2;
    return 3;
}

// Keeps NaN and infinite coordinates out of the drag arithmetic, where they would end up stored in
// the setup.
bool finite (Panel::Point p)
{
    return std::isfinite (p.x) && std::isfinite (p.y);
}

// Rectangle tests take the point rounded, as the hit test does, so that a click and the hit
// under it agree at fractional (zoomed) positions.
template <typename T>
bool inside (const ui::Rectangle<T>& r, Panel::Point p)
{
    return panel::contains (r, std::round (p.x), std::round (p.y));
}

// Moves a fade towards its target; true while it still moves.
bool approach (float& value, float target, float step)
{
    const float before = value;
    // The min and max stop the value exactly on the target, so a finished fade reports no change
    // and stops asking for repaints. A zero step also counts as no movement.
    value = value < target ? std::min (value + step, target) : std::max (value - step, target);
    return value != before;
}

// A monotonic clock, so changes to the system time do not disturb fades and deadlines.
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

// The time source is a replaceable member; tick() falls back to steadySeconds() if it is emptied.
Panel::Panel() : now (steadySeconds) {}

void Panel::redraw()
{
    if (repaint)
        repaint();
}

// Commits an edit: repaints in any case, but tells the host only while a cab is chosen. Edits
// still in progress go through report (onPreview) instead.
void Panel::changed()
{
    redraw();
    if (onChange && hasCab())
        onChange (cab, setup);
}

// Passes the current choice and setup to whichever hook the caller picked; an unset hook is
// skipped.
void Panel::report (const std::function<void (int, Setup)>& hook)
{
    if (hook)
        hook (chosenCab(), setup);
}

void Panel::setSetup (int cabIndex, Setup value)
{
    // An index without a row is stored as -1, meaning no cab, so later row lookups never start
    // from an unknown index.
    const int index = cabRow (cabIndex) != nullptr ? cabIndex : -1;
    if (dragging)
    {
        // Replacing the setup in mid-drag would pull the edited value from under the pointer. A
        // later call during the same drag overwrites the held one, so the newest wins.
        heldSetup = CabSetup {index, std::move (value)};
        return;
    }
    cab = index;
    setup = std::move (value);
    redraw();
}

// Drops the drag, the held setup, the pending wheel commit and the chosen cab without reporting
// anything. The setup itself stays, and so does a help box that was pinned.
void Panel::resetInteraction()
{
    dragMode = dragNone;
    dragging = false;
    heldSetup.reset();
    wheelCommitAt = 0.0;
    cab = -1;
    sureArmed = false;
    searching = false;
    trail.clear();
    hover = {};
    focusMic = -1;
    handlesShown = false;
    helpSuppressed = false;
    helpHovered = false;
    inStrip = false;
    if (! helpPinned)
        helpIndex = -1;
    redraw();
}

void Panel::setSize (int w, int h)
{
    // Negative sizes become 0, so the layout never works with a negative extent.
    panelWidth = std::max (w, 0);
    panelHeight = std::max (h, 0);
    redraw();
}

// Collects the points of a running search. The first point after endSearch() starts a fresh trail,
// even if the previous one is still fading.
void Panel::addTrailPoint (float x, float y, float weight)
{
    if (! searching)
    {
        trail.clear();
        searching = true;
    }
    trailAlpha = 1.0f;
    auto same = std::find_if (trail.begin(), trail.end(), [&] (const TrailPoint& t) {
        // Positions within 0.001 on both axes count as one point, which keeps the larger of the
        // two weights rather than being drawn twice.
        return std::abs (t.x - x) <= 0.001f && std::abs (t.y - y) <= 0.001f;
    });
    if (same != trail.end())
        same->weight = std::max (same->weight, weight);
    else
        trail.push_back ({x, y, weight});
    redraw();
}

void Panel::endSearch()
{
    searching = false;
    // A negative start means the fade has not been timed yet; the next tick() stamps it with its
    // own clock.
    trailFadeStart = -1.0;
}

// Makes sure a microphone is on before a control edits it. One that is already on is left exactly
// as it is.
void Panel::switchOn (int m)
{
    if (micOn (m))
        return;
    if (m == 0)
    {
        setup.aOn = true;
        return;
    }
    setup.bOn = true;
    if (bNearA())
    {
        // Moves B off A when bNearA() reports them too close: with A at x 0, B goes to 0.7; with A
        // at 0.5, the sum 1.2 is capped to 1.05.
        setup.b.y = 0.0f;
        setup.b.x = std::min (setup.a.x + 0.7f, 1.05f);
    }
}

void Panel::applyFred()
{
    // Keeps the pair on the side where A already sits; exactly 0 counts as the positive side.
    const float side = setup.a.x < 0.0f ? -1.0f : 1.0f;
    for (auto* part : {&setup.a, &setup.b})
    {
        part->model = "sm57";
        part->x = 0.25f * side;
        part->y = 0.0f;
        part->distance = 0.02f;
    }
    setup.a.angle = 0.0f;
    setup.b.angle = 45.0f;
    setup.align = true;
    setup.invert = false;
    setup.aOn = true;
    setup.bOn = true;
    setup.shift = 0.0f;
    setup.blend = 0.5f;
    redraw();
    // Goes out through onPreset when the host has set it, otherwise as an ordinary change, so one
    // click is never reported twice.
    report (onPreset ? onPreset : onChange);
}

// Applies the press position straight away, so a click without movement already sets the value.
// The caller must set dragMode, and dragPart or the target it uses, beforehand.
void Panel::startDrag (Point p)
{
    dragging = true;
    drag (p);
}

void Panel::pointerDown (Point p, bool rightButton)
{
    // Any press outside the default button, left or right, withdraws the pending confirmation.
    if (sureArmed && ! inside (defaultRect(), p))
    {
        sureArmed = false;
        redraw();
    }
    if (rightButton)
    {
        if (hasCab() && onPlotMenu && inside (stripRect(), p))
            onPlotMenu();
        return;
    }
    const Hit h = hit (p);
    // A press elsewhere closes the help, pinned or not, and still goes on to act on what lies
    // under it.
    if (helpIndex >= 0 && h.id != hitHelpSpot && h.id != hitHelpBox)
    {
        helpIndex = -1;
        helpPinned = false;
        helpHovered = false;
        redraw();
    }
    press (h, p);
}

void Panel::press (Hit h, Point p)
{
    const auto& c = catalog();
    // Hits that belong to no microphone may carry another part value, so it is clamped before it
    // is used to pick one.
    const int m = std::clamp (h.part, 0, 1);
    switch (h.id)
    {
        case hitDownload:
            if (onDownload)
                onDownload();
            break;
        case hitFormats:
            if (onFormats)
                onFormats();
            break;
        case hitClose:
            if (onClose)
                onClose();
            break;
        case hitFind:
            report (onFind);
            break;
        case hitBack:
            setup.back = backChoiceAt (h.index);
            changed();
            break;
        case hitVoicing:
            setup.speaker = h.index;
            changed();
            break;
        case hitCone:
            setup.cone = ! setup.cone;
            changed();
            break;
        case hitWall:
            setup.wall = ! setup.wall;
            changed();
            break;
        case hitRoom:
            setup.room = h.index;
            changed();
            break;
        case hitCabinet:
        {
            const auto* row = cabRow (h.index);
            if (row == nullptr || h.index == chosenCab())
                break;
            const int old = chosenCab();
            const auto* oldRow = cabRow (old);
            // Built as a copy, because settings that mean "the cab's own" must be resolved against
            // the old cab before the new one is stored. They become explicit values here and so
            // survive the switch.
            Setup next = setup;
            if (next.back == backOwn && old >= 0)
                next.back = defaultBackForCab (old);
            if (next.speaker == -1 && old >= 0)
                next.speaker = defaultVoicingOf (old);
            // The horn follows the new cab only when the two defaults differ or there was no old
            // row. If both default to on and the user switched it off, it stays off.
            if (oldRow == nullptr || oldRow->hornOn != row->hornOn)
                next.a.horn = row->hornOn;
            if (next.a.model.empty())
                next.a.model = row->mic;
            setup = std::move (next);
            cab = h.index;
            changed();
            break;
        }
        case hitHornSpot:
            setup.a.horn = ! setup.a.horn;
            changed();
            break;
        case hitHornLevel:
        {
            // Index 0 switches the horn off and keeps its level; 1 to 3 switch it on at -12, -6 or
            // 0 dB.
            static constexpr float levels[3] = {-12.0f, -6.0f, 0.0f};
            setup.a.horn = h.index > 0;
            if (h.index >= 1 && h.index <= 3)
                setup.a.hornDb = levels[h.index - 1];
            changed();
            break;
        }
        case hitDistance:
            switchOn (m);
            // Taken after switchOn(), which may move B, and then kept for the whole drag so that
            // every move is measured against the same rectangle.
            trackAtPress = distanceTrack (m);
            dragMode = dragDistance;
            dragPart = m;
            startDrag (p);
            break;
        case hitPreset:
        {
            const int preset = std::clamp (h.index, 0, 2);
            // Has to come before the position is written: switchOn() can shift B, which would
            // otherwise overwrite the preset's place.
            switchOn (m);
            const Point place = presetPoint (m, preset);
            auto& part = mic (m);
            part.x = place.x;
            part.y = place.y;
            part.distance = placementPresets[preset].distanceM;
            part.angle = placementPresets[preset].angle;
            changed();
            break;
        }
        case hitModel:
        {
            if (h.index < 0 || static_cast<size_t> (h.index) >= c.micIds.size())
                break;
            const std::string& id = c.micIds[static_cast<size_t> (h.index)];
            auto& part = mic (m);
            const auto* row = chosenRow();
            // An empty model stands for the chosen row's own microphone, so that name is compared
            // instead.
            const std::string current = part.model.empty() && row != nullptr ? row->mic : part.model;
            // Clicking the model in use switches that microphone off, but only while both are on,
            // so this never leaves the setup with none.
            if (setup.aOn && setup.bOn && id == current)
            {
                (m == 0 ? setup.aOn : setup.bOn) = false;
            }
            else
            {
                switchOn (m);
                part.model = id;
            }
            changed();
            break;
        }
        case hitAngle:
            switchOn (m);
            dragMode = dragAngle;
            dragPart = m;
            startDrag (p);
            break;
        case hitTime:
            switchOn (1);
            dragMode = dragShift;
            dragPart = 1;
            startDrag (p);
            break;
        case hitMic:
        {
            const Point mp = micPoint (m);
            // Offset from pointer to microphone centre, added back in drag() so the microphone
            // does not jump to the pointer.
            grab = {mp.x - p.x, mp.y - p.y};
            // drag() is not called here, unlike for the other handles. moved stays false until the
            // pointer moves, and release() then treats a plain click as no edit.
            moved = false;
            dragMode = dragPlace;
            dragPart = m;
            dragging = true;
            redraw();
            break;
        }
        case hitDefault:
            // The second press, within three seconds of the first, restores the defaults; tick()
            // disarms the button after that.
            if (sureArmed)
            {
                sureArmed = false;
                redraw();
                Setup fresh;
                if (const auto* row = chosenRow())
                {
                    fresh.a.model = row->mic;
                    fresh.a.horn = row->hornOn;
                }
                setup = std::move (fresh);
                changed();
            }
            else
            {
                sureArmed = true;
                sureUntil = clock + 3.0;
                redraw();
            }
            break;
        case hitFred:
            applyFred();
            break;
        case hitAlign:
            setup.align = ! setup.align;
            changed();
            break;
        case hitInvert:
            setup.invert = ! setup.invert;
            changed();
            break;
        case hitEqSwitch:
            setup.eq.on = ! setup.eq.on;
            changed();
            break;
        case hitBlend:
            dragMode = dragBlend;
            startDrag (p);
            break;
        case hitHelpSpot:
            if (helpPinned && h.index == helpIndex)
            {
                helpIndex = -1;
                helpPinned = false;
                redraw();
                // The pointer is still on the spot, so without this the next hover would reopen
                // the help just closed. It is cleared once the pointer leaves the spot and the
                // box.
                helpSuppressed = true;
                break;
            }
            helpIndex = h.index;
            helpSuppressed = false;
            [[fallthrough]];
        case hitHelpBox:
            helpPinned = true;
            redraw();
            break;
        case hitFilter:
            eqTarget = std::clamp (h.index, 0, 1);
            grab = {filterX (eqTarget) - p.x, 0.0f};
            dragStartY = p.y;
            // The slope is remembered at press time, so vertical steps count from it and do not
            // add up from move to move.
            startSlope = eqTarget == 0 ? setup.eq.highPassSlope : setup.eq.lowPassSlope;
            dragMode = dragFilter;
            startDrag (p);
            break;
        case hitBand:
        {
            eqTarget = std::clamp (h.index, 0, 2);
            const Point b = bandPoint (eqTarget);
            grab = {b.x - p.x, b.y - p.y};
            dragMode = dragBand;
            startDrag (p);
            break;
        }
        default:
            break;
    }
}

void Panel::drag (Point p)
{
    if (! hasCab() || dragMode == dragNone || ! finite (p))
        return;

    const float r = speakerRadius();
    const Point centre = speakerCentre();
    const FRect plot = plotRect();
    auto& part = mic (dragPart);

    switch (dragMode)
    {
        case dragPlace:
        {
            moved = true;
            float u = (grab.x + p.x - centre.x) / r;
            float v = (grab.y + p.y - centre.y) / r;
            const float reach = std::hypot (u, v);
            // Limits the position to a circle of 1.1 speaker radii while keeping its direction:
            // (0.9, 1.2) has reach 1.5 and becomes (0.66, 0.88).
            if (reach > 1.1f)
            {
                u *= 1.1f / reach;
                v *= 1.1f / reach;
            }
            part.x = u;
            // Screen y grows downwards, the stored y upwards.
            part.y = -v;
            break;
        }
        case dragDistance:
        {
            const FRect& t = trackAtPress;
            // s runs from 0 at the bottom of the track to 1 at the top.
            const float s = t.height > 0.0f ? std::clamp ((t.y + t.height - p.y) / t.height, 0.0f, 1.0f) : 0.0f;
            // A logarithmic scale: s = 0 gives 1 cm, stored as 0.01 m, and s = 1 gives
            // distanceMaxCm. Equal pointer moves change the distance by equal ratios.
            part.distance = std::pow (catalog().distanceMaxCm, s) / 100.0f;
            break;
        }
        case dragAngle:
        {
            const Point mp = micPoint (dragPart);
            // Measured from straight up, towards the side micSide() gives: a pointer directly
            // above the microphone reads 0 degrees, one level with it on that side reads 90 and is
            // clamped to 60.
            const float a = std::atan2 (micSide (dragPart) * (p.x - mp.x), -(p.y - mp.y)) * 180.0f
                            / std::numbers::pi_v<float>;
            part.angle = std::clamp (a, 0.0f, 60.0f);
            break;
        }
        case dragBlend:
        {
            const FRect bar = blendRect();
            if (bar.width > 0.0f)
                setup.blend = std::clamp ((p.x - bar.x) / bar.width, 0.0f, 1.0f);
            break;
        }
        case dragShift:
        {
            const FRect bar = timeBarRect();
            const float w = std::clamp ((p.x - bar.x) / bar.width, 0.0f, 1.0f);
            // Spreads the bar over -1..1 with zero in the middle. At w = 0.51 the shift is 0.02,
            // which the dead zone turns into 0.
            const float shift = 2.0f * w - 1.0f;
            // A dead zone around zero: time-aligned pairs are the common case and hard to hit.
            setup.shift = std::abs (shift) < 0.03f ? 0.0f : shift;
            break;
        }
        case dragFilter:
        {
            const float xg = grab.x + p.x;
            const double f = std::round (freqForX (xg));
            auto& eq = setup.eq;
            // Within 3 units of the plot's left edge, or of the right edge for the low-pass, the
            // cutoff becomes 0 instead of a clamped frequency. doubleClick() writes the same 0.
            if (eqTarget == 0)
                eq.highPass = xg <= plot.x + 3.0f ? 0.0 : std::clamp (f, 30.0, 800.0);
            else
                eq.lowPass = xg >= plot.x + plot.width - 3.0f ? 0.0 : std::clamp (f, 800.0, 12000.0);
            // Every 28 units upwards is one steeper slope. Starting from 12, a drag of 60 up
            // rounds to 2 steps and lands on 48.
            const float steps = std::round (std::clamp ((dragStartY - p.y) / 28.0f, -8.0f, 8.0f));
            const int position = std::clamp (slopePosition (startSlope) + static_cast<int> (steps), 0, 3);
            (eqTarget == 0 ? eq.highPassSlope : eq.lowPassSlope) = slopes[position];
            break;
        }
        case dragBand:
        {
            if (plot.width <= 0.0f || plot.height <= 0.0f)
                break;
            auto& bell = setup.eq.bells[static_cast<size_t> (eqTarget)];
            const float fx = std::clamp ((grab.x + p.x - plot.x) / plot.width, 0.0f, 1.0f);
            // The plot width covers 30 to 12000 Hz logarithmically, as 12000 is 30 times 400; the
            // middle gives 30 * 20 = 600 Hz.
            bell.hz = std::round (std::clamp (30.0 * std::pow (400.0, static_cast<double> (fx)), 30.0, 12000.0));
            // The plot height covers 45 dB from +15 at the top, so 0 dB lies a third of the way
            // down and everything below two thirds stays at -15.
            const float g = std::clamp (15.0f - (grab.y + p.y - plot.y) / plot.height * 45.0f, -15.0f, 15.0f);
            // Gains under half a decibel snap to 0, others are rounded to tenths.
            bell.db = std::abs (g) < 0.5f ? 0.0 : std::round (static_cast<double> (g) * 10.0) / 10.0;
            break;
        }
        default:
            break;
    }

    redraw();
    // Moves are sent as previews; the commit follows once, from release().
    report (onPreview);
}

void Panel::release (Point p)
{
    if (dragging || dragMode != dragNone)
    {
        // A microphone pressed but never moved is the one drag that counts as no edit.
        const bool edited = ! (dragMode == dragPlace && ! moved);
        dragMode = dragNone;
        dragging = false;
        auto held = std::move (heldSetup);
        heldSetup.reset();
        if (edited)
        {
            // The user's edit wins: the held host setup is dropped, and the host receives the
            // edited one.
            changed();
        }
        else
        {
            // Nothing was edited, so the setting the host sent meanwhile is the one to show.
            if (held)
            {
                cab = held->cab;
                setup = std::move (held->setup);
            }
            redraw();
        }
    }
    // The drag may have moved things under the pointer, so the hover is worked out again.
    hoverAt (p);
}

void Panel::updateHelpHover()
{
    const int before = helpIndex;
    if (hover.id == hitHelpSpot)
    {
        if (! helpSuppressed)
        {
            if (helpIndex != hover.index)
            {
                helpIndex = hover.index;
                // Moving to another spot replaces even pinned help, and the new one closes by
                // itself again.
                helpPinned = false;
            }
            helpHovered = true;
            // Gives the pointer 0.3 seconds to cross from the spot to the box before tick() closes
            // the help.
            helpLinger = 0.3f;
        }
    }
    else if (hover.id == hitHelpBox)
    {
        if (! helpSuppressed)
        {
            helpHovered = true;
            helpLinger = 0.3f;
        }
    }
    else
    {
        helpSuppressed = false;
        helpHovered = false;
    }
    if (helpIndex != before)
        redraw();
}

void Panel::hoverAt (Point p)
{
    const Hit before = hover;
    const int focusBefore = focusMic;

    hover = hit (p);
    // Remembers the last row hovered, since its icon fade continues in tick() after the pointer
    // has left.
    if (hover.id == hitModel)
        lastRow = {hover.part, hover.index};
    // The wall has no back index of its own, so it takes the number just past the last choice.
    if (hasCab() && (hover.id == hitBack || hover.id == hitWall))
        hoverBack = hover.id == hitBack ? hover.index : backChoiceCount();

    inStrip = inside (stripRect(), p);

    if (hover.id == hitDistance || hover.id == hitAngle || hover.id == hitMic)
        focusMic = hover.part;

    if (focusMic < 0 || focusMic > 1 || ! micOn (focusMic))
    {
        handlesShown = false;
    }
    else if (hover.id == hitDistance || hover.id == hitAngle || hover.id == hitMic)
    {
        handlesShown = true;
        handlesLinger = 0.4f;
    }
    else
    {
        // One rectangle around the widened distance track and the angle circle keeps the handles
        // visible while the pointer travels between them.
        const FRect track = panel::expanded (distanceTrack (focusMic), 12.0f, 8.0f);
        const Point mp = micPoint (focusMic);
        const float half = angleRadius (focusMic) + 14.0f;
        const float left = std::min (track.x, mp.x - half);
        const float top = std::min (track.y, mp.y - half);
        const float right = std::max (track.right(), mp.x + half);
        const float bottom = std::max (track.bottom(), mp.y + half);
        handlesShown = inside (FRect {left, top, right - left, bottom - top}, p);
        if (handlesShown)
            handlesLinger = 0.4f;
    }

    updateHelpHover();

    if (focusMic != focusBefore || hover != before)
        redraw();
}

// A drag in progress is left alone, so it continues outside the panel until release(). Pinned help
// stays open as well.
void Panel::leave()
{
    hover = {};
    focusMic = -1;
    handlesShown = false;
    inStrip = false;
    helpSuppressed = false;
    helpHovered = false;
    if (! helpPinned)
        helpIndex = -1;
    redraw();
}

void Panel::wheel (Point p, float delta)
{
    if (delta == 0.0f || ! std::isfinite (delta))
        return;
    const Hit h = hit (p);
    if (h.id != hitBand)
        return;
    auto& bell = setup.eq.bells[static_cast<size_t> (std::clamp (h.index, 0, 2))];
    // Exponential, so equal steps scale q by equal factors: a delta of 0.25 doubles it, -0.25
    // halves it, within 0.3 to 8.
    const double q = std::clamp (bell.q * std::pow (2.0, 4.0 * static_cast<double> (delta)), 0.3, 8.0);
    bell.q = std::isfinite (q) ? std::round (q * 100.0) / 100.0 : 1.0;
    hover = h;
    // Each step previews at once; the commit waits until the wheel has rested, so one
    // flick renders and records once.
    wheelCommitAt = clock + 0.4;
    redraw();
    report (onPreview);
}

void Panel::doubleClick (Point p)
{
    const Hit h = hit (p);
    if (h.id == hitFilter)
    {
        (h.index == 0 ? setup.eq.highPass : setup.eq.lowPass) = 0.0;
        changed();
        return;
    }
    if (h.id == hitBand)
    {
        // Flattens the band but keeps its frequency and q.
        setup.eq.bells[static_cast<size_t> (std::clamp (h.index, 0, 2))].db = 0.0;
        changed();
        return;
    }
    if (! hasCab() || ! finite (p))
        return;
    // The bars are tested with a margin around them, which makes a thin bar easier to hit.
    if (inside (panel::expanded (timeBarRect(), 2.0f, 10.0f), p))
    {
        setup.shift = 0.0f;
        changed();
    }
    else if (setup.aOn && setup.bOn && inside (panel::expanded (blendRect(), 8.0f, 8.0f), p))
    {
        setup.blend = 0.5f;
        changed();
    }
}

void Panel::tick()
{
    const double t = now ? now() : steadySeconds();
    // The first tick and a clock running backwards count as no time passed. The cap of 0.05
    // seconds keeps fades from jumping after a long pause.
    const double dtSeconds = clock > 0.0 && t >= clock ? std::min (t - clock, 0.05) : 0.0;
    const float dt = static_cast<float> (dtSeconds);
    clock = t;

    if (sureArmed && clock >= sureUntil)
    {
        sureArmed = false;
        redraw();
    }

    if (trailAlpha > 0.0f && ! searching)
    {
        if (trailFadeStart < 0.0)
            trailFadeStart = clock;
        const double elapsed = clock - trailFadeStart;
        // The trail stays at full strength for 1.5 seconds and then fades over one more: at 2.0
        // seconds alpha is 0.5, at 2.5 it is 0 and the points are freed.
        if (elapsed >= 1.5)
        {
            trailAlpha = static_cast<float> (1.0 - (elapsed - 1.5));
            if (trailAlpha <= 0.0f)
            {
                trailAlpha = 0.0f;
                trail.clear();
            }
            redraw();
        }
    }

    const bool rowHovered = hover.id == hitModel;
    if (rowHovered)
        lastRow = {hover.part, hover.index};
    if (approach (rowIconFade, rowHovered ? 1.0f : 0.0f, dt / 0.15f))
        redraw();

    const bool backHovered = hasCab() && (hover.id == hitBack || hover.id == hitWall);
    if (backHovered)
        hoverBack = hover.id == hitBack ? hover.index : backChoiceCount();
    if (approach (backFade, backHovered ? 1.0f : 0.0f, dt / 0.12f))
        redraw();

    // The handles outlast the hover by up to 0.4 seconds, and a drag holds the countdown so its
    // microphone keeps the focus.
    if (focusMic >= 0 && ! handlesShown && ! dragging)
    {
        handlesLinger -= dt;
        if (handlesLinger <= 0.0f)
        {
            focusMic = -1;
            redraw();
        }
    }

    if (approach (stripFade, inStrip ? 1.0f : 0.0f, 4.0f * dt))
    {
        // This fade affects just the strip, so a host that supports partial repaints is asked for
        // that area alone.
        if (repaintArea)
            repaintArea (stripRect());
        else if (repaint)
            repaint();
    }

    if (helpIndex >= 0 && ! helpPinned && ! helpHovered)
    {
        helpLinger -= dt;
        if (helpLinger <= 0.0f)
        {
            helpIndex = -1;
            helpPinned = false;
            redraw();
        }
    }

    if (wheelCommitAt > 0.0 && wheelCommitAt <= clock)
    {
        // Cleared before reporting, so one rest of the wheel commits once.
        wheelCommitAt = 0.0;
        changed();
    }
}
} // namespace ravik
