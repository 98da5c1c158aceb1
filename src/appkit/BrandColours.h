#pragma once

// The brand's colours, the same in every deliverable.

#include <juce_graphics/juce_graphics.h>

namespace velmora::appkit
{

inline const juce::Colour brandAccent{0xff9778ffu}; // accent violet: chrome accent, outer ring of the mark
inline const juce::Colour brandAccentLight{0xffb9a6ffu}; // light violet: inner ring of the mark
inline const juce::Colour brandHot{0xffff8a3du}; // signal orange: hot colour, wordmark, centre of the mark
inline const juce::Colour brandAccentSoft{0xffac93ffu}; // soft violet: header wordmark, about defaults

} // namespace velmora::appkit
