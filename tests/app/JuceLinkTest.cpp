// Checks that the shared JUCE library links and is configured as the program expects.
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Looks codecs up by file extension and sends a string through gzip in memory, so codecs left out
// of the build fail here.
TEST(JuceLink, SharedLibraryHasTheCodecsAndSettingsWeNeed)
{
    // The macros come from the headers, so this pins the version compiled against.
    EXPECT_EQ(juce::String(JUCE_MAJOR_VERSION) + "." + juce::String(JUCE_MINOR_VERSION) + "." +
                  juce::String(JUCE_BUILDNUMBER),
              "7.0.5");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    EXPECT_NE(formats.findFormatForFileExtension("flac"), nullptr);
    EXPECT_NE(formats.findFormatForFileExtension("ogg"), nullptr);
    EXPECT_NE(formats.findFormatForFileExtension("wav"), nullptr);

    juce::MemoryOutputStream compressed;
    {
        // Destroying the compressor at the brace flushes its last bytes; read earlier, the data
        // could be cut short.
        juce::GZIPCompressorOutputStream zip(compressed);
        zip.writeString("tessaly");
    }
    // With false the bytes are not copied, so compressed must outlive this stream unchanged.
    juce::MemoryInputStream in(compressed.getData(), compressed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzip(in);
    EXPECT_EQ(unzip.readString(), "tessaly");
}
