// A CLAP module with no plug-in and no dependencies: what a scan costs before the
// module itself does anything, the floor the product's modules are measured against.
#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
const clap_plugin_factory_t factory{
    [](const clap_plugin_factory_t*) -> uint32_t { return 0; },
    [](const clap_plugin_factory_t*, uint32_t) -> const clap_plugin_descriptor_t* { return nullptr; },
    [](const clap_plugin_factory_t*, const clap_host_t*, const char*) -> const clap_plugin_t*
    { return nullptr; }};
} // namespace

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT, [](const char*) { return true; }, [] {},
    [](const char* id) -> const void*
    { return id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; }};
