/*
 * Turns the embedded asset table into a logo drawable and a typeface, paints a vector icon, and
 * builds support-page links tagged with source, platform and format. The logo and typeface are
 * made on first use and kept in function statics, so later calls share one result, including a
 * null one. The icon is drawn purely from geometry and needs no asset. Both link builders meet in
 * one function, which reduces free text to plain slugs before it enters the query.
 */
#include "appkit/BrandAssets.h"

#include "appkit/BrandColours.h"
#include "appkit/FallbackTypeface.h"
#include "velmora_brand_data.h"

#include <string_view>

namespace velmora::appkit
{
namespace
{
// Compares the whole name, case included, and returns a pointer into the embedded table, or null
// when no entry matches.
const embedded::Blob* findBlob(std::string_view name)
{
    for (int i = 0; i < embedded::blobCount; ++i)
        if (name == embedded::blobs[i].file)
            return &embedded::blobs[i];
    return nullptr;
}

// Keeps the characters a query value may carry without escaping and that read well in
// analytics: lower-case letters and digits, plus "-" when asked.
juce::String keepSlugCharacters(const juce::String& text, bool keepDash)
{
    juce::String out;
    for (auto c : text.toLowerCase())
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (keepDash && c == '-'))
            out << juce::String::charToString(c);
    return out;
}
} // namespace

// The static keeps ownership, so callers must not delete the result, and must expect null if the
// SVG is absent or does not parse.
juce::Drawable* brandLogo()
{
    static const std::unique_ptr<juce::Drawable> logo = []() -> std::unique_ptr<juce::Drawable>
    {
        const auto* blob = findBlob("logo.svg");
        if (blob == nullptr)
            return nullptr;
        const auto xml = juce::parseXML(juce::String::fromUTF8((const char*)blob->data, blob->size));
        if (xml == nullptr)
            return nullptr;
        return juce::Drawable::createFromSVG(*xml);
    }();
    return logo.get();
}

juce::Typeface::Ptr brandTypeface()
{
    // Names in the scripts Michroma lacks (Cyrillic, Greek, CJK) are drawn from the system's
    // faces rather than as boxes.
    static const juce::Typeface::Ptr typeface = []() -> juce::Typeface::Ptr
    {
        // The first .ttf entry in table order wins, so adding another font ahead of it changes the
        // brand face.
        for (int i = 0; i < embedded::blobCount; ++i)
            if (juce::String(embedded::blobs[i].file).endsWithIgnoreCase(".ttf"))
                return FallbackTypeface::create(embedded::blobs[i].data, (size_t)embedded::blobs[i].size);
        return nullptr;
    }();
    return typeface;
}

juce::Font brandFont(float height)
{
    if (auto typeface = brandTypeface())
        return juce::Font(typeface).withHeight(height);
    return juce::Font(height, juce::Font::bold);
}

void paintBrandIcon(juce::Graphics& g, float centreX, float centreY, float size)
{
    // The icon is laid out on a 40-unit square: at size 80, d is 2 and the outer ring is 74 across
    // with a 4-wide stroke. Its outer edge reaches 78, inside the 80-wide dark disc.
    const float d = size / 40.0f;
    auto circle = [&](float diameter) {
        return juce::Rectangle<float>(diameter, diameter).withCentre({centreX, centreY});
    };

    g.setColour(juce::Colour(0xff0b0b11u));
    g.fillEllipse(circle(40.0f * d));
    g.setColour(brandAccent);
    g.drawEllipse(circle(37.0f * d), 2.0f * d);
    g.setColour(brandAccentLight);
    g.drawEllipse(circle(24.0f * d), 1.6f * d);

    // Chevrons pointing at the centre: above, below, left, right.
    const float chevrons[4][6] = {
        {-4, -14, 0, -10, 4, -14},
        {-4, 14, 0, 10, 4, 14},
        {-14, -4, -10, 0, -14, 4},
        {14, -4, 10, 0, 14, 4},
    };
    juce::Path arrows;
    for (const auto& c : chevrons)
    {
        arrows.startNewSubPath(centreX + c[0] * d, centreY + c[1] * d);
        arrows.lineTo(centreX + c[2] * d, centreY + c[3] * d);
        arrows.lineTo(centreX + c[4] * d, centreY + c[5] * d);
    }
    g.strokePath(arrows,
                 juce::PathStrokeType(2.0f * d, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour(brandHot);
    g.fillEllipse(circle(7.0f * d));
}

// The platform the support page is told about: the one this build runs on.
#if JUCE_WINDOWS
constexpr const char* campaignPlatform = "windows";
#elif JUCE_MAC
constexpr const char* campaignPlatform = "mac";
#else
constexpr const char* campaignPlatform = "linux";
#endif

juce::URL campaignLink(juce::String source, juce::String page, juce::String format)
{
    juce::String slug;
    // A dash is added only after a character that is not a dash, which drops leading dashes and
    // folds runs: "--My--App!-" becomes "my-app-" here, and the check below trims the last dash.
    for (auto c : keepSlugCharacters(source, true))
        if (c != '-' || (slug.isNotEmpty() && !slug.endsWithChar('-')))
            slug << juce::String::charToString(c);
    if (slug.endsWithChar('-'))
        slug = slug.dropLastCharacters(1);

    juce::URL url(page);
    if (slug.isNotEmpty())
        url = url.withParameter("from", slug);
    // withParameter returns a new URL and leaves the original alone, so each result has to be
    // assigned back.
    url = url.withParameter("platform", campaignPlatform);
    // Dashes go too, so "VST3" gives "vst3"; a format with nothing left adds no parameter.
    if (const auto formatSlug = keepSlugCharacters(format, false); formatSlug.isNotEmpty())
        url = url.withParameter("format", formatSlug);
    return url;
}

juce::URL campaignLinkFor(const ProductInfo& info, juce::String page, juce::String format)
{
    return campaignLink(juce::String::fromUTF8(info.sourceSlug.data(), (int)info.sourceSlug.size()),
                        std::move(page), std::move(format));
}
} // namespace velmora::appkit
