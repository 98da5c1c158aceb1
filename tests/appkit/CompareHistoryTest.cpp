/*
 * Drives CompareHistory, which keeps registers of editor state with an undo and a redo stack for
 * each, through the two functions it is given: one captures the live tree, the other applies a
 * tree to it. Editor supplies both and can make one apply fail; Recorder notes the notifications.
 * Time is a row of tick() calls: an edit becomes an undo entry once the state has stood still for
 * the set number of ticks, so tests that need a recorded edit call settle with a limit of one.
 * What the registers hold is read back through save().
 */
#include "appkit/CompareHistory.h"

#include <gtest/gtest.h>

#include <stdexcept>

using velmora::appkit::CompareHistory;
using Action = CompareHistory::Action;

namespace
{
// Stands in for the editor: one live tree whose "state" property is the setting.
// Capture hands out the live tree itself, so the history must copy what it keeps.
struct Editor
{
    juce::ValueTree live{"Cabinet"};
    int applies = 0;
    bool failNextApply = false;

    Editor() { set("a"); }
    void set(const juce::String& s) { live.setProperty("state", s, nullptr); }
    juce::String state() const { return live["state"]; }

    // The limits are the number of registers, the entries kept per stack and the settle ticks. The
    // history calls back through the captured this, so the Editor has to outlive it and must not
    // move.
    CompareHistory make(CompareHistory::Limits limits = {4, 64, 12})
    {
        return CompareHistory(
            CompareHistory::Mode::perRegister, [this] { return live; },
            [this](const juce::ValueTree& t)
            {
                // Counted before the possible throw. std::exchange clears the flag as it reads it,
                // so one apply fails and the next works; the throw comes before the copy and
                // leaves the live tree unchanged.
                ++applies;
                if (std::exchange(failNextApply, false))
                    throw std::runtime_error("apply failed");
                live.copyPropertiesAndChildrenFrom(t, nullptr);
            },
            limits);
    }
};

struct Recorder
{
    int changes = 0;
    std::vector<int> actions;
    void attach(CompareHistory& h)
    {
        h.onChange = [this] { ++changes; };
        h.onAction = [this](int kind) { actions.push_back(kind); };
    }
};

// Sets a state and lets it settle with a one-tick settle rule.
void settle(Editor& e, CompareHistory& h, const juce::String& s)
{
    // With a limit of one, the first tick notices the new state and the second finds it unchanged
    // and records the edit.
    e.set(s);
    h.tick();
    h.tick();
}

// Reads through save(), so it sees what would be stored. The active register also shows as
// "<empty>", because its tree is kept under Live instead of in its slot.
juce::String snapState(const CompareHistory& h, int i)
{
    auto snap = h.save().getChildWithName("Snaps").getChild(i);
    return snap.getNumChildren() > 0 ? snap.getChild(0)["state"].toString() : juce::String("<empty>");
}

juce::ValueTree cabinet(const juce::String& s)
{
    juce::ValueTree t("Cabinet");
    t.setProperty("state", s, nullptr);
    return t;
}

// Builds by hand the layout that save() writes, with no Snap children yet. Values are not checked,
// so tests can pass a wrong schema, count or active index on purpose.
juce::ValueTree workspace(int schema, int count, int active, const juce::String& live)
{
    juce::ValueTree w("Workspace");
    w.setProperty("schema", schema, nullptr);
    w.setProperty("count", count, nullptr);
    w.setProperty("active", active, nullptr);
    juce::ValueTree l("Live");
    l.appendChild(cabinet(live), nullptr);
    w.appendChild(l, nullptr);
    w.appendChild(juce::ValueTree("Snaps"), nullptr);
    return w;
}

// The register is given by the i property, not by the child's position, which lets tests add
// duplicates and indices out of range. A ValueTree refers to shared data, so the append reaches
// the caller's tree.
void addSnap(juce::ValueTree& w, int i, const juce::String& s, const char* type = "Snap")
{
    juce::ValueTree snap(type);
    snap.setProperty("i", i, nullptr);
    snap.appendChild(cabinet(s), nullptr);
    w.getChildWithName("Snaps").appendChild(snap, nullptr);
}
} // namespace

