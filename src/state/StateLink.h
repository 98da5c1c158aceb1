#pragma once

#include "synth/State.h"

#include <string>

namespace ravik
{
// A setting as a compact URL query ("cab=1&box=4x12&back=closed&..."), appended after "#" to
// the product link written into IR files. Values at their defaults are left out where the
// form allows; the box is written by its size label where that names it unambiguously in the
// current catalogue. Ids come from files a user can edit, so every id is percent-escaped;
// numbers never depend on the process locale.
std::string stateLink (const State& state);

// The value with at most `decimals` decimals, trailing zeros and a bare "." removed, "-0"
// written as "0".
std::string trimmedNumber (double value, int decimals);

// model (or "own"),x,y,distance in cm,angle
std::string micLink (const State::Mic& mic);

// Appends "&name=hz,slope" when the filter differs from the given defaults.
void filterLink (std::string& text, const char* name, double hz, int slope, double defaultHz = 0.0,
                 int defaultSlope = 12);

// The first cabinet id of the current catalogue's chooser whose size label is `label`.
std::string boxIdFor (const std::string& label);
} // namespace ravik
