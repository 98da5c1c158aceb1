/*
 * Shows the framework's audio device selector in a fixed-size panel, and draws a clickable grid of
 * device inputs with live meters. The panel listens to the selector and to its child components,
 * so a part that changes its own height makes the selector lay itself out again, while one flag
 * stops that layout from triggering itself. The grid keeps no levels, names or selection of its
 * own. A timer repaints it, and each paint asks the callbacks for the current values; a click goes
 * back out through another callback.
 */
#include "audio/AudioSettingsPanel.h"

#include <cmath>

namespace velmora::appkit
{
AudioSettingsPanel::AudioSettingsPanel(juce::AudioDeviceManager& manager, Options o)
    : deviceManager(manager)
    , options(std::move(o))
    , selector(manager, options.minInputChannels, options.maxInputChannels, options.minOutputChannels,
               options.maxOutputChannels, false, false, false, options.advancedBehindButton)
{
    addAndMakeVisible(selector);
    deviceManager.addChangeListener(this);
    selector.addComponentListener(this);
    // Children made in the selector's constructor were added before this panel listened, so they
    // are picked up here by hand.
    listenToSelectorParts();
    setSize(width, height);
}

AudioSettingsPanel::~AudioSettingsPanel()
{
    // The listeners go while all members are still whole: the selector is destroyed after this
    // body, and its own teardown must not call back into a half-destroyed panel.
    deviceManager.removeChangeListener(this);
    selector.removeComponentListener(this);
    for (auto& part : selectorParts)
        if (part != nullptr)
            part->removeComponentListener(this);
}

void AudioSettingsPanel::resized()
{
    // Setting the bounds makes the selector resize its parts, which reports back to
    // componentMovedOrResized. The flag makes that call return, as this layout is already under
    // way.
    const juce::ScopedValueSetter<bool> layingOut(laying, true);
    selector.setBounds(getLocalBounds());
}

// The selector's device rows sit in a part of their own that sets its height when it lays
// them out ("Show advanced settings..." adds the rate and buffer size rows), but the selector
// lays itself out again only when it is resized: without this its foot would cut them off.
void AudioSettingsPanel::componentMovedOrResized(juce::Component& component, bool, bool wasResized)
{
    if (!wasResized || laying || &component == &selector)
        return;
    const juce::ScopedValueSetter<bool> layingOut(laying, true);
    selector.resized();
}

// The selector makes its device rows' part anew for each device type.
void AudioSettingsPanel::componentChildrenChanged(juce::Component& component)
{
    if (&component == &selector)
        listenToSelectorParts();
}

void AudioSettingsPanel::listenToSelectorParts()
{
    // Parts may have been deleted since the last call; their SafePointers then read null and are
    // skipped. Removing the survivors first keeps the list and the registrations in step.
    for (auto& part : selectorParts)
        if (part != nullptr)
            part->removeComponentListener(this);
    selectorParts.clear();
    for (auto* part : selector.getChildren())
    {
        part->addComponentListener(this);
        selectorParts.emplace_back(part);
    }
}

void AudioSettingsPanel::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // None of the options that would need re-applying after a device change is set here.
}

void paintLevelMeter(juce::Graphics& g, const InputListStyle& style, juce::Rectangle<float> track, float peak)
{
    g.setColour(style.meterTrack);
    g.fillRoundedRectangle(track, 3.0f);
    // A peak of 0 has no logarithm, so it becomes -200 dB, below the default floor. With that
    // floor of -60 dB, a peak of 0.1 is -20 dB and fills 40/60, about two thirds, of the track.
    const float db = peak > 0.0f ? 20.0f * std::log10(peak) : -200.0f;
    const float fraction = juce::jlimit(0.0f, 1.0f, (db - style.meterFloorDb) / (0.0f - style.meterFloorDb));
    if (fraction > 0.0f)
    {
        g.setColour(db >= style.hotLevelDb ? style.meterHot : style.meter);
        g.fillRoundedRectangle(track.withWidth(std::max(track.getWidth() * fraction, 6.0f)), 3.0f);
    }
}