TEST(CompareHistory, AnEditIsRecordedOnTheSettleTickAfterItStoppedMoving)
{
    struct Case
    {
        const char* name;
        int settleTicks;
        int recordedAtTick;
    };
    // The tick that first sees the change does not count as a still one: 12 settle ticks record at
    // tick 13, and 1 at tick 2. A limit of 0 behaves like 1.
    const Case cases[] = {
        {"editor's limits", 12, 13},
        {"one tick", 1, 2},
        {"zero is raised to one", 0, 2},
    };
    for (const auto& c : cases)
    {
        Editor e;
        auto h = e.make({4, 64, c.settleTicks});
        Recorder r;
        r.attach(h);
        e.set("b");
        int recordedAt = 0;
        for (int t = 1; t <= 20 && recordedAt == 0; ++t)
        {
            h.tick();
            if (h.canUndo())
                recordedAt = t;
        }
        EXPECT_EQ(recordedAt, c.recordedAtTick) << c.name;
        EXPECT_EQ(r.changes, 1) << c.name;
        EXPECT_TRUE(r.actions.empty()) << c.name << ": a plain edit is no action";
    }
}

TEST(CompareHistory, AMovingEditIsCommittedByUndoAndBroughtBackByRedo)
{
    Editor e;
    auto h = e.make();
    // The state differs at each tick, so the still count keeps starting again, and 40 ticks record
    // nothing although the limit is 12.
    for (int t = 0; t < 40; ++t)
    {
        e.set("moving " + juce::String(t));
        h.tick();
    }
    EXPECT_FALSE(h.canUndo());

    // undo() first records the pending edit, so it succeeds although canUndo() was false just
    // before: canUndo() covers recorded entries only. "moving 39" goes to the redo stack, from
    // which redo() brings it back.
    EXPECT_TRUE(h.undo());
    EXPECT_EQ(e.state(), "a");
    EXPECT_FALSE(h.canUndo());
    EXPECT_TRUE(h.redo());
    EXPECT_EQ(e.state(), "moving 39");
    EXPECT_FALSE(h.redo());
}

TEST(CompareHistory, RedoIsClearedOnlyByANewEdit)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    settle(e, h, "b");
    settle(e, h, "c");
    // The undo stack holds a and b, and the live state is c. Two undos move c and b to the redo
    // stack; one redo takes b back and leaves c, which the edit to d then discards.
    ASSERT_TRUE(h.undo());
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(e.state(), "a");
    ASSERT_TRUE(h.redo());
    EXPECT_TRUE(h.canRedo()) << "redo keeps the rest of the redo stack";
    for (int t = 0; t < 5; ++t)
        h.tick();
    EXPECT_TRUE(h.canRedo()) << "ticks over an unchanged state record nothing";
    settle(e, h, "d");
    EXPECT_FALSE(h.canRedo());
    EXPECT_TRUE(h.canUndo());
}

TEST(CompareHistory, BothStacksKeepTheNewest64Entries)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    // 65 edits push the states a, 1, ..., 64, one more than fits, so a is dropped. The 64 undos
    // end at 1 and put 65 down to 2 on the redo stack, again 64 entries.
    for (int i = 1; i <= 65; ++i)
        settle(e, h, juce::String(i));

    int undos = 0;
    while (h.undo())
        ++undos;
    EXPECT_EQ(undos, 64);
    EXPECT_EQ(e.state(), "1") << "the oldest entry (the state before the first edit) was dropped";

    int redos = 0;
    while (h.redo())
        ++redos;
    EXPECT_EQ(redos, 64);
    EXPECT_EQ(e.state(), "65");
}

