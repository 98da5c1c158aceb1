// Names in every script where the header and the bottom bar draw them: every character from a
// face that has a glyph for it (Latin Extended from the brand font itself), none of them as the
// missing-glyph box, each line measured as it is drawn, and the sample box's capitals.
#include "EditorTestSupport.h"
#include "appkit/BrandAssets.h"
#include "appkit/ChromeText.h"
#include "appkit/FallbackTypeface.h"
#include "appkit/PresetMenu.h"
#include "audio/FakeAudioDevice.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <functional>

namespace ravik::app
{
namespace
{
struct Name
{
    const char* script;
    const char* text;
    bool brandFace; // every letter drawn from the brand font itself
};

const Name names[] = {
    {"Polish", "Zażółć gęślą jaźń, Łódź Ż", true},
    {"Czech", "Příliš žluťoučký kůň úpěl ďábelské ódy Ř", true},
    {"Turkish", "Çığ ağır ışık, Şişli Ğ İ", true},
    {"Romanian", "Șoseaua Ștefan cel Mare, țară Ț", true},
    {"Hungarian", "Árvíztűrő tükörfúrógép ő Ű", true},
    {"Russian", "Сладкий звук Ёлки", false},
    {"Ukrainian", "Ґрім, їжак і Євген", false},
    {"Greek", "Ελληνική κιθάρα ΩΨ", false},
    {"Japanese", "ギターの音色 日本語", false},
    {"Emoji", "🎸 Lead", false},
};

// A code point no face has: every face draws its missing-glyph box for it.
constexpr juce::juce_wchar unassigned = 0x0378;

std::vector<juce::juce_wchar> charactersOf(const juce::String& text)
{
    std::vector<juce::juce_wchar> out;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out.push_back(p.getAndAdvance());
    return out;
}

juce::String hex(juce::juce_wchar c)
{
    return "U+" + juce::String::toHexString(static_cast<int>(c)).toUpperCase().paddedLeft('0', 4);
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// The columns that carry ink (alpha above a quarter), or an empty range.
juce::Range<int> inkColumns(const juce::Image& image)
{
    int left = image.getWidth(), right = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 64)
            {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? juce::Range<int>() : juce::Range<int>(left, right + 1);
}

// The line drawn in white on a transparent picture by one of the places' own text functions,
// with the width that place measures it with.
struct Place
{
    const char* name;
    std::function<void(juce::Graphics&, const juce::String&, float left)> draw;
    std::function<float(const juce::String&)> measure;
};

std::vector<Place> places()
{
    namespace chrome = velmora::appkit::chrome;
    // The header's preset name: the brand font at 12 with its tracking.
    const auto headerFont = velmora::appkit::brandFont(12.0f);
    Place header{"header",
                 [headerFont](juce::Graphics& g, const juce::String& text, float left)
                 { chrome::detail::drawTracked(g, headerFont, text, 12.0f * 0.06f, left, 28.0f); },
                 [headerFont](const juce::String& text)
                 { return chrome::detail::trackedWidth(headerFont, text, 12.0f * 0.06f); }};
    // The bottom bar's sample box: the look's font at 13, tracking 0.06.
    Place bar{"bottom bar",
              [](juce::Graphics& g, const juce::String& text, float left)
              {
                  look().drawText(g, text, {left, 10.0f, 600.0f, 30.0f}, look().font(13.0f), 0.06f,
                                  juce::Justification::centredLeft);
              },
              [](const juce::String& text) { return look().textWidth(text, look().font(13.0f), 0.06f); }};
    return {header, bar};
}

juce::Image picture(const Place& place, const juce::String& text, int width = 60)
{
    juce::Image image(juce::Image::ARGB, width, 50, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::white);
    place.draw(g, text, 10.0f);
    return image;
}

struct Program
{
    Program()
        : editor(nullptr, false, options())
    {
        access.stopTimer();
        EXPECT_TRUE(access.settle());
        editor.setSize(960, 530);
    }
    ~Program() { EXPECT_TRUE(access.settle()); }

    static EditorOptions options()
    {
        EditorOptions o;
        o.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
        return o;
    }

    // The preset slot's name as the header paints it.
    juce::Image presetName(const juce::String& name)
    {
        access.presetSelection() = {velmora::appkit::presetmenu::Step::userPreset, -1, name, ""};
        access.header().refresh();
        auto& item = access.header().productHeader().presetSlotCell().nameItem();
        return item.createComponentSnapshot(item.getLocalBounds(), false);
    }

    // The sample box of the bottom bar showing a sample file of that name.
    juce::Image sampleBox(const juce::String& fileName)
    {
        access.useSample(test::writeWav(fileName));
        return editor.createComponentSnapshot(access.sourceBounds(), false);
    }

    MainComponent editor;
    EditorAccess access{editor};
};
} // namespace

TEST(NamesInEveryScript, EachCharacterComesFromAFaceThatHasIt)
{
    Program program; // installs the brand font as the look's
    auto* typeface = dynamic_cast<velmora::appkit::FallbackTypeface*>(velmora::appkit::brandTypeface().get());
    ASSERT_NE(typeface, nullptr);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    // Every face is opened afresh by FreeType: the glyph must be in the file, not only claimed.
    auto glyphIn = [library](const juce::String& file, int index, juce::juce_wchar c)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, file.toRawUTF8(), index, &face) != 0)
            return 0u;
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        FT_Done_Face(face);
        return glyph;
    };
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.script);
        for (const auto c : charactersOf(juce::String::fromUTF8(name.text)))
        {
            const auto source = typeface->sourceOf(c);
            ASSERT_TRUE(source.has_value()) << hex(c) << " has no face";
            const bool fromBrand = source->file.isEmpty();
            EXPECT_EQ(fromBrand, name.brandFace || c < 0x80) << hex(c) << " from " << source->file;
            const auto file = fromBrand ? juce::String(TESSALY_BRAND_FONT_FILE) : source->file;
            EXPECT_NE(glyphIn(file, source->faceIndex, c), 0u) << hex(c) << " is .notdef in " << file;
        }
    }
    EXPECT_FALSE(typeface->sourceOf(unassigned).has_value());
    FT_Done_FreeType(library);
}

