#include "app/Application.h"

#include "app/EditorScale.h"
#include "appkit/ProductInfo.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <optional>

#ifndef TESSALY_VERSION
#error "The build passes the program version"
#endif

namespace ravik::app
{
namespace
{
// One number of a stored window state: decimal digits with an optional minus, within
// `limit` either way, so that no sum of a few of them leaves int.
std::optional<int> stateNumber(const juce::String& token, int limit)
{
    const auto text = token.toStdString();
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < -limit || value > limit)
        return {};
    return value;
}

// Whether JUCE may restore the stored window state `text`. JUCE adds, clips and compares
// its numbers in int arithmetic without a check, so a hand-edited or damaged state can
// overflow and crash the program at every start, and the state is never stored anew. Only
// the forms JUCE writes pass ("fs" for full screen, the bounds, on Linux "frame" with the
// native frame's top, left, bottom and right), with every number in a plausible range, and
// only when the window would show at least 32 x 32 pixels on a display, JUCE's own measure
// of a visible window.
bool windowStateFits(const juce::String& text, const juce::RectangleList<int>& displays)
{
    auto tokens = juce::StringArray::fromTokens(text, false);
    tokens.removeEmptyStrings();
    const int first = tokens[0] == "fs" ? 1 : 0;
    const bool framed = tokens.size() == first + 9 && tokens[first + 4] == "frame";
    if (tokens.size() != first + 4 && !framed)
        return false;
    constexpr int farthest = 1 << 20;
    const auto x = stateNumber(tokens[first], farthest), y = stateNumber(tokens[first + 1], farthest);
    const auto width = stateNumber(tokens[first + 2], farthest),
               height = stateNumber(tokens[first + 3], farthest);
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return false;
    juce::Rectangle<int> bounds(*x, *y, *width, *height);
    if (framed)
    {
        int sides[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            const auto side = stateNumber(tokens[first + 5 + i], farthest);
            if (!side || *side < 0)
                return false;
            sides[i] = *side;
        }
        // Before the window has a native frame JUCE moves it by the stored frame's top and left.
        bounds.translate(-sides[1], -sides[0]);
    }
    auto shown = displays;
    shown.clipTo(bounds);
    const auto area = shown.getBounds();
    return static_cast<std::int64_t>(area.getWidth()) * area.getHeight() >= 32 * 32;
}
} // namespace

Scaler::Scaler(EditorOptions options)
    : editor(nullptr, true, std::move(options))
{
    addAndMakeVisible(editor);
    setSize(editor.getWidth(), editor.getHeight());
}

void Scaler::paint(juce::Graphics& g)
{
    g.fillAll(look().palette(3));
}

void Scaler::resized()
{
    fitEditor(editor, getWidth(), getHeight());
}

void ContentShape::checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                               const juce::Rectangle<int>& limits, bool top, bool left, bool bottom,
                               bool right)
{
    juce::ComponentBoundsConstrainer::checkBounds(bounds, previous, limits, top, left, bottom, right);
    if ((top || bottom) && !(left || right))
    {
        const auto content = static_cast<double>(bounds.getHeight() - titleHeight);
        bounds.setWidth(juce::roundToInt(content * aspectWidth / aspectHeight));
        return;
    }
    const int newHeight =
        titleHeight + juce::roundToInt(static_cast<double>(bounds.getWidth()) * aspectHeight / aspectWidth);
    if (top)
    {
        bounds.setY(bounds.getY() + (bounds.getHeight() - newHeight));
        bounds.setHeight(std::max(0, newHeight));
    }
    else
        bounds.setHeight(newHeight);
}

Window::Window(const juce::String& title)
    : juce::DocumentWindow(title, look().palette(3), juce::DocumentWindow::allButtons, false)
{
    // Choosing the title bar first puts one native window on the desktop, not two in turn.
    setUsingNativeTitleBar(true);
    // A focused window passes the keyboard on to the first child that wants it, the editor;
    // keeping it itself, the editor's keys would never arrive.
    setWantsKeyboardFocus(false);
}