TEST(CompareHistory, SelectingAnEmptyRegisterKeepsTheLiveStateAndBackRestoresIt)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    Recorder r;
    r.attach(h);
    settle(e, h, "b");
    r = {};
    r.attach(h);

    // The live state carries over into the empty register 1, while register 0 keeps its own copy.
    // Without a copy the edit to x below would change register 0 too, since capture returns the
    // live tree itself.
    h.select(1);
    EXPECT_EQ(h.activeRegister(), 1);
    EXPECT_EQ(e.state(), "b");
    EXPECT_EQ(e.applies, 0) << "an empty register applies nothing";
    EXPECT_EQ(snapState(h, 0), "b");
    EXPECT_FALSE(h.canUndo()) << "each register has its own stacks";
    EXPECT_TRUE(h.hasHistory(0));

    settle(e, h, "x");
    // Leaving register 1 stores x in its slot. Then b is applied from slot 0, and that slot is
    // emptied because the live tree now stands for the register.
    h.select(0);
    EXPECT_EQ(e.state(), "b");
    EXPECT_EQ(snapState(h, 1), "x");
    EXPECT_EQ(snapState(h, 0), "<empty>") << "the active register's slot stays empty";
    EXPECT_TRUE(h.canUndo());
    h.select(1);
    EXPECT_EQ(e.state(), "x");
    EXPECT_EQ(r.actions,
              (std::vector<int>{Action::registerSwitch, Action::registerSwitch, Action::registerSwitch}));

    const int changes = r.changes;
    for (int index : {1, -1, 4, 99})
        h.select(index);
    EXPECT_EQ(r.changes, changes) << "the active register or an index out of range changes nothing";
    EXPECT_EQ(h.activeRegister(), 1);
}

TEST(CompareHistory, CopyCases)
{
    // Registers before each case: 0 active with live "a", 1 holds "b", 2 holds "a", 3 empty.
    struct Case
    {
        const char* name;
        int from, to;
        bool notified;
        const char* live;
        const char* snaps[4];
        int undoEntriesOfTarget; // of `to`'s history, when it is a valid register
    };
    // Nothing happens and no hook fires when an index is invalid, both are the same, the source is
    // empty or the trees are equivalent. Copying over a filled register puts the old tree in the
    // target's undo history; an empty target gets no entry, as there is nothing to bring back. The
    // -1 skips the history check, since register 7 does not exist.
    const Case cases[] = {
        {"from out of range", -1, 1, false, "a", {"<empty>", "b", "a", "<empty>"}, 0},
        {"from past the end", 4, 1, false, "a", {"<empty>", "b", "a", "<empty>"}, 0},
        {"onto itself", 1, 1, false, "a", {"<empty>", "b", "a", "<empty>"}, 0},
        {"to out of range", 1, 7, false, "a", {"<empty>", "b", "a", "<empty>"}, -1},
        {"from an empty register", 3, 1, false, "a", {"<empty>", "b", "a", "<empty>"}, 0},
        {"live onto an empty register", 0, 3, true, "a", {"<empty>", "b", "a", "a"}, 0},
        {"live onto an equivalent tree", 0, 2, false, "a", {"<empty>", "b", "a", "<empty>"}, 0},
        {"live over another tree", 0, 1, true, "a", {"<empty>", "a", "a", "<empty>"}, 1},
        {"stored onto the live state", 1, 0, true, "b", {"<empty>", "b", "a", "<empty>"}, 1},
        {"equivalent onto the live state", 2, 0, false, "a", {"<empty>", "b", "a", "<empty>"}, 0},
        {"stored onto an empty register", 1, 3, true, "a", {"<empty>", "b", "a", "b"}, 0},
    };
    for (const auto& c : cases)
    {
        Editor e;
        auto h = e.make({4, 64, 1});
        // Restoring gives empty histories, so an entry found after the copy must come from the
        // copy.
        ASSERT_TRUE(h.restore(
            []
            {
                auto w = workspace(1, 4, 0, "a");
                addSnap(w, 1, "b");
                addSnap(w, 2, "a");
                return w;
            }()));
        Recorder r;
        r.attach(h);

        h.copy(c.from, c.to);

        EXPECT_EQ(r.changes, c.notified ? 1 : 0) << c.name;
        EXPECT_EQ(r.actions, c.notified ? std::vector<int>{Action::registerCopy} : std::vector<int>{})
            << c.name;
        EXPECT_EQ(e.state(), c.live) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(snapState(h, i), c.snaps[i]) << c.name << ", register " << i;
        if (c.undoEntriesOfTarget >= 0)
        {
            EXPECT_EQ(h.hasHistory(c.to), c.undoEntriesOfTarget > 0) << c.name;
        }
    }
}

