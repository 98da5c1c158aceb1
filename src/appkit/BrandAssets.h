// The maker's brand assets, shared by the header and the about panel: the logo, the
// brand typeface, the painted brand icon and links that carry campaign parameters.
// All are built on first use and kept for the whole run; message thread only.
#pragma once

#include "appkit/ProductInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::appkit
{
// Shared, not owned by the caller; null when the built-in artwork cannot be read.
juce::Drawable* brandLogo();

// The embedded Michroma typeface (a FallbackTypeface: characters Michroma lacks come from
// the system's faces); null when it cannot be loaded.
juce::Typeface::Ptr brandTypeface();

// The brand typeface at that height, or the default typeface in bold without it.
juce::Font brandFont(float height);

void paintBrandIcon(juce::Graphics& g, float centreX, float centreY, float size);

juce::URL campaignLink(juce::String source, juce::String page, juce::String format);
juce::URL campaignLinkFor(const ProductInfo& info, juce::String page, juce::String format);
} // namespace velmora::appkit
