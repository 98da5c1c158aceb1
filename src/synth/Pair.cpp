#include "synth/Pair.h"

namespace ravik::synth
{
namespace
{
MicSetup setupOf(const State& state, const State::Mic& mic)
{
    MicSetup setup;
    setup.x = mic.x;
    setup.y = mic.y;
    setup.distance = mic.distance;
    setup.model = mic.model;
    setup.angle = mic.angle;
    setup.horn = state.horn;
    setup.hornDb = state.hornDb;
    setup.back = state.back;
    setup.speaker = state.speaker;
    setup.wall = state.wall;
    setup.cone = state.cone;
    setup.room = state.room;
    return setup;
}
} // namespace

Pair::Pair(const State& state)
    : a(setupOf(state, state.micA))
    , b(setupOf(state, state.micB))
    , blend(state.blend)
    , align(state.align)
    , invert(state.invert)
    , delay(state.shift / 1000.0)
    , eq(state.eq)
{
    if (!state.micB.on)
        blend = 0.0; // A alone; with A off too it is rendered as if it were on
    else if (!state.micA.on)
    {
        a = b; // B alone takes slot A, with its own place and model
        blend = 0.0;
    }
}
} // namespace ravik::synth
