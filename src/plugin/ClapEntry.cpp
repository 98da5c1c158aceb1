// The CLAP module's one plug-in: its descriptor and the processor behind it.
#include "plugin/Plugin.h"
#include "plugin/clap/ClapWrapper.h"

#ifndef TESSALY_CLAP_ID
#error "TESSALY_CLAP_ID names the plug-in for CLAP hosts; the build sets it"
#endif

namespace
{
const char* const features[] = {"audio-effect", "mono", "stereo", nullptr};

// Hosts compare descriptors by their CLAP version; this build speaks the 1.x ABI that the
// headers it was compiled against define.
const clap_plugin_descriptor_t descriptor {
    {1, 2, 7},
    TESSALY_CLAP_ID,
    "Guitar Tessaly",
    "Halvorn",
    "",
    "",
    "",
    "0.6.3",
    "Guitar cabinet IR generator and cab sim",
    const_cast<const char**> (features),
};
} // namespace

const clap_plugin_descriptor_t& ravik::app::clap::pluginDescriptor() { return descriptor; }
juce::AudioProcessor* ravik::app::clap::createProcessor() { return new ravik::app::Plugin(); }
