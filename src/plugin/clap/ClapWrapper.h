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
// The CLAP version that the module's entry and its descriptor announce: the 1.x ABI of the
// headers it is built against, which later 1.x revisions keep.
inline constexpr clap_version_t clapVersion {1, 2, 7};

// The one plug-in of the module: its descriptor, a new processor for every instance
// (JUCE's usual `createPluginFilter`), and the state load of that processor, true only
// when it applied the chunk (CLAP defines a load's result as "the state was restored").
const clap_plugin_descriptor_t& pluginDescriptor();
juce::AudioProcessor* createProcessor();
bool loadState (juce::AudioProcessor& processor, const void* data, int size);

// Largest state chunk a host may hand back to `state.load`, so a broken stream cannot
// make the plug-in allocate without bound.
inline constexpr size_t maxStateBytes = 64u << 20;
} // namespace ravik::app::clap