Window::~Window()
{
    if (auto* scaler = dynamic_cast<Scaler*>(getContentComponent()))
        scaler->editor.settingsFile()->setValue("window", getWindowStateAsString());
    setConstrainer(nullptr);
}

void Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

const juce::String Application::getApplicationName()
{
    return "Guitar Tessaly";
}

const juce::String Application::getApplicationVersion()
{
    return TESSALY_VERSION;
}

bool Application::moreThanOneInstanceAllowed()
{
    return getCommandLineParameterArray().contains("--stills");
}

juce::String Application::windowTitle()
{
    const auto name = [](std::string_view text)
    { return juce::String::fromUTF8(velmora::appkit::typographicApostrophes(text).c_str()); };
    return name(productInfo.maker) + " " + name(productInfo.name);
}

juce::File Application::stillsFolder(const juce::StringArray& parameters)
{
    const int at = parameters.indexOf("--stills");
    auto name = at >= 0 ? parameters[at + 1] : juce::String();
    if (name.isEmpty() || name.startsWith("--"))
        name = "stills";
    return juce::File::getCurrentWorkingDirectory().getChildFile(name);
}

void Application::initialise(const juce::String&)
{
    const auto parameters = getCommandLineParameterArray();
    if (parameters.contains("--stills"))
    {
        // Drawn off screen, before any window and without the message loop; the count of
        // stills that failed is the exit code, which POSIX would take modulo 256.
        const int failures = MainComponent::writeStills(stillsFolder(parameters), 2.0f);
        setApplicationReturnValue(std::clamp(failures, 0, 255));
        quit();
        return;
    }

    display = std::make_unique<DisplayConnection>();
    if (!display->isOpen())
    {
        // The toolkit cannot make a window without an X server and would fail deep inside.
        std::cerr << "Guitar Tessaly needs a graphical display: no X server answered at "
                  << DisplayConnection::displayName() << "." << std::endl;
        display.reset();
        setApplicationReturnValue(1);
        quit();
        return;
    }
    display->internWindowManagerAtoms();

    window = std::make_unique<Window>(windowTitle());
    auto* scaler = new Scaler();
    window->setContentOwned(scaler, true);
    window->setResizable(true, false);

    window->constrainer = std::make_unique<ContentShape>();
    auto& shape = *window->constrainer;
    constexpr int least = MainComponent::minZoomPercent, most = MainComponent::maxZoomPercent;
    shape.setSizeLimits(shape.aspectWidth * least / 100, shape.aspectHeight * least / 100,
                        shape.aspectWidth * most / 100, shape.aspectHeight * most / 100 + 64);
    window->setConstrainer(&shape);

    // The state is restored before the window is on the desktop: X tells a window its frame
    // only some time after it exists, and a frame known to some starts and not to others made
    // the restored window a few pixels smaller at every start. Without a native window the
    // stored frame is used, as the toolkit intends on Linux.
    const auto stored = scaler->editor.settingsFile()->getValue("window");
    if (!windowStateFits(stored, juce::Desktop::getInstance().getDisplays().getRectangleList(true)) ||
        !window->restoreWindowStateFromString(stored))
        window->centreWithSize(MainComponent::designWidth, MainComponent::designHeight);
    window->addToDesktop();
    window->setVisible(true);

    if (auto* peer = window->getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            shape.titleHeight = frame->getTop() + frame->getBottom();
    window->setSize(window->getWidth(),
                    juce::roundToInt(static_cast<double>(window->getWidth()) * MainComponent::designHeight /
                                     MainComponent::designWidth));
}

void Application::shutdown()
{
    window.reset();
    display.reset();
}

void Application::systemRequestedQuit()
{
    quit();
}
} // namespace ravik::app
