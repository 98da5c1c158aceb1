/*
 * Parses preset text into a State and lets it through only when its cabinet and both microphones
 * are known.
 */
#include "state/PresetText.h"

#include "state/Catalog.h"
#include "state/StateToml.h"

namespace ravik
{
std::optional<State> stateFromPresetText (const std::string& text)
{
    auto state = stateFromToml (text);
    if (! state || cabIndex (state->box) < 0 || ! isKnownMic (state->micA) || ! isKnownMic (state->micB))
        return std::nullopt;
    return state;
}
} // namespace ravik
