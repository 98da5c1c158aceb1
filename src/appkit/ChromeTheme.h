// The colours, typeface and letter spacing that every header widget copies when it is
// built; a widget never sees later changes of the theme it was given.
#pragma once

#include "appkit/BrandColours.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora::appkit::chrome
{
struct ChromeTheme
{
    juce::Colour background{0xff0e1014u};
    juce::Colour hairline{0x12ffffffu};
    juce::Colour accent = brandAccent;
    juce::Colour hot = brandHot;
    juce::Colour text{0xffd8d8d8u};
    juce::Colour dimText{0x99ffffffu};
    juce::Colour bright{0xffffffffu};
    juce::Typeface::Ptr typeface; // null: the system font
    float tracking = 0.0f;        // extra space after each glyph, as a fraction of the font height
};
} // namespace velmora::appkit::chrome
