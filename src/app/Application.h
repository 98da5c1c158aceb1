#pragma once

// The standalone program's frame: the application object, the main window with its native
// title bar, the component that scales the fixed-width editor into whatever size the window
// has, and the constrainer that keeps the window's content at the editor's aspect ratio.
// Message thread only.

#include "app/Display.h"
#include "app/MainComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace ravik::app
{
// Scales the editor into its own size: the editor keeps its width of 960 logical pixels and
// takes the height that is left over, centred.
class Scaler : public juce::Component
{
public:
    // The program's editor: no session, persistent settings; tests keep the device closed.
    explicit Scaler(EditorOptions options = {});

    void paint(juce::Graphics& g) override;
    void resized() override;

    MainComponent editor;
};

// Keeps a window's content at the aspect it had when the window was built.
class ContentShape : public juce::ComponentBoundsConstrainer
{
public:
    void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                     const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                     bool isStretchingBottom, bool isStretchingRight) override;

    int titleHeight = 0;
    int aspectWidth = MainComponent::designWidth;
    int aspectHeight = MainComponent::designHeight;
};

class Window : public juce::DocumentWindow
{
public:
    explicit Window(const juce::String& title);
    ~Window() override;

    void closeButtonPressed() override;

    std::unique_ptr<ContentShape> constrainer;
};

class Application : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // The window's title: the maker's and the product's names as the user reads them.
    static juce::String windowTitle();
    // Where "--stills" writes: the parameter after it, unless that is missing, empty or
    // another option, taken from the working directory; else "stills" there.
    static juce::File stillsFolder(const juce::StringArray& parameters);

private:
    std::unique_ptr<DisplayConnection> display;
    std::unique_ptr<Window> window;
};
} // namespace ravik::app
