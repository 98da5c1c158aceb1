/*
 * Lays out, paints and hit-tests the strip of controls along the editor's bottom edge. The bounds
 * methods derive their rectangles from barBounds and, for the bypass group, from one another, so
 * moving or widening one control can shift those after it. paint and mouseDown call these same
 * methods and test the same conditions, which keeps a click in step with what is drawn. With no
 * engine, at run time or by the build switch, just the bypass label and the three listen buttons
 * remain.
 */
#include "app/MainComponent.h"

#include <algorithm>
#include <locale.h>
#include <wctype.h>

namespace ravik::app
{
namespace
{
// These strings set the button widths, while paint passes its own literals for the same captions;
// change both together. The position here is also the index given to listenClicked.
constexpr const char* listenNames[] = {"A", "B", "A+B"};

juce::Font barFont()
{
    return look().font ? look().font(13.0f) : juce::Font(13.0f);
}

int measured(const juce::String& text, float tracking)
{
    return juce::roundToInt(look().textWidth(text, barFont(), tracking));
}

// The rectangle a control is drawn on: strokes centred on pixels.
juce::Rectangle<float> strokeArea(juce::Rectangle<int> b)
{
    // A box at x 8, 70 wide, becomes 8.5 to 77.5, so a one-pixel stroke fills columns 8 and 77
    // exactly instead of blurring over two. An empty box gives size 0, not a negative one.
    return {static_cast<float>(b.getX()) + 0.5f, static_cast<float>(b.getY()) + 0.5f,
            static_cast<float>(std::max(0, b.getWidth() - 1)),
            static_cast<float>(std::max(0, b.getHeight() - 1))};
}

// The on state recolours outline and text and thickens the outline; a disabled button fades both
// to 0.4 but keeps its fill opaque.
void drawBarButton(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> bounds, bool on,
                   bool enabled)
{
    const auto r = strokeArea(bounds);
    const float a = enabled ? 1.0f : 0.4f;
    g.setColour(look().palette(4));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(look().palette(on ? 0 : 10).withMultipliedAlpha(a));
    g.drawRoundedRectangle(r, 4.0f, on ? 1.2f : 1.0f);
    g.setColour(look().palette(on ? 0 : 9).withMultipliedAlpha(a));
    look().drawText(g, text, r, barFont(), 0.06f, juce::Justification::centred);
}

#if TESSALY_EDITOR_ENGINE
void drawPlainBox(juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto r = strokeArea(bounds);
    g.setColour(look().palette(4));
    g.fillRoundedRectangle(r, 4.0f);
    g.setColour(look().palette(10));
    g.drawRoundedRectangle(r, 4.0f, 1.0f);
}

// The small down-pointing triangle (U+25BE) at the right of a box that opens a menu, in the
// current colour. Drawn as a shape: the brand typeface has no geometric-shape glyphs, and
// Linux font fallback does not reach inside one typeface.
void drawMenuArrow(juce::Graphics& g, juce::Rectangle<float> area)
{
    const float width = 7.0f, height = 4.0f;
    const float right = area.getRight(), middle = area.getCentreY();
    juce::Path arrow;
    arrow.addTriangle(right - width, middle - height / 2.0f, right, middle - height / 2.0f, right - width / 2.0f,
                      middle + height / 2.0f);
    g.fillPath(arrow);
}

// The text rectangle inside a box: 10 pixels of room on the left, 10 for the arrow.
juce::Rectangle<float> textArea(juce::Rectangle<int> box)
{
    // The 21 is one pixel for the stroke inset plus both margins: a 300-pixel box leaves 279 for
    // text.
    return {static_cast<float>(box.getX()) + 10.5f, static_cast<float>(box.getY()) + 0.5f,
            static_cast<float>(std::max(0, box.getWidth() - 21)),
            static_cast<float>(std::max(0, box.getHeight() - 1))};
}
#endif
} // namespace

// Measures with the bar's font and the 0.06 tracking used for drawing; other values would make the
// fit wrong. Characters go one by one from the end until text and dots fit, and a space before the
// dots is trimmed. When not even the dots fit, they are returned all the same.
juce::String fitLabel(const juce::String& label, float room)
{
    const auto font = barFont();
    if (look().textWidth(label, font, 0.06f) <= room)
        return label;
    auto text = label;
    while (text.isNotEmpty() && look().textWidth(text.trimEnd() + "...", font, 0.06f) > room)
        text = text.dropLastCharacters(1);
    return text.trimEnd() + "...";
}

juce::String capitals(const juce::String& text)
{
    // juce::String::toUpperCase follows the process's C locale, which changes only ASCII letters:
    // "żółw" would show as "żółW". The C.UTF-8 locale has Unicode's case pairs.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    // Without that locale the ASCII-only conversion still gives a usable label.
    if (unicode == locale_t{})
        return text.toUpperCase();
    juce::String out;
    out.preallocateBytes(text.getNumBytesAsUTF8());
    // Maps one character to one character, so a letter whose capital form is two letters, such as
    // "ß", is not expanded. getAndAdvance moves the pointer, hence no step in the loop header.
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        out += static_cast<juce::juce_wchar>(towupper_l(static_cast<wint_t>(p.getAndAdvance()), unicode));
    return out;
}

juce::Rectangle<int> MainComponent::barBounds() const
{
    // In a component shorter than the bar, the bar shrinks to fit, so its top never goes above 0.
    const int h = std::min(getHeight(), static_cast<int>(barHeight));
    return {0, getHeight() - h, getWidth(), h};
}

namespace
{
juce::Rectangle<int> barControl(juce::Rectangle<int> bar, int x, int width)
{
    return {x, bar.getY() + 5, width, std::max(0, bar.getHeight() - 10)};
}
} // namespace

juce::Rectangle<int> MainComponent::openButtonBounds() const
{
    return barControl(barBounds(), 8, 70);
}

juce::Rectangle<int> MainComponent::playButtonBounds() const
{
    return barControl(barBounds(), 86, 70);
}

juce::Rectangle<int> MainComponent::sourceBounds() const
{
    // Follows OPEN (8 to 78) and PLAY (86 to 156) after another 8-pixel gap; with samples disabled
    // neither is drawn and the box takes their place.
    return barControl(barBounds(), samplesEnabled ? 164 : 8, 300);
}

juce::Rectangle<int> MainComponent::inputCellBounds() const
{
    // The cell is cut from the source box's right end, so the two rectangles overlap and mouseDown
    // has to test the cell first.
    auto source = sourceBounds();
    return source.removeFromRight(std::min(96, source.getWidth()));
}

juce::Rectangle<int> MainComponent::audioButtonBounds() const
{
    // Keeps 8 pixels free on both sides: below a width of 90 the button narrows, and at 16 or less
    // it has no width.
    const int w = std::min(74, std::max(0, getWidth() - 16));
    return barControl(barBounds(), getWidth() - 8 - w, w);
}

juce::Rectangle<int> MainComponent::bypassBounds() const
{
    bool withEngine = false;
#if TESSALY_EDITOR_ENGINE
    withEngine = engine != nullptr;
#endif
    // With an engine the label starts at 480 when samples are enabled (164 + 300 + 16), otherwise
    // at 324.
    const int x = withEngine ? sourceBounds().getRight() + 16 : 8;
    return barControl(barBounds(), x, std::max(0, measured("BYPASS", 0.08f) + 4));
}

juce::Rectangle<int> MainComponent::listenButtonBounds(int i) const
{
    const auto bypass = bypassBounds();
    int x = bypass.getRight() + 8;
    // The step is the button's width, text plus 22, and a gap of 4; change 26 and 22 together. The
    // index must be 0 to 2, as it is not checked.
    for (int j = 0; j < i; ++j)
        x += measured(listenNames[j], 0.06f) + 26;
    return barControl(barBounds(), x, std::max(0, measured(listenNames[i], 0.06f) + 22));
}

bool MainComponent::inputCellShown() const
{
#if TESSALY_EDITOR_ENGINE
    // The null test must come first, since the other two go through the pointer.
    return engine != nullptr && engine->isInputSelected() && engine->inputChannelCount() > 0;
#else
    return false;
#endif
}

void MainComponent::repaintBar()
{
    repaint(barBounds());
}

void MainComponent::paint(juce::Graphics& g)
{
    const auto& l = look();
    g.fillAll(l.palette(3));
    const auto bar = barBounds();
    g.setColour(l.palette(6));
    g.fillRect(0, bar.getY(), getWidth(), 1);

    // A and B can light up only when both responses are loaded, while A+B ignores this and shows
    // the two flags alone. With both loaded and both flags set, all three are lit.
    const bool bothShares = !irA.empty() && !irB.empty();
    g.setColour(l.palette(10));
    l.drawText(g, "BYPASS", bypassBounds().toFloat(), barFont(), 0.08f, juce::Justification::centredLeft);
    drawBarButton(g, "A", listenButtonBounds(0), bypassA && bothShares, bothShares);
    drawBarButton(g, "B", listenButtonBounds(1), bypassB && bothShares, bothShares);
    drawBarButton(g, "A+B", listenButtonBounds(2), bypassA && bypassB, true);

#if TESSALY_EDITOR_ENGINE
    if (engine == nullptr)
        return;
    if (samplesEnabled)
    {
        drawBarButton(g, "OPEN", openButtonBounds(), false, true);
        if (engine->hasSource())
            drawBarButton(g, engine->isPlaying() ? "STOP" : "PLAY", playButtonBounds(), engine->isPlaying(),
                          true);
    }
    drawBarButton(g, "AUDIO", audioButtonBounds(), false, true);

    const bool cell = inputCellShown();
    // Gives up the cell's 96 pixels and a gap of 6, so the box is 198 wide beside the cell.
    const auto box = cell ? sourceBounds().withTrimmedRight(102) : sourceBounds();
    drawPlainBox(g, box);
    const auto device = engine->inputDeviceName();
    const auto inputText =
        "INPUT: " + (device.isNotEmpty() ? capitals(device) : juce::String("NONE, SEE AUDIO"));
    const auto t = textArea(box);
    if (samplesEnabled)
    {
        g.setColour(l.palette(engine->hasSource() ? 8 : 10));
        // A selected input takes precedence over a loaded sample; the hint stays when there is
        // neither.
        juce::String label = "DROP A GUITAR SAMPLE ON THE WINDOW";
        if (engine->isInputSelected())
            label = inputText;
        else if (engine->hasSource())
            label = capitals(engine->sampleLabel());
        // Takes off the stroke pixel, the two margins and 16 for the arrow, which is 7 wide and so
        // keeps 9 clear: 263 of 300 pixels remain, or 161 beside the input cell.
        const auto room = static_cast<float>(box.getWidth() - 1 - 20 - 16);
        l.drawText(g, fitLabel(label, room), t, barFont(), 0.06f, juce::Justification::centredLeft);
        drawMenuArrow(g, t);
    }
    else
    {
        g.setColour(l.palette(device.isNotEmpty() ? 8 : 10));
        // No arrow is drawn here, as a click opens the audio settings, so the label may use the
        // whole text area.
        const auto room = static_cast<float>(box.getWidth() - 1 - 20);
        l.drawText(g, fitLabel(inputText, room), t, barFont(), 0.06f, juce::Justification::centredLeft);
    }

    if (cell)
    {
        const auto cellBox = inputCellBounds();
        drawPlainBox(g, cellBox);
        const int first = engine->router.chosenInput();
        const auto cellText = textArea(cellBox);
        g.setColour(l.palette(8));
        l.drawText(g, "IN " + juce::String(first + 1), cellText, barFont(), 0.06f,
                   juce::Justification::centredLeft);

        // The channel counts from 0, though the label shows it from 1. One outside the meter range
        // shows an empty meter instead of indexing past it.
        const float level = first >= 0 && first < InputRouter::maxInputs ? meters[first] : 0.0f;
        const float h24 = static_cast<float>(cellBox.getHeight());
        // The track fills the space between label and arrow: it runs from 48.5 to 71.5 within the
        // 96-pixel cell, and the arrow starts at 78.5. Subtracting 3, half its height, centres it
        // vertically.
        const juce::Rectangle<float> track(static_cast<float>(cellBox.getX()) + 0.5f + 48.0f,
                                           static_cast<float>(cellBox.getY()) + 0.5f + (h24 - 1.0f) / 2.0f -
                                               3.0f,
                                           96.0f - 1.0f - 72.0f, 6.0f);
        velmora::appkit::paintLevelMeter(g, inputStyle(), track, level);
        // Set again because the arrow uses the current colour, which should not depend on what the
        // meter painting leaves behind.
        g.setColour(l.palette(8));
        drawMenuArrow(g, cellText);
    }
#endif
}

void MainComponent::mouseDown(const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
#if TESSALY_EDITOR_ENGINE
    if (engine != nullptr)
    {
        if (inputCellShown() && inputCellBounds().contains(p))
            return showInputs();
        if (samplesEnabled)
        {
            if (openButtonBounds().contains(p))
                return openSample();
            if (sourceBounds().contains(p))
                return showSamples();
            // PLAY is drawn only with a source, so its empty place must not react without one.
            if (playButtonBounds().contains(p) && engine->hasSource())
            {
                engine->setPlaying(!engine->isPlaying());
                return repaintBar();
            }
        }
        // With samples disabled the source box just names the input device, so a click on it leads
        // to the audio settings as well.
        if (audioButtonBounds().contains(p) || (!samplesEnabled && sourceBounds().contains(p)))
            return showAudio();
    }
#endif
    // Reached with or without an engine; the click is passed on even for a button drawn dimmed.
    for (int i = 0; i < 3; ++i)
        if (listenButtonBounds(i).contains(p))
            return listenClicked(i);
}
} // namespace ravik::app
