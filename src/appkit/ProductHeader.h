// The strip at the top of an editor: a dark bar with a plate hanging below its left end
// that carries the brand mark, a hairline along the bar and around the plate, the compare
// cell, the preset slot cell and up to five components of the application's own.
#pragma once

#include "appkit/BrandMark.h"
#include "appkit/ChromeTheme.h"
#include "appkit/CompareCell.h"
#include "appkit/PresetSlotCell.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::appkit::chrome
{
struct HeaderMetrics
{
    float barHeight = 34;
    float plateHeight = 50;
    bool wide = false; // curved left edge and a wider mark
};

// The plate that hangs below the bar and carries the brand mark.
class BrandBlister : public juce::Component, public juce::ComponentListener
{
public:
    BrandBlister(const HeaderMetrics& metrics, const ChromeTheme& theme);
    ~BrandBlister() override;

    void carry(juce::Component* mark);
    juce::Component* carried() const { return mark; }

    void paint(juce::Graphics&) override;
    void resized() override;
    void componentBeingDeleted(juce::Component&) override;

    // The plate's outline for a size: full-width bar on top, a tab with curved edges below.
    static juce::Path outline(float width, float height, const HeaderMetrics& metrics);

private:
    HeaderMetrics metrics;
    ChromeTheme theme;
    juce::Component* mark = nullptr;
};

// The hairline along the bar's lower edge and around the plate.
class ChromeUnderline : public juce::Component, public juce::ComponentListener
{
public:
    ChromeUnderline(juce::Component* plate, const HeaderMetrics& metrics, const ChromeTheme& theme);
    ~ChromeUnderline() override;

    void paint(juce::Graphics&) override;
    void componentBeingDeleted(juce::Component&) override;

private:
    juce::Component* plate;
    HeaderMetrics metrics;
    ChromeTheme theme;
};

// The look of the header's popup menus: the theme's typeface, tracking and colours.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    explicit MenuLook(const ChromeTheme& theme);
    ~MenuLook() override;

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuSectionHeader(juce::Graphics&, const juce::Rectangle<int>& area,
                                    const juce::String& name) override;

private:
    juce::Typeface::Ptr typeface;
    float tracking;
};

class ProductHeader : public juce::Component, public juce::ComponentListener
{
public:
    using Metrics = HeaderMetrics;
    static constexpr int slotCount = 5;

    ProductHeader(BrandMark::MarkPainter markPainter, const ChromeTheme& theme, Metrics metrics);
    ~ProductHeader() override;

    // Slot 0 follows the plate; slots 1 to 4 form the right-hand group, slot 4 rightmost.
    // The header does not own the component and forgets it when it is deleted.
    void setSlot(int index, juce::Component* component, int width);

    CompareCell& compareCell() { return compare; }
    PresetSlotCell& presetSlotCell() { return presets; }
    BrandMark& brandMark() { return mark; }
    BrandBlister& plate() { return blister; }
    MenuLook& menuLook() { return menus; }
    const ChromeTheme& theme() const { return chromeTheme; }
    const Metrics& metrics() const { return headerMetrics; }

    bool hitTest(int x, int y) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void componentVisibilityChanged(juce::Component&) override;
    void componentBeingDeleted(juce::Component&) override;

private:
    struct Slot
    {
        juce::Component* component = nullptr;
        int width = 0;
    };

    ChromeTheme chromeTheme;
    Metrics headerMetrics;
    BrandMark mark;
    BrandBlister blister;
    CompareCell compare;
    PresetSlotCell presets;
    ChromeUnderline underline;
    MenuLook menus;
    Slot slots[slotCount];
};
} // namespace velmora::appkit::chrome