TEST(NamesInEveryScript, NoCharacterDrawsAsTheMissingGlyphBox)
{
    Program program;
    for (const auto& place : places())
    {
        SCOPED_TRACE(place.name);
        const auto box = picture(place, juce::String::charToString(unassigned));
        ASSERT_FALSE(inkColumns(box).isEmpty()) << "the box itself is drawn";
        for (const auto& name : names)
        {
            SCOPED_TRACE(name.script);
            for (const auto c : charactersOf(juce::String::fromUTF8(name.text)))
                if (!juce::CharacterFunctions::isWhitespace(c))
                {
                    const auto drawn = picture(place, juce::String::charToString(c));
                    EXPECT_FALSE(inkColumns(drawn).isEmpty()) << hex(c) << " draws nothing";
                    EXPECT_FALSE(samePixels(drawn, box)) << hex(c) << " draws the missing-glyph box";
                }
            // The whole line is measured with the faces it is drawn with: its ink starts at the
            // left edge and ends within the measured width.
            const auto text = juce::String::fromUTF8(name.text);
            const float width = place.measure(text);
            const auto ink = inkColumns(picture(place, text, 700));
            EXPECT_NEAR(ink.getStart(), 10, 2);
            EXPECT_LE(ink.getEnd(), 10.0f + width + 2.0f) << "measured " << width;
            EXPECT_GE(ink.getEnd(), 10.0f + width - 4.0f) << "measured " << width;
        }
    }
}

TEST(NamesInEveryScript, TheHeaderAndTheSampleBoxShowThem)
{
    Program program;
    const auto boxName = program.presetName(juce::String::charToString(unassigned));
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.script);
        for (const auto c : charactersOf(juce::String::fromUTF8(name.text)))
            if (!juce::CharacterFunctions::isWhitespace(c))
                EXPECT_FALSE(samePixels(program.presetName(juce::String::charToString(c)), boxName))
                    << hex(c) << " shows as a box in the preset slot";
    }
    // The sample box shows the file's name in capitals: each name against as many boxes.
    for (const auto& name : names)
    {
        SCOPED_TRACE(name.script);
        const auto text = juce::String::fromUTF8(name.text);
        juce::String boxes;
        for (int i = 0; i < text.length(); ++i)
            boxes += unassigned;
        const auto shown = program.sampleBox(text + ".wav");
        EXPECT_EQ(program.access.engine()->sampleLabel(), text + ".wav");
        EXPECT_FALSE(samePixels(shown, program.sampleBox(boxes + ".wav")));
    }
}
TEST(NamesInEveryScript, TheSampleBoxShowsThemInCapitals)
{
    struct Case
    {
        const char* text;
        const char* capitals;
    };
    const Case cases[] = {
        {"żółw gęś", "ŻÓŁW GĘŚ"},
        {"příliš žluťoučký", "PŘÍLIŠ ŽLUŤOUČKÝ"},
        {"ağır ışık şişli", "AĞIR IŞIK ŞIŞLI"},
        {"țară ștefan", "ȚARĂ ȘTEFAN"},
        {"сладкий ёж", "СЛАДКИЙ ЁЖ"},
        {"ελληνική", "ΕΛΛΗΝΙΚΉ"},
        {"ギターの音色 take.wav", "ギターの音色 TAKE.WAV"},
        {"straße", "STRAßE"}, // no one-letter capital
    };
    for (const auto& c : cases)
        EXPECT_EQ(capitals(juce::String::fromUTF8(c.text)), juce::String::fromUTF8(c.capitals)) << c.text;

    // The box shows the same picture for a file named in small letters as in capitals.
    Program program;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(samePixels(program.sampleBox(juce::String::fromUTF8(c.text) + ".wav"),
                               program.sampleBox(juce::String::fromUTF8(c.capitals) + ".WAV")));
    }
}
} // namespace ravik::app
