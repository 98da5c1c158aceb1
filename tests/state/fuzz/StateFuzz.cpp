// libFuzzer target for the setting's TOML reader (built by scripts/fuzz, not by CMake).
// Besides not crashing, every text it accepts must give a State that writes, reads back
// as the same State and writes the same text again: a preset that plays must save as it
// plays.

#include "state/StateToml.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ravik::State> first = ravik::stateFromToml(text);
    if (!first)
        return 0;
    const std::string written = ravik::stateToToml(*first);
    if (written.empty())
        std::abort();
    const std::optional<ravik::State> second = ravik::stateFromToml(written);
    if (!second || !(*second == *first))
        std::abort();
    if (ravik::stateToToml(*second) != written)
        std::abort();
    return 0;
}
