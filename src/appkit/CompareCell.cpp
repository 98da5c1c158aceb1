/*
 * Paints the undo and redo arrows and the register buttons, and turns mouse gestures into calls of
 * the owner's hooks. A left click selects, a right click asks for a menu, and dragging one
 * register onto another asks for a copy. The dragged button writes its index into the drag
 * description, and the button under the mouse parses it again to accept the drag and to name the
 * source. No gesture changes a register here: the owner reacts to the hook and writes the visible
 * state back.
 */
#include "appkit/CompareCell.h"

#include "appkit/ChromeText.h"

#include <cmath>

namespace velmora::appkit::chrome
{
namespace
{
// Mouse travel that turns a press on a register into a copy gesture: small enough to feel
// immediate, large enough that a shaky click still selects.
constexpr int dragThresholdPx = 6;

// Gives the register index in a drag description, or nothing when the drag comes from elsewhere.
// The prefix must be followed by one to six decimal digits and nothing else, so a sign or stray
// text is refused and the number always fits an int.
std::optional<int> draggedRegister(const juce::DragAndDropTarget::SourceDetails& details)
{
    const auto text = details.description.toString();
    if (!text.startsWith(RegisterButton::dragPrefix))
        return std::nullopt;
    const auto digits = text.fromFirstOccurrenceOf(RegisterButton::dragPrefix, false, false);
    if (digits.isEmpty() || !digits.containsOnly("0123456789") || digits.length() > 6)
        return std::nullopt;
    return digits.getIntValue();
}
} // namespace

namespace detail
{
HistoryArrowButton::HistoryArrowButton(const ChromeTheme& t, bool redoArrow)
    : theme(t)
    , isRedo(redoArrow)
{
}

HistoryArrowButton::~HistoryArrowButton() = default;

void HistoryArrowButton::colourChanged()
{
    repaint();
}

void HistoryArrowButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    if ((highlighted || down) && isEnabled())
    {
        g.setColour(theme.text.withAlpha(down ? 0.16f : 0.08f));
        g.fillRoundedRectangle(b.reduced(1.0f), 4.0f);
    }

    // The shorter side sets the radius, so the arrow stays round in a tall or wide button: 22 by
    // 30 pixels give a radius of 5.72.
    const float r = 0.26f * std::min(b.getWidth(), b.getHeight());
    const auto c = b.getCentre();
    const float end = 1.0f;
    juce::Path arc;
    arc.addCentredArc(c.x, c.y, r, r, 0.0f, -2.4f, end, true);
    // JUCE measures arc angles clockwise from twelve o'clock, hence sine for x and minus cosine
    // for y. The point e is the arc's end, and the head is built there from the direction of
    // travel and its normal, so a changed end angle carries the head along.
    const juce::Point<float> e{c.x + r * std::sin(end), c.y - r * std::cos(end)};
    const juce::Point<float> along{std::cos(end), std::sin(end)}, across{-std::sin(end), std::cos(end)};
    juce::Path head;
    head.addTriangle(e + along * (0.85f * r), e + across * (0.55f * r), e - across * (0.55f * r));
    // The path is built clockwise as the redo arrow; undo is the same shape flipped about the
    // button's centre.
    if (!isRedo)
    {
        const auto mirror = juce::AffineTransform::scale(-1.0f, 1.0f, c.x, c.y);
        arc.applyTransform(mirror);
        head.applyTransform(mirror);
    }

    g.setColour((highlighted ? theme.text : theme.dimText).withMultipliedAlpha(isEnabled() ? 1.0f : 0.35f));
    g.strokePath(arc,
                 juce::PathStrokeType(1.7f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillPath(head);
}
} // namespace detail

// The caption is the letter for the index, so 0 shows A and 2 shows C.
RegisterButton::RegisterButton(const ChromeTheme& t, int registerIndex)
    : juce::TextButton(juce::String::charToString((juce::juce_wchar)('A' + registerIndex)))
    , theme(t)
    , index(registerIndex)
{
}

RegisterButton::~RegisterButton() = default;

void RegisterButton::setHasHistory(bool has)
{
    if (has == hasHistory)
        return;
    hasHistory = has;
    repaint();
}

void RegisterButton::setDropHover(bool on)
{
    if (on == dropHover)
        return;
    dropHover = on;
    repaint();
}

void RegisterButton::mouseDown(const juce::MouseEvent& e)
{
    // The base class never sees a right press, so opening the menu neither shows the button
    // pressed nor ends in a click.
    if (e.mods.isRightButtonDown())
    {
        if (onContextMenu)
            onContextMenu();
        return;
    }
    juce::TextButton::mouseDown(e);
}

void RegisterButton::mouseDrag(const juce::MouseEvent& e)
{
    // The distance must exceed the threshold: 6 px of travel is still a click, 7 px starts a copy
    // drag. Without a drag container above the button, the movement goes on to the base class as
    // usual.
    if (!dragging && !e.mods.isRightButtonDown() && e.getDistanceFromDragStart() > dragThresholdPx)
    {
        if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor(this))
        {
            dragging = true;
            // The base class gets no mouse-up after a drag, so the pressed look has to be taken
            // back here.
            setState(buttonNormal);
            // The empty image makes JUCE drag a snapshot of the button, and the false keeps the
            // drag inside the application's own windows.
            container->startDragging(juce::String(dragPrefix) + juce::String(index), this,
                                     juce::ScaledImage(), false, nullptr, &e.source);
            return;
        }
    }
    if (!dragging)
        juce::TextButton::mouseDrag(e);
}

void RegisterButton::mouseUp(const juce::MouseEvent& e)
{
    if (dragging)
    {
        dragging = false; // a drag is never a click
        return;
    }
    if (!e.mods.isRightButtonDown())
        juce::TextButton::mouseUp(e);
}

void RegisterButton::colourChanged()
{
    repaint();
}

void RegisterButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const bool active = getToggleState();
    if (active)
    {
        g.setColour(theme.accent.withMultipliedAlpha(down ? 0.7f : 1.0f));
        g.drawRoundedRectangle(b.reduced(1.5f), 4.0f, 1.5f);
    }
    else if (highlighted || down)
    {
        g.setColour(theme.text.withAlpha(down ? 0.16f : 0.08f));
        g.fillRoundedRectangle(b.reduced(1.0f), 4.0f);
    }

