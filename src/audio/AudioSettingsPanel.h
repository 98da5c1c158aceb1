#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora::appkit
{
// The audio device settings (driver type, devices, rate, buffer size, channels) over
// the framework's device selector, shown as a call-out by the editor.
class AudioSettingsPanel : public juce::Component,
                           private juce::ChangeListener,
                           private juce::ComponentListener
{
public:
    struct Options
    {
        int minInputChannels = 8192;
        int maxInputChannels = 8192;
        int minOutputChannels = 1;
        int maxOutputChannels = 2;
        double wantedSampleRate = 0.0;
        bool advancedBehindButton = true;
        bool hideAdvancedButton = false;
        bool suppressInputMeter = false;
        bool reserved = false;
        std::function<void()> onResult;
    };

    AudioSettingsPanel(juce::AudioDeviceManager& manager, Options options);
    ~AudioSettingsPanel() override;

    void resized() override;

    std::function<void()> callback;

    static constexpr int width = 460;
    static constexpr int height = 380;

private:
    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void componentChildrenChanged(juce::Component& component) override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void listenToSelectorParts();

    juce::AudioDeviceManager& deviceManager;
    Options options;
    juce::AudioDeviceSelectorComponent selector;
    std::vector<juce::Component::SafePointer<juce::Component>> selectorParts;
    bool laying = false;
};

struct InputListStyle
{
    juce::Colour background{0xff111119};
    juce::Colour title{0xff6f6b86};
    juce::Colour cellLabel{0xffa6a2bd};
    juce::Colour selected{0xffff8a3d};
    juce::Colour selectedFill{0xff15151f};
    juce::Colour meterTrack{0xff050509};
    juce::Colour meter{0xff9778ff};
    juce::Colour meterHot{0xffff8a3d};
    float meterFloorDb = -60.0f;
    float hotLevelDb = -3.0f;
    float textSize = 13.0f;
    std::function<juce::Font(float)> font = [](float size) { return juce::Font(size); };
    std::function<void(juce::Graphics&, const juce::String&, juce::Rectangle<float>, const juce::Font&,
                       juce::Justification)>
        drawText = [](juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                      const juce::Font& f, juce::Justification j)
    {
        g.setFont(f);
        g.drawText(text, area, j, false);
    };
    std::function<float(const juce::String&, const juce::Font&)> textWidth =
        [](const juce::String& text, const juce::Font& f)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText(f, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox(0, -1, true).getWidth();
    };
};

// An input's live meter on `track`: the peak in dB from the style's floor to 0 dB, in the hot
// colour from its hot level up, and never narrower than 6 pixels while it shows anything.
void paintLevelMeter(juce::Graphics& g, const InputListStyle& style, juce::Rectangle<float> track,
                     float peak);

// A compact grid of the input device's inputs, one cell per input with its number, an
// optional short name and a live meter; a click chooses the input to hear.
class InputList : public juce::Component, private juce::Timer
{
public:
    struct Callbacks
    {
        std::function<bool(int)> selected;
        std::function<juce::String(int)> name;
        std::function<float(int)> level;
        std::function<void(int, juce::ModifierKeys)> choose;
    };

    InputList(juce::String title, int inputs, InputListStyle style, Callbacks callbacks);
    ~InputList() override;

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;

    int inputCount() const { return count; }
    int columnCount() const { return columns; }
    int rowCount() const { return rows; }
    // The cell of input i, in the list's own coordinates.
    juce::Rectangle<int> cellBounds(int input) const;
    // The input whose cell holds the point, or -1.
    int inputAt(juce::Point<int> p) const;

    static constexpr int cellWidth = 156;
    static constexpr int cellHeight = 28;
    static constexpr int titleBand = 38;

private:
    void timerCallback() override { repaint(); }

    juce::String title;
    int count = 1;
    int columns = 1;
    int rows = 1;
    int leftMargin = 0;
    InputListStyle style;
    Callbacks callbacks;
};
} // namespace velmora::appkit
