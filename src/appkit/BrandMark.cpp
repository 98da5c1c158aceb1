/*
 * Measures and paints a clickable mark: a logo, two lines of text and, in style 0, a painted mark
 * to their right. The constructor measures the ink of both names once at a fixed height. layoutFor
 * scales those numbers to a component height, and both idealWidth and paint take their geometry
 * from it, so the requested width and the drawing agree. Hovering changes the text colours and the
 * flag handed to the painter, not the layout.
 */
#include "appkit/BrandMark.h"

#include "appkit/BrandAssets.h"
#include "appkit/UpdateChecker.h"

#include <cmath>
#include <map>

namespace velmora::appkit::chrome
{
namespace
{
constexpr float measureHeight = 100.0f;
constexpr float lineGap = 0.3f; // between the maker's ink and the product's, in maker heights

juce::String displayName(std::string_view text)
{
    const auto typographic = typographicApostrophes(text);
    return juce::String::fromUTF8(typographic.data(), (int)typographic.size());
}

// The baseline sits at y = 0, so ink above it has negative y and descenders positive y. The
// outline gives the extent of the visible ink, without the spacing around the glyphs.
juce::Rectangle<float> inkBounds(const juce::String& text, float height)
{
    juce::GlyphArrangement line;
    line.addLineOfText(brandFont(height), text, 0.0f, 0.0f);
    juce::Path outline;
    line.createPath(outline);
    return outline.getBounds();
}

// Ink that ends above the baseline gets descent 0, not a negative one. Empty text measures zero
// width, which makes layoutFor report that nothing fits.
BrandMark::InkMetrics measure(const juce::String& text)
{
    const auto ink = inkBounds(text, measureHeight);
    return {ink.getWidth(), -ink.getY(), std::max(0.0f, ink.getBottom()), ink.getX()};
}

bool usable(float v)
{
    return std::isfinite(v) && std::abs(v) < 1e30f;
}
} // namespace

const juce::Drawable* tintedBrandLogo(juce::Colour tint)
{
    auto* logo = brandLogo();
    if (logo == nullptr || tint == juce::Colour(0xffffffffu))
        return logo;
    // Entries stay for the whole run, so pointers handed out earlier remain valid. Recolouring
    // needs a copy because brandLogo returns one shared drawable.
    static std::map<juce::uint32, std::unique_ptr<juce::Drawable>> cache;
    auto& entry = cache[tint.getARGB()];
    if (entry == nullptr)
    {
        entry = logo->createCopy();
        auto shade = [tint](float f)
        {
            return juce::Colour::fromFloatRGBA(tint.getFloatRed() * f, tint.getFloatGreen() * f,
                                               tint.getFloatBlue() * f, tint.getFloatAlpha());
        };
        // Darkest tone first: each replacement is darker than the tones still to come, so no
        // shape is recoloured twice whatever the tint.
        entry->replaceColour(juce::Colour(0xff444444u), shade(0.45f));
        entry->replaceColour(juce::Colour(0xff999999u), shade(0.8f));
        entry->replaceColour(juce::Colours::white, tint);
    }
    return entry.get();
}

BrandMark::BrandMark(const ProductInfo& info, MarkPainter painter)
    : maker(displayName(info.maker))
    , product(displayName(info.name))
    , link(juce::String::fromUTF8(info.productPage.data(), (int)info.productPage.size()))
    , markPainter(std::move(painter))
{
    // Through the one checked opener: only plain https links reach the system's browser.
    onLink = [](const juce::URL& url) { openLink(url.toString(true)); };
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    makerInk = measure(maker);
    productInk = measure(product);
    // Tall letters here and deep ones below give the font's reach per unit of height. layoutFor
    // derives the maker size from these, so that size does not depend on the names.
    ascender =
        -inkBounds(juce::String::fromUTF8("Hbdfhklt\xe2\x80\x99"), measureHeight).getY() / measureHeight;
    descender = inkBounds("gjpqy", measureHeight).getBottom() / measureHeight;
}

void BrandMark::setColours(juce::Colour makerText, juce::Colour productText)
{
    if (makerText == makerColour && productText == productColour)
        return;
    makerColour = makerText;
    productColour = productText;
    repaint();
}

void BrandMark::setLogoLeft(std::optional<float> x)
{
    logoLeft = x;
    repaint();
}

void BrandMark::setLogoTint(juce::Colour tint)
{
    if (tint == logoTint)
        return;
    logoTint = tint;
    repaint();
}

void BrandMark::setHoverColours(std::optional<juce::Colour> makerHover,
                                std::optional<juce::Colour> productHover)
{
    makerHoverColour = makerHover;
    productHoverColour = productHover;
    repaint();
}

void BrandMark::setStyle(int newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

BrandMark::Layout BrandMark::layoutFor(int height) const
{
    Layout r;
    const float L = logoLeft.value_or(47.0f);
    const float H = (float)std::max(0, height - 1 - 10);
    const float w1 = makerInk.width / measureHeight, a1 = makerInk.ascent / measureHeight;
    const float w2 = productInk.width / measureHeight, a2 = productInk.ascent / measureHeight,
                d2 = productInk.descent / measureHeight;

    r.textY = 5.0f;
    r.logo = {L, 5.0f, H, H};
    if (style == 0)
        r.textX = L + H + 18.0f;
    else
    {
        r.textX = L + H + 10.0f;
        r.mark = {L, 5.0f, H, H};
    }

    // The negated test also catches NaN, for which these comparisons are false. The early result
    // keeps fits false and the text sizes at zero.
    if (!(ascender > 0 && descender >= 0 && maxScale >= 0.9f && H > 0 && w1 > 0 && w2 > 0 && a1 > 0 &&
          a2 > 0 && d2 >= 0))
        return r;

    // T is the height needed at maker size 1 in the widest case: a maker ascender, the gap, and a
    // product line at maxScale with full ascender and descender. Dividing H by it reserves room
    // for the largest product scale.
    const float T = (descender + ascender) * maxScale + ascender + lineGap;
    const float s1 = H / T;
    // u is the product scale that makes both lines equally wide. Widths 6 and 5 give 1.2, used as
    // is; 4 and 8 give 0.5, raised to 0.9, so the product line runs wider; 8 and 4 give 2, cut to
    // the default cap of 1.6, so it stays narrower.
    const float u = w1 / w2;
    float ratio;
    if (u > maxScale)
    {
        ratio = maxScale;
        r.clamp = 2;
    }
    else
    {
        ratio = std::max(u, 0.9f);
        r.clamp = u < 0.9f ? 1 : 0;
    }
    const float s2 = s1 * ratio;
    const float block = a1 * s1 + lineGap * s1 + (a2 + d2) * s2;

    r.makerSize = s1;
    r.productSize = s2;
    r.widthRatio = u;
    r.productScale = ratio;
    r.makerBaseline = (H - block) / 2.0f + a1 * s1;
    r.productBaseline = r.makerBaseline + lineGap * s1 + a2 * s2;
    r.makerWidth = w1 * s1;
    r.productWidth = w2 * s2;
    if (style == 0)
        r.mark = {r.textX + std::max(r.makerWidth, r.productWidth) + 18.0f, 5.0f, H, H};

    const float quantities[] = {
        T, s1, u, s2, block, r.makerBaseline, r.productBaseline, r.makerWidth, r.productWidth};
    for (float q : quantities)
        if (!usable(q))
            return r;
    // Ink taller than the sampled letters can still push the block past H. The small factor
    // absorbs float rounding, since T * s1 equals H by construction.
    r.fits = block <= H * 1.00001f && T * s1 <= H * 1.00001f;
    return r;
}

int BrandMark::idealWidth(int height) const
{
    const float H = (float)std::max(0, height - 1 - 10);
    // Counts from the logo's left edge: two squares and two 18-pixel gaps in style 0, otherwise
    // one square and a 10-pixel gap. Height 51 gives 116 or 50 before the text.
    const float base = style == 0 ? 2.0f * H + 36.0f : H + 10.0f;
    const auto layout = layoutFor(height);
    if (layout.fits)
        return (int)std::ceil(std::max(layout.makerWidth, layout.productWidth) + 2.0f + base);
    return (int)std::ceil(base);
}

void BrandMark::paint(juce::Graphics& g)
{
    const auto layout = layoutFor(getHeight());
    if (!layout.fits)
        return;

    if (const auto* logo = tintedBrandLogo(logoTint))
        logo->drawWithin(g, layout.logo, juce::RectanglePlacement::centred, 1.0f);

    if (style == 0 && markPainter)
        markPainter(g, layout.mark, hovered);

    auto drawLine = [&](const juce::String& text, const InkMetrics& ink, float size, float baseline,
                        juce::Colour colour, const std::optional<juce::Colour>& hoverColour)
    {
        g.setColour(hovered ? hoverColour.value_or(colour.brighter(0.3f)) : colour);
        juce::GlyphArrangement line;
        // Shifts the text by its scaled left offset so the ink of both lines starts at textX: an
        // offset of 8 at size 25 moves it 2 pixels left.
        line.addLineOfText(brandFont(size), text, layout.textX - ink.left * size / measureHeight,
                           layout.textY + baseline);
        line.draw(g);
    };
    drawLine(maker, makerInk, layout.makerSize, layout.makerBaseline, makerColour, makerHoverColour);
    drawLine(product, productInk, layout.productSize, layout.productBaseline, productColour,
             productHoverColour);
}

void BrandMark::mouseEnter(const juce::MouseEvent&)
{
    if (!hovered)
    {
        hovered = true;
        repaint();
    }
}

void BrandMark::mouseExit(const juce::MouseEvent&)
{
    if (hovered)
    {
        hovered = false;
        repaint();
    }
}

void BrandMark::mouseUp(const juce::MouseEvent& e)
{
    if (getLocalBounds().contains(e.getPosition()) && onLink)
        onLink(juce::URL(link));
}
} // namespace velmora::appkit::chrome
