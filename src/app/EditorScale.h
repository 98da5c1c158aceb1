#pragma once

// How the fixed-width editor fills a parent of any size: scaled by the smaller of the two
// ratios to its design size, it keeps its width of 960 logical pixels, takes the height that
// is left over and sits centred. The standalone window's scaler and the plug-ins' editor
// both lay it out this way. Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

namespace ravik::app
{
// Sizes and transforms `editor` for a parent of width x height; nothing for an empty parent.
void fitEditor(juce::Component& editor, int width, int height);
} // namespace ravik::app