TEST(CompareHistory, UndoAfterACopyBringsTheOverwrittenTreeBack)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    auto w = workspace(1, 4, 0, "a");
    addSnap(w, 1, "b");
    ASSERT_TRUE(h.restore(w));

    // The target is active, so the tree is applied to the editor and the old live state goes on
    // register 0's undo stack.
    h.copy(1, 0);
    EXPECT_EQ(e.state(), "b");
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(e.state(), "a");
    ASSERT_TRUE(h.redo());
    EXPECT_EQ(e.state(), "b");

    settle(e, h, "c");
    h.copy(0, 1); // overwrites "b" in register 1
    // Register 1 was not active during the copy, so the overwritten b waits in that register's own
    // history and can be undone once it is selected.
    h.select(1);
    EXPECT_EQ(e.state(), "c");
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(e.state(), "b");
}

TEST(CompareHistory, SaveRightAfterConstruction)
{
    Editor e;
    const auto h = e.make();
    const auto w = h.save();
    EXPECT_TRUE(w.hasType("Workspace"));
    ASSERT_EQ(w.getNumProperties(), 3);
    // Names are checked by position, so the order of the properties is part of the expected
    // format.
    EXPECT_EQ(w.getPropertyName(0).toString(), "schema");
    EXPECT_EQ(w.getPropertyName(1).toString(), "count");
    EXPECT_EQ(w.getPropertyName(2).toString(), "active");
    EXPECT_EQ((int)w["schema"], 1);
    EXPECT_EQ((int)w["count"], 4);
    EXPECT_EQ((int)w["active"], 0);
    ASSERT_EQ(w.getNumChildren(), 2);
    EXPECT_TRUE(w.getChild(0).hasType("Live"));
    EXPECT_TRUE(w.getChild(0).getChild(0).isEquivalentTo(cabinet("a")));
    const auto snaps = w.getChild(1);
    EXPECT_TRUE(snaps.hasType("Snaps"));
    ASSERT_EQ(snaps.getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(snaps.getChild(i).hasType("Snap"));
        EXPECT_EQ((int)snaps.getChild(i)["i"], i);
        EXPECT_EQ(snaps.getChild(i).getNumChildren(), 0);
    }
}

