// The header's preset control: previous and next arrows and the current preset's name,
// which opens the preset menu when clicked and carries a dot while the setting differs
// from the chosen preset.
#pragma once

#include "appkit/ChromeTheme.h"
#include "appkit/PresetMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::appkit::chrome
{
// A flat text button that can shorten its text with "..." and show a dimmed detail before it.
class FlatItem : public juce::TextButton
{
public:
    FlatItem(const ChromeTheme& theme, float fontHeight);
    ~FlatItem() override;

    bool elide = false;
    juce::String detail;

    int idealWidth() const;
    // The text as painted at the current width.
    juce::String shownText() const;

    void colourChanged() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    float measure(const juce::String& text) const;

    ChromeTheme theme;
    float fontHeight;
};

class StepArrow : public juce::Button
{
public:
    StepArrow(bool next, const ChromeTheme& theme);
    ~StepArrow() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    ChromeTheme theme;
    bool next;
};

class PresetSlotCell : public juce::Component
{
public:
    explicit PresetSlotCell(const ChromeTheme& theme);
    ~PresetSlotCell() override;

    std::function<void(juce::Component& anchor)> onMenu;
    std::function<void(const presetmenu::Step&)> onStep;

    // Written by the owner before it calls resized().
    presetmenu::Input input;
    bool measured = false;
    int widestName = 0;
    int nameWidth = 0;
    // Written by the product header's layout.
    int allottedWidth = 48;

    StepArrow& previousArrow() { return previous; }
    StepArrow& nextArrow() { return next; }
    FlatItem& nameItem() { return name; }
    int contentWidth() const { return content; }

    // The width of a name item showing these texts, plus its margin.
    int idealWidth(juce::String nameText, juce::String detailText) const;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    ChromeTheme theme;
    StepArrow previous, next;
    FlatItem name;
    int content = 41;
};
} // namespace velmora::appkit::chrome
