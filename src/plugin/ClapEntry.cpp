// The CLAP module's one plug-in: its descriptor and the processor behind it.
#include "plugin/Plugin.h"
#include "plugin/clap/ClapWrapper.h"

#ifndef TESSALY_CLAP_ID
#error "TESSALY_CLAP_ID names the plug-in for CLAP hosts; the build sets it"
#endif

namespace
{
// The closing nullptr marks the end of the list for hosts, so new features go before it.
const char* const features[] = {"audio-effect", "mono", "stereo", nullptr};

// Initialised by position, so the values must keep the order of the fields in CLAP's struct.
const clap_plugin_descriptor_t descriptor {
    ravik::app::clap::clapVersion,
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
// Each call allocates a new processor, which the caller must delete.
juce::AudioProcessor* ravik::app::clap::createProcessor() { return new ravik::app::Plugin(); }