TEST(CompareHistory, RestoreCases)
{
    struct Case
    {
        const char* name;
        juce::ValueTree tree;
        bool accepted;
        bool loaded;
        const char* live;
        int active;
        const char* snaps[4];
        int countChangedFrom; // 0: onCountChanged not called
    };

    // restore() returns false for this tree although it is applied, so the table keeps accepted
    // and loaded apart. The other refused trees leave the live state at a and fire no hook.
    auto schema2 = workspace(2, 4, 1, "s");
    addSnap(schema2, 0, "z");
    auto six = workspace(1, 6, 0, "l");
    for (int i = 1; i < 6; ++i)
        addSnap(six, i, "r" + juce::String(i));
    auto ignored = workspace(1, 4, 2, "l");
    addSnap(ignored, 2, "for the active register");
    addSnap(ignored, -1, "negative");
    addSnap(ignored, 4, "past the end");
    addSnap(ignored, 1, "first");
    addSnap(ignored, 1, "later one wins");
    addSnap(ignored, 3, "any type of child counts", "Other");
    // A missing property converts to 0, so a Snap without i could land in register 0; the table
    // expects that slot to stay empty.
    juce::ValueTree noIndex("Snap");
    noIndex.appendChild(cabinet("no index"), nullptr);
    ignored.getChildWithName("Snaps").appendChild(noIndex, nullptr);
    auto badActive = workspace(1, 4, 9, "l");
    // The single Snap gives a stored count of 1, which differs from the 4 registers, so
    // onCountChanged reports 1.
    auto noCount = workspace(1, 4, 0, "l");
    noCount.removeProperty("count", nullptr);
    addSnap(noCount, 1, "x");
    auto notWorkspace = workspace(1, 4, 0, "l");
    notWorkspace = notWorkspace.createCopy();
    // A tree's type is fixed when it is made, so the same content is copied into a node of another
    // type.
    juce::ValueTree renamed("Session");
    renamed.copyPropertiesAndChildrenFrom(notWorkspace, nullptr);
    auto emptyLive = workspace(1, 4, 0, "l");
    emptyLive.getChildWithName("Live").removeAllChildren(nullptr);
    auto noLive = workspace(1, 4, 0, "l");
    noLive.removeChild(noLive.getChildWithName("Live"), nullptr);

    const Case cases[] = {
        {"schema 2 is loaded, then refused",
         schema2,
         false,
         true,
         "s",
         1,
         {"z", "<empty>", "<empty>", "<empty>"},
         0},
        {"count 6 drops registers 4 and 5", six, true, true, "l", 0, {"<empty>", "r1", "r2", "r3"}, 6},
        {"children for the active index or out of range are ignored",
         ignored,
         true,
         true,
         "l",
         2,
         {"<empty>", "later one wins", "<empty>", "any type of child counts"},
         0},
        {"active out of range becomes 0",
         badActive,
         true,
         true,
         "l",
         0,
         {"<empty>", "<empty>", "<empty>", "<empty>"},
         0},
        {"without count the snaps are counted",
         noCount,
         true,
         true,
         "l",
         0,
         {"<empty>", "x", "<empty>", "<empty>"},
         1},
        {"not a workspace", renamed, false, false, "a", 0, {"<empty>", "<empty>", "<empty>", "<empty>"}, 0},
        {"empty live", emptyLive, false, false, "a", 0, {"<empty>", "<empty>", "<empty>", "<empty>"}, 0},
        {"no live", noLive, false, false, "a", 0, {"<empty>", "<empty>", "<empty>", "<empty>"}, 0},
        {"invalid tree",
         juce::ValueTree(),
         false,
         false,
         "a",
         0,
         {"<empty>", "<empty>", "<empty>", "<empty>"},
         0},
    };
    for (const auto& c : cases)
    {
        Editor e;
        auto h = e.make({4, 64, 1});
        // Leaves a recorded entry from settling a2 and, after one more tick, an edit back to a
        // that is still pending. A loaded workspace must drop both, or canUndo() would not be
        // false at the end.
        settle(e, h, "a2");
        e.set("a");
        h.tick();
        Recorder r;
        r.attach(h);
        int countFrom = 0;
        h.onCountChanged = [&countFrom](int stored, int now)
        {
            countFrom = stored;
            EXPECT_EQ(now, 4);
        };

        EXPECT_EQ(h.restore(c.tree), c.accepted) << c.name;
        EXPECT_EQ(e.state(), c.live) << c.name;
        EXPECT_EQ(h.activeRegister(), c.active) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(snapState(h, i), c.snaps[i]) << c.name << ", register " << i;
        EXPECT_EQ(countFrom, c.countChangedFrom) << c.name;
        EXPECT_EQ(r.actions, c.loaded ? std::vector<int>{Action::workspaceRestored} : std::vector<int>{})
            << c.name;
        EXPECT_EQ(r.changes, c.loaded ? 1 : 0) << c.name;
        if (c.loaded)
        {
            EXPECT_FALSE(h.canUndo()) << c.name << ": histories start afresh";
        }
    }
}

TEST(CompareHistory, SaveAsXmlTextAndRestoreGivesAnEquivalentTree)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    settle(e, h, "first");
    h.select(2);
    settle(e, h, "third & <odd> \"text\"");
    h.copy(2, 3);
    h.select(1);
    const auto saved = h.save();

    // Text turns the numbers into strings, so restore() has to convert them back. The comparison
    // is between two save() results, not against the parsed tree. The special characters in
    // register 2 have to survive XML escaping.
    const auto text = saved.toXmlString();
    const auto parsed = juce::ValueTree::fromXml(text);
    ASSERT_TRUE(parsed.isValid());

    Editor other;
    auto restored = other.make();
    ASSERT_TRUE(restored.restore(parsed));
    EXPECT_TRUE(restored.save().isEquivalentTo(saved)) << restored.save().toXmlString() << "\n" << text;
    EXPECT_EQ(restored.activeRegister(), 1);
}

