/*
 * Turns the panel's size, the current catalogue, the setting and the installed hooks into
 * positions on screen, and turns a pointer position back into the control under it. Positions are
 * computed afresh on each call; only the wrapped help text is cached. Vertical layout starts from
 * the footer, which fixes the strip's top, and the cabinet and speaker halves are fitted above
 * that. The hit test reads the same rectangles, often widened by a margin, and returns the first
 * match, so the order of its tests decides which of two overlapping controls wins.
 */
#include "panel/Panel.h"
#include "panel/Rects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik
{
namespace
{
using FRect = Panel::FRect;
using IRect = Panel::IRect;
using Point = Panel::Point;

// Width of the left part, which holds the back choices, the rooms and the cabinet pictures. Those
// rows are centred in it, and hit uses it as the border between the two halves.
constexpr float cabinetHalfWidth = 466.0f;
// Speaker radii from the centre, in the order of presetLabels: CAP 0, EDGE 0.8, OFF 0.5. Both
// arrays are indexed by the same preset number and must stay in step.
constexpr float presetXs[3] = {0.0f, 0.8f, 0.5f};

using panel::contains;
using panel::expanded;

int nearestInt (float v)
{
    // The clamp keeps the value within what lround and int can hold; a non-finite value gives 0.
    return std::isfinite (v) ? static_cast<int> (std::lround (std::clamp (v, -1.0e6f, 1.0e6f))) : 0;
}

float distanceBetween (Point a, Point b)
{
    return std::hypot (a.x - b.x, a.y - b.y);
}

// The position in this array is the index that hitHornLevel reports, so reordering the labels
// changes what a hit means.
const char* const hornLabels[4] = {"OFF", "-12", "-6", "0"};
const char* const presetLabels[3] = {"CAP", "EDGE", "OFF"};
const char* const filterLabels[2] = {"HPF", "LPF"};
} // namespace

int Panel::footerHeight() const
{
    // The footer exists if either of its buttons can show: CLOSE needs the hook, DEFAULT the flag.
    return onClose || showFooter ? 26 : 0;
}

int Panel::stripHeight() const
{
    // A tall panel gives its extra height to the strip, so the part above stays 238 pixels. At 472
    // with a footer, 472 - 26 - 238 is just the minimum of 208. In a lower panel the strip keeps
    // 208 and the part above shrinks: a height of 400 leaves 166.
    return std::max (panelHeight - footerHeight() - 238, 208);
}

int Panel::stripTop() const
{
    return panelHeight - footerHeight() - stripHeight();
}

Panel::IRect Panel::stripRect() const
{
    return {0, stripTop(), panelWidth, stripHeight()};
}

Panel::FRect Panel::plotRect() const
{
    const float w = static_cast<float> (panelWidth);
    const float s = static_cast<float> (stripHeight());
    // Margins are 36 left, 12 right, 9 above and 20 below. A panel of 960 by 472 gives a plot of
    // 912 by 179 at (36, 247). The size stops at zero, so a tiny panel gives no negative
    // rectangle.
    return {36.0f, static_cast<float> (stripTop()) + 9.0f, std::max (std::max (w - 36.0f, 0.0f) - 12.0f, 0.0f),
            std::max (s - 9.0f - 20.0f, 0.0f)};
}

float Panel::xForFreq (float hz) const
{
    const FRect p = plotRect();
    // Logarithmic axis from 30 Hz at the left edge to 30 * 400 = 12000 Hz at the right. The
    // frequency must be above zero; values off the axis land outside the plot, since nothing is
    // clamped here.
    return p.x + p.width * std::log (hz / 30.0f) / std::log (400.0f);
}

float Panel::freqForX (float x) const
{
    const FRect p = plotRect();
    // Inverse of xForFreq, but held to the plot: a point beyond an edge gives 30 or 12000 Hz, and
    // a plot without width gives 30 Hz instead of dividing by zero.
    const float c = p.width > 0.0f ? std::clamp ((x - p.x) / p.width, 0.0f, 1.0f) : 0.0f;
    return 30.0f * std::pow (400.0f, c);
}

float Panel::yForLevel (float db) const
{
    const FRect p = plotRect();
    // The top edge is +15 dB and the bottom -30 dB, so 0 dB lies a third of the way down. Levels
    // outside this range fall outside the plot.
    return p.y + p.height * (15.0f - db) / 45.0f;
}

Panel::IRect Panel::eqSwitchRect() const
{
    if (! hasCab())
        return {};
    const FRect p = plotRect();
    return {nearestInt (p.x) + 6, nearestInt (p.y) + 6, labelWidth ("EQ") + 26, 24};
}

float Panel::filterX (int filter) const
{
    const FRect p = plotRect();
    const double corner = filter == 0 ? setup.eq.highPass : setup.eq.lowPass;
    if (corner > 0.0)
        return xForFreq (static_cast<float> (corner));
    // A filter without a corner frequency rests at its end of the plot, the high-pass left and the
    // low-pass right, so hit still finds a line to grab.
    return filter == 0 ? p.x : p.x + p.width;
}

Panel::Point Panel::bandPoint (int band) const
{
    // An index outside 0..2 is taken as the nearest band, so the array is never read out of
    // bounds.
    const auto& bell = setup.eq.bells[static_cast<size_t> (std::clamp (band, 0, 2))];
    return {xForFreq (static_cast<float> (bell.hz)), yForLevel (static_cast<float> (bell.db))};
}

Panel::IRect Panel::downloadRect() const
{
    if (! onDownload || ! hasCab())
        return {};
    const FRect p = plotRect();
    // The extra 24 pixels with onFormats are the arrow's part, which downloadMainRect cuts off
    // again and downloadArrowRect returns.
    const int bw = labelWidth ("DOWNLOAD IR") + (onFormats ? 56 : 32);
    return {nearestInt (p.x) + nearestInt (p.width) - bw - 6, nearestInt (p.y) + 6, bw, 24};
}

Panel::IRect Panel::downloadMainRect() const
{
    IRect r = downloadRect();
    if (onFormats)
        r.width = r.width < 25 ? 0 : r.width - 24;
    return r;
}

Panel::IRect Panel::downloadArrowRect() const
{
    const IRect r = downloadRect();
    if (! onFormats || r.width <= 0)
        return {};
    return {r.x + r.width - 24, r.y, 24, r.height};
}

Panel::FRect Panel::helpSpotRect() const
{
    // hit accepts 3 pixels more on each side than this spot, a 24 pixel square.
    return {8.0f, static_cast<float> (stripTop()) + 3.0f, 18.0f, 18.0f};
}

const std::vector<std::string>& Panel::helpLines() const
{
    const char* text = catalog().help;
    const std::string key = "comb";
    const float w = static_cast<float> (panelWidth - 74);
    // Wrapping measures text, so it is redone only when an input changes. The text is compared by
    // address, not by content. The returned reference shows the new lines after the next rewrap,
    // so callers should not keep it across a change of width or catalogue.
    if (helpCache.text != text || helpCache.key != key || helpCache.width != w)
    {
        helpCache.text = text;
        helpCache.key = key;
        helpCache.width = w;
        helpCache.lines = wrapHelp (text, key, w);
    }
    return helpCache.lines;
}

Panel::FRect Panel::helpBoxRect() const
{
    if (helpIndex < 0)
        return {};
    // 24 pixels of padding, 18 for a line of text and 8 for an empty line, which makes a paragraph
    // gap.
    float hh = 24.0f;
    for (const auto& line : helpLines())
        hh += line.empty() ? 8.0f : 18.0f;
    const float t = static_cast<float> (stripTop());
    const float s = static_cast<float> (stripHeight());
    // The box starts 3 pixels below the strip's top. One too tall for the strip slides up until
    // its bottom is 3 pixels above the strip's end, but not higher than y = 2. With the strip at
    // 238 and 208 high, a box of 250 starts at 193.
    const float y = std::max (std::min (t + s - hh - 3.0f, t + 3.0f), 2.0f);
    return {34.0f, y, static_cast<float> (panelWidth - 46), hh};
}

Panel::FRect Panel::backOptionRect (int position) const
{
    const float n = static_cast<float> (backChoiceCount());
    // 48 is the wall's 22 pixels plus the gap of 26 before it, so options and wall are centred as
    // one row. Four choices with a wall take 78 + 256 + 48 = 382 pixels and start at 42.
    const float ww = catalog().hasWall ? 48.0f : 0.0f;
    const float left = (cabinetHalfWidth - ((n - 1.0f) * 26.0f + n * 64.0f + ww)) / 2.0f;
    return {left + 90.0f * static_cast<float> (position), 6.0f, 64.0f, 40.0f};
}

Panel::FRect Panel::wallRect() const
{
    if (! catalog().hasWall)
        return {};
    const FRect last = backOptionRect (backChoiceCount() - 1);
    return {last.right() + 26.0f, 6.0f, 22.0f, 40.0f};
}

Panel::FRect Panel::roomLabelRect() const
{
    const auto& c = catalog();
    if (c.rooms.empty())
        return {};
    const float label = textWidth ("ROOM", 13.0f, 0.08f);
    // The row is label, gap of 16, "OFF", then the names. Each option adds 12 for the gap after
    // it, and the -12 takes back the one after the last. roomOptionRect must use the same sizes
    // and gaps, or the row is no longer centred.
    float rowWidth = (label + 4.0f) + 16.0f - 12.0f + textWidth ("OFF", 13.0f, 0.06f) + 12.0f;
    for (const auto& name : c.roomLabels)
        rowWidth += textWidth (name, 13.0f, 0.06f) + 12.0f;
    return {(cabinetHalfWidth - rowWidth) / 2.0f, 50.0f, label + 4.0f, 20.0f};
}

Panel::FRect Panel::roomOptionRect (int position) const
{
    const auto& c = catalog();
    if (c.rooms.empty() || position < -1 || position >= static_cast<int> (c.roomLabels.size()))
        return {};
    const FRect label = roomLabelRect();
    float x = label.right() + 16.0f;
    auto textOf = [&] (int p) { return p < 0 ? std::string ("OFF") : c.roomLabels[static_cast<size_t> (p)]; };
    // Walks over the options before this one, beginning with "OFF" at -1, because their widths
    // depend on the text.
    for (int p = -1; p < position; ++p)
        x += textWidth (textOf (p), 13.0f, 0.06f) + 12.0f;
    return {x, 50.0f, textWidth (textOf (position), 13.0f, 0.06f), 20.0f};
}

Panel::FRect Panel::pictureArea() const
{
    const float t = static_cast<float> (stripTop());
    // The area starts lower when there is a room row, and ends 2 pixels above the strip either
    // way.
    return catalog().rooms.empty() ? FRect {0.0f, 52.0f, cabinetHalfWidth, t - 54.0f}
                                   : FRect {0.0f, 76.0f, cabinetHalfWidth, t - 78.0f};
}

std::vector<std::pair<int, Panel::FRect>> Panel::cabinetPictures() const
{
    // One stack of boxes side by side with the others, in the catalogue's length unit until it is
    // scaled.
    struct Column
    {
        std::vector<int> rows;
        float width = 0.0f;
        float height = 0.0f;
    };
    const auto& c = catalog();
    std::vector<Column> columns;
    for (const auto& list : c.pickerRows)
    {
        Column column;
        for (const auto& id : list)
        {
            const int index = cabIndex (id);
            // An id the catalogue doesn't know is skipped. A column left empty this way is still
            // added and keeps its gap.
            if (index < 0)
                continue;
            const auto& row = c.cabs[static_cast<size_t> (index)];
            column.rows.push_back (index);
            column.width = std::max (column.width, row.width);
            column.height += row.height;
        }
        columns.push_back (std::move (column));
    }

    std::vector<std::pair<int, FRect>> pictures;
    if (columns.empty())
        return pictures;
    float sumWidth = 0.04f * static_cast<float> (columns.size() - 1);
    float tallest = 0.0f;
    for (const auto& column : columns)
    {
        sumWidth += column.width;
        tallest = std::max (tallest, column.height);
    }
    // Nothing to scale by; this also keeps the divisions below from dividing by zero.
    if (sumWidth <= 0.0f || tallest <= 0.0f)
        return pictures;

    const FRect area = pictureArea();
    // One scale for all boxes, so their sizes stay comparable; the tighter direction decides. For
    // an area of 466 by 184, a total width of 1.34 and a tallest stack of 0.8, the height gives
    // 220 and the width about 342, so k is 220. The 8 spare pixels of height hold the margin of 2
    // at the bottom and up to three gaps between stacked boxes.
    const float k = std::min ((area.height - 8.0f) / tallest, (area.width - 8.0f) / sumWidth);
    float x = area.x + area.width / 2.0f - sumWidth * k / 2.0f;
    for (const auto& column : columns)
    {
        // Stacks grow upwards from a common floor: the first id of a list stands at the bottom,
        // and narrower boxes are centred in their column.
        float bottom = area.y + area.height - 2.0f;
        for (int index : column.rows)
        {
            const auto& row = c.cabs[static_cast<size_t> (index)];
            pictures.push_back ({index, {x + (column.width - row.width) * k / 2.0f, bottom - row.height * k,
                                         row.width * k, row.height * k}});
            bottom -= row.height * k + 2.0f;
        }
        x += (column.width + 0.04f) * k;
    }
    return pictures;
}

Panel::FRect Panel::speakerArea() const
{
    // Lies between the two microphone columns with 8 pixels on each side, so its width follows the
    // panel: 242 at 960.
    return {596.0f, 4.0f, static_cast<float> (panelWidth - 718), static_cast<float> (stripTop() - 8)};
}

float Panel::voicingTop() const
{
    return catalog().voicingIds.empty() ? 4.0f : 28.0f;
}

float Panel::drawingHeight() const
{
    // The 22 pixels kept free at the bottom make room for the blend bar, which starts 18 pixels
    // above the strip.
    return std::max (std::max (static_cast<float> (stripTop()) - 4.0f - voicingTop(), 0.0f) - 22.0f, 0.0f);
}

int Panel::chipCount() const
{
    const auto& c = catalog();
    return static_cast<int> (c.voicingIds.size()) + (c.cone.empty() ? 0 : 1);
}

Panel::FRect Panel::chipRect (int chip) const
{
    const float nc = static_cast<float> (chipCount());
    const float d = static_cast<float> (panelWidth - 718);
    // Chips are 24 wide with gaps of 9, a step of 33, centred on the speaker area. Five chips take
    // 156 pixels; at a panel width of 960 the centre is 717 and the first chip starts at 639.
    const float x = d / 2.0f + 596.0f - ((nc - 1.0f) * 9.0f + nc * 24.0f) / 2.0f + 33.0f * static_cast<float> (chip);
    return {x, 10.0f, 24.0f, 14.0f};
}

bool Panel::hasHorn() const
{
    const auto* row = chosenRow();
    return row != nullptr && row->hasHorn;
}

Panel::FRect Panel::hornRect() const
{
    if (! hasHorn())
        return {};
    const float d = static_cast<float> (panelWidth - 718);
    return {0.7f * d + 590.0f, 10.0f, 0.3f * d, 0.162f * d};
}

Panel::FRect Panel::hornRowRect() const
{
    if (! hasHorn())
        return {};
    // 24 is the three gaps of 8 between the four options, whose boxes are each 4 wider than their
    // text. hornOptionRect steps by text plus 12 to match, so a change of size or gap belongs in
    // both.
    float d = 24.0f;
    for (const char* label : hornLabels)
        d += textWidth (label, 13.0f, 0.06f) + 4.0f;
    const FRect horn = hornRect();
    return {horn.x - 8.0f - d, horn.y + horn.height / 2.0f - 15.0f, d, 30.0f};
}

Panel::FRect Panel::hornOptionRect (int option) const
{
    if (! hasHorn() || option < 0 || option > 3)
        return {};
    const FRect row = hornRowRect();
    float x = row.x;
    for (int k = 0; k < option; ++k)
        x += textWidth (hornLabels[k], 13.0f, 0.06f) + 12.0f;
    return {x, row.y + 16.0f, textWidth (hornLabels[option], 13.0f, 0.06f) + 4.0f, 14.0f};
}

float Panel::speakerRadius() const
{
    const float ha = drawingHeight();
    // The divisor leaves 1.2 radii on each side of the centre in the shorter direction. A horn row
    // also takes height from the top, and what remains must hold 2.12 radii. The radius stays at
    // least 10, so a very small panel still has a usable speaker.
    float r = std::min (ha, static_cast<float> (panelWidth - 718)) * 0.5f / 1.2f;
    if (hasHorn())
        r = std::min (r, (voicingTop() + ha - (hornRowRect().y + 30.0f) - 2.0f) / 2.12f);
    return std::max (r, 10.0f);
}

Panel::Point Panel::speakerCentre() const
{
    const float x = static_cast<float> (panelWidth - 718) / 2.0f + 596.0f;
    const float y0 = voicingTop();
    const float ha = drawingHeight();
    if (hasHorn())
        return {x, (hornRowRect().y + 32.0f + y0 + ha) / 2.0f};
    return {x, y0 + ha / 2.0f};
}

Panel::Point Panel::micPoint (int m) const
{
    const Point c = speakerCentre();
    const float r = speakerRadius();
    // Positions count up as positive while pixels count down, so y is subtracted.
    return {c.x + r * mic (m).x, c.y - r * mic (m).y};
}

float Panel::micSide (int m) const
{
    // A microphone exactly on the centre counts as right. Tilt, angle handle and distance track
    // all take their side from here, which keeps them consistent.
    return micPoint (m).x >= speakerCentre().x ? 1.0f : -1.0f;
}

float Panel::distanceScale (float distanceM)
{
    const float maxCm = catalog().distanceMaxCm;
    // Written as a negation so that a NaN maximum is refused too; a maximum of 1 cm would make the
    // divisor zero.
    if (! (maxCm > 1.0f) || ! std::isfinite (distanceM))
        return 0.0f;
    // Logarithmic from 0 at 1 cm to 1 at the maximum. With a maximum of 100 cm, 0.1 m gives log 10
    // / log 100 = 0.5.
    return std::log (std::clamp (100.0f * distanceM, 1.0f, maxCm)) / std::log (maxCm);
}

Panel::FRect Panel::micIconBox (int m) const
{
    const Point p = micPoint (m);
    // The icon grows with distance from 30 to 100 pixels high. Its lower end sits at the
    // microphone's point, with 6 percent of the height below it.
    const float hi = 70.0f * distanceScale (mic (m).distance) + 30.0f;
    const float w = hi * 36.0f / 96.0f;
    return {p.x - w / 2.0f, p.y - 0.94f * hi, w, hi};
}

float Panel::angleRadius (int m) const
{
    const float hi = micIconBox (m).height;
    const float ra = 0.94f * hi + 12.0f;
    if (ra < 30.0f)
        return 30.0f;
    // The handle lies 12 pixels beyond the icon's top, drawn in when it would rise above the
    // drawing area, but never closer than 30 pixels. For an icon 65 high the radius is 73.1 if
    // there is room.
    return std::min (ra, std::max (micPoint (m).y - voicingTop() - 7.0f, 30.0f));
}

Panel::Point Panel::angleHandle (int m) const
{
    const Point p = micPoint (m);
    const float ra = angleRadius (m);
    const float a = mic (m).angle * std::numbers::pi_v<float> / 180.0f;
    // The angle counts from straight up and leans outwards, away from the speaker's centre.
    return {p.x + micSide (m) * ra * std::sin (a), p.y - ra * std::cos (a)};
}

Panel::FRect Panel::distanceTrack (int m) const
{
    const Point p = micPoint (m);
    const float top = std::max (8.0f, std::min (p.y + 2.0f - 80.0f, static_cast<float> (stripTop()) - 88.0f));
    // The track stands on the inner side of the microphone, opposite to the way it tilts, so it
    // keeps clear of the angle handle. Its lower end is near the microphone's point unless the
    // panel's top or the strip forces it to move.
    return {p.x - 23.0f * micSide (m) - 3.0f, top, 6.0f, 80.0f};
}

std::array<Panel::FRect, 2> Panel::distanceTags() const
{
    std::array<FRect, 2> tags;
    for (int m = 0; m < 2; ++m)
    {
        const Point p = micPoint (m);
        const float f = textWidth (distanceText (mic (m).distance), 13.0f, 0.0f);
        tags[static_cast<size_t> (m)] = {p.x - (f + 8.0f) / 2.0f, p.y + 8.0f, f + 8.0f, 16.0f};
    }
    if (! (setup.aOn && setup.bOn))
        return tags;

    // The tags are bound by position, not by microphone, and as references, so the moves below
    // change the returned array.
    const bool aLeft = micPoint (0).x <= micPoint (1).x;
    FRect& left = tags[aLeft ? 0 : 1];
    FRect& right = tags[aLeft ? 1 : 0];
    const bool overlapY = left.y < right.bottom() && right.y < left.bottom();
    const float gap = right.x - left.right();
    if (! overlapY || gap >= 6.0f)
        return tags;

    // Each tag gives way by half of what is missing. Tags at 680..720 and 690..730 have a gap of
    // -30, so each moves 18 and they end at 662..702 and 708..748.
    const float push = (6.0f - gap) / 2.0f;
    left.x -= push;
    right.x += push;
    if (left.x < 598.0f)
    {
        left.x = 598.0f;
        right.x = std::max (right.x, left.right() + 6.0f);
    }
    // This limit is applied after the left one, so it wins when the area is too narrow for both
    // tags.
    const float limit = static_cast<float> (panelWidth - 124);
    if (right.right() > limit)
    {
        right.x = limit - right.width;
        left.x = std::min (left.x, right.x - 6.0f - left.width);
    }
    return tags;
}

float Panel::columnX (int column) const
{
    return column == 0 ? 480.0f : static_cast<float> (panelWidth - 114);
}

Panel::FRect Panel::modelRowRect (int column, int row) const
{
    return {columnX (column), 22.0f + 18.0f * static_cast<float> (row), 108.0f, 18.0f};
}

Panel::FRect Panel::presetRect (int column, int preset) const
{
    const int widths[3] = {labelWidth (presetLabels[0]), labelWidth (presetLabels[1]), labelWidth (presetLabels[2])};
    // The first label is flush left and the last flush right in the 108 pixel column. For widths
    // 30, 40 and 28 the gap is 5 and the middle label starts at 35. An odd remainder goes to the
    // gap before the last label.
    const int gap = (108 - (widths[0] + widths[1] + widths[2])) / 2;
    const float x0 = columnX (column);
    const float xs[3] = {x0, x0 + static_cast<float> (widths[0] + gap), x0 + 108.0f - static_cast<float> (widths[2])};
    const int p = std::clamp (preset, 0, 2);
    const float y = 18.0f * static_cast<float> (catalog().micIds.size()) + 26.0f;
    return {xs[p], y, static_cast<float> (widths[p]), 18.0f};
}

Panel::FRect Panel::alignRect() const
{
    const float m = static_cast<float> (catalog().micIds.size());
    return {static_cast<float> (panelWidth - 116), 18.0f * m + 46.0f, static_cast<float> (labelWidth ("ALIGN") + 4),
            22.0f};
}

Panel::FRect Panel::invertRect() const
{
    const float m = static_cast<float> (catalog().micIds.size());
    return {static_cast<float> (panelWidth - 28), 18.0f * m + 46.0f, 24.0f, 22.0f};
}

Panel::FRect Panel::timeBarRect() const
{
    const float m = static_cast<float> (catalog().micIds.size());
    return {static_cast<float> (panelWidth - 108), 18.0f * m + 89.0f, 96.0f, 6.0f};
}

Panel::FRect Panel::timeHitRect() const
{
    const float m = static_cast<float> (catalog().micIds.size());
    // The thin time bar with 2 pixels more at the sides and 10 above and below, so it is easier to
    // grab.
    return {static_cast<float> (panelWidth - 110), 18.0f * m + 79.0f, 100.0f, 26.0f};
}

Panel::FRect Panel::findRect() const
{
    if (! onFind)
        return {};
    const float m = static_cast<float> (catalog().micIds.size());
    const float t = static_cast<float> (stripTop());
    // Follows the model list but stays above the strip: 68 pixels are this button's 34, a gap of
    // 6, fredRect's 26 and a margin of 2. Without the second button it may sit 32 lower.
    return {484.0f, std::min (t - 68.0f + (catalog().hasFred ? 0.0f : 32.0f), 18.0f * m + 52.0f), 100.0f, 34.0f};
}

Panel::FRect Panel::fredRect() const
{
    if (! catalog().hasFred || ! hasCab())
        return {};
    if (onFind)
        return {484.0f, findRect().bottom() + 6.0f, 100.0f, 26.0f};
    const float m = static_cast<float> (catalog().micIds.size());
    return {484.0f, std::min (static_cast<float> (stripTop()) - 28.0f, 18.0f * m + 52.0f), 100.0f, 26.0f};
}

Panel::FRect Panel::blendRect() const
{
    return {614.0f, static_cast<float> (stripTop()) - 18.0f, static_cast<float> (panelWidth - 754), 6.0f};
}

Panel::FRect Panel::closeRect() const
{
    if (! onClose)
        return {};
    const float cw = static_cast<float> (labelWidth ("CLOSE") + 14);
    return {static_cast<float> (panelWidth) - cw, static_cast<float> (panelHeight - 22), cw, 22.0f};
}

Panel::FRect Panel::defaultRect() const
{
    if (! showFooter)
        return {};
    const float cw = onClose ? closeRect().width : 0.0f;
    const float lwd = static_cast<float> (labelWidth ("DEFAULT"));
    // Stands 6 pixels left of CLOSE; without that button the added 6 closes the gap and it ends at
    // the panel's edge.
    return {static_cast<float> (panelWidth) - cw - lwd - 20.0f + (onClose ? 0.0f : 6.0f),
            static_cast<float> (panelHeight - 22), lwd + 14.0f, 22.0f};
}

int Panel::activeMic() const
{
    // A drag of distance or angle keeps its own microphone active even if the focus changes; other
    // drags have none, which takes the handles out of the hit test.
    if (dragMode == dragDistance || dragMode == dragAngle)
        return dragPart;
    if (dragMode != dragNone)
        return -1;
    return focusMic >= 0 && focusMic < 2 && micOn (focusMic) ? focusMic : -1;
}

std::optional<int> Panel::hitMicOnSpeaker (Point p) const
{
    // The more distant microphone is tested first and takes the hit where the two overlap; at
    // equal distance it is b.
    const bool bFirst = setup.b.distance >= setup.a.distance;
    for (int m : {bFirst ? 1 : 0, bFirst ? 0 : 1})
    {
        if (! micOn (m))
            continue;
        const Point mp = micPoint (m);
        if (distanceBetween (p, mp) <= 9.0f)
            return m;
        // Turn the point back by the microphone's tilt (clockwise on the right, mirrored
        // on the left) so the upright icon box can be tested.
        const float a = -micSide (m) * mic (m).angle * std::numbers::pi_v<float> / 180.0f;
        const float dx = p.x - mp.x;
        const float dy = p.y - mp.y;
        // For a right-hand microphone at 60 degrees, a point on its axis at (0.866, -0.5) times a
        // length turns back to (0, -1) times it, straight above the microphone's point.
        const Point back {mp.x + dx * std::cos (a) - dy * std::sin (a), mp.y + dx * std::sin (a) + dy * std::cos (a)};
        if (contains (expanded (micIconBox (m), 4.0f, 4.0f), back.x, back.y))
            return m;
    }
    return std::nullopt;
}

Panel::Hit Panel::hit (Point p) const
{
    // Every rectangle test uses the point rounded once; fractional points arrive under zoom
    // and must not fall between two neighbouring controls. Distances keep the fractions.
    const float x = std::round (p.x);
    const float y = std::round (p.y);
    if (! std::isfinite (x) || ! std::isfinite (y))
        return {};

    const auto& c = catalog();
    const float t = static_cast<float> (stripTop());

    // The open help box comes first because it lies over other controls.
    if (helpIndex >= 0 && contains (helpBoxRect(), x, y))
        return {hitHelpBox, -1, helpIndex};
    if (x >= 5.0f && x < 29.0f && y >= t && y < t + 24.0f)
        return {hitHelpSpot, -1, 0};
    if (contains (downloadMainRect(), x, y))
        return {hitDownload, -1, -1};
    if (contains (downloadArrowRect(), x, y))
        return {hitFormats, -1, -1};
    if (contains (eqSwitchRect(), x, y))
        return {hitEqSwitch, -1, -1};

    const FRect plot = plotRect();
    if (hasCab() && setup.eq.on && contains (expanded (plot, 6.0f, 6.0f), x, y))
    {
        // Bands go before filters, since a filter's line can be grabbed over the plot's whole
        // height and would otherwise hide a band lying on it.
        for (int band = 0; band < 3; ++band)
            if (distanceBetween (p, bandPoint (band)) <= 9.0f)
                return {hitBand, -1, band};
        for (int filter = 0; filter < 2; ++filter)
        {
            const float lineX = filterX (filter);
            const float cw = static_cast<float> (labelWidth (filterLabels[filter]) + 12);
            // The high-pass label stands right of its line and the low-pass label left of it, so
            // both stay inside the plot when the filter rests at its end.
            const float a = filter == 0 ? lineX - 2.0f : lineX - cw - 2.0f;
            if (contains (FRect {a, plot.y + plot.height - 30.0f, cw + 4.0f, 26.0f}, x, y)
                || std::abs (p.x - lineX) <= 6.0f)
                return {hitFilter, -1, filter};
        }
    }

    if (x < cabinetHalfWidth)
    {
        if (hasCab())
        {
            const int n = backChoiceCount();
            for (int i = 0; i < n; ++i)
            {
                const FRect o = backOptionRect (i);
                // 13 pixels on each side are half the gap, so neighbouring options meet without a
                // dead zone, and the wall's margin starts where the last option's ends.
                if (x >= o.x - 13.0f && x < o.x + 77.0f && y >= 4.0f && y < 48.0f)
                    return {hitBack, -1, i};
            }
            if (c.hasWall && contains (expanded (wallRect(), 13.0f, 2.0f), x, y))
                return {hitWall, -1, -1};
            if (! c.rooms.empty())
                for (int r = -1; r < static_cast<int> (c.roomLabels.size()); ++r)
                {
                    const FRect o = roomOptionRect (r);
                    if (contains (FRect {o.x - 6.0f, 48.0f, o.width + 12.0f, 24.0f}, x, y))
                        return {hitRoom, -1, r};
                }
        }
        for (const auto& [index, rect] : cabinetPictures())
        {
            if (! contains (expanded (rect, 1.0f, 1.0f), x, y))
                continue;
            const auto& row = c.cabs[static_cast<size_t> (index)];
            // The horn can be hit only on the chosen cabinet; on others the same place selects the
            // cabinet. Its centre is measured from the middle of the box with y up, and the radius
            // is at least 7 pixels however small the picture.
            if (index == chosenCab() && row.hasHorn && row.width > 0.0f)
            {
                const float s = rect.width / row.width;
                const Point horn {rect.x + rect.width / 2.0f + row.hornX * s, rect.y + rect.height / 2.0f - row.hornY * s};
                if (distanceBetween (p, horn) <= std::max (0.06f * s, 7.0f))
                    return {hitHornSpot, -1, index};
            }
            return {hitCabinet, -1, index};
        }
        return {};
    }

    if (! hasCab())
        return {};

    if (contains (speakerArea(), x, y))
    {
        // The handles go before the microphones, because they lie close to the icons and an icon
        // could cover them.
        const int active = activeMic();
        if (active >= 0)
        {
            if (distanceBetween (p, angleHandle (active)) <= 10.0f)
                return {hitAngle, active, -1};
            if (contains (expanded (distanceTrack (active), 8.0f, 6.0f), x, y))
                return {hitDistance, active, -1};
        }
        if (const auto m = hitMicOnSpeaker (p))
            return {hitMic, *m, -1};
    }

    if (hasHorn())
        for (int k = 0; k < 4; ++k)
            if (contains (expanded (hornOptionRect (k), 4.0f, 3.0f), x, y))
                return {hitHornLevel, -1, k};

    // These two lie inside the left microphone column, and the loop below ends with an empty hit
    // for the rest of a column, so they must be tested before it.
    if (contains (findRect(), x, y))
        return {hitFind, -1, -1};
    if (contains (fredRect(), x, y))
        return {hitFred, -1, -1};

    for (int column = 0; column < 2; ++column)
    {
        const float cx = columnX (column);
        if (! (x >= cx && x < cx + 108.0f && y >= 0.0f && y < t))
            continue;
        for (int preset = 0; preset < 3; ++preset)
            if (contains (presetRect (column, preset), x, y))
                return {hitPreset, column, preset};
        for (int row = 0; row < static_cast<int> (c.micIds.size()); ++row)
            if (contains (modelRowRect (column, row), x, y))
                return {hitModel, column, row};
        if (column == 1)
        {
            if (contains (alignRect(), x, y))
                return {hitAlign, -1, -1};
            if (contains (invertRect(), x, y))
                return {hitInvert, -1, -1};
            if (contains (timeHitRect(), x, y))
                return {hitTime, 1, -1};
        }
        return {};
    }

    if (contains (closeRect(), x, y))
        return {hitClose, -1, -1};
    if (contains (defaultRect(), x, y))
        return {hitDefault, -1, -1};
    for (int j = 0; j < static_cast<int> (c.voicingIds.size()); ++j)
    {
        const FRect chip = chipRect (j);
        if (x >= chip.x - 4.5f && x < chip.x + 28.5f && y >= 6.0f && y < 28.0f)
            return {hitVoicing, -1, j};
    }
    // The cone chip is the last one and answers only next to voicings, just as voicingTop reserves
    // the chip row only for them.
    if (! c.voicingIds.empty() && ! c.cone.empty() && contains (expanded (chipRect (chipCount() - 1), 4.5f, 4.0f), x, y))
        return {hitCone, -1, -1};

    if (setup.aOn && setup.bOn && contains (expanded (blendRect(), 8.0f, 6.0f), x, y))
        return {hitBlend, -1, -1};
    return {};
}

Panel::Point Panel::presetPoint (int m, int preset) const
{
    const int p = std::clamp (preset, 0, 2);
    float x = mic (m).x;
    // A switched-off b that lies within 0.4 radii of a takes its side from a place 0.7 to the
    // right of a instead, at most 1.05. With a at -0.3 that is 0.4, so b goes to the right.
    if (m == 1 && ! setup.bOn && bNearA())
        x = std::min (setup.a.x + 0.7f, 1.05f);
    float side;
    if (std::abs (x) <= 0.05f)
    {
        const int other = 1 - m;
        // Near the centre the position gives no clear side, so the microphone goes opposite to an
        // active one on the right, and otherwise to the right. With the other at 0.4, EDGE gives
        // -0.8.
        side = micOn (other) && mic (other).x > 0.0f ? -1.0f : 1.0f;
    }
    else
    {
        side = x < 0.0f ? -1.0f : 1.0f;
    }
    return {side * presetXs[p], 0.0f};
}

bool Panel::bNearA() const
{
    return std::hypot (setup.b.x - setup.a.x, setup.b.y - setup.a.y) <= 0.4f;
}
} // namespace ravik
