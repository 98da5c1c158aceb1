#pragma once

// Exposes a JUCE audio processor as a CLAP plug-in. A module that links the wrapper
// defines the two functions below; the wrapper defines `clap_entry`.

#include <clap/plugin.h>

namespace juce
{
class AudioProcessor;
}

namespace ravik::app::clap
{
// The one plug-in of the module: its descriptor, and a new processor for every instance
// (JUCE's usual `createPluginFilter`).
const clap_plugin_descriptor_t& pluginDescriptor();
juce::AudioProcessor* createProcessor();

// Largest state chunk a host may hand back to `state.load`, so a broken stream cannot
// make the plug-in allocate without bound.
inline constexpr size_t maxStateBytes = 64u << 20;
} // namespace ravik::app::clap