TEST(CompareHistory, ReentryFromAHookIsRefused)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    settle(e, h, "b");
    std::vector<bool> nested;
    // Runs while the outer undo() is still in progress. Calls with a result must return false and
    // the others do nothing; otherwise clear() would empty the redo stack or select(3) would move
    // the active register. Three entries in nested also show that the hook ran once.
    h.onChange = [&]
    {
        nested.push_back(h.undo());
        nested.push_back(h.redo());
        nested.push_back(h.restore(workspace(1, 4, 0, "nested")));
        h.select(3);
        h.copy(0, 2);
        h.clear();
        h.tick();
    };
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(nested, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(e.state(), "a");
    EXPECT_EQ(h.activeRegister(), 0);
    EXPECT_TRUE(h.canRedo());
    EXPECT_EQ(snapState(h, 2), "<empty>");
}

TEST(CompareHistory, BusyIsClearedWhenAHookThrows)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    settle(e, h, "b");
    // The exception passes out of undo(). If the busy state were cleared only on the normal way
    // out, select(2) below would be refused like a nested call.
    e.failNextApply = true;
    EXPECT_THROW(h.undo(), std::runtime_error);
    h.select(2);
    EXPECT_EQ(h.activeRegister(), 2) << "the history answers again after the failure";
    settle(e, h, "c");
    EXPECT_TRUE(h.undo());
}

TEST(CompareHistory, AMissingHookIsAProgrammingError)
{
    // The constructor needs a starting state and calls capture for it, so an empty function fails
    // there at once, not at a later tick.
    EXPECT_THROW(CompareHistory(CompareHistory::Mode::perRegister, {}, [](const juce::ValueTree&) {}, {}),
                 std::bad_function_call);
}

TEST(CompareHistory, ClearEmptiesRegistersAndHistories)
{
    Editor e;
    auto h = e.make({4, 64, 1});
    settle(e, h, "b");
    // Sets up what clear() has to remove: a copy in register 3, an undo entry in register 0 and an
    // active register other than 0.
    h.copy(0, 3);
    h.select(2);
    Recorder r;
    r.attach(h);
    h.clear();
    EXPECT_EQ(h.activeRegister(), 0);
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.hasHistory(0));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(snapState(h, i), "<empty>");
    EXPECT_EQ(r.changes, 1);
    EXPECT_TRUE(r.actions.empty());
}

TEST(CompareHistory, OddWorkspaceTextsGiveAResultAndLeaveAWorkingHistory)
{
    struct Case
    {
        const char* name;
        const char* xml;
        bool accepted;
    };
    // Text that cannot be parsed gives an invalid tree, which restore() refuses. A schema above 1,
    // such as 2.5, is refused as well, while a negative or missing one is accepted, and so is a
    // word, which converts to 0.
    const Case cases[] = {
        {"not XML", "Workspace schema=1", false},
        {"empty text", "", false},
        {"huge numbers",
         R"(<Workspace schema="1" count="99999999999999999999" active="88888888888"><Live><Cabinet state="x"/></Live></Workspace>)",
         true},
        {"words for numbers",
         R"(<Workspace schema="one" count="four" active="two"><Live><Cabinet state="x"/></Live><Snaps><Snap i="three"><Cabinet/></Snap></Snaps></Workspace>)",
         true},
        {"negative schema", R"(<Workspace schema="-7"><Live><Cabinet state="x"/></Live></Workspace>)", true},
        {"fractional schema 2.5", R"(<Workspace schema="2.5"><Live><Cabinet state="x"/></Live></Workspace>)",
         false},
        {"a Snap without children",
         R"(<Workspace><Live><Cabinet state="x"/></Live><Snaps><Snap i="1"/></Snaps></Workspace>)", true},
        {"deeply nested live state", R"(<Workspace><Live><A><B><C><D/></C></B></A></Live></Workspace>)",
         true},
        {"two Live children: the first counts",
         R"(<Workspace><Live><Cabinet state="x"/></Live><Live><Cabinet state="y"/></Live></Workspace>)",
         true},
    };
    for (const auto& c : cases)
    {
        Editor e;
        auto h = e.make({4, 64, 1});
        const auto tree = juce::ValueTree::fromXml(c.xml);
        EXPECT_EQ(h.restore(tree), c.accepted) << c.name;
        // Wherever the restore left the active index, these calls end at register 0 after at least
        // one switch, so the last edit and undo run on a history that has changed registers.
        h.select(1);
        h.select(0);
        settle(e, h, "after");
        EXPECT_TRUE(h.undo()) << c.name << ": the history still works";
    }
}
