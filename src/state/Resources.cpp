/*
 * Finds a built-in block of bytes by its resource name. The lookup takes two steps: the name gives
 * an index in resourceNames, and the file name at that same index in resourceFiles is then
 * searched for among the embedded blobs. The two tables must therefore stay in step, entry for
 * entry. Nothing is copied or allocated, so callers get a pointer into the embedded data and must
 * not free it.
 */
#include "state/Resources.h"

#include "tessaly_resources.h"

#include <cstdint>
#include <cstring>
#include <string_view>

namespace ravik
{

// Entry i must belong to entry i of resourceFiles: "blues-01-2x12-delta.toml" there is
// "blues012x12delta_toml" here. A list shorter than resourceCount still compiles but ends in null
// pointers, which nameHash would dereference.
const char* const resourceNames[resourceCount] = {
    "cabinets_txt",
    "mark_svg",
    "blues012x12delta_toml",
    "blues021x12soul_toml",
    "blues034x12burn_toml",
    "blues042x10harp_toml",
    "blues052x12mojo_toml",
    "blues064x10juke_toml",
    "blues071x12gravel_toml",
    "blues082x12slide_toml",
    "blues091x10shack_toml",
    "blues104x12texas_toml",
    "metal014x12forge_toml",
    "metal024x12venom_toml",
    "metal034x12anvil_toml",
    "metal044x12spike_toml",
    "metal054x12prism_toml",
    "metal064x12shadow_toml",
    "metal072x12quake_toml",
    "metal082x12havoc_toml",
    "metal092x12fang_toml",
    "metal102x12helix_toml",
    "punk014x10pogo_toml",
    "punk024x12sneer_toml",
    "punk032x12mosh_toml",
    "punk041x12basement_toml",
    "punk052x12spark_toml",
    "punk062x10diy_toml",
    "punk072x12squat_toml",
    "punk084x12riot_toml",
    "punk091x12fanzine_toml",
    "punk102x12garage_toml",
    "rock012x12invasion_toml",
    "rock024x12grit_toml",
    "rock034x10haymaker_toml",
    "rock042x12snarl_toml",
    "rock052x10bark_toml",
    "rock064x12shine_toml",
    "rock071x10giant_toml",
    "rock081x12kick_toml",
    "rock092x12tower_toml",
    "rock102x12blaze_toml",
    "top12014x12crown_toml",
    "top12024x12thunder_toml",
    "top12034x12velvet_toml",
    "top12044x12titan_toml",
    "top12054x12smoke_toml",
    "top12062x12halo_toml",
    "top12071x12ember_toml",
    "top12081x10glass_toml",
    "top12094x12steel_toml",
    "top12104x12storm_toml",
    "top12114x12marble_toml",
    "top12124x12blacktide_toml",
};

// These spellings must equal the blobs' file names exactly, case included, or the lookup returns
// null. The extension matters too: factoryPresets lists the entries ending in ".toml" and falls
// back to the file name when a preset gives no name.
const char* const resourceFiles[resourceCount] = {
    "cabinets.txt",
    "mark.svg",
    "blues-01-2x12-delta.toml",
    "blues-02-1x12-soul.toml",
    "blues-03-4x12-burn.toml",
    "blues-04-2x10-harp.toml",
    "blues-05-2x12-mojo.toml",
    "blues-06-4x10-juke.toml",
    "blues-07-1x12-gravel.toml",
    "blues-08-2x12-slide.toml",
    "blues-09-1x10-shack.toml",
    "blues-10-4x12-texas.toml",
    "metal-01-4x12-forge.toml",
    "metal-02-4x12-venom.toml",
    "metal-03-4x12-anvil.toml",
    "metal-04-4x12-spike.toml",
    "metal-05-4x12-prism.toml",
    "metal-06-4x12-shadow.toml",
    "metal-07-2x12-quake.toml",
    "metal-08-2x12-havoc.toml",
    "metal-09-2x12-fang.toml",
    "metal-10-2x12-helix.toml",
    "punk-01-4x10-pogo.toml",
    "punk-02-4x12-sneer.toml",
    "punk-03-2x12-mosh.toml",
    "punk-04-1x12-basement.toml",
    "punk-05-2x12-spark.toml",
    "punk-06-2x10-diy.toml",
    "punk-07-2x12-squat.toml",
    "punk-08-4x12-riot.toml",
    "punk-09-1x12-fanzine.toml",
    "punk-10-2x12-garage.toml",
    "rock-01-2x12-invasion.toml",
    "rock-02-4x12-grit.toml",
    "rock-03-4x10-haymaker.toml",
    "rock-04-2x12-snarl.toml",
    "rock-05-2x10-bark.toml",
    "rock-06-4x12-shine.toml",
    "rock-07-1x10-giant.toml",
    "rock-08-1x12-kick.toml",
    "rock-09-2x12-tower.toml",
    "rock-10-2x12-blaze.toml",
    "top12-01-4x12-crown.toml",
    "top12-02-4x12-thunder.toml",
    "top12-03-4x12-velvet.toml",
    "top12-04-4x12-titan.toml",
    "top12-05-4x12-smoke.toml",
    "top12-06-2x12-halo.toml",
    "top12-07-1x12-ember.toml",
    "top12-08-1x10-glass.toml",
    "top12-09-4x12-steel.toml",
    "top12-10-4x12-storm.toml",
    "top12-11-4x12-marble.toml",
    "top12-12-4x12-black-tide.toml",
};

namespace
{

// The lookup hash of the resource tables (bytes as signed values, times 31, wrapping).
std::int32_t nameHash(const char* name)
{
    // Unsigned arithmetic makes the wrap-around well defined, where a signed overflow would not
    // be. "Aa" gives 65 * 31 + 97 = 2112, and "BB" gives 66 * 31 + 66 = 2112 as well.
    std::uint32_t hash = 0;
    for (; *name != 0; ++name)
        hash = hash * 31u +
               static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*name)));
    return static_cast<std::int32_t>(hash);
}

} // namespace

const char* embeddedResource(const char* name, int& size)
{
    // Cleared first, so every null return below leaves the size at 0.
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;
    const auto hash = nameHash(name);
    for (int i = 0; i < resourceCount; ++i)
    {
        // Names are compared whole after the hash: two names with one hash ("Aa", "BB")
        // must not both get the block.
        if (nameHash(resourceNames[i]) != hash || std::strcmp(resourceNames[i], name) != 0)
            continue;
        // Blobs are matched by file name, not by index, so their order need not follow the tables.
        for (int b = 0; b < embedded::blobCount; ++b)
        {
            if (std::string_view(embedded::blobs[b].file) == resourceFiles[i])
            {
                size = embedded::blobs[b].size;
                return reinterpret_cast<const char*>(embedded::blobs[b].data);
            }
        }
        // The name was found but no blob carries its file; names in the table are unique, so
        // searching on is pointless.
        return nullptr;
    }
    return nullptr;
}

} // namespace ravik
