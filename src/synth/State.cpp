/*
 * Builds the default preset by overwriting some State members; the rest keep their in-class
 * defaults.
 */
#include "synth/State.h"

namespace ravik
{
State defaultPresetState()
{
    State s;
    s.box = "4x12-closed";
    s.back = backClosed;
    s.micA = {true, "sm57", -0.3, 0.0, 0.03, 0.0};
    s.micB = {false, "ribbon", 0.4, 0.0, 0.1, 0.0};
    s.blend = 0.35;
    s.align = true;
    return s;
}
} // namespace ravik
