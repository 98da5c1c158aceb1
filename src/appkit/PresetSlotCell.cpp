/*
 * Draws and lays out the preset control and turns its clicks into callbacks. The owner fills in
 * the cell's public fields and then calls resized(), which places the arrows and the name and
 * fixes where the dot goes. A click on an arrow asks presetmenu::step() for the neighbour and
 * hands it to onStep; the cell does not change its own input, so the owner has to write the new
 * choice back.
 */
#include "appkit/PresetSlotCell.h"

#include "appkit/ChromeText.h"

#include <cmath>

namespace velmora::appkit::chrome
{
namespace
{
constexpr float nameFontHeight = 12.0f;
constexpr float detailGapRatio = 0.45f; // gap between detail and name, in font heights
} // namespace

FlatItem::FlatItem(const ChromeTheme& t, float height)
    : theme(t)
    , fontHeight(height)
{
}

FlatItem::~FlatItem() = default;

float FlatItem::measure(const juce::String& text) const
{
    return detail::trackedWidth(detail::themeFont(theme, fontHeight), text, fontHeight * theme.tracking);
}

int FlatItem::idealWidth() const
{
    float w = measure(getButtonText());
    if (detail.isNotEmpty())
        w += measure(detail) + detailGapRatio * fontHeight;
    return juce::roundToInt(w);
}

// Drops one character at a time until the text and the dots fit beside the detail. Trimming after
// each cut gives "Warm..." and not "Warm ..." when the cut falls at a space. If nothing fits, the
// result is "..." alone, which may still be wider than the item.
juce::String FlatItem::shownText() const
{
    auto text = getButtonText();
    if (!elide)
        return text;
    float available = (float)getWidth();
    if (detail.isNotEmpty())
        available -= measure(detail) + detailGapRatio * fontHeight;
    if (measure(text) <= available)
        return text;
    while (text.isNotEmpty())
    {
        text = text.dropLastCharacters(1).trimEnd();
        if (measure(text + "...") <= available)
            break;
    }
    return text + "...";
}

void FlatItem::colourChanged()
{
    repaint();
}

void FlatItem::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const auto colour =
        (highlighted ? theme.text : theme.dimText).withMultipliedAlpha(isEnabled() ? 1.0f : 0.4f);
    const auto font = detail::themeFont(theme, fontHeight);
    const float trackingPx = fontHeight * theme.tracking;
    const auto text = shownText();
    const float baseline = detail::centredBaseline(font, (float)getHeight() * 0.5f);

    const float textWidth = measure(text);
    if (detail.isNotEmpty())
    {
        const float detailWidth = measure(detail);
        const float gap = detailGapRatio * fontHeight;
        // Detail, gap and name are centred as one block: at width 100 with a detail of 20, a gap
        // of 5.4 and a name of 40, the block starts at 17.3 and the name at 42.7.
        const float left = ((float)getWidth() - (detailWidth + gap + textWidth)) * 0.5f;
        g.setColour(colour.withMultipliedAlpha(0.5f));
        detail::drawTracked(g, font, detail, trackingPx, left, baseline);
        g.setColour(colour);
        detail::drawTracked(g, font, text, trackingPx, left + detailWidth + gap, baseline);
    }
    else
    {
        g.setColour(colour);
        detail::drawTracked(g, font, text, trackingPx, ((float)getWidth() - textWidth) * 0.5f, baseline);
    }
}

StepArrow::StepArrow(bool nextArrow, const ChromeTheme& t)
    : juce::Button(nextArrow ? "Next preset" : "Previous preset")
    , theme(t)
    , next(nextArrow)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setWantsKeyboardFocus(false);
}

StepArrow::~StepArrow() = default;

void StepArrow::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto c = getLocalBounds().toFloat().getCentre();
    // The sign mirrors the chevron: positive puts its tip on the right, negative on the left.
    const float s = next ? 2.6f : -2.6f;
    juce::Path chevron;
    chevron.startNewSubPath(c.x - s, c.y - 4.5f);
    chevron.lineTo(c.x + s, c.y);
    chevron.lineTo(c.x - s, c.y + 4.5f);
    g.setColour(down ? theme.accent : highlighted ? theme.text : theme.dimText);
    g.strokePath(chevron,
                 juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

PresetSlotCell::PresetSlotCell(const ChromeTheme& t)
    : theme(t)
    , previous(false, t)
    , next(true, t)
    , name(t, nameFontHeight)
{
    name.elide = true;
    name.setWantsKeyboardFocus(false);
    addAndMakeVisible(previous);
    addAndMakeVisible(next);
    addAndMakeVisible(name);
    name.onClick = [this]
    {
        if (onMenu)
            onMenu(name);
    };
    previous.onClick = [this]
    {
        // The neighbour is worked out at the click, from whatever input holds then.
        if (onStep)
            onStep(presetmenu::step(input, -1));
    };
    next.onClick = [this]
    {
        if (onStep)
            onStep(presetmenu::step(input, +1));
    };
}

PresetSlotCell::~PresetSlotCell() = default;

// Measures with a throwaway item in the same theme and font height as the name, so the result
// matches what will be painted, without touching the name on show.
int PresetSlotCell::idealWidth(juce::String nameText, juce::String detailText) const
{
    FlatItem probe(theme, nameFontHeight);
    probe.setButtonText(nameText);
    probe.detail = detailText;
    return std::max(0, probe.idealWidth()) + 4;
}

void PresetSlotCell::resized()
{
    const int h = getHeight();
    // The name takes no more than its own width or the header's allotment, and a negative value
    // counts as 0: with 120 allotted and a name width of 90, w is 90.
    const int w = std::min(std::max(allottedWidth, 0), std::max(nameWidth, 0));
    previous.setBounds(0, 0, 18, h);
    next.setBounds(18, 0, 18, h);
    name.setBounds(40, 4, w, std::max(h - 8, 0));
    // One pixel past the name's right edge at 40 + w. The dot starts here, because the name is a
    // child and would paint over anything beneath it.
    content = w + 41;
}

void PresetSlotCell::paint(juce::Graphics& g)
{
    if (!input.modified || !name.isVisible())
        return;
    const juce::Font reference(nameFontHeight);
    const float y = (float)name.getBounds().getCentreY() - reference.getAscent() * 0.5f - 1.0f;
    g.setColour(theme.hot.withAlpha(0.95f));
    g.fillEllipse((float)content, y, 4.0f, 4.0f);
}
} // namespace velmora::appkit::chrome
