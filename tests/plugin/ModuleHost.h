#pragma once

// How the tests drive the built modules as hosts do: one block through an instance of either
// format, in place, and the state a JUCE host keeps of a VST3 plug-in, with the processor's
// own chunk at the head of its component state and JUCE's private data after it.

#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tessaly::test
{
using Process = std::function<void(juce::AudioBuffer<float>&)>;

inline Process processOf(juce::AudioPluginInstance& plugin)
{
    return [&plugin](juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        plugin.processBlock(buffer, midi);
    };
}

inline Process processOf(const clap_plugin_t* plugin)
{
    return [plugin](juce::AudioBuffer<float>& buffer)
    {
        auto** channels = const_cast<float**>(buffer.getArrayOfWritePointers());
        const auto count = static_cast<uint32_t>(buffer.getNumChannels());
        clap_audio_buffer_t in{channels, nullptr, count, 0, 0}, out{channels, nullptr, count, 0, 0};
        clap_process_t p{};
        p.frames_count = static_cast<uint32_t>(buffer.getNumSamples());
        p.audio_inputs = &in;
        p.audio_inputs_count = 1;
        p.audio_outputs = &out;
        p.audio_outputs_count = 1;
        ASSERT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    };
}

// The bundle folder JUCE's VST3 hosting looks into, from the module's binary inside it.
inline juce::String bundleOf(const char* binary)
{
    // <bundle>.vst3/Contents/<arch>-linux/<name>.so
    return juce::File(binary).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();
}

inline juce::MemoryBlock hostStateWith(const juce::MemoryBlock& component)
{
    juce::XmlElement state("VST3PluginState");
    state.createNewChildElement("IComponent")->addTextElement(component.toBase64Encoding());
    juce::MemoryBlock m;
    juce::AudioProcessor::copyXmlToBinary(state, m);
    return m;
}

inline juce::MemoryBlock componentStateOf(const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock m;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize())))
        if (auto* component = xml->getChildByName("IComponent"))
            m.fromBase64Encoding(component->getAllSubText());
    return m;
}

// JUCE's VST3 client appends its private data to the processor's chunk: eight zero bytes,
// the data, its size as eight bytes, and "JUCEPrivateData".
constexpr size_t trailerNameBytes = 15;

inline size_t trailerSizeOffset(const juce::MemoryBlock& component)
{
    return component.getSize() - trailerNameBytes - 8;
}

// The private data at the end of a component state; empty when there is none.
inline juce::MemoryBlock trailerOf(const juce::MemoryBlock& component)
{
    const auto* bytes = static_cast<const char*>(component.getData());
    if (component.getSize() < trailerNameBytes + 16 ||
        std::memcmp(bytes + component.getSize() - trailerNameBytes, "JUCEPrivateData", trailerNameBytes) != 0)
        return {};
    juce::uint64 privateBytes = 0;
    std::memcpy(&privateBytes, bytes + trailerSizeOffset(component), 8);
    const auto trailer = static_cast<size_t>(juce::ByteOrder::swapIfBigEndian(privateBytes)) + 16 + trailerNameBytes;
    if (trailer > component.getSize())
        return {};
    return juce::MemoryBlock(bytes + component.getSize() - trailer, trailer);
}

// The processor's own chunk: the component state without JUCE's private data.
inline juce::MemoryBlock chunkOf(const juce::MemoryBlock& component)
{
    return juce::MemoryBlock(component.getData(), component.getSize() - trailerOf(component).getSize());
}
} // namespace tessaly::test
