/*
 * Paints the speaker half of the panel back to front: the well with cabinet drivers, horn and
 * speaker, then the search trail, voicing chips, blend slider, microphones and handles, and last
 * the buttons. paintSpeakerView runs the sequence and stops early when no cabinet is chosen. The
 * well goes through a layer of its own, while the rest is drawn directly over it. Positions from
 * the setup are multiples of the speaker radius with y pointing up, so each painter adds x to the
 * centre but subtracts y. Hover and drag state are only read here, to pick colours and sizes.
 */
#include "panel/PaintGlyphs.h"
#include "panel/Panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik
{
using paint::circleBox;
using paint::lightened;
using ui::brightened;
using ui::withAlpha;
using ui::withMultipliedAlpha;

namespace
{
constexpr std::uint32_t goodPlace = 0xff3fae6a;
constexpr std::uint32_t badPlace = 0xffd5455a;
constexpr const char* hornLevelTexts[4] = {"OFF", "-12", "-6", "0"};

// Maps the horn setting to an index into hornLevelTexts. The limits lie midway between the
// labelled levels, so -7.5 dB gives 2 ("-6"), and exactly -9 dB also gives 2 because the test is
// strict. With the horn off, hornDb is ignored.
int hornLevelOf(const Panel::Setup::Mic& a)
{
    if (!a.horn)
        return 0;
    return a.hornDb < -9.0f ? 1 : a.hornDb < -3.0f ? 2 : 3;
}

ui::Point centreOf(Panel::FRect r)
{
    return {r.x + r.width / 2.0f, r.y + r.height / 2.0f};
}
} // namespace

// Builds the speaker from concentric circles, all sized as multiples of r, so it scales as one
// drawing. Later fills cover earlier ones, so the order from rim to centre matters.
void Panel::drawSpeaker(ui::Graphics& g, Point c, float r, float opacity)
{
    const auto& look = ui::look();
    g.setColour(withMultipliedAlpha(look.surface, opacity));
    g.fillEllipse(circleBox(c, 2.12f * r));
    // The gradient runs from the centre out to c.x + r, which is the edge of the cone filled next.
    g.setGradient({withMultipliedAlpha(look.background, opacity), c.x, c.y,
                   withMultipliedAlpha(look.well, opacity), c.x + r, c.y, true});
    g.fillEllipse(circleBox(c, 2.0f * r));
    g.setColour(withAlpha(look.accent, 0.8f));
    g.drawEllipse(circleBox(c, 2.0f * r), 1.2f);
    g.setColour(withAlpha(look.accent, 0.18f));
    for (const float d : {0.9f, 1.4f, 1.76f})
        g.drawEllipse(circleBox(c, d * r), 0.8f);
    g.setColour(brightened(look.surface, 0.15f));
    g.fillEllipse(circleBox(c, r / 2.0f));
    g.setColour(withAlpha(look.accent, 0.6f));
    g.drawEllipse(circleBox(c, r / 2.0f), 1.0f);
}

// Draws the microphones that are on, where u is the pixel length of one speaker radius and s
// scales the icon and its shadow. An emphasised value of -1 matches neither microphone.
void Panel::drawMics(ui::Graphics& g, const Catalog::CabRow& row, const Setup& setup, Point c, float u,
                     float s, int emphasised)
{
    const auto& look = ui::look();
    // The microphone further from the speaker stands nearer the viewer: drawn last.
    const bool bFirst = setup.a.distance > setup.b.distance;
    // At equal distances a is drawn first and b lands on top.
    for (const int i : {bFirst ? 1 : 0, bFirst ? 0 : 1})
    {
        if (!(i == 0 ? setup.aOn : setup.bOn))
            continue;
        const Setup::Mic& m = i == 0 ? setup.a : setup.b;
        const float t = distanceScale(m.distance);
        // With c = (300, 200), u = 100 and a microphone at (0.5, 0.25), p is (350, 175).
        const Point p{c.x + u * m.x, c.y - u * m.y};
        // A larger t makes a bigger icon: with s = 1, t = 0 gives 30 pixels of height, t = 0.5
        // gives 65 and t = 1 gives 100. The width keeps the 36:96 proportion.
        const float hi = (70.0f * t + 30.0f) * s;
        const float wi = hi * 36.0f / 96.0f;
        float angle = m.angle * std::numbers::pi_v<float> / 180.0f;
        // The stored angle has no left or right; it is mirrored here for microphones left of the
        // centre, so equal angles on both sides look symmetrical.
        if (p.x < c.x)
            angle = -angle;
        std::uint32_t colour = i == 0 ? look.hot : look.accentLight;
        if (i == emphasised)
            colour = brightened(colour, 0.3f);

        // The shadow carries the impression of height: as t goes from 0 to 1 its opacity falls
        // from 0.55 to 0.2, while it widens and slides down and to the right.
        g.setColour(withAlpha(0xff000000, std::clamp(0.55f - 0.35f * t, 0.0f, 1.0f)));
        const float shadow = (26.0f * t + 6.0f) * s;
        g.fillEllipse(
            {p.x + 10.0f * t * s - shadow / 2.0f, p.y + 8.0f * t * s - 0.3f * shadow, shadow, 0.6f * shadow});
        g.setColour(withAlpha(colour, 0.9f));
        g.fillEllipse(circleBox(p, 5.0f));
        if (i == emphasised)
        {
            g.setColour(withAlpha(colour, 0.85f));
            g.drawEllipse(circleBox(p, 16.0f), 1.2f);
        }
        // The box is placed so that p sits on its vertical midline, 94 % of the way down, keeping
        // the lower end of the icon at the marked spot. A microphone without a model of its own
        // takes the cabinet row's.
        g.drawIcon(m.model.empty() ? row.mic : m.model, {p.x - wi / 2.0f, p.y - 0.94f * hi, wi, hi}, colour,
                   angle, p);
    }
}

// A negative chip means the cone chip, which follows setup.cone and can be lit alongside a
// voicing. Other values index voicingIds.
std::uint32_t Panel::chipColour(int chip) const
{
    const auto& look = ui::look();
    bool on;
    bool hovered;
    if (chip < 0)
    {
        on = setup.cone;
        hovered = hover.id == hitCone;
    }
    else
    {
        const Catalog::CabRow* row = chosenRow();
        const auto& ids = catalog().voicingIds;
        int current = setup.speaker;
        // A negative setup.speaker means no explicit choice, so the cabinet's own voicing counts
        // as current. If that id is not in the list, the index equals the list's size and no
        // voicing chip lights up.
        if (current < 0 && row != nullptr)
            current = static_cast<int>(std::find(ids.begin(), ids.end(), row->voicing) - ids.begin());
        on = chip == current;
        hovered = hover.id == hitVoicing && hover.index == chip;
    }
    if (on)
        return hovered ? brightened(look.hot, 0.3f) : look.hot;
    return hovered ? look.text : withAlpha(look.accent, 0.75f);
}

void Panel::paintVoicings(ui::Graphics& g) const
{
    const auto& look = ui::look();
    const auto& cat = catalog();
    if (cat.voicingIds.empty())
        return;
    const Catalog::CabRow* row = chosenRow();
    // Index of the cabinet's own voicing, which gets a dot even while another one is selected; -1
    // leaves all chips without a dot.
    int own = -1;
    if (row != nullptr)
    {
        const auto at = std::find(cat.voicingIds.begin(), cat.voicingIds.end(), row->voicing);
        own = at == cat.voicingIds.end() ? -1 : static_cast<int>(at - cat.voicingIds.begin());
    }
    const bool hasCone = !cat.cone.empty();
    const int voicings = static_cast<int>(cat.voicingIds.size());
    // The range check matters because hover.index is used further down to index the id list.
    const bool voicingHovered = hover.id == hitVoicing && hover.index >= 0 && hover.index < voicings;
    const bool enlargedAny = voicingHovered || (hover.id == hitCone && hasCone);
    // -1 stands both for the cone and for nothing enlarged, so enlargedAny has to be tested along
    // with it.
    const int enlarged = voicingHovered ? hover.index : -1;
    // The cone is chip -1 in the loop but occupies the last slot in the layout; rectOf translates
    // between the two.
    const int coneChip = chipCount() - 1;

    auto idOf = [&](int chip)
    { return chip < 0 ? std::string() : cat.voicingIds[static_cast<size_t>(chip)]; };
    auto rectOf = [&](int chip) { return chipRect(chip < 0 ? coneChip : chip); };

    for (int chip = hasCone ? -1 : 0; chip < voicings; ++chip)
    {
        const FRect r = rectOf(chip);
        // The enlarged chip is left out here and drawn after the loop, so that its neighbours
        // cannot overlap it.
        if (!(enlargedAny && chip == enlarged))
            paint::drawVoicingGlyph(g, idOf(chip), r, chipColour(chip), 1.4f);
        if (chip >= 0 && chip == own)
        {
            g.setColour(look.dimText);
            g.fillEllipse(circleBox({r.x + 12.0f, 27.5f}, 3.0f));
        }
    }

    if (!enlargedAny)
        return;
    const float f = rectOf(enlarged).x;
    // Half of the enlarged width of 40.8 is 20.4, so starting 8.4 left of the chip centres the
    // large glyph on f + 12, the same middle the dot and the label use.
    const float gx = f - 8.4f;
    // The labels may be fewer than the ids; a voicing without one shows its id in capitals.
    const std::string label = enlarged < 0 ? ui::upper(cat.cone)
                              : static_cast<size_t>(enlarged) < cat.voicingLabels.size()
                                  ? cat.voicingLabels[static_cast<size_t>(enlarged)]
                                  : ui::upper(cat.voicingIds[static_cast<size_t>(enlarged)]);
    const float lb = textWidth(label, 13.0f, 0.06f) + 12.0f;
    float lx = f + 12.0f - lb / 2.0f;
    // Keeps the label 2 pixels inside the well on both sides. At a panel width of 1200 the well
    // ends at 1078, so an 80 pixel label starts at 996 at the latest.
    lx = lx < 598.0f ? 598.0f : std::min(lx, static_cast<float>(width() - 718) + 594.0f - lb);

    g.setColour(look.well);
    g.fillRoundedRect({gx - 4.0f, 3.0f, 48.8f, 29.8f}, 3.0f);
    g.setColour(withAlpha(look.well, 0.9f));
    g.fillRoundedRect({lx, 32.8f, lb, 18.0f}, 3.0f);
    paint::drawVoicingGlyph(g, idOf(enlarged), {gx, 6.0f, 40.8f, 23.8f}, chipColour(enlarged), 1.8f);
    g.setColour(look.text);
    g.drawText(label, {lx, 32.8f, lb, 18.0f}, 13.0f, 0.06f, ui::justify::centred);
}

void Panel::drawButton(ui::Graphics& g, const std::string& label, IRect r, bool on, bool hovered)
{
    if (r.width <= 0 || r.height <= 0)
        return;
    const auto& look = ui::look();
    // The half-pixel offsets centre a one-pixel outline on whole pixels. The extra pixel taken off
    // above and below could make a very low button negative, hence the clamp to zero.
    const FRect b{static_cast<float>(r.x) + 0.5f, static_cast<float>(r.y) + 1.5f,
                  std::max(static_cast<float>(r.width) - 1.0f, 0.0f),
                  std::max(static_cast<float>(r.height) - 3.0f, 0.0f)};
    g.setColour(look.surface);
    g.fillRoundedRect(b, 4.0f);
    // The on state wins over hovering, for the outline and the text alike.
    g.setColour(on ? look.hot : hovered ? look.dimText : look.faintText);
    g.drawRoundedRect(b, 4.0f, on ? 1.2f : 1.0f);
    g.setColour(on ? look.hot : hovered ? look.text : look.dimText);
    g.drawText(label, b, 13.0f, 0.06f, ui::justify::centred);
}

// Draws the distance rail and the angle arc for the active microphone only; a negative activeMic
// means there is none to adjust.
void Panel::drawMicHandles(ui::Graphics& g) const
{
    const int m = activeMic();
    if (m < 0)
        return;
    const auto& look = ui::look();
    const std::uint32_t accent = m == 0 ? look.hot : look.accentLight;

    const bool strong = dragMode == dragDistance || (hover.id == hitDistance && hover.part == m);
    // During a distance drag the rail comes from the stored trackAtPress instead of being
    // recomputed from the setting that the drag is changing.
    const FRect r = dragMode == dragDistance ? trackAtPress : distanceTrack(m);
    g.setColour(withAlpha(look.accent, strong ? 0.7f : 0.45f));
    g.fillRoundedRect({r.x + (r.width - 3.0f) / 2.0f, r.y, 3.0f, r.height}, 1.5f);
    const float t = distanceScale(mic(m).distance);
    g.setColour(strong ? lightened(accent) : accent);
    // The knob's middle is t of the way up from the bottom: a rail from y = 40 to 140 with t =
    // 0.25 puts it at 115.
    g.fillRoundedRect({r.x + r.width / 2.0f - 7.0f, r.y + r.height - t * r.height - 3.0f, 14.0f, 6.0f}, 2.0f);

    const bool turning = dragMode == dragAngle || (hover.id == hitAngle && hover.part == m);
    const Point p = micPoint(m);
    const float side = micSide(m);
    const float ra = angleRadius(m);
    constexpr float sixty = std::numbers::pi_v<float> / 3.0f;
    ui::Path arc;
    // The arc covers sixty degrees from angle zero, mirrored to the side the microphone uses.
    if (side > 0.0f)
        arc.arc(p.x, p.y, ra, ra, 0.0f, 0.0f, sixty);
    else
        arc.arc(p.x, p.y, ra, ra, 0.0f, -sixty, 0.0f);
    g.setColour(withAlpha(look.accent, turning ? 0.7f : 0.45f));
    g.strokePath(arc, {3.0f, 1, 2});

    const Point handle = angleHandle(m);
    const std::uint32_t handleColour = turning ? lightened(accent) : accent;
    g.setColour(handleColour);
    g.fillEllipse(circleBox(handle, 10.0f));
    const std::string label = std::to_string(paint::nearest(mic(m).angle)) + "\xc2\xb0";
    const float e = textWidth(label, 13.0f, 0.0f) + 4.0f;
    // For a side of 1 or -1 the text box begins 10 pixels from the handle and extends outwards:
    // with e = 30 it spans 10 to 40 pixels away on that side.
    g.drawText(label, {handle.x + side * (e / 2.0f + 10.0f) - e / 2.0f, handle.y - 8.0f, e, 16.0f}, 13.0f,
               0.0f, ui::justify::centred);
}

void Panel::drawFindButton(ui::Graphics& g) const
{
    const FRect r = findRect();
    if (r.width <= 0.0f || r.height <= 0.0f)
        return;
    const auto& look = ui::look();
    const FRect b{r.x + 0.5f, r.y + 0.5f, r.width - 1.0f, r.height - 1.0f};
    g.setColour(look.surface);
    g.fillRoundedRect(b, 4.0f);
    g.setColour(searching || hover.id == hitFind ? lightened(look.hot) : look.hot);
    g.drawRoundedRect(b, 4.0f, searching ? 1.6f : 1.2f);
    const std::string label = "FIND BEST POSITION";
    // One line needs 7 pixels of room at each end; a narrower button gets two 15 pixel lines,
    // centred together as a 30 pixel block.
    if (b.width >= textWidth(label, 13.0f, 0.06f) + 14.0f)
    {
        g.drawText(label, b, 13.0f, 0.06f, ui::justify::centred);
        return;
    }
    const float top = b.y + (b.height - 30.0f) / 2.0f;
    g.drawText("FIND BEST", {b.x, top, b.width, 15.0f}, 13.0f, 0.06f, ui::justify::centred);
    g.drawText("POSITION", {b.x, top + 15.0f, b.width, 15.0f}, 13.0f, 0.06f, ui::justify::centred);
}

// Leaves 4 pixels above the well and 4 between it and the strip. The constants for the label
// limits and the blend slider depend on this left edge and width, so they must change together.
Panel::IRect Panel::wellRect() const
{
    return {596, 4, width() - 718, stripTop() - 8};
}

// Paints the content of speakerWellLayer. Anything it reads must be something the layer is redrawn
// for, so microphone positions and drag state do not belong here.
void Panel::paintSpeakerWell(ui::Graphics& g) const
{
    const auto& look = ui::look();
    const Catalog::CabRow* row = chosenRow();
    if (row == nullptr)
        return;
    const IRect well = wellRect();
    g.setColour(look.well);
    g.fillRoundedRect({596.0f, 4.0f, static_cast<float>(well.width), static_cast<float>(well.height)}, 4.0f);

    const float radius = speakerRadius();
    const Point c = speakerCentre();
    // The radius is tested because it is the divisor for the scale below.
    if (row->drivers.size() > 1 && row->driverRadius > 0.0f)
    {
        // The cabinet's other drivers at the same scale, mostly cut off by the well.
        const auto [x0, y0] = row->drivers.front();
        // Pixels per cabinet unit. The first driver is the one drawn at c and the others are
        // offset from it: radius 120 and driverRadius 6 give 20, so a driver 14 units to the left
        // appears 280 pixels to the left.
        const float scale = radius / row->driverRadius;
        g.setColour(withAlpha(look.accent, 0.25f));
        for (size_t j = 1; j < row->drivers.size(); ++j)
        {
            const auto [dx, dy] = row->drivers[j];
            g.drawEllipse(circleBox({c.x + (dx - x0) * scale, c.y - (dy - y0) * scale}, 2.0f * radius), 1.0f);
        }
    }

    const FRect horn = hornRect();
    if (horn.width > 0.0f && horn.height > 0.0f)
    {
        // The glyph stays visible but faint when the horn is off. Only microphone a's horn setting
        // is consulted, here and for the level row.
        paint::drawHornGlyph(g, centreOf(horn), horn.width / 0.12f,
                             setup.a.horn ? withAlpha(look.accentLight, 0.8f)
                                          : withAlpha(look.faintText, 0.35f));
        const FRect levels = hornRowRect();
        g.setColour(look.faintText);
        g.drawText("HORN", {levels.x, levels.y, levels.width, 14.0f}, 13.0f, 0.08f,
                   ui::justify::centredRight);
        const int current = hornLevelOf(setup.a);
        for (int k = 0; k < 4; ++k)
        {
            const bool hovered = hover.id == hitHornLevel && hover.index == k;
            g.setColour(k == current ? (hovered ? brightened(look.hot, 0.3f) : look.hot)
                        : hovered    ? look.text
                                     : look.dimText);
            g.drawText(hornLevelTexts[k], hornOptionRect(k), 13.0f, 0.06f, ui::justify::centred);
        }
    }

    // Drawn last so the speaker covers whatever parts of the other drivers and the horn reach
    // under it.
    drawSpeaker(g, c, radius, 1.0f);
}

void Panel::paintSpeakerView(ui::Graphics& g) const
{
    const auto& look = ui::look();
    const float w = static_cast<float>(width());
    const float top = static_cast<float>(stripTop());
    const Catalog::CabRow* row = chosenRow();
    if (row == nullptr)
    {
        g.setColour(look.faintText);
        g.drawText("CHOOSE A CABINET", {480.0f, 0.0f, w - 480.0f, top}, 13.0f, 0.08f, ui::justify::centred);
        return;
    }

    paintMicColumn(g, 0);
    paintMicColumn(g, 1);

    const IRect well = wellRect();
    g.saveState();
    // Everything up to restoreState is cut at the well's edge, including enlarged icons and trail
    // dots near the border.
    g.clipTo(well);
    // The well with the drivers, the horn and the speaker moves with the setting, the size and
    // the horn row's hover, not with the microphones and handles drawn over it.
    g.drawLayer(speakerWellLayer, well, [this](ui::Graphics& layer) { paintSpeakerWell(layer); }, {});

    const float radius = speakerRadius();
    const Point c = speakerCentre();
    if (trailAlpha > 0.0f && !trail.empty())
    {
        for (const auto& point : trail)
        {
            const Point p{c.x + radius * point.x, c.y - radius * point.y};
            // A weight of 0 or more gives goodPlace, -60 or less gives badPlace, and -30 lies
            // halfway between. Both fill and outline fade with trailAlpha.
            g.setColour(withMultipliedAlpha(
                ui::mix(goodPlace, badPlace,
                        std::clamp(-paint::finiteOr(point.weight, 0.0f) / 60.0f, 0.0f, 1.0f)),
                0.85f * trailAlpha));
            g.fillEllipse(circleBox(p, 12.0f));
            g.setColour(withAlpha(0xff000000, 0.5f * trailAlpha));
            g.drawEllipse(circleBox(p, 12.0f), 1.0f);
        }
    }

    paintVoicings(g);

    {
        // The track starts and ends 18 pixels inside the well, leaving room for a dot beyond each
        // end. At width 1200 it is 446 long, and a blend of 0.25 centres the knob at 725.5.
        const float length = w - 754.0f;
        const float yb = top - 18.0f;
        // The slider fades unless both microphones are on.
        const float v = setup.aOn && setup.bOn ? 1.0f : 0.45f;
        const bool active = dragMode == dragBlend || hover.id == hitBlend;
        g.setColour(look.line);
        g.fillRoundedRect({614.0f, yb + 2.0f, length, 2.0f}, 1.0f);
        g.setColour(withMultipliedAlpha(look.hot, 0.8f * v));
        g.fillEllipse({606.0f, yb + 1.0f, 4.0f, 4.0f});
        g.setColour(withMultipliedAlpha(look.accentLight, 0.8f * v));
        g.fillEllipse({618.0f + length, yb + 1.0f, 4.0f, 4.0f});
        std::uint32_t knob = ui::mix(look.hot, look.accentLight, setup.blend);
        if (active)
            knob = brightened(knob, 0.3f);
        g.setColour(withMultipliedAlpha(knob, v));
        g.fillRoundedRect(
            {614.0f + length * paint::finiteOr(setup.blend, 0.5f) - 3.0f, yb - 4.0f, 6.0f, 14.0f}, 2.0f);
    }

    // A placement drag takes precedence over hovering, so the dragged microphone stays highlighted
    // even if the pointer is over the other one.
    const int emphasised = dragMode == dragPlace ? dragPart : hover.id == hitMic ? hover.part : -1;
    drawMics(g, *row, setup, c, radius, 1.0f, emphasised);

    const auto tags = distanceTags();
    for (int m = 0; m < 2; ++m)
    {
        if (!micOn(m))
            continue;
        g.setColour(m == 0 ? look.hot : look.accentLight);
        g.drawText(distanceText(mic(m).distance), tags[static_cast<size_t>(m)], 13.0f, 0.0f,
                   ui::justify::centred);
    }

    drawMicHandles(g);

    // Previews where the hovered preset would put the microphone, in that microphone's colour. The
    // index is clamped to the three presets.
    if (hover.id == hitPreset && (hover.part == 0 || hover.part == 1))
    {
        const Point place = presetPoint(hover.part, std::clamp(hover.index, 0, 2));
        const Point p{c.x + radius * place.x, c.y - radius * place.y};
        g.setColour(hover.part == 0 ? look.hot : look.accentLight);
        g.fillEllipse(circleBox(p, 7.0f));
        g.drawEllipse(circleBox(p, 16.0f), 1.4f);
    }
    g.restoreState();

    // The buttons come after restoreState so that the well's clip does not apply to them.
    drawFindButton(g);
    drawButton(g, "FRED", paint::nearestRect(fredRect()), false, hover.id == hitFred);
    // While sureArmed is set, the same button asks for confirmation and is drawn as on.
    drawButton(g, sureArmed ? "SURE?" : "DEFAULT", paint::nearestRect(defaultRect()), sureArmed,
               hover.id == hitDefault);
    drawButton(g, "CLOSE", paint::nearestRect(closeRect()), false, hover.id == hitClose);
}
} // namespace ravik
