/*
 * Paints the cabinet side of the panel: front views of the cabinets drawn to scale, the row of
 * back choices with its wall option, and the list of rooms. paint() is the way in; it draws the
 * pictures into a layer of their own and then puts the rules, the size label, the back glyphs and
 * the rooms over the rest. Back options are numbered from 0, and the number just past the last one
 * stands for the wall, in both the layout and the hover logic. Colours follow the shared look, the
 * current setup and the hover state, which painting only reads.
 */
#include "panel/PaintGlyphs.h"
#include "panel/Panel.h"

#include <algorithm>
#include <cmath>

namespace ravik
{
using paint::circleBox;
using ui::withAlpha;
using ui::withMultipliedAlpha;

namespace
{
// Falls back to 0.8 of the size when the look supplies no ascent function, so 24 px text then gets
// 19.2.
float ascentAt(float size)
{
    const auto& ascent = ui::look().ascent;
    return ascent ? ascent(size) : 0.8f * size;
}

// A negative back in the setup means that none was picked, and the cabinet's own default stands in
// for it.
int currentBack(const Panel::Setup& setup, int cab)
{
    return setup.back >= 0 ? setup.back : defaultBackForCab(cab);
}
} // namespace

// Row measures are turned into pixels by one factor k, taken from the width alone. A row 0.5 wide
// in an area of 100 px gives k = 200. The parts are painted from back to front: body, well,
// outline, port, drivers, horn and, on the selected picture only, the microphone markers.
void Panel::drawCabinet(ui::Graphics& g, const Catalog::CabRow& row, FRect area, const Setup& setup,
                        bool selected, bool hovered, float opacity, bool hornHover, float markerSize)
{
    const auto& look = ui::look();
    // A row without a width has no scale; its picture collapses to the area's centre rather
    // than spreading infinities.
    const float k = row.width > 0.0f && std::isfinite(area.width / row.width) ? area.width / row.width : 0.0f;
    const float cx = area.x + area.width / 2.0f;
    const float cy = area.y + area.height / 2.0f;
    // Row coordinates start at the cabinet's centre with y pointing up, while the screen's y
    // points down, hence the minus. With k = 200 the point (0.1, 0.1) lands 20 px right of and 20
    // px above the centre.
    auto map = [&](float px, float py) { return Point{cx + px * k, cy - py * k}; };
    const float corner = row.style == 1 ? 4.0f : 2.0f;

    g.setColour(withMultipliedAlpha(look.surface, opacity));
    g.fillRoundedRect(area, corner);

    g.setColour(withMultipliedAlpha(look.well, opacity));
    // The inset scales with the picture but stays at least 1.5 px: k = 100 gives 2.5, while k = 40
    // would give 1.0 and is raised. The zero limits below keep the size from going negative in an
    // area narrower than two insets.
    const float d = std::max(0.025f * k, 1.5f);
    g.fillRoundedRect({area.x + d, area.y + d, std::max(area.width - 2.0f * d, 0.0f),
                       std::max(area.height - 2.0f * d, 0.0f)},
                      1.5f);

    // Selection is tested before hover, so pointing at the selected picture doesn't change its
    // outline.
    g.setColour(selected ? look.hot : hovered ? withAlpha(look.accent, 0.7f) : look.line);
    g.drawRoundedRect(area, corner, selected ? 1.5f : 1.0f);

    // A chosen back other than the row's own decides the port of the selected picture.
    const bool backChosen = selected && setup.back >= 0 && setup.back != defaultBackForBox(row.id);
    // This works both ways: a ported choice adds a port to a row without one, and another choice
    // removes the port that the row has.
    if (backChosen ? setup.back == backPorted : row.hasPort)
    {
        const float px = row.hasPort ? row.portX : 0.0f;
        // A row without port data gets its port in the middle, 0.045 above the bottom edge. For a
        // height of 0.5 that is y = -0.205.
        const float py = row.hasPort ? row.portY : 0.045f - row.height / 2.0f;
        const float ph = std::max(0.035f * k, 2.0f);
        // The port may reach towards the nearer side wall, less 0.04 in all, and is at most 0.2
        // wide. In a row 0.5 wide, a port at 0.2 gets (0.25 - 0.2) * 2 - 0.04 = 0.06, or 12 px at
        // k = 200. A port too close to the wall ends up with width zero instead of a negative one.
        const float pw = std::max(std::min((row.width / 2.0f - std::abs(px)) * 2.0f - 0.04f, 0.2f) * k, 0.0f);
        const Point p = map(px, py);
        g.setColour(0xff000000);
        g.fillRoundedRect({p.x - pw / 2.0f, p.y - ph / 2.0f, pw, ph}, 1.0f);
    }

    g.setColour(withAlpha(look.accent, selected ? 0.85f : 0.5f));
    // The driver radius in pixels is also the unit for the microphone offsets further down.
    const float r = row.driverRadius * k;
    for (const auto& [dx, dy] : row.drivers)
    {
        const Point p = map(dx, dy);
        g.drawEllipse(circleBox(p, 2.0f * r), 1.0f);
        g.drawEllipse(circleBox(p, r / 2.0f), 0.8f);
    }

    if (row.hasHorn)
    {
        std::uint32_t colour;
        // Only the selected picture shows the horn setting, which is read from microphone A; the
        // other pictures draw their horn as if it were on.
        if (selected && !setup.a.horn)
            colour = withAlpha(look.faintText, hornHover ? 0.8f : 0.4f);
        else
        {
            colour = withAlpha(look.accentLight, selected ? 0.9f : 0.55f);
            if (hornHover)
                colour = ui::brightened(colour, 0.4f);
        }
        paint::drawHornGlyph(g, map(row.hornX, row.hornY), k, colour);
    }

    if (selected && !row.drivers.empty())
    {
        // Microphone offsets are relative to the row's first driver and count in its radii, so x =
        // 1 puts the marker on the rim. The check for an empty driver list has to come first,
        // since front() on an empty vector is undefined.
        const Point f = map(row.drivers.front().first, row.drivers.front().second);
        auto marker = [&](const Setup::Mic& m, std::uint32_t colour)
        {
            g.setColour(colour);
            g.fillEllipse(circleBox({f.x + m.x * r, f.y - m.y * r}, markerSize));
        };
        // B goes first so that A stays visible on top where the two markers meet.
        if (setup.bOn)
            marker(setup.b, look.accentLight);
        if (setup.aOn)
            marker(setup.a, look.hot);
    }
}

// Lays out cells of 64 px with gaps of 26, a step of 90, centred in 466 px. The wall adds 48: one
// gap and a cell of 22. With four choices and a wall the row is 78 + 256 + 48 = 382 wide and
// starts at 42, and the wall cell runs from 402 to 424. The scale grows the glyph about its cell's
// centre and leaves the cells where they are, so neighbours don't move during the animation.
Panel::FRect Panel::backGlyphRect(int option, float scale) const
{
    const int n = backChoiceCount();
    const float ww = catalog().hasWall ? 48.0f : 0.0f;
    const float base =
        (466.0f - (static_cast<float>(n - 1) * 26.0f + static_cast<float>(n) * 64.0f + ww)) / 2.0f;
    const bool wallOption = option >= n;
    const float cellX = wallOption ? base + 90.0f * static_cast<float>(n - 1) + 64.0f + 26.0f
                                   : base + 90.0f * static_cast<float>(option);
    const float cellW = wallOption ? 22.0f : 64.0f;
    const float h = 34.0f * scale;
    const float w = (wallOption ? 12.0f : 56.0f) * scale;
    return {cellX + (cellW - w) / 2.0f, (40.0f - h) / 2.0f + 6.0f, w, h};
}

// The option is a position in the row, and backChoiceAt turns it into the kind of back. Hover is
// compared by position, the current choice by kind; mixing the two would light the wrong glyph.
void Panel::drawBackOption(ui::Graphics& g, int option, FRect r) const
{
    const auto& look = ui::look();
    const int kind = backChoiceAt(option);
    const bool hovered = hover.id == hitBack && hover.part == -1 && hover.index == option;
    const std::uint32_t colour =
        kind == currentBack(setup, cab) ? look.hot : withAlpha(look.accent, hovered ? 0.95f : 0.6f);
    paint::drawBackGlyph(g, kind, r, colour);
}

// The brick glyph turns fainter while the current back is closed, whether the wall is on or off,
// and in that state hovering doesn't brighten it.
void Panel::drawWallOption(ui::Graphics& g, FRect r) const
{
    const auto& look = ui::look();
    const bool closed = currentBack(setup, cab) == backClosed;
    const bool hovered = hover.id == hitWall && hover.part == -1 && hover.index == -1;
    std::uint32_t colour;
    if (setup.wall)
        colour = closed ? withAlpha(look.hot, 0.45f) : look.hot;
    else
        colour = withAlpha(look.accent, closed ? 0.35f : hovered ? 0.95f : 0.6f);
    g.setColour(colour);
    g.drawRoundedRect(r, 1.5f, setup.wall ? 1.5f : 1.2f);
    const float course = r.height / 6.0f;
    for (int j = 1; j <= 5; ++j)
        g.drawLine(r.x, r.y + j * course, r.x + r.width, r.y + j * course, 0.9f);
    // Six courses of bricks: the even ones have one joint in the middle, the odd ones have joints
    // at a quarter and three quarters, which staggers them.
    for (int j = 0; j <= 5; ++j)
    {
        const float top = r.y + j * course;
        if (j % 2 == 0)
            g.drawLine(r.x + r.width / 2.0f, top, r.x + r.width / 2.0f, top + course, 0.9f);
        else
            for (const float at : {0.25f, 0.75f})
                g.drawLine(r.x + at * r.width, top, r.x + at * r.width, top + course, 0.9f);
    }
}

// Rounds outwards to whole pixels so that no part of the picture area is cut off. The height comes
// from the two rounded edges: a top of 80.5 and a bottom of 200.2 give 80 and 201, so 121.
// Rounding up the height of 119.7 by itself would end at 200 and lose the last sliver.
Panel::IRect Panel::picturesLayerArea() const
{
    const FRect area = pictureArea();
    const int top = static_cast<int>(std::floor(area.y));
    return {0, top, static_cast<int>(std::ceil(area.right())),
            static_cast<int>(std::ceil(area.bottom())) - top};
}

// The well counts only while a cabinet is chosen; the strip and the pictures layer are listed
// regardless.
std::vector<Panel::IRect> Panel::opaqueAreas() const
{
    std::vector<IRect> areas{stripRect(), picturesLayerArea()};
    if (hasCab())
        areas.push_back(wellRect());
    return areas;
}

// Later drawing covers earlier drawing, so the order matters: the pictures layer first, then the
// size label, the plain back glyphs, the enlarged glyph with its caption, and the rooms.
void Panel::paint(ui::Graphics& g) const
{
    const auto& look = ui::look();
    const auto& cat = catalog();
    const FRect area = pictureArea();
    const int chosen = hasCab() ? cab : -1;

    const auto pictures = cabinetPictures();
    const bool pictureHovered = hover.id == hitCabinet || hover.id == hitHornSpot;
    // The pictures change with the setting, the choice and their own hover, not with what the
    // pointer does elsewhere on the panel.
    g.drawLayer(picturesLayer, picturesLayerArea(),
                [&](ui::Graphics& layer)
                {
                    layer.setColour(look.tint);
                    layer.fillRect({area.x, area.bottom() - 1.0f, area.width, 1.0f});
                    // Indices without a catalogue row are skipped. The callback reads the hover
                    // and the setup directly, so a new input to the pictures must also count as a
                    // reason to redraw the layer.
                    for (const auto& [index, r] : pictures)
                        if (const Catalog::CabRow* row = cabRow(index))
                            drawCabinet(layer, *row, r, setup, index == chosen,
                                        pictureHovered && hover.index == index, 1.0f,
                                        hover.id == hitHornSpot && hover.part == -1 && hover.index == index,
                                        5.0f);
                },
                {});
    g.setColour(look.tint);
    g.fillRect({0.0f, cat.rooms.empty() ? 49.0f : 73.0f, 473.0f, 1.0f});

    // Finds the top left corner of the group of pictures for the size label. With no pictures the
    // start values remain, and the label box gets the width 466 - 466 = 0.
    float left = 466.0f;
    float top = area.bottom();
    for (const auto& r : pictures)
    {
        left = std::min(left, r.second.x);
        top = std::min(top, r.second.y);
    }

    // The size of the hovered cabinet previews over the chosen one's.
    const int labelled = pictureHovered && hover.index >= 0 ? hover.index : chosen;
    if (labelled >= 0 && cabRow(labelled) != nullptr)
    {
        g.setColour(labelled == chosen ? look.text : look.dimText);
        // Lifting the box by the ascent less 0.72 of the size puts the baseline 17.28 px below the
        // top of the pictures, whatever ascent the font has.
        g.drawText(cabSizeLabel(labelled),
                   {left, top - (ascentAt(24.0f) - 0.72f * 24.0f), 466.0f - left, 24.0f}, 24.0f, 0.06f,
                   ui::justify::topLeft);
    }

    // The back choices and also the rooms appear only once a cabinet is chosen.
    if (chosen < 0)
        return;

    const int n = backChoiceCount();
    // The hovered option wins, with the wall counted as n. Otherwise hoverBack names the option to
    // enlarge for as long as backFade is above zero. The negated test also turns the enlargement
    // off when the fade is NaN.
    int enlarged = hover.id == hitBack ? hover.index : hover.id == hitWall ? n : hoverBack;
    if (!(backFade > 0.0f))
        enlarged = -1;
    const int own = defaultBackForCab(chosen);
    for (int i = 0; i < n; ++i)
    {
        const FRect r = backGlyphRect(i, 1.0f);
        // The enlarged option is left out here and drawn after the loop, or its right neighbour
        // would be painted over it.
        if (i != enlarged)
            drawBackOption(g, i, r);
        // A small dot to the left marks the cabinet's own default back, which need not be the
        // current one.
        if (backChoiceAt(i) == own)
        {
            g.setColour(look.dimText);
            g.fillEllipse({r.x - 10.0f, r.y + r.height / 2.0f - 2.0f, 4.0f, 4.0f});
        }
    }
    if (cat.hasWall && enlarged != n)
        drawWallOption(g, backGlyphRect(n, 1.0f));

    if (enlarged >= 0 && (enlarged < n || cat.hasWall))
    {
        const float t = std::clamp(backFade, 0.0f, 1.0f);
        // Smoothstep easing, flat at both ends: a fade of 0.25 gives k = 0.156 and a scale of
        // about 1.06, a fade of 0.5 gives 0.5 and 1.2, and the full fade gives 1.4.
        const float k = (3.0f - 2.0f * t) * t * t;
        FRect r = backGlyphRect(enlarged, 1.0f + 0.4f * k);
        // Shifts the grown glyph back between x = 1 and x = 472 without changing its size. A glyph
        // already inside gets zero from both terms.
        r.x += std::max(1.0f - r.x, 0.0f) - std::max(r.x + r.width - 472.0f, 0.0f);
        r.y = std::max(r.y, 1.0f);
        const bool wallOption = enlarged == n;
        const std::string label = wallOption ? "WALL" : paint::backLabel(backChoiceAt(enlarged));
        const float lb = textWidth(label, 13.0f, 0.06f) + 12.0f;
        // The caption is centred under the glyph and then held within the same limits. Unlike
        // std::clamp, this form stays defined if the caption is wider than the space between them.
        float lx = r.x + r.width / 2.0f - lb / 2.0f;
        lx = lx < 1.0f ? 1.0f : std::min(lx, 472.0f - lb);
        const FRect box{lx, r.y + r.height + 2.0f, lb, 18.0f};

        // A plate that hides the neighbours under the grown glyph.
        g.setColour(look.background);
        g.fillRoundedRect({r.x - 4.0f, r.y - 3.0f, r.width + 8.0f, r.height + 6.0f}, 4.0f);
        // The caption and its plate fade in with k, while the plate behind the glyph is opaque
        // from the start because the neighbours must not show through.
        g.setColour(withMultipliedAlpha(look.background, k));
        g.fillRoundedRect(box, 3.0f);
        if (wallOption)
            drawWallOption(g, r);
        else
            drawBackOption(g, enlarged, r);
        const bool on = wallOption ? setup.wall : backChoiceAt(enlarged) == currentBack(setup, chosen);
        g.setColour(withMultipliedAlpha(on ? look.hot : look.text, k));
        g.drawText(label, box, 13.0f, 0.06f, ui::justify::centred);
    }

    if (!cat.rooms.empty())
    {
        g.setColour(look.faintText);
        g.drawText("ROOM", roomLabelRect(), 13.0f, 0.08f, ui::justify::centredLeft);
        // Starts at -1 for the OFF entry, so a setup.room of -1 lights OFF by the same comparison
        // as the real rooms.
        for (int i = -1; i < static_cast<int>(cat.rooms.size()); ++i)
        {
            const FRect r = roomOptionRect(i);
            // A room beyond the end of the label list shows its entry from the rooms list instead.
            const std::string text = i < 0 ? std::string("OFF")
                                           : (static_cast<size_t>(i) < cat.roomLabels.size()
                                                  ? cat.roomLabels[static_cast<size_t>(i)]
                                                  : cat.rooms[static_cast<size_t>(i)]);
            std::uint32_t colour = look.dimText;
            // The chosen room is tested first and so gets no hover frame.
            if (i == setup.room)
                colour = look.hot;
            else if (hover.id == hitRoom && hover.part == -1 && hover.index == i)
            {
                g.setColour(withAlpha(look.accent, 0.7f));
                g.drawRoundedRect({r.x - 6.0f, r.y, r.width + 12.0f, r.height}, 3.0f, 1.0f);
                colour = look.text;
            }
            g.setColour(colour);
            g.drawText(text, r, 13.0f, 0.06f, ui::justify::centred);
        }
    }
}
} // namespace ravik
