#pragma once

// Version and build-time texts of the about panel's build-stamp table and the badge.

#include <juce_core/juce_core.h>

namespace velmora::appkit
{
struct BuildStamp
{
    juce::String version;
    juce::String state;  // "local", "dirty" or "local+dirty"
    juce::String commit; // "g" and a commit hash
    juce::String time;
};

// A version as the user sees it: "v" in front of a leading digit ("0.6.3" -> "v0.6.3").
juce::String displayVersion (juce::String text);
// The version without development suffixes ("0.6.3-4-gabc" -> "v0.6.3"); a build is a
// release when this equals its displayVersion.
juce::String releaseVersion (juce::String text);
// Splits what version control prints ("v0.6.3-12-gabc1234-dirty (local)") into columns.
BuildStamp parseBuildStamp (juce::String text);
// A UTC build time given as the digits YYYYMMDDhhmmss, in local time with its zone
// ("2026-03-05 09:37 (UTC+1)"); an invalid stamp gives its own digits.
juce::String buildTimeText (juce::int64 stamp);
} // namespace velmora::appkit
