/*
 * Draws the equaliser over the plot and the switch that shows whether it is on. paintEq builds the
 * curve from the current settings, then draws the two filter lines with their name chips, the
 * three band dots and finally a readout for the active handle, each layer over the one before. A
 * handle is active while it is dragged or hovered, and that one test drives both its highlight and
 * the readout. Neither method draws anything without a chosen cabinet, and only the switch remains
 * while the equaliser is off.
 */
#include "panel/PaintGlyphs.h"
#include "panel/Panel.h"
#include "synth/Eq.h"

#include <algorithm>
#include <cmath>

namespace ravik
{
using paint::circleBox;
using ui::brightened;
using ui::withAlpha;

namespace
{
// Index 0 is the high-pass and 1 the low-pass. The same numbering holds for filterX, eqTarget and
// the hover index, so the order must not change.
constexpr const char* filterNames[2] = {"HPF", "LPF"};
// Passed both when the chain is built and when its level is read. The two must agree, because
// digital filter coefficients made for one rate give another response at a different one.
constexpr double eqRate = 48000.0;
} // namespace

// The filter lines, chips and readout are placed with p, but the curve and the dots get their
// positions from xForFreq, yForLevel and bandPoint, which aren't given p. The caller must
// therefore pass the plot area those helpers work with, or the parts drift apart.
void Panel::paintEq(ui::Graphics& g, FRect p) const
{
    if (!hasCab() || !setup.eq.on)
        return;
    const auto& look = ui::look();
    const auto& eq = setup.eq;

    const auto chain = synth::eqChain(eq, eqRate);
    ui::Path response;
    for (int i = 0; i < 240; ++i)
    {
        // 240 points spaced evenly in pitch from 30 Hz to 30 * 400 = 12000 Hz. Dividing by 239
        // makes the last point land exactly on the upper end, and halfway lies 600 Hz.
        const double f = 30.0 * std::pow(400.0, i / 239.0);
        // std::clamp lets a NaN through, so finiteOr has to come first to keep one out of the
        // path.
        const float v = std::clamp(
            paint::finiteOr(static_cast<float>(synth::chainDb(chain, f, eqRate)), -90.0f), -90.0f, 45.0f);
        const float x = xForFreq(static_cast<float>(f));
        if (i == 0)
            response.moveTo(x, yForLevel(v));
        else
            response.lineTo(x, yForLevel(v));
    }
    g.setColour(withAlpha(look.hot, 0.85f));
    g.strokePath(response, {1.4f, 1, 2});

    // A drag keeps its handle active even when the pointer has left it.
    auto filterActive = [&](int f)
    {
        return (dragMode == dragFilter && eqTarget == f) ||
               (hover.id == hitFilter && hover.part == -1 && hover.index == f);
    };
    auto bandActive = [&](int b)
    {
        return (dragMode == dragBand && eqTarget == b) ||
               (hover.id == hitBand && hover.part == -1 && hover.index == b);
    };
    auto corner = [&](int f) { return f == 0 ? eq.highPass : eq.lowPass; };

    const float bottom = p.y + p.height;
    for (int f = 0; f < 2; ++f)
    {
        // Written as a negation so that a NaN corner counts as off along with zero and negative
        // ones.
        const bool off = !(corner(f) > 0.0);
        const bool active = filterActive(f);
        const float lineX = filterX(f);
        // An off filter's line keeps inside the plot's edge.
        const float x = lineX + (off ? (f == 0 ? 1.0f : -2.0f) : 0.0f) - 0.6f;
        g.setColour(withAlpha(look.hot, active ? 1.0f : off ? 0.3f : 0.7f));
        // Dashes of 4 px every 8 px, the last one cut at the plot's bottom.
        for (float y = p.y; y < bottom; y += 8.0f)
            g.fillRect({x, y, active ? 1.8f : 1.2f, std::min(bottom - y, 4.0f)});

        // The chips stand on the inner side of their lines, the high-pass chip to the right and
        // the low-pass chip to the left. The half pixel offsets centre the 1 px outline on pixels,
        // which keeps it sharp.
        const float cw = static_cast<float>(labelWidth(filterNames[f]) + 12);
        const FRect chip{f == 0 ? lineX + 0.5f : lineX - cw + 0.5f, bottom - 28.0f + 0.5f,
                         std::max(cw - 1.0f, 0.0f), 21.0f};
        g.setColour(withAlpha(look.surface, 0.92f));
        g.fillRoundedRect(chip, 4.0f);
        g.setColour(off ? (active ? look.dimText : look.faintText)
                        : withAlpha(look.hot, active ? 1.0f : 0.6f));
        g.drawRoundedRect(chip, 4.0f, 1.0f);
        g.setColour(off ? (active ? look.text : look.dimText) : look.hot);
        g.drawText(filterNames[f], chip, 13.0f, 0.06f, ui::justify::centred);
    }

    for (int b = 0; b < 3; ++b)
    {
        const Point at = bandPoint(b);
        const bool active = bandActive(b);
        const float r = active ? 6.0f : 5.0f;
        g.setColour(look.surface);
        g.fillEllipse(circleBox(at, 2.0f * r));
        g.setColour(active ? brightened(look.hot, 0.3f) : look.hot);
        // A band below 0.05 dB either way, which reads as 0.0 at one decimal, is drawn as a hollow
        // ring. Insetting the 1.4 px stroke by 0.7 keeps the ring's outer edge the same as that of
        // the filled dot.
        if (std::abs(eq.bells[static_cast<size_t>(b)].db) < 0.05)
        {
            const float d = std::max(2.0f * r - 1.4f, 0.0f);
            g.drawEllipse({at.x - r + 0.7f, at.y - r + 0.7f, d, d}, 1.4f);
        }
        else
            g.fillEllipse(circleBox(at, 2.0f * r));
    }

    // The readout of the band or filter under the pointer; a filter wins over a band.
    std::string text;
    Point anchor;
    for (int b = 0; b < 3; ++b)
        if (bandActive(b))
        {
            const auto& bell = eq.bells[static_cast<size_t>(b)];
            // Only a gain above zero needs its sign added; a negative number brings its own.
            text = freqText(static_cast<float>(bell.hz)) + "  " + (bell.db > 0.0 ? "+" : "") +
                   ui::fixedText(bell.db, 1) + " DB  Q " + ui::fixedText(bell.q, 2);
            anchor = bandPoint(b);
        }
    for (int f = 0; f < 2; ++f)
        if (filterActive(f))
        {
            const int slope = f == 0 ? eq.highPassSlope : eq.lowPassSlope;
            text = std::string(filterNames[f]) + " " +
                   (corner(f) > 0.0 ? freqText(static_cast<float>(corner(f))) : "OFF") + "  " +
                   std::to_string(slope) + " DB/OCT";
            anchor = {filterX(f), p.y + p.height / 2.0f};
        }
    if (text.empty())
        return;
    const float bw = static_cast<float>(labelWidth(text) + 16);
    // The readout is centred over its handle and kept 2 px inside the plot's sides. It floats 14
    // px above the handle, being 22 px high, and flips to 14 px below when it would stick out at
    // the top: with p.y = 100 and a handle at 120, y = 84 is too high and becomes 134.
    float x = anchor.x - bw / 2.0f;
    x = x < p.x + 2.0f ? p.x + 2.0f : std::min(x, p.x + p.width - bw - 2.0f);
    float y = anchor.y - 36.0f;
    if (y < p.y)
        y = anchor.y + 14.0f;
    g.setColour(withAlpha(look.surface, 0.94f));
    g.fillRoundedRect({x, y, bw, 22.0f}, 4.0f);
    g.setColour(withAlpha(look.hot, 0.6f));
    g.drawRoundedRect({x + 0.5f, y + 0.5f, std::max(bw - 1.0f, 0.0f), 21.0f}, 4.0f, 1.0f);
    g.setColour(look.text);
    g.drawText(text, {x, y, bw, 22.0f}, 13.0f, 0.04f, ui::justify::centred);
}

void Panel::paintEqSwitch(ui::Graphics& g) const
{
    if (!hasCab())
        return;
    const auto& look = ui::look();
    const IRect r = eqSwitchRect();
    const float x0 = static_cast<float>(r.x);
    const float y0 = static_cast<float>(r.y);
    const bool on = setup.eq.on;
    // One colour serves the box, its filled centre and the label; being on takes precedence over
    // hover.
    g.setColour(on ? look.hot : hover.id == hitEqSwitch ? look.text : look.dimText);
    g.drawRoundedRect({x0 + 2.0f, y0 + 6.0f, 12.0f, 12.0f}, 2.0f, 1.3f);
    if (on)
        g.fillRoundedRect({x0 + 5.0f, y0 + 9.0f, 6.0f, 6.0f}, 1.0f);
    g.drawText("EQ", {x0 + 20.0f, y0, static_cast<float>(labelWidth("EQ") + 6), 24.0f}, 13.0f, 0.06f,
               ui::justify::centredLeft);
}
} // namespace ravik
