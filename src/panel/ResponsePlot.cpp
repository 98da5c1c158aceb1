/*
 * Paints the response strip in two layers. paintPlot hands drawLayer a ground that seldom changes
 * (hairline, watermark, comb bands) and an overlay with the spectra, grid, curves, EQ and download
 * button. Curves and spectra are plain vectors of fixed length, spaced evenly in pitch from 30 Hz
 * to 12 kHz, and one of another length is not drawn. Horizontal places come from xForFreq, so the
 * grid, bands, curves and spectra line up. Later calls cover earlier ones, which makes the order
 * in paintStripOver matter.
 */
#include "panel/PaintGlyphs.h"
#include "panel/Panel.h"

#include <algorithm>
#include <cmath>

namespace ravik
{
using ui::withAlpha;

namespace
{
constexpr std::uint32_t green = 0xff3fae6a;
constexpr std::uint32_t red = 0xffd5455a;
constexpr size_t curvePoints = 240;
constexpr size_t spectrumPoints = 360;

struct GridLine
{
    float value;
    const char* label;
};
constexpr GridLine frequencyLines[] = {{50, "50"},   {100, "100"}, {200, "200"}, {500, "500"},
                                       {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}};
constexpr GridLine levelLines[] = {{10, "+10"}, {0, "0"}, {-10, "-10"}, {-20, "-20"}, {-30, "-30"}};

// Equal ratios between neighbours: index 0 gives 30 Hz, index 239 gives 30 * 400 = 12000 Hz. Data
// in the curve vectors must be sampled at these same frequencies.
float curveFrequency(size_t i)
{
    return 30.0f * std::pow(400.0f, static_cast<float>(i) / static_cast<float>(curvePoints - 1));
}

// Excess pit depth to a colour step: 0 up to 3 dB, 8 from 6 dB.
int markLevel(float mark)
{
    const float m = paint::finiteOr(mark, 0.0f);
    // Rounded up, so any excess over 3 dB shows at once: 3.1 gives step 1, 4.5 gives step 4.
    return static_cast<int>(std::clamp(std::ceil((m - 3.0f) / 3.0f * 8.0f), 0.0f, 8.0f));
}

// Rounds the edges rather than the size, so the right edge stays true: x 10.4 and width 5.3 give
// 10 to 16, where a rounded width of 5 would stop at 15.
Panel::IRect edgesToNearest(Panel::FRect r)
{
    const int left = paint::nearest(r.x);
    const int top = paint::nearest(r.y);
    return {left, top, paint::nearest(r.right()) - left, paint::nearest(r.bottom()) - top};
}
} // namespace

// Draws the points from first to last, both included, so that paintStripOver can colour a curve
// piece by piece. Indices are clamped into the vector, and a last before first becomes first.
void Panel::drawCurve(ui::Graphics& g, const std::vector<float>& points, std::uint32_t colour, float width,
                      int first, int last) const
{
    if (points.size() != curvePoints)
        return;
    first = std::clamp(first, 0, static_cast<int>(curvePoints) - 1);
    last = std::clamp(last, first, static_cast<int>(curvePoints) - 1);
    ui::Path path;
    for (int i = first; i <= last; ++i)
    {
        // A non-finite level is drawn at the floor, far below the plot.
        const float v = std::clamp(paint::finiteOr(points[static_cast<size_t>(i)], -90.0f), -90.0f, 45.0f);
        const float x = xForFreq(curveFrequency(static_cast<size_t>(i)));
        if (i == first)
            path.moveTo(x, yForLevel(v));
        else
            path.lineTo(x, yForLevel(v));
    }
    g.setColour(colour);
    // Curved joins and rounded caps, so pieces of different colours meet at a shared point without
    // a notch.
    g.strokePath(path, {width, 1, 2});
}

void Panel::drawSpectrum(ui::Graphics& g, const std::vector<float>& s, std::uint32_t c, float fillAlpha,
                         float lineAlpha) const
{
    if (s.size() != spectrumPoints)
        return;
    const FRect p = plotRect();
    const float bottom = p.y + p.height;
    // Both ends have the same x, which makes the gradient vertical. Drawn::fillColumns can write
    // columns straight into the frame only under such a gradient; otherwise it fills a path.
    g.setGradient({withAlpha(c, fillAlpha), 0.0f, p.y, withAlpha(c, 0.12f * fillAlpha), 0.0f, bottom, false});

    std::vector<float> xs(spectrumPoints);
    std::vector<float> ys(spectrumPoints);
    for (size_t j = 0; j < spectrumPoints; ++j)
    {
        // The same 30 Hz to 12 kHz spacing as curveFrequency, over 360 points; 359 is the last
        // index and must follow spectrumPoints.
        xs[j] = xForFreq(30.0f * std::pow(400.0f, static_cast<float>(j) / 359.0f));
        // A non-finite level lies at the floor: half a plot height below the bottom.
        const float level = paint::finiteOr(s[j], -1.0e9f);
        // 0 dB and above lie at the top, -42 dB halfway down and -84 dB at the bottom. The limit
        // of 1.5 keeps very low levels finite and below the plot, where the clip hides them.
        ys[j] = p.y + p.height * std::clamp(-level / 84.0f, 0.0f, 1.5f);
    }
    // One column per band, from the middle to its left neighbour to the middle to its right one,
    // both on whole pixels.
    std::vector<float> edges(spectrumPoints + 1);
    // One more edge than there are columns; the outer two are the plot's own sides, since the end
    // points have only one neighbour.
    edges.front() = p.x;
    edges.back() = p.right();
    // Neighbours share one rounded edge, so columns neither overlap nor leave a gap. An edge off
    // the device pixels would also send Drawn::fillColumns to the slower path.
    for (size_t j = 1; j < spectrumPoints; ++j)
        edges[j] = static_cast<float>(paint::nearest((xs[j - 1] + xs[j]) / 2.0f));
    g.fillColumns(edges, ys, bottom);

    ui::Path path;
    path.moveTo(xs[0], ys[0]);
    for (size_t j = 1; j < spectrumPoints; ++j)
        path.lineTo(xs[j], ys[j]);
    g.setColour(withAlpha(c, lineAlpha));
    g.strokePath(path, {1.0f, 1, 2});
}

void Panel::paintStripGround(ui::Graphics& g) const
{
    const auto& look = ui::look();
    const FRect p = plotRect();
    const float top = static_cast<float>(stripTop());

    g.setColour(look.tint);
    g.fillRect({0.0f, top, static_cast<float>(width()), 1.0f});

    const float s = std::clamp(stripFade, 0.0f, 1.0f);
    // Smoothstep on the fade, easing at both ends: alpha is 0.11 at 0, 0.165 at 0.5 and 0.22 at 1.
    g.setColour(withAlpha(look.accent, 0.11f + 0.11f * (3.0f - 2.0f * s) * s * s));
    g.drawText(catalog().title, p, 102.0f, 0.08f, ui::justify::centred);

    if (pair.size() == curvePoints)
    {
        auto pointX = [&](size_t i) { return xForFreq(curveFrequency(i)); };
        float from = p.x;
        for (size_t i = 0; i < curvePoints; ++i)
        {
            // Each band runs between the midpoints to its neighbours; the last has no right
            // neighbour and ends at the plot's edge.
            const float to = i + 1 == curvePoints ? p.right() : (pointX(i) + pointX(i + 1)) / 2.0f;
            const float v = paint::finiteOr(pair[i], 0.0f);
            // Strength grows with the size of the value and stops at 6: 3 gives alpha 0.225, 6 or
            // more 0.45, and 0 leaves the band invisible.
            g.setColour(withAlpha(v > 0.0f ? green : red, 0.45f * std::min(std::abs(v) / 6.0f, 1.0f)));
            // The extra half pixel overlaps the next band and covers the seam that fractional
            // edges would leave.
            g.fillRect({from, p.y, to - from + 0.5f, p.height});
            from = to;
        }
    }
}

// With CabPicker::Drawn, the ground function still runs on each visible paint to record its calls,
// and the kept picture is redrawn only when that record differs. Whatever paintStripGround shows
// must therefore go through its Graphics argument.
void Panel::paintPlot(ui::Graphics& g) const
{
    // The hairline, the watermark and the comb bands change with the setting, the strip's
    // hover fade and the size, never with the spectra drawn over them thirty times a second.
    g.drawLayer(
        stripGroundLayer, stripRect(), [this](ui::Graphics& ground) { paintStripGround(ground); },
        [this](ui::Graphics& over) { paintStripOver(over); });
}

void Panel::paintStripOver(ui::Graphics& g) const
{
    const auto& look = ui::look();
    const FRect p = plotRect();

    if (hasCab() && spectrumOn && hasSpectrum)
    {
        g.saveState();
        // Whole-pixel clip that cuts off the spectrum lines where they run below the plot.
        g.clipTo(edgesToNearest(p));
        drawSpectrum(g, spectrumB, look.text, 0.06f, 0.24f);
        drawSpectrum(g, spectrumA, look.accent, 0.18f, 0.42f);
        g.restoreState();
    }

    for (const auto& line : frequencyLines)
    {
        const float x = xForFreq(line.value);
        g.setColour(look.tint);
        g.fillRect({x, p.y, 1.0f, p.height});
        g.setColour(look.faintText);
        g.drawText(line.label, {x - 20.0f, p.bottom() + 3.0f, 40.0f, 16.0f}, 13.0f, 0.0f,
                   ui::justify::centred);
    }
    for (const auto& line : levelLines)
    {
        const float y = yForLevel(line.value);
        g.setColour(line.value == 0.0f ? look.line : look.tint);
        g.fillRect({p.x, y, p.width, 1.0f});
        g.setColour(look.faintText);
        g.drawText(line.label, {2.0f, y - 8.0f, 28.0f, 16.0f}, 13.0f, 0.0f, ui::justify::centredRight);
    }

    // Two pixels more above and below, so that lines on the plot's edges keep their width.
    g.saveState();
    const int clipWidth = paint::nearest(p.width);
    g.clipTo({paint::nearest(p.x), paint::nearest(p.y - 2.0f), clipWidth < 1 ? 0 : clipWidth,
              paint::nearest(p.height + 4.0f)});
    // Drawn before the current curve, so that the current one lies on top.
    drawCurve(g, previous, withAlpha(look.dimText, 0.3f), 1.2f, 0, static_cast<int>(curvePoints) - 1);

    // The marks colour the curve point by point, so both vectors must have the full length before
    // levels is filled.
    if (curve.size() == curvePoints && marks.size() == curve.size())
    {
        int levels[curvePoints];
        for (size_t i = 0; i < curvePoints; ++i)
            levels[i] = markLevel(marks[i]);
        // Runs of segments of one colour share their end points.
        int start = 0;
        const int segments = static_cast<int>(curvePoints) - 1;
        while (start < segments)
        {
            // A segment takes the higher step of its two ends. Levels 0, 0, 3, 3, 0 give segments
            // 0, 3, 3, 3, drawn as the runs 0 to 1 and 1 to 4. With 239 segments, i + 1 stays
            // inside the array.
            auto segmentLevel = [&](int i) { return std::max(levels[i], levels[i + 1]); };
            const int level = segmentLevel(start);
            int end = start + 1;
            while (end < segments && segmentLevel(end) == level)
                ++end;
            drawCurve(g, curve, ui::mix(green, red, static_cast<float>(level) / 8.0f), 1.6f, start, end);
            start = end;
        }
    }

    paintEq(g, p);
    paintEqSwitch(g);

    // Still inside the plot's clip, which the clips below can only narrow.
    const IRect r = downloadRect();
    if (r.width > 0 && r.height > 0)
    {
        const IRect mainPart = downloadMainRect();
        const IRect arrowPart = downloadArrowRect();
        const bool mainHovered = hover.id == hitDownload;
        const bool arrowHovered = hover.id == hitFormats;
        const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
        const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
        // Inset by half a pixel, so the outline's centre runs through the middle of the border
        // pixels.
        const FRect b{x + 0.5f, y + 0.5f, std::max(w - 1.0f, 0.0f), std::max(h - 1.0f, 0.0f)};

        g.saveState();
        g.clipTo({r.x - 2, r.y - 2, r.width + 4, r.height + 4});
        g.setColour(withAlpha(look.surface, 0.92f));
        g.fillRoundedRect(b, 4.0f);
        for (const auto& [part, hovered] :
             {std::pair{mainPart, mainHovered}, std::pair{arrowPart, arrowHovered}})
        {
            if (part.width <= 0 || part.height <= 0 || !hovered)
                continue;
            g.saveState();
            // The whole button shape is filled through a clip of one part, which keeps the outer
            // corners round and the inner edge straight.
            g.clipTo(part);
            g.setColour(withAlpha(look.hot, 0.16f));
            g.fillRoundedRect(b, 4.0f);
            g.restoreState();
        }
        g.setColour(withAlpha(look.hot, mainHovered || arrowHovered ? 0.8f : 0.5f));
        g.drawRoundedRect(b, 4.0f, 1.1f);
        g.restoreState();

        const std::uint32_t markColour = withAlpha(look.hot, mainHovered ? 1.0f : 0.78f);
        const float cx = x + 13.0f;
        ui::Path mark;
        mark.moveTo(cx, y + 5.5f);
        mark.lineTo(cx, y + 15.0f);
        mark.moveTo(cx - 4.0f, y + 11.0f);
        mark.lineTo(cx, y + 15.0f);
        mark.lineTo(cx + 4.0f, y + 11.0f);
        mark.moveTo(cx - 4.5f, y + 18.5f);
        mark.lineTo(cx + 4.5f, y + 18.5f);
        g.setColour(markColour);
        g.strokePath(mark, {1.6f, 1, 2});
        g.drawText("DOWNLOAD IR", {x + 24.0f, y + 0.5f, static_cast<float>(mainPart.width) - 24.0f, b.height},
                   13.0f, 0.06f, ui::justify::centredLeft);

        if (arrowPart.width > 0 && arrowPart.height > 0)
        {
            const float ax = static_cast<float>(arrowPart.x), ay = static_cast<float>(arrowPart.y);
            const float aw = static_cast<float>(arrowPart.width), ah = static_cast<float>(arrowPart.height);
            g.setColour(withAlpha(look.hot, 0.4f));
            g.fillRect({ax, ay + 5.0f, 1.0f, ah - 10.0f});
            // Centred in what remains to the right of the one-pixel divider.
            const float mx = ax + 1.0f + std::max(aw - 1.0f, 0.0f) / 2.0f;
            const float my = ay + ah / 2.0f;
            ui::Path chevron;
            chevron.moveTo(mx - 4.5f, my - 2.0f);
            chevron.lineTo(mx, my + 2.5f);
            chevron.lineTo(mx + 4.5f, my - 2.0f);
            g.setColour(withAlpha(look.hot, arrowHovered ? 1.0f : 0.78f));
            g.strokePath(chevron, {1.6f, 1, 2});
        }
        if (!formatLabel.empty())
        {
            // Drawn after the button's own clip is undone, since the label lies below the button;
            // its right end meets the button's right edge.
            g.setColour(look.dimText);
            g.drawText(formatLabel, {x + w - 320.0f, y + h + 4.0f, 320.0f, 16.0f}, 13.0f, 0.0f,
                       ui::justify::centredRight);
        }
    }
    // Ends the plot clip set before the curves.
    g.restoreState();
}
} // namespace ravik
