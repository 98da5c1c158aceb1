// Closing the editor while a commit render runs: the job stops at its next frequency bin, the
// editor waits for it before anything it touches goes, its result is never applied, and the
// plug-in is left to render the setting the editor stored. Run under AddressSanitizer as well.
#include "EditorTestSupport.h"
#include "audio/FakeAudioDevice.h"

#include "state/StateToml.h"

namespace ravik::app
{
namespace
{
TEST(EditorShutdown, ClosingDuringACommitRenderIsClean)
{
    for (const int delayMs : {0, 1, 3, 8, 20, 40})
    {
        SCOPED_TRACE(delayMs);
        FakeSession session;
        auto editor = std::make_unique<MainComponent>(&session, false);
        EditorAccess access{*editor};
        access.stopTimer();
        ASSERT_TRUE(access.settle());
        ASSERT_FALSE(access.irMix().empty());
        session.irs.clear();

        // Two microphones at new places: nothing is cached, the render takes a while.
        auto s = test::bothMicrophones();
        s.micA.x = -0.2 + 0.01 * delayMs;
        s.micB.x = 0.5 - 0.01 * delayMs;
        access.applyState(s);
        juce::Thread::sleep(delayMs);
        editor.reset();
        tessaly::test::pumpFor(100);

        // The IR applied before the close belongs to an older setting than the one stored: the
        // plug-in is not handed it but renders the stored setting itself, not bypassed.
        EXPECT_TRUE(session.irs.empty());
        EXPECT_EQ(session.stateToml, stateToToml(s));
        ASSERT_FALSE(session.log.empty());
        EXPECT_EQ(session.log.back(), "playStored");
        ASSERT_FALSE(session.bypasses.empty());
        EXPECT_FALSE(session.bypasses.back());
    }
}

TEST(EditorShutdown, ProgramClosingDuringACommitRenderIsClean)
{
    for (const int delayMs : {0, 2, 10, 30})
    {
        SCOPED_TRACE(delayMs);
        EditorOptions options;
        options.openAudioDevice = false;
        auto editor = std::make_unique<MainComponent>(nullptr, false, options);
        EditorAccess access{*editor};
        access.stopTimer();
        auto s = test::bothMicrophones();
        s.micB.distance = 0.12 + 0.001 * delayMs;
        access.applyState(s);
        juce::Thread::sleep(delayMs);
        editor.reset();
        tessaly::test::pumpFor(50);
    }
}
TEST(EditorShutdown, ClosingDuringASearchStopsItPromptly)
{
    // A search of the 4x12 scores 125 places, a second or more; closing waits only for the
    // candidates in flight, which stop at their next frequency bin.
    for (const bool both : {false, true})
    {
        SCOPED_TRACE(both ? "second microphone" : "one microphone");
        FakeSession session;
        auto editor = std::make_unique<MainComponent>(&session, false);
        EditorAccess access{*editor};
        access.stopTimer();
        ASSERT_TRUE(access.settle());
        auto s = both ? test::bothMicrophones() : defaultPresetState();
        s.micA.distance = 0.3;
        access.applyState(s);
        access.findPlace(s, true);
        ASSERT_TRUE(tessaly::test::pumpUntil([&] { return access.picker().model().searching; }, 30000));
        const auto shown = access.state();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        editor.reset();
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
        // The search's last reports and its result reach an editor that is gone: nothing happens.
        tessaly::test::pumpFor(100);
        EXPECT_EQ(session.stateToml, stateToToml(shown));
    }
}

TEST(EditorShutdown, ProgramClosingWithItsCallOutsOpenIsClean)
{
    // The audio settings listen to the engine's device manager and the input list asks the
    // editor for its meters: neither may touch them once the editor has gone.
    EditorOptions options;
    options.deviceType = [] { return std::make_unique<test::FakeAudioDeviceType>(); };
    auto editor = std::make_unique<MainComponent>(nullptr, false, options);
    EditorAccess access{*editor};
    access.stopTimer();
    ASSERT_TRUE(access.settle());
    access.useInput(false);
    ASSERT_TRUE(access.inputCellShown());
    access.showInputs();
    access.showAudio();
    int boxes = 0;
    for (auto* child : editor->getChildren())
        boxes += dynamic_cast<juce::CallOutBox*>(child) != nullptr ? 1 : 0;
    EXPECT_EQ(boxes, 2);
    editor.reset();
    tessaly::test::pumpFor(300);
}
} // namespace
} // namespace ravik::app