    // An owner's letter colour wins over the theme, separately for each of the three looks; an
    // unset one falls back to the theme.
    if (active)
        g.setColour(activeLetter.value_or(theme.bright));
    else if (highlighted)
        g.setColour(hoveredLetter.value_or(theme.text));
    else
        g.setColour(normalLetter.value_or(theme.dimText));
    g.setFont(detail::themeFont(theme, fontHeight, true));
    g.drawText(getButtonText(), b, juce::Justification::centred, true);

    if (hasHistory)
    {
        g.setColour(theme.hot.withAlpha(isEnabled() ? 0.95f : 0.4f));
        // The history dot is 4 px wide and ends 3 px before the right edge, at x 19 to 23 in a
        // button 26 px wide.
        g.fillEllipse(b.getX() + b.getWidth() - 7.0f, b.getY() + 3.0f, 4.0f, 4.0f);
    }
    if (dropHover)
    {
        g.setColour(theme.hot.withAlpha(0.9f));
        g.drawRoundedRectangle(b.reduced(1.0f), 4.0f, 2.0f);
    }
}

// A register refuses its own drag, so a drop always names two different registers.
bool RegisterButton::isInterestedInDragSource(const SourceDetails& details)
{
    const auto from = draggedRegister(details);
    return from.has_value() && *from != index;
}

void RegisterButton::itemDragEnter(const SourceDetails&)
{
    setDropHover(true);
}

void RegisterButton::itemDragExit(const SourceDetails&)
{
    setDropHover(false);
}

void RegisterButton::itemDropped(const SourceDetails& details)
{
    // The highlight goes off before the hook runs, so a hook that reads or repaints the button
    // finds it in its resting state.
    setDropHover(false);
    const auto from = draggedRegister(details);
    if (from.has_value() && onDrop)
        onDrop(*from, index);
}

// A negative register count becomes zero and leaves just the two arrows. The button hooks look
// into callbacks at the time of the gesture, so the owner can fill or replace them after
// construction, and an unset one is skipped.
CompareCell::CompareCell(int registerCount, const ChromeTheme& t)
    : registers(std::max(0, registerCount))
    , theme(t)
    , undo(t, false)
    , redo(t, true)
{
    addAndMakeVisible(undo);
    addAndMakeVisible(redo);
    undo.onClick = [this]
    {
        if (callbacks.onUndo)
            callbacks.onUndo();
    };
    redo.onClick = [this]
    {
        if (callbacks.onRedo)
            callbacks.onRedo();
    };
    for (int j = 0; j < registers; ++j)
    {
        // The button lives on the heap because its hooks and its parent component refer to it by
        // address, which must hold while the vector grows.
        auto button = std::make_unique<RegisterButton>(theme, j);
        button->onClick = [this, j]
        {
            if (callbacks.onSelect)
                callbacks.onSelect(j);
        };
        button->onContextMenu = [this, j]
        {
            if (callbacks.onMenu)
                callbacks.onMenu(j);
        };
        button->onDrop = [this](int from, int to)
        {
            if (callbacks.onCopy)
                callbacks.onCopy(from, to);
        };
        addAndMakeVisible(*button);
        buttons.push_back(std::move(button));
    }
}

CompareCell::~CompareCell() = default;

juce::String CompareCell::historyTooltip(juce::String verb, bool enabled, juce::String label, int modifiers)
{
    // A disabled action loses its label even when the caller passes one.
    auto text = enabled && label.isNotEmpty() ? verb + " " + label : verb;
    return text + " (" + juce::KeyPress('z', juce::ModifierKeys(modifiers), 0).getTextDescription() + ")";
}

void CompareCell::resized()
{
    // The layout has fixed widths: two arrows of 22 px, a gap of 12 px, then 26 px for each
    // register. Register 3 starts at x 134, and a cell with four registers needs 160 px. The
    // height leaves 5 px above and below.
    const int h = getHeight() - 10;
    undo.setBounds(0, 5, 22, h);
    redo.setBounds(22, 5, 22, h);
    for (int j = 0; j < registers; ++j)
        buttons[(size_t)j]->setBounds(56 + 26 * j, 5, 26, h);
}
} // namespace velmora::appkit::chrome
