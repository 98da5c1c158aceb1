#include "app/Header.h"

#include "panel/CabPicker.h"

// A first, minimal header: the strip with its widgets laid out, no menus yet.

namespace ravik::app
{
velmora::appkit::chrome::ChromeTheme headerTheme()
{
    velmora::appkit::chrome::ChromeTheme theme;
    const auto& l = look();
    theme.background = l.palette (3);
    theme.hairline = l.palette (7);
    theme.accent = l.palette (2);
    theme.hot = l.palette (0);
    theme.text = l.palette (8);
    theme.dimText = l.palette (9);
    return theme;
}

std::unique_ptr<juce::Drawable> headerMark() { return nullptr; }

InstrumentLabel::InstrumentLabel() { setInterceptsMouseClicks (false, false); }

juce::Font InstrumentLabel::font() const { return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height); }

void InstrumentLabel::paint (juce::Graphics& g)
{
    g.setColour (look().palette (0));
    g.setFont (font());
    g.drawText (text, getLocalBounds().toFloat(), juce::Justification::centredLeft, false);
}

Header::Header (velmora::appkit::CompareHistory& h, Presets p, Toolbar toolbar)
    : history (h),
      presets (std::move (p)),
      theme (headerTheme()),
      mark (headerMark()),
      stamp (toolbar.checker, toolbar.format),
      settingsButton (velmora::appkit::IconButton::gear),
      enterFullScreenButton (velmora::appkit::IconButton::enterFullScreen),
      leaveFullScreenButton (velmora::appkit::IconButton::leaveFullScreen),
      hasFullScreenButton (toolbar.fullScreenButton),
      chrome ({}, theme, {})
{
    addAndMakeVisible (chrome);
}

Header::~Header() = default;

void Header::refresh() {}

void Header::stepPreset (int direction)
{
    if (presets.input && presets.choose)
        presets.choose (velmora::appkit::presetmenu::step (presets.input(), direction));
    refresh();
}

void Header::showGearMenu (juce::PopupMenu, std::function<void (int)>) {}

void Header::setFullScreenState (bool inFullScreen) { fullScreenShown = hasFullScreenButton && inFullScreen; }

std::vector<velmora::appkit::presetmenu::Item> Header::presetMenuItems() const { return {}; }
juce::PopupMenu Header::registerMenu (int) const { return {}; }
void Header::presetMenuResult (int) {}
void Header::registerMenuResult (int, int) {}

bool Header::hitTest (int, int y) { return y < 34; }

void Header::resized() { chrome.setBounds (getLocalBounds()); }

void Header::showPresetMenuAt (juce::Component&) {}
void Header::showRegisterMenu (int) {}
juce::PopupMenu::Options Header::menuOptions (juce::Component& target) const
{
    return juce::PopupMenu::Options().withTargetComponent (&target);
}
} // namespace ravik::app
