#pragma once

// The strip across the top of the editor: the brand plate with the instrument word, the
// compare registers with undo and redo, the preset slot, the version stamp and the
// full-screen and settings buttons, with the preset, register and settings menus.
// Message thread only.

#include "appkit/CompareHistory.h"
#include "appkit/IconButton.h"
#include "appkit/PresetMenu.h"
#include "appkit/ProductHeader.h"
#include "appkit/UpdateChecker.h"
#include "appkit/VersionStamp.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace ravik::app
{
// UTF-8 bytes, such as the preset menu's texts, as a juce::String.
inline juce::String fromUtf8 (std::string_view text)
{
    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

// The instrument word beside the brand mark; it lets every click through.
class InstrumentLabel : public juce::Component
{
public:
    InstrumentLabel();

    juce::Typeface::Ptr typeface;
    float height = 12.0f;
    juce::String text = "Guitar";

    juce::Font font() const;
    void paint (juce::Graphics&) override;
};

class Header : public juce::Component
{
public:
    // The editor's preset commands; any of them may be empty.
    struct Presets
    {
        std::function<velmora::appkit::presetmenu::Input()> input;
        std::function<void (const velmora::appkit::presetmenu::Step&)> choose;
        std::function<void()> save;
        std::function<void()> remove;
        std::function<void()> revert;
        std::function<void()> showFolder;
    };

    struct Toolbar
    {
        velmora::appkit::UpdateChecker& checker;
        juce::String format;
        bool fullScreenButton = false; // the standalone program's window has one
    };

    Header (velmora::appkit::CompareHistory& history, Presets presets, Toolbar toolbar);
    ~Header() override;

    std::function<void()> onAbout;
    std::function<void()> onFullScreen;
    std::function<void()> onSettings;

    // Brings the registers, the history arrows and the preset slot in line with the
    // history and the editor's preset snapshot.
    void refresh();
    // The next (direction >= 0) or previous preset in menu order, then a refresh.
    void stepPreset (int direction);
    // Shows `menu` at the settings button; `result` gets the chosen id while the header lives.
    void showGearMenu (juce::PopupMenu menu, std::function<void (int)> result);
    // The window's full-screen state, from the editor's timer.
    void setFullScreenState (bool inFullScreen);
    bool showsFullScreenState() const { return fullScreenShown; }

    // The chrome, for the editor's tests and stills.
    velmora::appkit::chrome::ProductHeader& productHeader() { return chrome; }
    velmora::appkit::VersionStamp& versionStamp() { return stamp; }
    velmora::appkit::IconButton& gearButton() { return settingsButton; }
    velmora::appkit::IconButton& fullScreenButton (bool leaving)
    {
        return leaving ? leaveFullScreenButton : enterFullScreenButton;
    }
    const InstrumentLabel& instrumentLabel() const { return label; }

    // The entries of the preset menu for a preset snapshot, top to bottom.
    static std::vector<velmora::appkit::presetmenu::Item>
        presetMenuItems (const velmora::appkit::presetmenu::Input& input);
    // Entries made into a popup menu with the header's menu look, submenus included.
    juce::PopupMenu menuFrom (const std::vector<velmora::appkit::presetmenu::Item>& items);
    // The menu a register button offers: copies to the other registers and from the one playing.
    juce::PopupMenu registerMenu (int index);
    // What a menu result does (0, the dismissed menu: nothing, not even a refresh). The menus
    // call these; tests call them without showing a menu.
    void presetMenuResult (int result);
    void registerMenuResult (int index, int result);

    bool hitTest (int x, int y) override;
    void resized() override;

private:
    void showPresetMenuAt (juce::Component& at);
    void showRegisterMenu (int index);
    juce::PopupMenu::Options menuOptions (juce::Component& target) const;

    velmora::appkit::CompareHistory& history;
    Presets presets;
    std::unique_ptr<juce::Drawable> mark;
    velmora::appkit::VersionStamp stamp;
    velmora::appkit::IconButton settingsButton, enterFullScreenButton, leaveFullScreenButton;
    bool hasFullScreenButton = false;
    bool fullScreenShown = false;
    velmora::appkit::chrome::ProductHeader chrome;
    InstrumentLabel label;
};

// The header's theme: the chrome defaults in the look's palette.
velmora::appkit::chrome::ChromeTheme headerTheme();
// The product mark without its dark plate; null when the built-in text does not parse.
std::unique_ptr<juce::Drawable> headerMark();
// An SVG text made into a drawable without its first top-level "rect" (the plate behind
// the drawing); null when the text is not an SVG document.
std::unique_ptr<juce::Drawable> markWithoutPlate (const juce::String& svgText);
} // namespace ravik::app
