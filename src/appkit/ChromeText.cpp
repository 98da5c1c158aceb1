/*
 * Lays a line of text out at the origin, spreads its glyphs and measures or moves the result.
 * Measuring and drawing both go through trackedLine, so a width from trackedWidth matches what
 * drawTracked paints. Empty text is handled before any layout: its width is zero and nothing is
 * drawn.
 */
#include "appkit/ChromeText.h"

namespace velmora::appkit::chrome::detail
{
juce::Font themeFont(const ChromeTheme& theme, float height, bool boldFallback)
{
    if (theme.typeface != nullptr)
        return juce::Font(theme.typeface).withHeight(height);
    return juce::Font(height, boldFallback ? juce::Font::bold : juce::Font::plain);
}

juce::GlyphArrangement trackedLine(const juce::Font& font, const juce::String& text, float trackingPx)
{
    juce::GlyphArrangement line;
    line.addLineOfText(font, text, 0.0f, 0.0f);
    // Each glyph moves by its own index times the tracking: at 2 px, glyph 0 stays and glyph 3
    // moves 6 px.
    if (trackingPx != 0.0f)
        for (int i = 1; i < line.getNumGlyphs(); ++i)
            line.moveRangeOfGlyphs(i, 1, trackingPx * (float)i, 0.0f);
    return line;
}

float trackedWidth(const juce::Font& font, const juce::String& text, float trackingPx)
{
    if (text.isEmpty())
        return 0.0f;
    return trackedLine(font, text, trackingPx).getBoundingBox(0, -1, true).getWidth();
}

void drawTracked(juce::Graphics& g, const juce::Font& font, const juce::String& text, float trackingPx,
                 float left, float baseline)
{
    if (text.isEmpty())
        return;
    auto line = trackedLine(font, text, trackingPx);
    const auto box = line.getBoundingBox(0, -1, true);
    line.moveRangeOfGlyphs(0, -1, left - box.getX(), baseline);
    line.draw(g);
}

float centredBaseline(const juce::Font& font, float centreY)
{
    // With ascent 10 and descent 4 the baseline lies 3 below centreY, so the line reaches 7 to
    // either side.
    return centreY + (font.getAscent() - font.getDescent()) * 0.5f;
}
} // namespace velmora::appkit::chrome::detail
