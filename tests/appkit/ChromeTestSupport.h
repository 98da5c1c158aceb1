// Helpers for the chrome widget tests: a JUCE GUI environment for the whole run,
// synthetic mouse events and pixel probes of rendered components.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace chrometest
{
class JuceGui : public ::testing::Environment
{
public:
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::Point<float> downAt,
                                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            downAt, now, 1, position != downAt);
}

// A press and release in the middle of the button, delivered at once.
inline void click(juce::Button& button)
{
    const auto centre = button.getLocalBounds().toFloat().getCentre();
    juce::Component& target = button; // the button's own handlers are protected
    target.mouseDown(mouseAt(button, centre, centre));
    target.mouseUp(mouseAt(button, centre, centre));
}

inline juce::Image render(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, std::max(1, c.getWidth()), std::max(1, c.getHeight()), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, true);
    return image;
}

// Pixels in the area whose colour differs clearly from `background`.
inline int pixelsUnlike(const juce::Image& image, juce::Rectangle<int> area, juce::Colour background)
{
    int count = 0;
    area = area.getIntersection(image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt(x, y);
            const int d =
                std::abs(p.getRed() - background.getRed()) + std::abs(p.getGreen() - background.getGreen()) +
                std::abs(p.getBlue() - background.getBlue()) + std::abs(p.getAlpha() - background.getAlpha());
            if (d > 60)
                ++count;
        }
    return count;
}

inline juce::uint8 maxAlpha(const juce::Image& image)
{
    juce::uint8 best = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            best = std::max(best, image.getPixelAt(x, y).getAlpha());
    return best;
}
} // namespace chrometest
