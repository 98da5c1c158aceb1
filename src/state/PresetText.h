#pragma once

// A setting read from a preset text that must also make sense in the current catalogue:
// what the plug-in's restore and the editor's preset loading accept.

#include "synth/State.h"

#include <optional>
#include <string>

namespace ravik
{
// The State of the text when it reads and names a cabinet and microphones of the current
// catalogue; empty otherwise.
std::optional<State> stateFromPresetText (const std::string& text);
} // namespace ravik
