#pragma once

// Who this product is, for its version badge and about panel.

#include "appkit/VersionBadge.h"

#include <string_view>

namespace ravik::app
{
// The product page with the campaign keys of this build: medium "app" for the standalone
// program, "plugin" for the plug-ins.
juce::String productPageLink(std::string_view medium = "app");

// The about configuration: product record, page link, build id, platform, edition, credits
// and the product mark. Call on the message thread (the mark is a juce::Drawable).
velmora::appkit::VersionBadge::Config about(std::string_view medium = "app");
} // namespace ravik::app
