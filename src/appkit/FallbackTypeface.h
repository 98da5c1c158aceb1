// A typeface that draws every character from the first face that has a glyph for it: the
// font it is made from, else the system face that fontconfig chooses for that character.
// JUCE 7 on Linux never falls back to another face for a typeface made from font data: it
// draws the font's missing-glyph box for every character the font lacks, so a Cyrillic,
// Greek or Japanese name would read as a row of boxes.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

namespace velmora::appkit
{
class FallbackTypeface final : public juce::Typeface
{
public:
    // Over the font file in `fontData`, which must live as long as the typeface (built-in
    // data); null when it is not a font.
    static juce::Typeface::Ptr create(const void* fontData, size_t size);

    // Where a character's glyph comes from: a system face's file and index within it, or an
    // empty file for the typeface's own font.
    struct Source
    {
        juce::String file;
        int faceIndex = 0;
    };
    // Nothing when no face has the character: the own font's missing-glyph box is drawn.
    std::optional<Source> sourceOf(juce::juce_wchar c);

    ~FallbackTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth(const juce::String& text) override;
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                           juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph(int glyph, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform,
                                          float fontHeight) override;
    bool isHinted() const override;

    struct Faces;

private:
    FallbackTypeface(juce::Typeface::Ptr own, std::unique_ptr<Faces> faces);

    juce::Typeface::Ptr own;
    std::unique_ptr<Faces> faces;
};
} // namespace velmora::appkit
