// The editor's 30 Hz timer and its keys.
#include "EditorTestSupport.h"
#include "audio/FakeAudioDevice.h"
#include "state/Presets.h"

#include <cmath>

namespace ravik::app
{
namespace
{
// Each test starts with the first render done and its result delivered, so later calls in
// session.log and later states come from the test itself.
struct SessionEditor : ::testing::Test, test::SessionRig
{
    void SetUp() override { ASSERT_TRUE(access.settle()); }

    // Ticks until the history has recorded the last edit as an undo step.
    void recordEdit()
    {
        for (int i = 0; i < 20 && !access.history().canUndo(); ++i)
            access.tick();
        ASSERT_TRUE(access.history().canUndo());
    }
};

TEST_F(SessionEditor, TimerDutiesRunInOrder)
{
    auto edited = defaultPresetState();
    edited.micA.x = 0.2;
    access.applyState(edited);
    // The render must be finished before the ticks are logged, or its own calls to the session
    // would mix with theirs.
    ASSERT_TRUE(access.settle());

    // Each tick retries the pending IR; the tick on which the edit settles first records it
    // in the history (which hands the workspace to the session), then retries the IR.
    std::vector<std::vector<std::string>> ticks;
    for (int i = 0; i < 20; ++i)
    {
        session.log.clear();
        access.tick();
        ticks.push_back(session.log);
    }
    int recorded = -1;
    // Whole logs are compared, so order counts too. Counted from 0, tick 0 first sees the edit and
    // ticks 1 to 12 find it unchanged; save comes before install at index 12, and the other 19
    // ticks log install alone.
    for (int i = 0; i < static_cast<int>(ticks.size()); ++i)
    {
        const auto& log = ticks[static_cast<std::size_t>(i)];
        if (log == std::vector<std::string>{"save", "install"})
        {
            EXPECT_EQ(recorded, -1) << "recorded twice";
            recorded = i;
        }
        else
            EXPECT_EQ(log, std::vector<std::string>{"install"}) << "tick " << i;
    }
    // The edit stays unchanged for 12 ticks after the one that first sees it.
    EXPECT_EQ(recorded, 12);
}

TEST_F(SessionEditor, SpectrumFollowsTheSwitch)
{
    std::vector<float> noise(4800);
    // The fixed seed gives the same noise on each run.
    juce::Random random(3);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;
    auto& panel = access.picker().model();

    // The taps must be enabled before the noise is pushed, which this tick sees to; the next one
    // turns the noise into curves.
    access.tick();
    EXPECT_TRUE(session.outTap.isEnabled());
    EXPECT_TRUE(session.inTap.isEnabled());
    session.outTap.push(noise.data(), nullptr, static_cast<int>(noise.size()));
    session.inTap.push(noise.data(), nullptr, static_cast<int>(noise.size()));
    access.tick();
    EXPECT_EQ(panel.spectrumA.size(), 360u);
    EXPECT_EQ(panel.spectrumB.size(), 360u);

    // Off: the taps stop, both curves go.
    access.picker().showSpectrum(false);
    access.tick();
    EXPECT_FALSE(session.outTap.isEnabled());
    EXPECT_FALSE(session.inTap.isEnabled());
    EXPECT_TRUE(panel.spectrumA.empty());
    EXPECT_FALSE(access.spectrumShown());

    // On again: the levels are pushed at the first tick, before any new data arrives.
    access.picker().showSpectrum(true);
    access.tick();
    EXPECT_TRUE(session.outTap.isEnabled());
    EXPECT_EQ(panel.spectrumA.size(), 360u);
    EXPECT_TRUE(access.spectrumShown());
}

TEST_F(SessionEditor, ZoomWaitsForTheSizeToSettle)
{
    access.pendingZoom() = 1.5;
    // The first tick comes too early and must leave the request alone. After 600 ms, longer than
    // the editor waits, the next tick takes it and sets it to 0, which stands for nothing pending.
    access.tick();
    EXPECT_EQ(access.pendingZoom(), 1.5);
    juce::Thread::sleep(600);
    access.tick();
    EXPECT_EQ(access.pendingZoom(), 0.0);
}

TEST_F(SessionEditor, KeysUndoRedoSelectAndStep)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    // Ctrl on Linux and Windows, Command on macOS.
    const auto ctrl = ModifierKeys::commandModifier;
    auto edited = defaultPresetState();
    edited.micA.distance = 0.08;

    // Undo with nothing to undo is still a used key.
    EXPECT_TRUE(editor.keyPressed(KeyPress('z', ctrl, 0)));
    EXPECT_EQ(access.state(), defaultPresetState());

