#pragma once

// XML from outside handed to JUCE's recursive parser only once it passed the bounded
// check of state/XmlReader.h: the audio device setup and the workspace kept in the
// settings file, and the settings file itself before juce::PropertiesFile reads it.

#include <juce_core/juce_core.h>

#include <memory>

namespace ravik::app
{
// The parsed element, or null when the text is not XML that is safe to parse.
std::unique_ptr<juce::XmlElement> parseCheckedXml(const juce::String& text);

// Whether juce::PropertiesFile may read `file`: it does not exist, or it is (or links to)
// a regular file, no FIFO or device, no larger than the check's limit, whose whole text
// passes the check and which JUCE reads as a settings file, not as an empty one. Read
// without blocking.
bool settingsFileIsSafe(const juce::File& file);
} // namespace ravik::app
