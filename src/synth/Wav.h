#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravik::synth
{
// The texts written into an IR file; an empty one is not written.
struct WavInfo
{
    std::string name;     // "INAM"
    std::string artist;   // "IART"
    std::string software; // "ISFT"
    std::string comment;  // "ICMT"
    std::string settings; // the private "rvik" chunk: the setting as TOML text
};

// The complete bytes of a mono integer-PCM WAV file: 16 bit when bits is 16, else 24 bit.
// info may be null. Never fails.
std::vector<std::uint8_t> writeWav(const std::vector<float>& samples, int rate, int bits,
                                   const WavInfo* info);

// The IR as a 24-bit file would hold it, so curves shown match what a saved file contains.
std::vector<float> quantize24(const std::vector<float>& samples);
} // namespace ravik::synth
