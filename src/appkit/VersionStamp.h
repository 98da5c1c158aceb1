// The header's version text ("v", the version, " · " and the build format), shortened to
// the bare version when space is short, with an orange dot and another tooltip while a
// newer release is known.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace velmora::appkit
{
class UpdateChecker;

class VersionStamp : public juce::Component, public juce::SettableTooltipClient, public juce::Timer
{
public:
    // What the stamp asks of the update checker: the configured running version, and
    // whether a newer release is known (asked twice a second).
    struct Source
    {
        std::function<juce::String()> currentVersion;
        std::function<bool()> updateAvailable;
    };

    // The checker must outlive the stamp, which asks it on every timer tick.
    VersionStamp(UpdateChecker& checker, juce::String format);
    VersionStamp(Source source, juce::String format);
    ~VersionStamp() override;

    std::function<void()> onClick;
    juce::Typeface::Ptr typeface;
    float tracking = 0.0f;
    juce::Colour dimColour{0x6bffffffu};
    juce::Colour textColour{0xffd8d8d8u};
    juce::Colour hotColour{0xffff8a3du};

    const juce::String& shortVersionText() const { return shortText; }
    const juce::String& fullVersionText() const { return fullText; }
    bool showsUpdate() const { return updateAvailable; }

    float idealWidth() const;
    // The text painted at a width: the full one when it fits beside the dot, else the short one.
    juce::String textForWidth(int width) const;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void timerCallback() override;

private:
    juce::Font font() const;
    float widthOf(const juce::String& text) const;
    void updateTooltip();

    Source source;
    juce::String shortText, fullText;
    bool updateAvailable = false;
    bool hovered = false;
};
} // namespace velmora::appkit
