#pragma once

#include "synth/Cab.h"
#include "synth/Spectral.h"

#include <cstddef>
#include <cstdint>

namespace ravik::synth
{
// The spectrum (n bins) of a cabinet's ring: seeded white noise, silent for the first
// millisecond, faded in by 6 ms, decaying by exp(-t/decayMs), unit energy. The noise
// follows the baffle and the number of speakers, so one cabinet always rings alike.
// A decay of 0 ms or less, or a length that leaves no energy, gives n zeros; a length
// that is no transform size (a power of two, at least 2) is refused: empty result.
Spectrum noiseTail(const Cab& cab, std::size_t n, std::uint32_t seed, double decayMs);

// 32-bit FNV-1a step over llround(v * 1000 + 1000000), the hash the model's seeds use.
std::uint32_t hashValue(std::uint32_t h, double v);
inline constexpr std::uint32_t hashBasis = 2166136261u;

// One step of the 13/17/5 xorshift generator.
inline std::uint32_t xorshift(std::uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
} // namespace ravik::synth
