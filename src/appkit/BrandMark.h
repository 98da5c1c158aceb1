// The clickable word mark: the maker's logo and two lines of text (maker above product),
// sized so that both lines fill the height and the product line roughly matches the
// maker line's width.
#pragma once

#include "appkit/ProductInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace velmora::appkit::chrome
{
// A mark that a plate can carry and size itself around.
class BlisterMark : public juce::Component
{
public:
    virtual int idealWidth(int height) const = 0;
};

class BrandMark : public BlisterMark
{
public:
    using MarkPainter = std::function<void(juce::Graphics&, juce::Rectangle<float>, bool hovered)>;

    struct InkMetrics
    {
        float width = 0, ascent = 0, descent = 0;
        float left = 0; // where the ink starts, to place it at an exact x
    };

    struct Layout
    {
        juce::Rectangle<float> logo, mark;
        float textX = 0, textY = 0;
        float makerSize = 0, productSize = 0;
        float widthRatio = 0, productScale = 0;
        int clamp = 0; // 0 ratio used, 1 raised to 0.9, 2 capped at maxScale
        float makerWidth = 0, productWidth = 0;
        float makerBaseline = 0, productBaseline = 0;
        bool fits = false;
    };

    BrandMark(const ProductInfo& info, MarkPainter markPainter);

    // By default opens the link in the browser when it passes the checked link opener.
    std::function<void(const juce::URL&)> onLink;

    void setColours(juce::Colour maker, juce::Colour product);
    void setLogoLeft(std::optional<float> x);
    void setLogoTint(juce::Colour tint);
    void setHoverColours(std::optional<juce::Colour> maker, std::optional<juce::Colour> product);
    void setStyle(int newStyle);
    // Test and layout access to what the mark measured and was told.
    void setMaxScale(float scale) { maxScale = scale; }
    const InkMetrics& makerMetrics() const { return makerInk; }
    const InkMetrics& productMetrics() const { return productInk; }
    juce::String makerText() const { return maker; }
    juce::String productText() const { return product; }
    juce::String linkText() const { return link; }
    juce::Colour makerTextColour() const { return makerColour; }
    juce::Colour productTextColour() const { return productColour; }
    bool isHovered() const { return hovered; }

    Layout layoutFor(int height) const;
    int idealWidth(int height) const override;

    void paint(juce::Graphics&) override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;

private:
    std::optional<float> logoLeft;
    juce::Colour makerColour{0xffffffffu}, productColour{0xffffffffu};
    juce::String maker, product, link;
    MarkPainter markPainter;
    InkMetrics makerInk, productInk;
    juce::Colour logoTint{0xffffffffu};
    int style = 0;
    std::optional<juce::Colour> makerHoverColour, productHoverColour;
    float ascender = 0, descender = 0;
    float maxScale = 1.6f;
    bool hovered = false;
};

// The logo recoloured for a tint, cached per tint for the whole run; the logo itself for white.
const juce::Drawable* tintedBrandLogo(juce::Colour tint);
} // namespace velmora::appkit::chrome
