// Compare registers of an editor, each with its own undo and redo history.
// The history never looks inside the states it keeps: it reads and writes the editor's
// live state as juce::ValueTree snapshots through two hooks. Message thread only.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <vector>

namespace velmora::appkit
{
class CompareHistory
{
public:
    struct Limits
    {
        int registers = 4;
        int historyLimit = 64;
        int settleTicks = 12;
    };

    enum class Mode : int
    {
        perRegister = 1,
    };

    // Passed to onAction and stored as the kind of an undo or redo entry.
    struct Action
    {
        enum : int
        {
            edit = 0,
            registerSwitch = 1,
            undo = 2,
            redo = 3,
            registerCopy = 4,
            workspaceRestored = 5,
        };
    };

    struct Snapshot
    {
        juce::ValueTree state;
        juce::String label;
        int kind = Action::edit;
    };

    using Capture = std::function<juce::ValueTree()>;
    using Apply = std::function<void(const juce::ValueTree&)>;

    // Captures the live state at once, so `capture` must already work here.
    CompareHistory(Mode mode, Capture capture, Apply apply, Limits limits);

    std::function<void()> onChange;
    std::function<void(int kind)> onAction;
    std::function<void(int stored, int now)> onCountChanged;

    void tick();
    bool undo();
    bool redo();
    void select(int index);
    void copy(int from, int to);
    juce::ValueTree save() const;
    // False when the tree is unusable or from a newer schema; the caller then falls back.
    bool restore(const juce::ValueTree& workspace);
    void clear();

    int registerCount() const { return limits.registers; }
    int activeRegister() const { return active; }
    bool hasHistory(int index) const;
    bool canUndo() const;
    bool canRedo() const;
    juce::String undoLabel() const;
    juce::String redoLabel() const;

private:
    struct History
    {
        std::vector<Snapshot> undo, redo;
        juce::ValueTree baseline, current;
        int idleTicks = 0;
    };

    class BusyScope;

    History& activeHistory() { return histories[(size_t)active]; }
    const History& activeHistory() const { return histories[(size_t)active]; }
    juce::ValueTree captureCopy() const;
    bool commit();
    bool moveEntry(bool undoing);
    void switchTo(int index);
    void rebaseline();
    void pushUndo(History& history, Snapshot snapshot);
    void trim(std::vector<Snapshot>& stack) const;
    void resetHistories();
    void notifyAction(int kind) const;
    void notifyChange() const;

    Mode mode;
    Capture capture;
    Apply apply;
    Limits limits;
    std::vector<juce::ValueTree> slots;
    int active = 0;
    std::vector<History> histories;
    bool busy = false;
};
} // namespace velmora::appkit
