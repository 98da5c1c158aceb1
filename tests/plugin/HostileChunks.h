#pragma once

// State chunks that a broken or hostile host may hand back, every one of which the plug-in
// must refuse without a crash, keeping what it had. Shared by the processor's test and the
// tests of both modules.

#include "state/Catalog.h"
#include "state/StateToml.h"
#include "support/NestedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace tessaly::test
{
struct HostileChunk
{
    std::string name;
    juce::MemoryBlock bytes;
};

// The chunk of one "CarrowenTessaly" element as the plug-in writes it.
inline juce::MemoryBlock chunkWith(const juce::String& workspace, const juce::String& state, int width)
{
    juce::XmlElement element("CarrowenTessaly");
    element.setAttribute("workspace", workspace);
    element.setAttribute("state", state);
    element.setAttribute("width", width);
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary(element, chunk);
    return chunk;
}

// The three texts of a chunk as the plug-in reads them back; the width -1 in a chunk that does
// not read.
struct ChunkTexts
{
    juce::String workspace, state;
    int width = -1;
};

inline ChunkTexts textsOf(const juce::MemoryBlock& chunk)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary(chunk.getData(), static_cast<int>(chunk.getSize()));
    if (xml == nullptr || !xml->hasTagName("CarrowenTessaly"))
        return {};
    return {xml->getStringAttribute("workspace"), xml->getStringAttribute("state"), xml->getIntAttribute("width")};
}

inline juce::MemoryBlock chunkFor(const ravik::State& state, int width = 0)
{
    return chunkWith("", juce::String(ravik::stateToToml(state)), width);
}

inline juce::String tomlText(const ravik::State& state)
{
    return juce::String::fromUTF8(ravik::stateToToml(state).c_str());
}

// Both microphones, B where the pair cancels: a setting whose mix and shares all differ.
inline ravik::State combSetting()
{
    auto state = ravik::defaultPresetState();
    state.micB.on = true;
    state.micB.x = 0.45;
    state.micB.distance = 0.2;
    state.blend = 0.5;
    return state;
}

// A setting other than the default one, to tell from the default what plays.
inline ravik::State smallCabinet()
{
    auto state = ravik::defaultPresetState();
    state.box = "1x10-open";
    state.back = -1;
    return state;
}

// `saved` is a chunk that the plug-in saved (its private trailer, if any, stripped).
inline std::vector<HostileChunk> hostileChunks(const juce::MemoryBlock& saved)
{
    const auto raw = [](const std::string& text, const char* magic = "VC2!", juce::int64 lengthWord = -1)
    {
        juce::MemoryBlock m;
        m.append(magic, 4);
        const auto length = juce::ByteOrder::swapIfBigEndian(
            static_cast<juce::uint32>(lengthWord >= 0 ? lengthWord : static_cast<juce::int64>(text.size())));
        m.append(&length, 4);
        m.append(text.data(), text.size());
        m.append("", 1);
        return m;
    };
    const auto cut = [&saved](size_t bytes)
    { return juce::MemoryBlock(saved.getData(), std::min(bytes, saved.getSize())); };
    std::string nested;
    for (int i = 0; i < 40000; ++i)
        nested += "<CarrowenTessaly>";
    const juce::String deepWorkspace(nestedXml(40000, false));
    auto unknownMic = ravik::stateToToml(ravik::defaultPresetState());
    unknownMic.replace(unknownMic.find("\"ribbon\""), 8, "\"c414\"");

    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("SomethingElse"), otherRoot);
    juce::MemoryBlock bareRoot;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("CarrowenTessaly"), bareRoot);

    return {
        {"an empty chunk", {}},
        {"text", juce::MemoryBlock("hello, host", 11)},
        {"eight bytes", cut(8)},
        {"another magic", raw("<a/>", "XC2!")},
        {"a length word of 0", raw("<a/>", "VC2!", 0)},
        {"a length word with its top bit set", raw("<a/>", "VC2!", 0x80000004)},
        {"our chunk cut after 100 bytes", cut(100)},
        {"our chunk cut before its end", cut(saved.getSize() - 3)},
        {"a setting text that is not TOML", chunkWith("", "box = ", 0)},
        {"a setting with an unknown microphone", chunkWith("", juce::String(unknownMic), 0)},
        {"another root", otherRoot},
        {"our root without attributes", bareRoot},
        {"40000 nested elements", raw(nested)},
        {"cut inside a UTF-8 sequence", raw("<CarrowenTessaly state=\"ab\xE2")},
        {"a workspace of 40000 nested elements",
         chunkWith(deepWorkspace, ravik::stateToToml(smallCabinet()), 0)},
    };
}
} // namespace tessaly::test
