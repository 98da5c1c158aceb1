// The render road: which results reach the sound and the panel, how long each render is, and
// what the listen state hands over. The sound is a recording session.
#include "EditorTestSupport.h"

#include "state/Catalog.h"

#include <cmath>
#include <numeric>

namespace ravik::app
{
namespace
{
using test::result;

// The rig is a base class, so session, editor and access are plain members here, and googletest
// builds a new set for each test.
struct RenderRoad : ::testing::Test, test::SessionRig
{
    void SetUp() override
    {
        // Settling comes before the clearing: a result of the start still on its way would
        // otherwise land in the emptied lists and spoil the tests that expect exactly one IR. A
        // failure here makes googletest skip the test body.
        ASSERT_TRUE(access.settle());
        session.irs.clear();
        session.bypasses.clear();
    }

    // The mix a fresh renderer makes of a setting: what the editor must hand over.
    static std::vector<float> independentMix(const State& s, std::size_t length = 16384)
    {
        // A new renderer for each call shares nothing with the editor's own, so an exact match
        // also shows that the editor's result does not depend on what it rendered before.
        synth::PairRenderer renderer;
        return renderer.mixed(synth::parseTable(), s.box, synth::Pair(s), length, 48000.0).mix;
    }
};

// Holds the pool's one worker until released, so that later requests wait behind it.
struct Gate final : juce::ThreadPoolJob
{
    // Atomic because the test's thread sets it while the pool's worker polls it.
    std::atomic<bool> open{false};
    Gate()
        : juce::ThreadPoolJob("gate")
    {
    }
    JobStatus runJob() override
    {
        while (!open.load())
            juce::Thread::sleep(1);
        return jobHasFinished;
    }
};

// The table holds two rules. A preview is applied when its generation is above the one shown, even
// if newer requests wait: 6 passes with 5 shown and 10 queued. A commit is applied only when it is
// the newest request: 10 of 10 passes, 9 of 10 does not.
TEST_F(RenderRoad, OnlyFreshResultsAreApplied)
{
    struct Case
    {
        const char* name;
        int latest; // the newest generation queued
        int shown;  // the newest generation applied
        int generation;
        bool preview;
        bool applied;
    };
    const Case cases[] = {
        {"preview newer than what is shown, while newer requests wait", 10, 5, 6, true, true},
        {"preview of the generation already shown", 10, 5, 5, true, false},
        {"preview older than what is shown", 10, 5, 4, true, false},
        {"preview arriving after a newer commit was shown", 10, 10, 8, true, false},
        {"commit of the newest request", 10, 5, 10, false, true},
        {"commit that a newer request overtook", 10, 5, 9, false, false},
        {"commit older than a shown preview of a newer request", 10, 10, 9, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Setting both counters directly puts the editor into the case's position without queuing
        // a render. The download's source is emptied too, so that bytes found there later can only
        // come from this case's result.
        access.generation() = c.latest;
        access.shownGeneration() = c.shown;
        access.lastWav().reset();
        session.irs.clear();
        // The level carries the generation, so generation 6 becomes 64 samples of 0.06 and the
        // comparison below shows which result arrived.
        const std::vector<float> mix(64, static_cast<float>(c.generation) / 100.0f);
        MainComponent::applyRender(result(editor, c.generation, c.preview, mix));
        EXPECT_EQ(access.shownGeneration(), c.applied ? c.generation : c.shown);
        ASSERT_EQ(session.irs.size(), c.applied ? 1u : 0u);
        if (c.applied)
            EXPECT_EQ(session.irs[0].ir, mix);
        // Only a commit becomes the download's source.
        EXPECT_EQ(access.lastWav().getSize(), c.applied && !c.preview ? 3u : 0u);
    }
}

TEST_F(RenderRoad, ResultOfAClosedEditorDoesNothing)
{
    // A commit of the current generation would pass the freshness rule, which leaves the dead
    // token as the only reason to drop it.
    auto orphan = result(editor, access.generation().load(), false, std::vector<float>(64, 0.5f));
    orphan.alive = std::weak_ptr<int>(); // the token of an editor that has gone
    MainComponent::applyRender(std::move(orphan));
    EXPECT_TRUE(session.irs.empty());
}

TEST_F(RenderRoad, TwoQuickCommitsApplyOnlyTheSecond)
{
    auto first = defaultPresetState();
    first.micA.x = 0.1;
    auto second = defaultPresetState();
    second.micA.x = 0.5;
    // Nothing settles between the two requests, so the second is already the newest when results
    // are applied. Whether or not the first got to run, its commit is out of date, and only one IR
    // may reach the session.
    access.render(first, false);
    access.render(second, false);
    ASSERT_TRUE(access.settle());
    ASSERT_EQ(session.irs.size(), 1u);
    EXPECT_EQ(session.irs[0].ir, independentMix(second));
}

TEST_F(RenderRoad, RequestOvertakenBeforeItStartsRendersNothing)
{
    auto* gate = new Gate();
    // The gate has to enter the pool before the two requests, or the worker could start the first
    // one at once. Passing true makes the pool delete the job when it finishes.
    access.pool().addJob(gate, true);
    auto first = defaultPresetState();
    first.micA.x = 0.2;
    auto second = first;
    second.micA.x = 0.4;
    // Read while the worker is held, so the difference taken later counts only the renders of
    // these two requests.
    const auto before = access.renderer().renders();
    access.render(first, false);
    access.render(second, false);
    // This is the last use of the pointer: once open, the job may finish and be deleted by the
    // pool at any moment. It also has to come before settling, since the requests cannot run until
    // then.
    gate->open = true;
    ASSERT_TRUE(access.settle());
    // Only the second request renders its microphone; the first never ran.
    EXPECT_EQ(access.renderer().renders() - before, 1u);
    ASSERT_EQ(session.irs.size(), 1u);
}

TEST_F(RenderRoad, PreviewsOfAControlDragRenderShort)
{
    auto moved = defaultPresetState();
    moved.micA.x = 0.25;
    auto movedWithEq = moved;
    movedWithEq.eq.on = true;
    movedWithEq.eq.bells[1].db = 4.0;
    struct Step
    {
        const char* name;
        State s;
        bool preview;
        std::size_t length;
    };
    // The order matters, as each step is measured against the one before it in the same editor.
    // The second differs from the first only in its EQ, so it is expected at the full 16384
    // samples although it is a preview.
    const Step steps[] = {
        {"a preview that moves a microphone", moved, true, 8192},
        {"a preview that changes only the EQ", movedWithEq, true, 16384},
        {"the commit that follows", movedWithEq, false, 16384},
        {"a commit that moves the microphone back", defaultPresetState(), false, 16384},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.name);
        session.irs.clear();
        access.render(step.s, step.preview);
        ASSERT_TRUE(access.settle());
        ASSERT_EQ(session.irs.size(), 1u);
        // The two lengths give different IRs of the same natural length.
        EXPECT_EQ(session.irs[0].ir, independentMix(step.s, step.length));
        // Compares with the other length as well, so the match above cannot come from both lengths
        // giving the same samples.
        EXPECT_NE(session.irs[0].ir, independentMix(step.s, step.length == 8192 ? 16384 : 8192));
    }
}

TEST_F(RenderRoad, ListenStateChoosesTheIrHandedOver)
{
    const std::vector<float> mix(8, 0.3f), a(8, 0.1f), b(8, 0.2f);
    struct Case
    {
        bool bypassA, bypassB, bothShares;
        const std::vector<float>* ir;
        float gain;
        bool bypass;
    };
    // With both shares present, switching one microphone off hands over the other's IR with that
    // one's gain: A off gives b with 2.5. With both off, or without shares, the mix goes out with
    // 1.5. The bypass is true only when both are off.
    const Case cases[] = {
        {false, false, true, &mix, 1.5f, false},  {true, false, true, &b, 2.5f, false},
        {false, true, true, &a, 3.5f, false},     {true, true, true, &mix, 1.5f, true},
        {false, false, false, &mix, 1.5f, false}, {true, false, false, &mix, 1.5f, false},
        {false, true, false, &mix, 1.5f, false},  {true, true, false, &mix, 1.5f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "A off " << c.bypassA << ", B off " << c.bypassB << ", both " << c.bothShares);
        access.irMix() = mix;
        access.irA() = c.bothShares ? a : std::vector<float>{};
        access.irB() = c.bothShares ? b : std::vector<float>{};
        // Three different gains, so an IR sent with the gain of another one fails the test.
        access.gainMix() = 1.5f;
        access.gainA() = 3.5f;
        access.gainB() = 2.5f;
        access.bypassA() = c.bypassA;
        access.bypassB() = c.bypassB;
        session.irs.clear();
        session.bypasses.clear();
        access.sendListenIr();
        ASSERT_EQ(session.irs.size(), 1u);
        EXPECT_EQ(session.irs[0].ir, *c.ir);
        EXPECT_EQ(session.irs[0].gain, c.gain);
        EXPECT_EQ(session.irs[0].rate, 48000.0);
        ASSERT_EQ(session.bypasses.size(), 1u);
        EXPECT_EQ(session.bypasses[0], c.bypass);
    }

    // No IR yet: nothing is handed over, but the bypass still is.
    access.irMix().clear();
    access.irA().clear();
    access.irB().clear();
    session.irs.clear();
    session.bypasses.clear();
    access.sendListenIr();
    EXPECT_TRUE(session.irs.empty());
    EXPECT_EQ(session.bypasses.size(), 1u);
}

// Mean over the curve points from 100 Hz to 5 kHz, where the curves are levelled.
float bandMean(const std::vector<float>& curve)
{
    double sum = 0.0;
    int n = 0;
    for (int j = 0; j < static_cast<int>(curve.size()); ++j)
    {
        // Point j lies on a logarithmic axis of 240 points, from 30 Hz at j = 0 to 30 * 400 =
        // 12000 Hz at j = 239. The band from 100 Hz to 5 kHz takes in points 49 to 204.
        const double f = 30.0 * std::pow(400.0, j / 239.0);
        if (f >= 100.0 && f <= 5000.0)
        {
            sum += curve[static_cast<std::size_t>(j)];
            ++n;
        }
    }
    return n > 0 ? static_cast<float>(sum / n) : 0.0f;
}

TEST_F(RenderRoad, ShownCurveKeepsAnOverallEqBoost)
{
    // One bell so wide that it lifts the whole band by about 6 dB.
    auto boosted = defaultPresetState();
    boosted.eq.on = true;
    boosted.eq.bells[1] = {700.0, 6.0, 0.02};
    const auto plain = independentMix(defaultPresetState());

    std::vector<float> shown[2];
    int generation = access.generation().load();
    for (int i = 0; i < 2; ++i)
    {
        auto r = result(editor, ++generation, false, plain);
        // Both results carry the same IR and differ only in their state, so the 6 dB between the
        // two curves has to come from the state's EQ.
        r.state = i == 0 ? defaultPresetState() : boosted;
        // A commit is applied only if it is the newest request, so the counter moves up to this
        // result's generation first.
        access.generation() = generation;
        MainComponent::applyRender(std::move(r));
        shown[i] = access.picker().model().curve;
        ASSERT_EQ(shown[i].size(), 240u);
    }
    EXPECT_NEAR(bandMean(shown[0]), 0.0f, 0.01f);
    EXPECT_NEAR(bandMean(shown[1]) - bandMean(shown[0]), 6.0f, 0.3f);
    // The previous committed curve is drawn beside the new one.
    EXPECT_EQ(access.picker().model().previous, shown[0]);
}

TEST_F(RenderRoad, TwoMicrophonesShowTheirCombCurve)
{
    access.render(test::bothMicrophones(), false);
    ASSERT_TRUE(access.settle());
    EXPECT_FALSE(access.irA().empty());
    EXPECT_FALSE(access.irB().empty());
    EXPECT_EQ(access.picker().model().pair.size(), 240u);
    // Going back to one microphone in the same editor shows that the second share and the pair
    // curve are cleared, not left over from the commit before.
    access.render(defaultPresetState(), false);
    ASSERT_TRUE(access.settle());
    EXPECT_TRUE(access.irB().empty());
    EXPECT_TRUE(access.picker().model().pair.empty());
}
} // namespace
} // namespace ravik::app
