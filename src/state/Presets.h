#pragma once

// The two preset lists of the preset menu: the built-in factory presets (built once) and
// the user's preset files (read anew at every call).

#include <juce_core/juce_core.h>

#include <vector>

namespace ravik::app
{

struct FactoryPreset
{
    juce::String style;
    juce::String name;
    juce::String text; // the whole preset text
};

struct UserPreset
{
    juce::String name;
    juce::String text; // the whole file text
    juce::File file;
};

struct PresetHead
{
    juce::String style;
    juce::String name;
    juce::String text;
};

// The "style" and "name" strings of a preset text; the fallback name (and no style) when
// the text is not a document or the keys are missing or not strings.
PresetHead readPresetHead(const juce::String& text, const juce::String& fallbackName);

// The 52 built-in presets sorted by style, then name (UTF-8 byte order).
const std::vector<FactoryPreset>& factoryPresets();

// Every "*.toml" regular file directly in the user presets folder, sorted by name in natural
// order without regard to case. Runs on the message thread at every menu refresh: links,
// FIFOs, devices and files above the TOML size limit are passed over without being opened.
std::vector<UserPreset> userPresets();
// The same for any folder.
std::vector<UserPreset> presetsIn(const juce::File& folder);

} // namespace ravik::app
