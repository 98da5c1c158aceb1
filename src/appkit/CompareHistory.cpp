/*
 * Keeps the active register's state live in the editor and every other register's state as a tree
 * in slots. The owner calls tick regularly; it captures the live state, and once an edit has
 * stayed unchanged long enough the state before it becomes an undo entry. Undo, redo, select and
 * copy first commit an edit that is still settling, then apply trees through the hook and take a
 * new baseline, so that their own changes are not recorded as edits. The busy flag makes calls
 * from inside hooks return without effect.
 */
#include "appkit/CompareHistory.h"

#include <algorithm>

namespace velmora::appkit
{
namespace
{
const juce::Identifier workspaceType("Workspace");
const juce::Identifier liveType("Live");
const juce::Identifier snapsType("Snaps");
const juce::Identifier snapType("Snap");
const juce::Identifier schemaKey("schema");
const juce::Identifier countKey("count");
const juce::Identifier activeKey("active");
const juce::Identifier indexKey("i");
constexpr int workspaceSchema = 1;

// Compares types, properties and children. Each capture is a new tree, so comparing ValueTree
// handles would never find two captures equal.
bool same(const juce::ValueTree& a, const juce::ValueTree& b)
{
    return a.isEquivalentTo(b);
}
} // namespace

// Hooks may call back into the history (an onChange that saves, an apply that ticks);
// such nested calls must see the flag and do nothing. The scope also clears the flag
// when a hook throws, so one failing hook does not lock the history for good.
class CompareHistory::BusyScope
{
public:
    // Scopes must not be nested, because the inner one would clear the flag while the outer one
    // still runs. Public methods therefore test busy before they open a scope, and private helpers
    // open none.
    explicit BusyScope(bool& flagToSet)
        : flag(flagToSet)
    {
        flag = true;
    }
    ~BusyScope() { flag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& flag;
};

CompareHistory::CompareHistory(Mode historyMode, Capture captureHook, Apply applyHook, Limits wanted)
    : mode(historyMode)
    , capture(std::move(captureHook))
    , apply(std::move(applyHook))
    , limits(wanted)
{
    // Register 0 must exist, since activeHistory indexes the vector without a check. The vectors
    // also need their size before rebaseline writes into the active history.
    limits.registers = std::max(1, limits.registers);
    limits.historyLimit = std::max(1, limits.historyLimit);
    limits.settleTicks = std::max(1, limits.settleTicks);
    slots.resize((size_t)limits.registers);
    histories.resize((size_t)limits.registers);
    rebaseline();
}

// A copy keeps a stored state safe from later changes to a tree the editor hands out.
juce::ValueTree CompareHistory::captureCopy() const
{
    return capture().createCopy();
}

// Takes the live state as the new starting point without an undo entry. It belongs after every
// apply; otherwise the next ticks would record the applied state as a user's edit.
void CompareHistory::rebaseline()
{
    auto& h = activeHistory();
    auto now = captureCopy();
    h.baseline = now;
    h.current = now;
    h.idleTicks = 0;
}

void CompareHistory::trim(std::vector<Snapshot>& stack) const
{
    // The oldest entries stand at the front, so with a limit of 64 a 65th entry pushes out the
    // first.
    if (stack.size() > (size_t)limits.historyLimit)
        stack.erase(stack.begin(), stack.end() - limits.historyLimit);
}

void CompareHistory::pushUndo(History& h, Snapshot snapshot)
{
    h.undo.push_back(std::move(snapshot));
    trim(h.undo);
    // A new edit starts another branch, and the old redo states no longer follow from it.
    h.redo.clear();
}

void CompareHistory::notifyAction(int kind) const
{
    if (onAction)
        onAction(kind);
}

void CompareHistory::notifyChange() const
{
    if (onChange)
        onChange();
}

// Stores an unsettled edit at once instead of waiting for the ticks. The entry holds the baseline,
// the state before the edit. It does not test busy, because its callers already hold the scope.
bool CompareHistory::commit()
{
    auto& h = activeHistory();
    if (!h.baseline.isValid())
        return false;
    auto now = captureCopy();
    if (same(now, h.baseline))
        return false;
    pushUndo(h, {h.baseline, {}, Action::edit});
    h.baseline = now;
    h.current = now;
    h.idleTicks = 0;
    notifyChange();
    return true;
}

void CompareHistory::switchTo(int index)
{
    slots[(size_t)active] = captureCopy();
    active = index;
    // A register that was never filled has no tree to apply, so it starts out with the live state
    // of the register just left.
    if (slots[(size_t)index].isValid())
        apply(slots[(size_t)index]);
    // The active register's slot stays empty because its state is the live one; a tree kept here
    // would go stale with the next edit.
    slots[(size_t)index] = {};
}

void CompareHistory::resetHistories()
{
    for (auto& h : histories)
        h = History{};
}

void CompareHistory::tick()
{
    if (busy)
        return;
    BusyScope scope(busy);
    auto& h = activeHistory();
    auto now = captureCopy();
    // Without a valid baseline there is nothing to return to, so this state becomes the starting
    // point and no entry is made.
    if (!h.baseline.isValid())
    {
        h.baseline = now;
        h.current = now;
        h.idleTicks = 0;
    }
    else if (!same(now, h.current))
    {
        h.current = now;
        h.idleTicks = 0;
    }
    else if (!same(now, h.baseline))
    {
        // With 12 settle ticks, the tick that first sees a value sets the count to 0, and the
        // twelfth unchanged tick after it stores the entry. A value moved back to the baseline
        // never gets here.
        if (++h.idleTicks >= limits.settleTicks)
        {
            pushUndo(h, {h.baseline, {}, Action::edit});
            h.baseline = now;
            h.idleTicks = 0;
            notifyChange();
        }
    }
}

// Undo and redo are mirror images: the top entry of one stack is applied, and the state it
// replaces goes onto the other stack, which is trimmed but not emptied.
bool CompareHistory::moveEntry(bool undoing)
{
    if (busy)
        return false;
    BusyScope scope(busy);
    // When this commit stores something it also empties the redo stack, so a redo right after a
    // fresh edit finds nothing and returns false.
    commit(); // an edit that has not settled yet becomes an undo entry first
    auto& h = activeHistory();
    auto& from = undoing ? h.undo : h.redo;
    auto& to = undoing ? h.redo : h.undo;
    if (from.empty())
        return false;
    auto entry = std::move(from.back());
    from.pop_back();
    // The live state must be captured before the apply below replaces it. With undo entries A and
    // B and live state C, one undo leaves A to undo, C to redo and B live.
    to.push_back({captureCopy(), entry.label, entry.kind});
    trim(to);
    apply(entry.state);
    rebaseline();
    notifyAction(undoing ? Action::undo : Action::redo);
    notifyChange();
    return true;
}

bool CompareHistory::undo()
{
    return moveEntry(true);
}

bool CompareHistory::redo()
{
    return moveEntry(false);
}

void CompareHistory::select(int index)
{
    if (busy || index < 0 || index >= limits.registers || index == active)
        return;
    BusyScope scope(busy);
    commit();
    switchTo(index);
    rebaseline();
    notifyAction(Action::registerSwitch);
    notifyChange();
}

void CompareHistory::copy(int from, int to)
{
    if (busy || from < 0 || from >= limits.registers || from == to)
        return;
    BusyScope scope(busy);
    // The active register's slot is empty, so its state has to come from the editor.
    auto source = from == active ? captureCopy() : slots[(size_t)from];
    if (to < 0 || to >= limits.registers || !source.isValid())
        return;

    if (to == active)
    {
        commit();
        auto& h = activeHistory();
        auto before = captureCopy();
        apply(source);
        // The state is captured again because the editor may hold something other than exactly
        // what it was given. If nothing changed, no entry is made and no copy is reported.
        auto after = captureCopy();
        if (same(after, before))
            return;
        h.baseline = after;
        h.current = after;
        h.idleTicks = 0;
        pushUndo(h, {before, {}, Action::registerCopy});
    }
    else
    {
        commit();
        auto& target = slots[(size_t)to];
        // An equal target would gain an undo entry that changes nothing. An empty target is filled
        // without an entry, having no earlier state to bring back.
        if (target.isValid() && same(target, source))
            return;
        // Undo in the target register, once it is active, brings the overwritten tree back.
        if (target.isValid())
            pushUndo(histories[(size_t)to], {target, {}, Action::registerCopy});
        target = source.createCopy();
    }
    notifyAction(Action::registerCopy);
    notifyChange();
}

// Writes the live state under Live and one Snap per register under Snaps, left empty for the
// active register and for those never filled. Undo and redo histories are not saved.
juce::ValueTree CompareHistory::save() const
{
    juce::ValueTree workspace(workspaceType);
    workspace.setProperty(schemaKey, workspaceSchema, nullptr);
    workspace.setProperty(countKey, limits.registers, nullptr);
    workspace.setProperty(activeKey, juce::jlimit(0, limits.registers - 1, active), nullptr);

    juce::ValueTree live(liveType);
    live.appendChild(captureCopy(), nullptr);
    workspace.appendChild(live, nullptr);

    juce::ValueTree snaps(snapsType);
    for (int i = 0; i < limits.registers; ++i)
    {
        juce::ValueTree snap(snapType);
        snap.setProperty(indexKey, i, nullptr);
        // A ValueTree can have only one parent, so the workspace gets a copy and the slot keeps
        // its own tree.
        if (i != active && slots[(size_t)i].isValid())
            snap.appendChild(slots[(size_t)i].createCopy(), nullptr);
        snaps.appendChild(snap, nullptr);
    }
    workspace.appendChild(snaps, nullptr);
    return workspace;
}

bool CompareHistory::restore(const juce::ValueTree& workspace)
{
    if (busy || !workspace.hasType(workspaceType))
        return false;
    const auto live = workspace.getChildWithName(liveType);
    if (!live.isValid() || live.getNumChildren() == 0)
        return false;
    BusyScope scope(busy);

    const auto snaps = workspace.getChildWithName(snapsType);
    // The stored register count comes from the count property, else from the number of Snap
    // children. With neither, the current count stands and no difference is reported.
    int stored = limits.registers;
    if (workspace.hasProperty(countKey))
        stored = (int)workspace[countKey];
    else if (snaps.isValid())
        stored = snaps.getNumChildren();

    active = (int)workspace.getProperty(activeKey, 0);
    if (active < 0 || active >= limits.registers)
        active = 0;

    for (auto& slot : slots)
        slot = {};
    for (const auto& snap : snaps)
    {
        const int i = (int)snap.getProperty(indexKey, -1);
        // Trees for registers beyond the current count are dropped, as are empty snaps.
        if (i >= 0 && i < limits.registers && i != active && snap.getNumChildren() > 0)
            slots[(size_t)i] = snap.getChild(0).createCopy();
    }
    slots[(size_t)active] = {};

    apply(live.getChild(0).createCopy());
    // The reset also wipes the baselines, so it has to come before rebaseline, which must in turn
    // see the state just applied.
    resetHistories();
    rebaseline();

    notifyAction(Action::workspaceRestored);
    notifyChange();
    if (stored != limits.registers && onCountChanged)
        onCountChanged(stored, limits.registers);

    return (int)workspace.getProperty(schemaKey, 0) < 2;
}

// Empties all registers and histories but leaves the editor's live state alone; that state becomes
// the baseline of register 0.
void CompareHistory::clear()
{
    if (busy)
        return;
    BusyScope scope(busy);
    active = 0;
    for (auto& slot : slots)
        slot = {};
    resetHistories();
    rebaseline();
    notifyChange();
}

// Counts undo entries only; a register with nothing but redo entries reports false, as does an
// index out of range.
bool CompareHistory::hasHistory(int index) const
{
    return index >= 0 && index < limits.registers && !histories[(size_t)index].undo.empty();
}

// Looks at the stored entries alone, so an edit that is still settling does not count until a tick
// or a commit has stored it.
bool CompareHistory::canUndo() const
{
    return !activeHistory().undo.empty();
}

bool CompareHistory::canRedo() const
{
    return !activeHistory().redo.empty();
}

juce::String CompareHistory::undoLabel() const
{
    const auto& stack = activeHistory().undo;
    return stack.empty() ? juce::String() : stack.back().label;
}

juce::String CompareHistory::redoLabel() const
{
    const auto& stack = activeHistory().redo;
    return stack.empty() ? juce::String() : stack.back().label;
}
} // namespace velmora::appkit
