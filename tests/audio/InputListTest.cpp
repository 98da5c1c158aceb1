/*
 * Checks the geometry, hit testing, meter drawing and click handling of the input list, and the
 * layout of the settings panel. The expected positions follow from one grid: cells of 156 by 28
 * pixels that start at (10, 38) and fill column by column. Mouse events are built by hand and
 * passed straight to the component, so no window is opened. The last test also covers a list that
 * is deleted by its own callback.
 */
#include "audio/AudioSettingsPanel.h"

#include <gtest/gtest.h>

namespace velmora::appkit
{
namespace
{
// Keeps JUCE's GUI side running around each test body. The member outlives the components, as
// those are locals of the body.
class InputListTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juce;
};

TEST_F(InputListTest, LaysOutColumnsOfAtMostEightInputs)
{
    // The input count is held between 1 and 64. The width is 156 per column plus 20, so two
    // columns give 332, and 9 inputs split into rows of 5 and 4.
    const struct
    {
        int inputs, count, columns, rows, width;
    } cases[] = {
        {0, 1, 1, 1, 176}, {-4, 1, 1, 1, 176},   {8, 8, 1, 8, 176},
        {9, 9, 2, 5, 332}, {64, 64, 8, 8, 1268}, {100, 64, 8, 8, 1268},
    };
    for (const auto& c : cases)
    {
        InputList list("Inputs", c.inputs, {}, {});
        EXPECT_EQ(list.inputCount(), c.count) << c.inputs;
        EXPECT_EQ(list.columnCount(), c.columns) << c.inputs;
        EXPECT_EQ(list.rowCount(), c.rows) << c.inputs;
        EXPECT_EQ(list.getWidth(), c.width) << c.inputs;
        EXPECT_EQ(list.getHeight(), c.rows * 28 + 48) << c.inputs;
    }
    InputList nine("Inputs", 9, {}, {});
    // Index 4 ends the first column of five and index 5 opens the second.
    EXPECT_EQ(nine.cellBounds(4), (juce::Rectangle<int>(10, 38 + 4 * 28, 156, 28))) << "column by column";
    EXPECT_EQ(nine.cellBounds(5), (juce::Rectangle<int>(10 + 156, 38, 156, 28)));

    InputListStyle wide;
    // A fixed text width makes the result independent of the installed fonts: 400 plus 36 of
    // margin is 436, against 176 for the single column.
    wide.textWidth = [](const juce::String&, const juce::Font&) { return 400.0f; };
    InputList titled("A very long title", 4, wide, {});
    EXPECT_EQ(titled.getWidth(), 436) << "a wider title widens the list";
}

TEST_F(InputListTest, OnlyACellChoosesAnInput)
{
    InputList list("Inputs", 9, {}, {});
    // For (170, 40) the column is (170 - 10) / 156 = 1 and the row is 0, so the index is 1 * 5 + 0
    // = 5. The last point lands on row 4 of column 1, which would be index 9, one past the last
    // input.
    const struct
    {
        juce::Point<int> at;
        int input;
        const char* name;
    } cases[] = {
        {{20, 50}, 0, "first cell"},
        {{170, 40}, 5, "second column"},
        {{20, 10}, -1, "title band"},
        {{4, 50}, -1, "left margin"},
        {{170, 38 + 4 * 28 + 5}, -1, "below the shorter column"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.inputAt(c.at), c.input) << c.name;
}

TEST_F(InputListTest, MetersShowLevelAgainstTheFloorAndHotLevel)
{
    InputListStyle style;
    // 0.0011 is about -59.2 dB, under 1 dB above the floor. On a scale even in dB that is roughly
    // one pixel, yet the bar must reach the pixel at offset 3.
    const struct
    {
        float level;
        juce::Colour atEnd, atStart;
        const char* name;
    } cases[] = {
        {1.0f, style.meterHot, style.meterHot, "0 dB fills the lane, hot"},
        {0.001f, style.meterTrack, style.meterTrack, "-60 dB shows nothing"},
        {0.0011f, style.meterTrack, style.meter, "just above the floor: a short bar"},
    };
    for (const auto& c : cases)
    {
        InputList::Callbacks callbacks;
        callbacks.level = [level = c.level](int) { return level; };
        InputList list("Inputs", 1, style, callbacks);
        juce::Image image(juce::Image::ARGB, list.getWidth(), list.getHeight(), true);
        {
            // The inner scope ends the drawing before the pixels are read.
            juce::Graphics g(image);
            list.paint(g);
        }
        // The meter lane begins 58 pixels into the cell, and 14 is half the row height.
        const int x = 10 + 58, y = 38 + 14;
        EXPECT_EQ(image.getPixelAt(x + 84, y), c.atEnd) << c.name;
        EXPECT_EQ(image.getPixelAt(x + 3, y), c.atStart) << c.name;
    }
}

TEST_F(InputListTest, SettingsPanelGivesTheSelectorItsWholeArea)
{
    juce::AudioDeviceManager manager;
    AudioSettingsPanel panel(manager, {});
    EXPECT_EQ(panel.getWidth(), 460);
    EXPECT_EQ(panel.getHeight(), 380);
    ASSERT_EQ(panel.getNumChildComponents(), 1);
    // The selector sets its own height to what its rows need; it gets the panel's width.
    EXPECT_EQ(panel.getChildComponent(0)->getBounds().withHeight(380), panel.getLocalBounds());
}
} // namespace
} // namespace velmora::appkit

namespace velmora::appkit
{
namespace
{
// Builds a single left click in the component's own coordinates. The event keeps a pointer to the
// component, which must outlive it.
juce::MouseEvent clickAt(juce::Component& c, juce::Point<float> at)
{
    return {juce::Desktop::getInstance().getMainMouseSource(),
            at,
            juce::ModifierKeys::leftButtonModifier,
            juce::MouseInputSource::defaultPressure,
            juce::MouseInputSource::defaultOrientation,
            juce::MouseInputSource::defaultRotation,
            juce::MouseInputSource::defaultTiltX,
            juce::MouseInputSource::defaultTiltY,
            &c,
            &c,
            juce::Time::getCurrentTime(),
            at,
            juce::Time::getCurrentTime(),
            1,
            false};
}

TEST_F(InputListTest, ClickChoosesTheCellAndSurvivesTheListClosing)
{
    int chosen = -1;
    InputList::Callbacks callbacks;
    callbacks.choose = [&](int input, juce::ModifierKeys) { chosen = input; };
    InputList list("Inputs", 9, {}, callbacks);
    list.mouseDown(clickAt(list, {170.0f, 40.0f}));
    EXPECT_EQ(chosen, 5);
    chosen = -1;
    list.mouseDown(clickAt(list, {20.0f, 10.0f}));
    EXPECT_EQ(chosen, -1) << "the title band chooses nothing";

    // The call-out closes on a choice and deletes the list from inside the callback.
    auto owned = std::make_unique<InputList>("Inputs", 2, InputListStyle{}, InputList::Callbacks{});
    InputList::Callbacks closing;
    closing.choose = [&](int input, juce::ModifierKeys)
    {
        chosen = input;
        owned.reset();
    };
    owned = std::make_unique<InputList>("Inputs", 2, InputListStyle{}, closing);
    // The callback empties the owner while mouseDown is still running, so mouseDown must not touch
    // the list's members after it has called back.
    auto* raw = owned.get();
    raw->mouseDown(clickAt(*raw, {20.0f, 40.0f}));
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(owned, nullptr);
}
} // namespace
} // namespace velmora::appkit
