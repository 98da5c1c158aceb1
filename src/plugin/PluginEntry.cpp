// The entry JUCE's VST3 client calls for every new instance.
#include "plugin/Plugin.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ravik::app::Plugin(); }
