#pragma once

#include "synth/Spectral.h"
#include "synth/State.h"

#include <vector>

namespace ravik::synth
{
// The user's EQ as second-order sections: high-pass, low-pass, then one peak per active
// bell. Empty when the EQ is off or flat.
std::vector<Biquad> eqChain(const State::Eq& eq, double rate);

// Appends one Butterworth high- or low-pass of `slope` dB per octave at fc Hz.
void butterworth(std::vector<Biquad>& chain, bool highPass, double fc, int slope, double rate);

// The chain's gain at f Hz in dB; 0 for an empty chain.
double chainDb(const std::vector<Biquad>& chain, double f, double rate);

// Runs the chain over the samples in place, section after section, in transposed direct
// form II with both states starting at rest.
void runChain(const std::vector<Biquad>& chain, std::vector<double>& samples);
} // namespace ravik::synth
