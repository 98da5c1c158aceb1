// The header's control for the compare registers: undo and redo arrows and one lettered
// button per register. It reports gestures through hooks and shows what its owner writes;
// it knows nothing of the history itself.
#pragma once

#include "appkit/ChromeTheme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::appkit::chrome
{
namespace detail
{
class HistoryArrowButton : public juce::TextButton
{
public:
    HistoryArrowButton(const ChromeTheme& theme, bool isRedo);
    ~HistoryArrowButton() override;
    void colourChanged() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

private:
    ChromeTheme theme;
    bool isRedo;
};
} // namespace detail

class RegisterButton : public juce::TextButton, public juce::DragAndDropTarget
{
public:
    // The drag description: this prefix and the dragged register's index in decimal.
    static constexpr const char* dragPrefix = "velmora.appkit.chrome/register:";

    RegisterButton(const ChromeTheme& theme, int index);
    ~RegisterButton() override;

    std::optional<juce::Colour> normalLetter, hoveredLetter, activeLetter;
    std::function<void()> onContextMenu;
    std::function<void(int from, int to)> onDrop;

    int registerIndex() const { return index; }
    void setHasHistory(bool has);
    bool showsHistory() const { return hasHistory; }
    bool isDragging() const { return dragging; }
    bool showsDropHover() const { return dropHover; }

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void colourChanged() override;
    void paintButton(juce::Graphics&, bool highlighted, bool down) override;

    bool isInterestedInDragSource(const SourceDetails&) override;
    void itemDragEnter(const SourceDetails&) override;
    void itemDragExit(const SourceDetails&) override;
    void itemDropped(const SourceDetails&) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

private:
    void setDropHover(bool on);

    ChromeTheme theme;
    float fontHeight = 12.5f;
    int index;
    bool dragging = false;
    bool hasHistory = false;
    bool dropHover = false;
};

class CompareCell : public juce::Component, public juce::DragAndDropContainer
{
public:
    struct Callbacks
    {
        std::function<void(int)> onSelect;
        std::function<void(int from, int to)> onCopy;
        std::function<void()> onUndo;
        std::function<void()> onRedo;
        std::function<void(int)> onMenu;
    };

    struct State
    {
        int active = -1;
        bool hasHistory[8] = {};
        bool canUndo = false, canRedo = false;
        juce::String undoLabel, redoLabel;
    };

    CompareCell(int registers, const ChromeTheme& theme);
    ~CompareCell() override;

    Callbacks callbacks;
    State state;

    int registerCount() const { return registers; }
    juce::TextButton& undoArrow() { return undo; }
    juce::TextButton& redoArrow() { return redo; }
    RegisterButton& registerButton(int i) { return *buttons[(size_t)i]; }

    // "Undo", or "Undo" and the label while enabled, followed by the key in parentheses.
    static juce::String historyTooltip(juce::String verb, bool enabled, juce::String label, int modifiers);

    void resized() override;

private:
    int registers;
    ChromeTheme theme;
    detail::HistoryArrowButton undo, redo;
    std::vector<std::unique_ptr<RegisterButton>> buttons;
};
} // namespace velmora::appkit::chrome