InputList::InputList(juce::String t, int inputs, InputListStyle s, Callbacks c)
    : title(std::move(t))
    , style(std::move(s))
    , callbacks(std::move(c))
{
    // A column holds at most 8 inputs, and both divisions round up: 18 inputs give (18 + 7) / 8 =
    // 3 columns and (18 + 2) / 3 = 6 rows.
    count = juce::jlimit(1, 64, inputs);
    columns = (count + 7) / 8;
    rows = (count + columns - 1) / columns;
    const auto titleWidth = static_cast<int>(std::lround(style.textWidth(title, style.font(style.textSize))));
    // The 36 pixels match the title's inset of 18 on either side in paint. When the title is wider
    // than the grid, leftMargin centres the grid under it.
    const int w = std::max(columns * cellWidth + 20, titleWidth + 36);
    leftMargin = (w - columns * cellWidth) / 2;
    setSize(w, rows * cellHeight + 48);
    startTimerHz(30);
}

InputList::~InputList()
{
    stopTimer();
}

juce::Rectangle<int> InputList::cellBounds(int i) const
{
    // Inputs run down a column before moving right. With 6 rows, input 7 lands in column 1, row 1,
    // so its y is 28 + 38 = 66.
    return {(i / rows) * cellWidth + leftMargin, (i % rows) * cellHeight + titleBand, cellWidth, cellHeight};
}

int InputList::inputAt(juce::Point<int> p) const
{
    for (int i = 0; i < count; ++i)
        if (cellBounds(i).contains(p))
            return i;
    return -1;
}

void InputList::paint(juce::Graphics& g)
{
    g.fillAll(style.background);
    const auto font = style.font(style.textSize);
    g.setColour(style.title);
    style.drawText(g, title,
                   {18.0f, 0.0f, static_cast<float>(getWidth() - 36), static_cast<float>(titleBand)}, font,
                   juce::Justification::centredLeft);
    for (int i = 0; i < count; ++i)
    {
        const auto cell = cellBounds(i).toFloat();
        const float x = cell.getX(), y = cell.getY();
        const bool chosen = callbacks.selected && callbacks.selected(i);
        if (chosen)
        {
            const juce::Rectangle<float> box(x + 2.0f, y + 2.0f, 152.0f, 24.0f);
            g.setColour(style.selectedFill);
            g.fillRoundedRectangle(box, 4.0f);
            g.setColour(style.selected);
            g.drawRoundedRectangle(box, 4.0f, 1.0f);
        }
        g.setColour(chosen ? style.selected : style.cellLabel);
        style.drawText(g, "IN " + juce::String(i + 1), {x + 10.0f, y, 44.0f, static_cast<float>(cellHeight)},
                       font, juce::Justification::centredLeft);

        // The meter gets what the label and right margin leave, 156 - 58 - 12 = 86 pixels. A name
        // takes 18 and a gap 6 more, leaving 62.
        float lane = static_cast<float>(cellWidth - 58 - 12);
        const auto name = callbacks.name ? callbacks.name(i) : juce::String();
        if (name.isNotEmpty())
        {
            const float nameWidth = std::min(lane, 18.0f);
            style.drawText(g, name,
                           {x + 58.0f + lane - nameWidth, y, nameWidth, static_cast<float>(cellHeight)}, font,
                           juce::Justification::centredRight);
            lane -= nameWidth;
            lane -= std::min(6.0f, lane);
        }
        paintLevelMeter(g, style, {x + 58.0f, y + 11.0f, lane, 6.0f},
                        callbacks.level ? callbacks.level(i) : 0.0f);
    }
}

void InputList::mouseDown(const juce::MouseEvent& e)
{
    const int i = inputAt(e.getPosition());
    if (i < 0 || !callbacks.choose)
        return;
    // The callback may close the call-out and with it this list.
    juce::Component::SafePointer<InputList> alive(this);
    // A copy is called because destroying the list would also destroy its stored callback,
    // captures included, while it is still running.
    auto choose = callbacks.choose;
    choose(i, e.mods);
    if (alive != nullptr)
        alive->repaint();
}
} // namespace velmora::appkit