    access.applyState(edited);
    // Without a recorded step the first Ctrl+Z in the table would have nothing to undo.
    recordEdit();
    struct Case
    {
        const char* name;
        KeyPress key;
        bool used;
        std::function<void()> check;
    };
    // The cases share one editor and depend on their order: each starts where the one before
    // ended. The keys count from 1 and the registers from 0, so 4 selects register 3, which 5 and
    // Shift+2 must then leave as it is.
    const Case cases[] = {
        {"Ctrl+Z undoes", KeyPress('z', ctrl, 0), true,
         [&] { EXPECT_EQ(access.state(), defaultPresetState()); }},
        {"Ctrl+Shift+Z redoes", KeyPress('Z', ctrl | ModifierKeys::shiftModifier, 0), true,
         [&] { EXPECT_EQ(access.state(), edited); }},
        {"Ctrl+Z again", KeyPress('z', ctrl, 0), true,
         [&] { EXPECT_EQ(access.state(), defaultPresetState()); }},
        {"Ctrl+Y redoes", KeyPress('y', ctrl, 0), true, [&] { EXPECT_EQ(access.state(), edited); }},
        {"2 selects the second register", KeyPress('2'), true,
         [&] { EXPECT_EQ(access.history().activeRegister(), 1); }},
        {"4 selects the last register", KeyPress('4'), true,
         [&] { EXPECT_EQ(access.history().activeRegister(), 3); }},
        {"5 is past the registers", KeyPress('5'), false,
         [&] { EXPECT_EQ(access.history().activeRegister(), 3); }},
        {"Shift+2 is not a register key", KeyPress('2', ModifierKeys::shiftModifier, 0), false,
         [&] { EXPECT_EQ(access.history().activeRegister(), 3); }},
        {"1 selects the first register", KeyPress('1'), true,
         [&] { EXPECT_EQ(access.history().activeRegister(), 0); }},
        {"space without a sample player", KeyPress(KeyPress::spaceKey), false, [] {}},
        {"a letter", KeyPress('q'), false, [] {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // False lets JUCE offer the key to the parent components, so a key the editor does not use
        // must not be claimed.
        EXPECT_EQ(editor.keyPressed(c.key), c.used);
        c.check();
    }
}

TEST_F(SessionEditor, ArrowsStepThroughThePresetsInMenuOrder)
{
    using juce::KeyPress;
    const int last = static_cast<int>(factoryPresets().size()) - 1;
    struct Case
    {
        const char* name;
        int key;
        int kind, index;
    };
    // The presets form a ring: Default (kind 1, index -1), then the factory presets (kind 2) from
    // 0 to last. From Default, right gives 0 and then 1; left gives 0, Default and then last; one
    // more right closes the ring.
    const Case cases[] = {
        {"Default first", KeyPress::rightKey, 2, 0},
        {"next factory preset", KeyPress::rightKey, 2, 1},
        {"back", KeyPress::leftKey, 2, 0},
        {"back to Default", KeyPress::leftKey, 1, -1},
        {"before Default wraps to the last", KeyPress::leftKey, 2, last},
        {"after the last wraps to Default", KeyPress::rightKey, 1, -1},
    };
    access.choosePreset({1, -1});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(editor.keyPressed(KeyPress(c.key)));
        EXPECT_EQ(access.presetSelection().kind, c.kind);
        EXPECT_EQ(access.presetSelection().index, c.index);
    }
}

struct ProgramEditor : ::testing::Test
{
    std::unique_ptr<MainComponent> editor;
    std::unique_ptr<EditorAccess> access;

    void SetUp() override
    {
        EditorOptions options;
        options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
        editor = std::make_unique<MainComponent>(nullptr, false, options);
        // EditorAccess is an aggregate, which make_unique cannot build from arguments before
        // C++20, so a braced one is copied in.
        access = std::make_unique<EditorAccess>(EditorAccess{*editor});
        access->stopTimer();
        ASSERT_TRUE(access->settle());
    }
};

TEST_F(ProgramEditor, SpaceTogglesTheRiff)
{
    auto* engine = access->engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(access->riffIndex(), 0);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(engine->isPlaying());
}

TEST_F(ProgramEditor, InputMetersFallWhenTheSignalStops)
{
    access->useInput(false);
    ASSERT_TRUE(access->inputCellShown());
    auto* device = test::FakeAudioDevice::current;
    ASSERT_NE(device, nullptr);
    // A constant signal of 0.5 makes the peak exactly 0.5, so the meters can be compared without a
    // tolerance.
    device->render(std::vector<float>(256, 0.5f));
    access->tick();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(access->meter(i), 0.5f) << i;
    EXPECT_EQ(access->meter(3), 0.0f);
    // Each tick without signal multiplies the level by 0.85, starting from 0.5: 0.425, then
    // 0.36125. After 30 ticks, one second at 30 Hz, about 0.0038 is left, below the limit of
    // 0.005.
    float expected = 0.5f;
    for (int n = 1; n <= 30; ++n)
    {
        access->tick();
        expected *= 0.85f;
        EXPECT_FLOAT_EQ(access->meter(0), expected) << n;
    }
    EXPECT_LT(access->meter(0), 0.01f * 0.5f);
    // A new peak above the falling level takes over at once.
    device->render(std::vector<float>(256, 0.25f));
    // The level had fallen to about 0.0038, so the peak of 0.25 is shown at once and not
    // approached in steps.
    access->tick();
    EXPECT_EQ(access->meter(0), 0.25f);
}
} // namespace
} // namespace ravik::app
