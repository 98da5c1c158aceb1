/*
 * Draws a button's icon from vector shapes chosen by a number. shapesFor builds each icon on a
 * grid of 24 by 24 units with y pointing down, split into lines to stroke and areas to fill.
 * paintButton draws the optional box and the hover tint, then fits the grid into the remaining
 * area and paints both parts in the icon colour. The shapes are built anew for each paint, so they
 * can be transformed in place.
 */
#include "appkit/IconButton.h"

#include <cmath>
#include <initializer_list>

namespace velmora::appkit
{
namespace
{
using Points = std::initializer_list<juce::Point<float>>;

// Each call starts a sub-path of its own, so several separate lines can share one path and be
// stroked together.
void line(juce::Path& p, Points points, bool closed = false)
{
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    if (closed)
        p.closeSubPath();
}

// The turning arrow: an open arc with a filled head at its end.
void turnArrow(IconButton::Shapes& s)
{
    // Angles run clockwise from twelve o'clock: the arc goes from 60 to about 345 degrees and
    // leaves a gap of 75 degrees at the upper right.
    constexpr float cx = 12.0f, cy = 12.0f, radius = 6.6f, start = juce::MathConstants<float>::pi / 3.0f,
                    end = 6.0214f;
    s.strokes.addCentredArc(cx, cy, radius, radius, 0.0f, start, end, true);
    const juce::Point<float> e{cx + radius * std::sin(end), cy - radius * std::cos(end)};
    const juce::Point<float> t{std::cos(end), std::sin(end)}, n{-std::sin(end), std::cos(end)};
    // The head's tip lies 3.3 units ahead of the arc's end, its base 2.7 units behind it and 7.2
    // units wide, so the head covers the end of the stroke.
    s.fills.addTriangle(e + t * 3.3f, e - t * 2.7f + n * 3.6f, e - t * 2.7f - n * 3.6f);
}
} // namespace

IconButton::IconButton(int iconValue)
    : juce::Button("icon")
    , icon(iconValue)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

IconButton::~IconButton() = default;

IconButton::Shapes IconButton::shapesFor(int value)
{
    Shapes s;
    auto& p = s.strokes;
    switch (value)
    {
    case trayUp:
        line(p, {{5, 14}, {5, 21}, {19, 21}, {19, 14}});
        line(p, {{12, 16}, {12, 4}});
        line(p, {{8, 8}, {12, 4}, {16, 8}});
        break;
    case turnBack:
    case turnForward:
        turnArrow(s);
        if (value == turnBack)
        {
            // Maps x to 24 - x, which keeps the icon on the grid: a point at 5 lands at 19.
            // Strokes and fills must both be mirrored, or the head would part from its arc.
            const auto mirror = juce::AffineTransform::scale(-1.0f, 1.0f).translated(24.0f, 0.0f);
            s.strokes.applyTransform(mirror);
            s.fills.applyTransform(mirror);
        }
        break;
    case gear:
    {
        auto& f = s.fills;
        // Sixteen points, 22.5 degrees apart, alternate between radius 10.5 and 8 and so form
        // eight teeth.
        for (int i = 0; i < 16; ++i)
        {
            const float angle = juce::MathConstants<float>::twoPi * (float)i / 16.0f;
            const float r = i % 2 == 0 ? 10.5f : 8.0f;
            const juce::Point<float> pt{12.0f + r * std::cos(angle), 12.0f + r * std::sin(angle)};
            if (i == 0)
                f.startNewSubPath(pt);
            else
                f.lineTo(pt);
        }
        f.closeSubPath();
        f.addEllipse(8.3f, 8.3f, 7.4f, 7.4f);
        // With the even-odd rule the circle inside the outline becomes a hole, whichever way the
        // two sub-paths run. The circle is 7.4 wide from 8.3, so its centre is at 12 like the
        // gear's.
        f.setUsingNonZeroWinding(false);
        break;
    }
    case trash:
        line(p, {{4, 7}, {20, 7}});
        line(p, {{9.5f, 7}, {9.5f, 4.5f}, {14.5f, 4.5f}, {14.5f, 7}});
        line(p, {{6.5f, 7}, {7.6f, 21}, {16.4f, 21}, {17.5f, 7}});
        line(p, {{10, 10}, {10, 18}});
        line(p, {{12, 10}, {12, 18}});
        line(p, {{14, 10}, {14, 18}});
        break;
    case save:
    case saveAs:
        line(p, {{4, 4}, {15, 4}, {20, 9}, {20, 20}, {4, 20}}, true);
        line(p, {{8, 4}, {8, 8.5f}, {14, 8.5f}, {14, 4}});
        // Both icons share the outline and the upper notch; the lower part is a label for save and
        // a plus sign for saveAs.
        if (value == save)
            line(p, {{7, 20}, {7, 13}, {17, 13}, {17, 20}});
        else
        {
            line(p, {{12, 12.5f}, {12, 18.5f}});
            line(p, {{9, 15.5f}, {15, 15.5f}});
        }
        break;
    case enterFullScreen:
        line(p, {{4, 8.5f}, {4, 4}, {8.5f, 4}});
        line(p, {{4, 15.5f}, {4, 20}, {8.5f, 20}});
        line(p, {{20, 8.5f}, {20, 4}, {15.5f, 4}});
        line(p, {{20, 15.5f}, {20, 20}, {15.5f, 20}});
        break;
    case leaveFullScreen:
        line(p, {{8.5f, 4}, {8.5f, 8.5f}, {4, 8.5f}});
        line(p, {{8.5f, 20}, {8.5f, 15.5f}, {4, 15.5f}});
        line(p, {{15.5f, 4}, {15.5f, 8.5f}, {20, 8.5f}});
        line(p, {{15.5f, 20}, {15.5f, 15.5f}, {20, 15.5f}});
        break;
    default: // trayDown and every unknown value
        line(p, {{5, 14}, {5, 21}, {19, 21}, {19, 14}});
        line(p, {{12, 4}, {12, 16}});
        line(p, {{8, 12}, {12, 16}, {16, 12}});
        break;
    }
    return s;
}

void IconButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Colour hover(highlighted ? 0x1effffffu : 0x14ffffffu);
    if (boxed)
    {
        const auto box = b.reduced(0.5f);
        g.setColour(boxColour);
        g.fillRoundedRectangle(box, 4.0f);
        if (highlighted || down)
        {
            g.setColour(hover);
            g.fillRoundedRectangle(box, 4.0f);
        }
        // The frame takes the icon's colour, so a change of iconColour recolours both.
        g.setColour(iconColour.withMultipliedAlpha(isEnabled() ? 0.85f : 0.4f));
        g.drawRoundedRectangle(box, 4.0f, 1.0f);
    }
    else if (highlighted || down)
    {
        g.setColour(hover);
        g.fillRoundedRectangle(b.reduced(1.0f), 4.0f);
    }

    // The margin is a share of the shorter side, larger inside a box so that the icon keeps clear
    // of the frame.
    const float inset = (boxed ? 0.28f : 0.2f) * std::min(b.getWidth(), b.getHeight());
    const auto area = b.reduced(inset);
    // A button with no room left has no area to fit the grid into, so only its background is
    // painted.
    if (area.isEmpty())
        return;
    const auto toArea = juce::RectanglePlacement(juce::RectanglePlacement::centred)
                            .getTransformToFit({0.0f, 0.0f, 24.0f, 24.0f}, area);
    const float scale = std::min(area.getWidth(), area.getHeight()) / 24.0f;

    auto shapes = shapesFor(icon);
    shapes.strokes.applyTransform(toArea);
    shapes.fills.applyTransform(toArea);
    // Being disabled is tested first, so a disabled icon stays dim under the mouse.
    g.setColour(iconColour.withMultipliedAlpha(!isEnabled() ? 0.35f : highlighted ? 1.0f : 0.82f));
    g.strokePath(shapes.strokes, juce::PathStrokeType(2.0f * scale, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
    g.fillPath(shapes.fills);
}
} // namespace velmora::appkit
