/*
 * Supplies the default look of the panel and the letter-spaced text that goes with it. The Look
 * constructor installs the measuring and drawing functions, and look() hands out the single shared
 * instance. Both functions get their glyphs from layOut, so a measured width matches what is
 * drawn.
 */
#include "panel/CabPicker.h"

#include <cmath>

namespace ravik
{
namespace
{
juce::Font defaultFont(float height)
{
    return juce::Font(height);
}

// Glyph i of the one-line layout is drawn i tracking steps further right.
struct TrackedLine
{
    juce::GlyphArrangement glyphs;
    float width = 0.0f;
    float step = 0.0f;
};

// The width runs from the first glyph's left to the last one's right plus n - 1 steps, with no
// step after the last glyph. At height 20 and tracking 0.06 a step is 1.2, so five glyphs add 4.8.
// Empty text keeps the zero width and step.
TrackedLine layOut(const juce::String& text, const juce::Font& font, float tracking)
{
    TrackedLine line;
    line.glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    const int n = line.glyphs.getNumGlyphs();
    if (n == 0)
        return line;
    line.step = font.getHeight() * tracking;
    line.width = (line.glyphs.getGlyph(n - 1).getRight() - line.glyphs.getGlyph(0).getLeft()) +
                 line.step * static_cast<float>(n - 1);
    return line;
}
} // namespace

// tint and line are computed from accent once, so accent must be declared before them in the
// class, and changing it later leaves them as they were.
Look::Look()
    : tint(accent.withAlpha(0.12f))
    , line(accent.withAlpha(0.24f))
    , font(defaultFont)
    , drawText(drawTrackedText)
    , textWidth(trackedTextWidth)
{
}

// Callers pick colours by position, so the order is fixed, and the bound of 11 must grow with the
// list. An index outside it gives transparent black.
juce::Colour Look::palette(int index) const
{
    const juce::Colour* colours[] = {&hot,  &accent, &accentLight, &background, &surface,  &well,
                                     &tint, &line,   &text,        &dimText,    &faintText};
    return index >= 0 && index < 11 ? *colours[index] : juce::Colour();
}

Look& look()
{
    static Look instance;
    return instance;
}

float trackedTextWidth(const juce::String& text, const juce::Font& font, float tracking)
{
    return layOut(text, font, tracking).width;
}

void drawTrackedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     const juce::Font& font, float tracking, juce::Justification flags)
{
    // A glyph placed at a NaN is drawn outside the image by the rasteriser.
    if (!std::isfinite(area.getX()) || !std::isfinite(area.getY()) || !std::isfinite(area.getWidth()) ||
        !std::isfinite(area.getHeight()) || !std::isfinite(tracking) || !std::isfinite(font.getHeight()))
        return;
    TrackedLine line = layOut(text, font, tracking);
    const int n = line.glyphs.getNumGlyphs();
    if (n == 0)
        return;

    // Text that is neither centred nor right-aligned starts at the left edge.
    float x = area.getX();
    if (flags.testFlags(juce::Justification::horizontallyCentred))
        x += (area.getWidth() - line.width) / 2.0f;
    else if (flags.testFlags(juce::Justification::right))
        x += area.getWidth() - line.width;

    const float ascent = font.getAscent();
    const float descent = font.getDescent();
    // Centres the span from ascent to descent. In an area from 0 to 24 with ascent 10 and descent
    // 3 the baseline is 12 + 3.5 = 15.5, and the text fills 5.5 to 18.5.
    float baseline = area.getY() + area.getHeight() / 2.0f + (ascent - descent) / 2.0f;
    if (flags.testFlags(juce::Justification::top))
        baseline = area.getY() + ascent;
    else if (flags.testFlags(juce::Justification::bottom))
        baseline = area.getBottom() - descent;

    // Taking off the first glyph's own left makes the text begin exactly at x.
    const float origin = x - line.glyphs.getGlyph(0).getLeft();
    for (int i = 0; i < n; ++i)
        line.glyphs.getGlyph(i).draw(
            g, juce::AffineTransform::translation(origin + static_cast<float>(i) * line.step, baseline));
}
} // namespace ravik
