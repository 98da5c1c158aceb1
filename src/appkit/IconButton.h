// A button that draws one of the built-in line icons on a 24 x 24 grid.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::appkit
{
class IconButton : public juce::Button
{
public:
    enum Icon : int
    {
        trayUp = 0,
        trayDown = 1, // also drawn for any value not listed here
        turnBack = 2,
        turnForward = 3,
        gear = 4,
        trash = 5,
        save = 6,
        saveAs = 7,
        enterFullScreen = 8,
        leaveFullScreen = 9,
    };

    explicit IconButton(int icon);
    ~IconButton() override;

    juce::Colour iconColour{0xffc0c0c8u};
    juce::Colour boxColour{0xff1b1b1fu};
    bool boxed = false;
    int icon;

    // The icon's strokes and fills in grid units (24 x 24, y downwards).
    struct Shapes
    {
        juce::Path strokes, fills;
    };
    static Shapes shapesFor(int icon);

    void paintButton(juce::Graphics&, bool highlighted, bool down) override;
};
} // namespace velmora::appkit
