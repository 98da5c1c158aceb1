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
// The CLAP version that the module's entry and its descriptor announce, one for both: the
// descriptor's 1.2.7 rather than the 1.1.1 of the headers we build against, since every 1.x
// revision keeps the same ABI and the extensions those headers lack are declared here
// as CLAP defines them.
inline constexpr clap_version_t clapVersion {1, 2, 7};

// The one plug-in of the module: its descriptor and a new processor for every instance
// (JUCE's usual `createPluginFilter`). A state load answers true only when the processor
// applied the chunk (CLAP defines a load's result as "the state was restored"), which a
// processor that can refuse one says through StateVerdict.
const clap_plugin_descriptor_t& pluginDescriptor();
juce::AudioProcessor* createProcessor();

// Largest state chunk a host may hand back to `state.load`, so a broken stream cannot
// make the plug-in allocate without bound.
inline constexpr size_t maxStateBytes = 64u << 20;
} // namespace ravik::app::clap
