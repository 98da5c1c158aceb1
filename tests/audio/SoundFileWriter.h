#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace ravik::app::test
{
// Writes `buffer` as a sound file with one of JUCE's writers; false when the format refuses.
inline bool writeSoundFile(juce::AudioFormat& format, const juce::File& file,
                           const juce::AudioBuffer<float>& buffer, double rate, int bits = 16)
{
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream>(file);
    std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
        stream.get(), rate, static_cast<unsigned int>(buffer.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}
} // namespace ravik::app::test
