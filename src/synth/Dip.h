#pragma once

#include "synth/Curves.h"

namespace ravik::synth
{
// Per point of a response curve, how far it lies below the mean of the third of an
// octave around it, in dB (never negative; 0 outside 40 Hz..8 kHz).
std::vector<float> pitDepths(const Curve& curve);
} // namespace ravik::synth
