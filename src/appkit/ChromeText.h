// Text measuring and drawing shared by the header widgets: tracked single lines placed
// by their ink box, so that letter-spaced brand text lines up the same in every widget.
#pragma once

#include "appkit/ChromeTheme.h"

namespace velmora::appkit::chrome::detail
{
// The theme's typeface at that height, or the default font (bold when asked).
juce::Font themeFont(const ChromeTheme& theme, float height, bool boldFallback = false);

// A line laid out at (0, 0) with `trackingPx` extra pixels after each glyph.
juce::GlyphArrangement trackedLine(const juce::Font& font, const juce::String& text, float trackingPx);

// Bounding width of the laid-out glyphs plus the tracking between them.
float trackedWidth(const juce::Font& font, const juce::String& text, float trackingPx);

// Draws the line with the left edge of its glyph box at `left` and its baseline at `baseline`.
void drawTracked(juce::Graphics& g, const juce::Font& font, const juce::String& text, float trackingPx,
                 float left, float baseline);

// Baseline that centres a line of this font vertically on `centreY`.
float centredBaseline(const juce::Font& font, float centreY);
} // namespace velmora::appkit::chrome::detail
