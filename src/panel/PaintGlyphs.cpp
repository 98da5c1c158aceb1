/*
 * Small stateless drawing helpers: rounding to whole pixels, boxes around circles, and line glyphs
 * for cabinet backs, voicings and horns. Each glyph sets its own colours and takes its proportions
 * from the rectangle or scale it is given, so the same code serves plain and enlarged versions.
 * Stroke widths and a few details stay in fixed pixels or within narrow limits, which keeps them
 * readable at small sizes.
 */
#include "panel/PaintGlyphs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik::paint
{
// Converting a float outside the range of int is undefined, so values are first limited to 1e8
// either way and non-finite ones become 0. Halves round away from zero: 2.5 gives 3 and -2.5 gives
// -3.
int nearest(float v)
{
    if (!std::isfinite(v))
        return 0;
    return static_cast<int>(std::round(std::clamp(v, -1.0e8f, 1.0e8f)));
}

// Position and size are rounded separately, so equal widths stay equal wherever the rectangle
// lies, but the right edge may differ from the rounded one: x = 0.4 with width 1.4 ends at 1, not
// 2.
IRect nearestRect(FRect r)
{
    return {nearest(r.x), nearest(r.y), nearest(r.width), nearest(r.height)};
}

FRect circleBox(ui::Point c, float d)
{
    return {c.x - d / 2.0f, c.y - d / 2.0f, d, d};
}

// The order must match the cases in drawBackGlyph. A kind outside 0 to 3 gives an empty label.
const char* backLabel(int kind)
{
    static const char* const labels[] = {"CLOSED", "PORTED", "OPEN", "HALF"};
    return kind >= 0 && kind < 4 ? labels[kind] : "";
}

// Draws the cabinet cut open from the side, with the front at the left and the back at the right.
// An unknown kind still gets its top, bottom and speaker.
void drawBackGlyph(ui::Graphics& g, int kind, FRect r, std::uint32_t colour)
{
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    // Limits horizontal details by the height, so a wide rectangle doesn't stretch the speaker. At
    // 56 by 34 this is 54.4.
    const float m = std::min(1.6f * h, w);
    const ui::Stroke pen{1.2f, 0, 0};
    g.setColour(colour);
    g.drawLine(x, y, x + w, y, 1.2f);
    g.drawLine(x, y + h, x + w, y + h, 1.2f);

    constexpr float pi = std::numbers::pi_v<float>;
    // Arcs of 1.4 radians, about 80 degrees, around a point just inside the back edge; they mark
    // where the back is open.
    auto openings = [&](float cy, std::initializer_list<float> radii)
    {
        ui::Path p;
        for (const float radius : radii)
            p.arc(x + w - 1.0f, cy, radius, radius, 0.0f, pi / 2.0f - 0.7f, pi / 2.0f + 0.7f);
        g.strokePath(p, pen);
    };
    switch (kind)
    {
    case 0:
        g.drawLine(x, y, x, y + h, 1.8f);
        g.drawLine(x + w, y, x + w, y + h, 1.2f);
        break;
    // The front is split by a port between 0.7 and 0.88 of the height, and two lines lead inwards
    // from the gap as its duct.
    case 1:
        g.drawLine(x, y, x, y + 0.7f * h, 1.8f);
        g.drawLine(x, y + 0.88f * h, x, y + h, 1.8f);
        g.drawLine(x, y + 0.7f * h, x + 0.45f * m, y + 0.7f * h, 1.2f);
        g.drawLine(x, y + 0.88f * h, x + 0.45f * m, y + 0.88f * h, 1.2f);
        g.drawLine(x + w, y, x + w, y + h, 1.2f);
        break;
    case 2:
        g.drawLine(x, y, x, y + h, 1.8f);
        g.drawLine(x + w, y, x + w, y + 0.22f * h, 1.2f);
        openings(y + 0.62f * h, {4.0f, 7.5f});
        break;
    case 3:
        g.drawLine(x, y, x, y + h, 1.8f);
        g.drawLine(x + w, y, x + w, y + 0.5f * h, 1.2f);
        openings(y + 0.78f * h, {4.0f});
        break;
    default:
        break;
    }

    // The speaker seen from the side, with its magnet, on the baffle at the left.
    const float yc = kind == 1 ? y + 0.4f * h : y + 0.5f * h;
    ui::Path cone;
    cone.moveTo(x, yc - 0.27f * h);
    cone.lineTo(x + 0.22f * m, yc - 0.09f * h);
    cone.lineTo(x + 0.22f * m, yc + 0.09f * h);
    cone.lineTo(x, yc + 0.27f * h);
    g.strokePath(cone, pen);
    g.fillRect({x + 0.22f * m, yc - 0.09f * h, 0.1f * m, 0.18f * h});
}

namespace
{
// Returns a height as a fraction measured from the top, so smaller values are drawn higher. For
// "bright" the curve goes from 0.8 at the left to 0.08 at the right end. The shapes stay between 0
// and 1, and an unknown id gives a flat line in the middle.
float voicingShape(const std::string& id, float c)
{
    // 1 at the centre and about 0.37 one width away from it.
    auto bell = [c](float centre, float width)
    {
        const float u = (c - centre) / width;
        return std::exp(-u * u);
    };
    // Zero up to the start point, then a quadratic climb to 1 at the right end.
    auto rise = [c](float from)
    {
        const float u = std::max((c - from) / (1.0f - from), 0.0f);
        return u * u;
    };
    if (id == "mid")
        return 0.75f - 0.6f * bell(0.5f, 0.17f);
    if (id == "bright")
        return 0.8f - 0.72f * rise(0.35f);
    if (id == "dark")
        return 0.25f + 0.68f * rise(0.4f);
    if (id == "scoop")
        return 0.15f + 0.7f * bell(0.5f, 0.22f);
    if (id == "snap")
        return 0.7f - 0.65f * bell(0.7f, 0.08f);
    return 0.5f;
}
} // namespace

void drawVoicingGlyph(ui::Graphics& g, const std::string& id, FRect r, std::uint32_t colour, float lineWidth)
{
    const float x = r.x, y = r.y, w = r.width, h = r.height;
    const ui::Stroke pen{lineWidth, 1, 2};
    g.setColour(colour);
    ui::Path p;
    // No id means no voicing curve to show, so a speaker seen from the side is drawn instead.
    if (id.empty())
    {
        const float xa = x + 0.25f * w;
        const float xb = x + 0.55f * w;
        p.moveTo(xa, y);
        p.lineTo(xa, y + h);
        p.moveTo(xa, y + 0.05f * h);
        p.lineTo(xb, y + 0.36f * h);
        p.lineTo(xb, y + 0.64f * h);
        p.lineTo(xa, y + 0.95f * h);
        g.strokePath(p, pen);
        g.fillRect({xb, y + 0.34f * h, 0.17f * w, 0.32f * h});
        return;
    }
    // 24 segments need 25 points, and the inclusive bound makes the curve reach the right edge.
    for (int i = 0; i <= 24; ++i)
    {
        const float c = static_cast<float>(i) / 24.0f;
        const float px = x + c * w;
        const float py = y + voicingShape(id, c) * h;
        if (i == 0)
            p.moveTo(px, py);
        else
            p.lineTo(px, py);
    }
    g.strokePath(p, pen);
}

// s is the number of pixels per cabinet unit, as drawCabinet passes it, so the horn keeps its true
// size in the picture: at s = 200 the plate is 24 by 13 px. The line width stays between 0.7 and
// 1.2 px at any scale.
void drawHornGlyph(ui::Graphics& g, ui::Point c, float s, std::uint32_t colour)
{
    const float hw = std::clamp(0.01f * s, 0.7f, 1.2f);
    const FRect plate{c.x - 0.06f * s, c.y - 0.0325f * s, 0.12f * s, 0.065f * s};
    // At a small scale the plate is thinner than its two borders, and the limit stops the inner
    // size from going negative.
    const FRect inner{plate.x + hw, plate.y + hw, std::max(plate.width - 2.0f * hw, 0.0f),
                      std::max(plate.height - 2.0f * hw, 0.0f)};
    const FRect mouth{c.x - 0.0375f * s, c.y - 0.023f * s, 0.075f * s, 0.038f * s};
    const FRect throat{c.x - 0.015f * s, c.y - 0.015f * s, 0.03f * s, 0.016f * s};

    // The fills go from the largest shape to the smallest, as each would hide a smaller one drawn
    // before it, and the outlines follow on top. The dark fills ignore the colour passed in, so
    // highlighting changes only the lines and the faint tint.
    g.setColour(0x99000000);
    g.fillRoundedRect(plate, 0.014f * s);
    g.setColour(ui::withMultipliedAlpha(colour, 0.1f));
    g.fillRoundedRect(inner, 0.012f * s);
    g.setColour(0x73000000);
    g.fillRoundedRect(mouth, 0.009f * s);
    g.setColour(0xff000000);
    g.fillRoundedRect(throat, 0.005f * s);
    g.setColour(ui::withMultipliedAlpha(colour, 0.45f));
    g.drawRoundedRect(mouth, 0.009f * s, 0.7f * hw);
    g.setColour(ui::withMultipliedAlpha(colour, 0.8f));
    g.drawRoundedRect(throat, 0.005f * s, 0.7f * hw);
    g.setColour(colour);
    g.drawRoundedRect(plate, 0.014f * s, hw);
}
} // namespace ravik::paint
