#pragma once

// Reading the plug-in's state chunk as a host hands it back: bytes from outside, checked in
// full before anything of them is kept. The chunk is JUCE's binary XML form ("VC2!", the
// text's length, the text, a zero byte) of one element with three attributes. Toolkit-free.

#include <cstddef>
#include <optional>
#include <string>

namespace ravik::app
{
struct ChunkTexts
{
    std::string workspace; // the editor's "Workspace" tree as XML text, or empty
    std::string state;     // the setting as TOML text
    int width = 0;         // the editor's last width in pixels, 0 for none
};

// What the chunk holds, when the processor can apply all of it: the length word is neither
// 0 nor has its top bit set, the text (no longer than the bytes present) is one
// "CarrowenTessaly" element without children, its "state" names a setting of the guitar
// catalogue, and its "workspace" is empty or XML that is safe to parse. A "width" that is
// not a whole number from 0 to INT_MAX counts as 0. Empty for anything else, so that a
// refused chunk changes nothing.
std::optional<ChunkTexts> readStateChunk(const void* data, std::size_t size);
} // namespace ravik::app
