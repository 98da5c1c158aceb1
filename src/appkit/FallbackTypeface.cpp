#include "appkit/FallbackTypeface.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <bitset>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace velmora::appkit
{
namespace
{
// A glyph number carries its face above the glyph's own number, which JUCE's FreeType faces
// make the character itself: every Unicode scalar value fits below the face.
constexpr int faceShift = 21;
constexpr int glyphMask = (1 << faceShift) - 1;
// Far more than the scripts of any one text; past it characters keep the own font's box.
constexpr int maxSystemFaces = 250;
// The first faces fontconfig offers for a character are tried; one that claims the
// character but gives no outline for it (a colour bitmap face) is passed over.
constexpr int maxCandidates = 8;

struct Library
{
    FT_Library library = nullptr;

    Library()
    {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~Library()
    {
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

// JUCE's caches keep fonts, and with them these faces, until the very end of the process: each
// face keeps the library it was opened with.
std::shared_ptr<Library> sharedLibrary()
{
    static const auto library = std::make_shared<Library>();
    return library;
}

struct Face
{
    std::shared_ptr<Library> library = sharedLibrary();
    FT_Face face = nullptr;

    Face(const void* data, size_t size)
    {
        if (library->library != nullptr &&
            FT_New_Memory_Face(library->library, static_cast<const FT_Byte*>(data),
                               static_cast<FT_Long>(size), 0, &face) != 0)
            face = nullptr;
        selectUnicode();
    }
    Face(const std::string& file, int index)
    {
        if (library->library != nullptr && FT_New_Face(library->library, file.c_str(), index, &face) != 0)
            face = nullptr;
        selectUnicode();
    }
    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool usable() const { return face != nullptr && FT_IS_SCALABLE(face) && face->units_per_EM > 0; }

    bool has(juce::juce_wchar c) const { return face != nullptr && FT_Get_Char_Index(face, c) != 0; }

    // The character's outline in font units, as FreeType reads it unscaled and unhinted; false
    // when the face has no outline for it (only a bitmap, or nothing).
    bool loadOutline(juce::juce_wchar c) const
    {
        const FT_UInt index = face != nullptr ? FT_Get_Char_Index(face, c) : 0;
        return index != 0 &&
               FT_Load_Glyph(face, index,
                             FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING |
                                 FT_LOAD_IGNORE_TRANSFORM) == 0 &&
               face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    }

private:
    void selectUnicode()
    {
        if (face != nullptr && FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        {
            FT_Done_Face(face);
            face = nullptr;
        }
    }
};

// A system face whose glyphs are read on first use, scaled so that its em is as tall as the
// own font's: a name that mixes faces reads as one size, as in a web browser.
class SystemFace final : public juce::CustomTypeface
{
public:
    SystemFace(std::unique_ptr<Face> f, float emHeight)
        : face(std::move(f))
        , scale(emHeight / static_cast<float>(face->face->units_per_EM))
    {
    }

    bool has(juce::juce_wchar c) const { return face->loadOutline(c); }

protected:
    bool loadGlyphIfPossible(juce::juce_wchar c) override
    {
        if (!face->loadOutline(c))
            return false;
        const FT_GlyphSlot glyph = face->face->glyph;
        Outline outline{{}, scale};
        FT_Outline_Funcs funcs{};
        funcs.move_to = [](const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            if (!o.path.isEmpty())
                o.path.closeSubPath();
            o.path.startNewSubPath(o.x(to), o.y(to));
            return 0;
        };
        funcs.line_to = [](const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            o.path.lineTo(o.x(to), o.y(to));
            return 0;
        };
        funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            o.path.quadraticTo(o.x(control), o.y(control), o.x(to), o.y(to));
            return 0;
        };
        funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
        {
            auto& o = *static_cast<Outline*>(user);
            o.path.cubicTo(o.x(c1), o.y(c1), o.x(c2), o.y(c2), o.x(to), o.y(to));
            return 0;
        };
        if (FT_Outline_Decompose(&glyph->outline, &funcs, &outline) != 0)
            return false;
        if (!outline.path.isEmpty())
            outline.path.closeSubPath();
        addGlyph(c, outline.path, static_cast<float>(glyph->metrics.horiAdvance) * scale);
        return true;
    }

private:
    // Font units to JUCE's glyph space: y grows downwards from the baseline.
    struct Outline
    {
        juce::Path path;
        float scale;
        float x(const FT_Vector* v) const { return static_cast<float>(v->x) * scale; }
        float y(const FT_Vector* v) const { return -static_cast<float>(v->y) * scale; }
    };

    std::unique_ptr<Face> face;
    float scale;
};

// A fontconfig configuration of our own, read on the first character that needs it (some tens of
// milliseconds) and released at exit: the process-wide default would stay half allocated, and in
// a plug-in it belongs to the host.
struct Fontconfig
{
    FcConfig* config = FcInitLoadConfigAndFonts();

    Fontconfig() = default;
    ~Fontconfig()
    {
        if (config != nullptr)
            FcConfigDestroy(config);
    }
    Fontconfig(const Fontconfig&) = delete;
    Fontconfig& operator=(const Fontconfig&) = delete;
};

// The font files fontconfig offers for a character, best first: the faces that the desktop's
// own text would use for it.
std::vector<std::pair<std::string, int>> systemFilesFor(juce::juce_wchar c)
{
    static const Fontconfig fontconfig;
    std::vector<std::pair<std::string, int>> files;
    if (fontconfig.config == nullptr)
        return files;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, static_cast<FcChar32>(c));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcCharSetDestroy(wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(fontconfig.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcFontSet* fonts = FcFontSort(fontconfig.config, pattern, FcFalse, nullptr, &result))
    {
        for (int i = 0; i < fonts->nfont && static_cast<int>(files.size()) < maxCandidates; ++i)
        {
            FcCharSet* covered = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &covered) == FcResultMatch &&
                FcCharSetHasChar(covered, static_cast<FcChar32>(c)) &&
                FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            {
                FcPatternGetInteger(fonts->fonts[i], FC_INDEX, 0, &index);
                files.emplace_back(reinterpret_cast<const char*>(file), index);
            }
        }
        FcFontSetDestroy(fonts);
    }
    FcPatternDestroy(pattern);
    return files;
}
} // namespace

struct FallbackTypeface::Faces
{
    // A face may be asked again while it lays out a line (JUCE's own fallback lookup).
    std::recursive_mutex lock;
    Face own;
    float emHeight = 1.0f; // the own font's em in JUCE's height units

    struct System
    {
        juce::ReferenceCountedObjectPtr<SystemFace> face;
        Source source;
    };
    std::vector<System> systems;
    std::map<std::pair<std::string, int>, int> slotOfFile; // -1: not usable
    std::map<juce::juce_wchar, int> slotOfCharacter;       // 0: the own font, s: systems[s - 1]

    // The own font's characters below U+3000 (every script it covers), looked up once: every
    // line of every paint asks for each of its characters.
    std::bitset<0x3000> ownBelow3000;

    Faces(const void* data, size_t size)
        : own(data, size)
    {
        if (own.usable() && own.face->ascender - own.face->descender > 0)
            emHeight = static_cast<float>(own.face->units_per_EM) /
                       static_cast<float>(own.face->ascender - own.face->descender);
        for (size_t c = 0; c < 0x20; ++c)
            ownBelow3000[c] = true;
        if (own.usable())
        {
            FT_UInt glyph = 0;
            for (FT_ULong c = FT_Get_First_Char(own.face, &glyph); glyph != 0 && c < ownBelow3000.size();
                 c = FT_Get_Next_Char(own.face, c, &glyph))
                ownBelow3000[c] = true;
        }
    }

    // Control characters stay with the own font, as they always did.
    int slotFor(juce::juce_wchar c)
    {
        if (c < static_cast<juce::juce_wchar>(ownBelow3000.size()) ? ownBelow3000[c] : own.has(c))
            return 0;
        if (auto known = slotOfCharacter.find(c); known != slotOfCharacter.end())
            return known->second;
        int slot = 0;
        for (const auto& file : systemFilesFor(c))
        {
            const int s = slotOf(file);
            if (s > 0 && systems[static_cast<size_t>(s - 1)].face->has(c))
            {
                slot = s;
                break;
            }
        }
        slotOfCharacter.emplace(c, slot);
        return slot;
    }

    bool allFromOwn(const juce::String& text)
    {
        for (auto p = text.getCharPointer(); !p.isEmpty();)
            if (slotFor(p.getAndAdvance()) != 0)
                return false;
        return true;
    }

    int slotOf(const std::pair<std::string, int>& file)
    {
        if (auto known = slotOfFile.find(file); known != slotOfFile.end())
            return known->second;
        int slot = -1;
        auto face = std::make_unique<Face>(file.first, file.second);
        if (face->usable() && systems.size() < static_cast<size_t>(maxSystemFaces))
        {
            auto name = [](const char* n)
            { return n != nullptr ? juce::String::fromUTF8(n) : juce::String(); };
            const auto family = name(face->face->family_name);
            const auto style = name(face->face->style_name);
            auto* system = new SystemFace(std::move(face), emHeight);
            // Its ascent is never asked: a line keeps the own font's metrics.
            system->setCharacteristics(family, style, 0.8f, 0);
            systems.push_back({system, {juce::String::fromUTF8(file.first.c_str()), file.second}});
            slot = static_cast<int>(systems.size());
        }
        slotOfFile.emplace(file, slot);
        return slot;
    }

    juce::Typeface* typeface(int slot, juce::Typeface& ownTypeface)
    {
        return slot > 0 && slot <= static_cast<int>(systems.size())
                   ? systems[static_cast<size_t>(slot - 1)].face.get()
                   : &ownTypeface;
    }
};

juce::Typeface::Ptr FallbackTypeface::create(const void* fontData, size_t size)
{
    auto faces = std::make_unique<Faces>(fontData, size);
    if (!faces->own.usable())
        return nullptr;
    auto own = juce::Typeface::createSystemTypefaceFor(fontData, size);
    if (own == nullptr)
        return nullptr;
    return new FallbackTypeface(std::move(own), std::move(faces));
}

FallbackTypeface::FallbackTypeface(juce::Typeface::Ptr ownTypeface, std::unique_ptr<Faces> f)
    : juce::Typeface(ownTypeface->getName(), ownTypeface->getStyle())
    , own(std::move(ownTypeface))
    , faces(std::move(f))
{
}

FallbackTypeface::~FallbackTypeface() = default;

std::optional<FallbackTypeface::Source> FallbackTypeface::sourceOf(juce::juce_wchar c)
{
    const std::lock_guard hold(faces->lock);
    if (const int slot = faces->slotFor(c); slot > 0)
        return faces->systems[static_cast<size_t>(slot - 1)].source;
    if (c < 0x20 || faces->own.has(c))
        return Source{};
    return std::nullopt;
}

float FallbackTypeface::getAscent() const
{
    return own->getAscent();
}

float FallbackTypeface::getDescent() const
{
    return own->getDescent();
}

float FallbackTypeface::getHeightToPointsFactor() const
{
    return own->getHeightToPointsFactor();
}

bool FallbackTypeface::isHinted() const
{
    return own->isHinted();
}

float FallbackTypeface::getStringWidth(const juce::String& text)
{
    {
        const std::lock_guard hold(faces->lock);
        if (faces->allFromOwn(text))
            return own->getStringWidth(text);
    }
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions(text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphs,
                                         juce::Array<float>& xOffsets)
{
    const std::lock_guard hold(faces->lock);
    // A text the own font covers is laid out by it alone, exactly as without a fallback.
    if (faces->allFromOwn(text))
    {
        own->getGlyphPositions(text, glyphs, xOffsets);
        return;
    }
    // Runs of characters from one face, each measured by its face and following the one before.
    std::vector<std::pair<int, juce::String>> runs;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const int slot = faces->slotFor(c);
        if (runs.empty() || runs.back().first != slot)
            runs.emplace_back(slot, juce::String());
        runs.back().second += c;
    }
    xOffsets.add(0.0f);
    float x = 0.0f;
    for (const auto& [slot, run] : runs)
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        faces->typeface(slot, *own)->getGlyphPositions(run, runGlyphs, runOffsets);
        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add(slot == 0 ? runGlyphs[i] : (slot << faceShift) | (runGlyphs[i] & glyphMask));
            xOffsets.add(x + runOffsets[i + 1]);
        }
        if (!runOffsets.isEmpty())
            x += runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph(int glyph, juce::Path& path)
{
    const std::lock_guard hold(faces->lock);
    const int slot = glyph >= 0 ? glyph >> faceShift : 0;
    return faces->typeface(slot, *own)->getOutlineForGlyph(slot == 0 ? glyph : glyph & glyphMask, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph(int glyph, const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    const std::lock_guard hold(faces->lock);
    const int slot = glyph >= 0 ? glyph >> faceShift : 0;
    return faces->typeface(slot, *own)
        ->getEdgeTableForGlyph(slot == 0 ? glyph : glyph & glyphMask, transform, fontHeight);
}
} // namespace velmora::appkit
