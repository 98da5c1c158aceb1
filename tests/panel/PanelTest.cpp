/*
 * Drives a Panel with invented pointer events, clock readings and settings, then checks what a
 * point hits, how the layout falls, what the panel stores and what it reports. PanelTest wires the
 * hooks to a Recorder, so a test presses, drags or ticks and then reads panel.setup and the
 * recorded calls, where 'v' is a step still under way and 'c' a finished change. The panel's clock
 * is the fixture's seconds field, moved by tickAt. The catalogue and ui::look() live outside the
 * panel, so their setup affects its static functions too. Coordinates are pixels that hold only
 * for the size, catalogue and chosen cabinet of their test.
 */
#include "panel/Panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <span>

namespace ravik
{
namespace
{
using PanelSetup = Panel::Setup;
using Hit = Panel::Hit;

// What the hooks reported, in order.
struct Recorder
{
    struct Call
    {
        char kind; // 'c' change, 'v' preview, 'p' preset, 'f' find
        int cab;
        PanelSetup setup;
    };
    std::vector<Call> calls;
    int repaints = 0;

    int count (char kind) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c.kind == kind ? 1 : 0;
        return n;
    }
    // Searches from the newest call backwards. The pointer goes into the calls vector, so the next
    // recorded call or a clear may leave it dangling; read it before causing another report. It is
    // null when no call of that kind was made, which is why tests assert the count before
    // dereferencing.
    const Call* last (char kind) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->kind == kind)
                return &*it;
        return nullptr;
    }
};

// GoogleTest builds a new fixture object for each test, so panel, clock and recorded calls start
// afresh. The text measure in ui::look() outlives a test, and TearDown has to put it back.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the stub replaces it. With the stub, widths no longer depend on a font, so
        // expected positions can be computed by hand: four bytes at size 13 and tracking 0 are 4 *
        // 13 * 0.6 = 31.2 px.
        savedWidth = ui::look().width;
        // A stub measure: every byte is 0.66 of the size wide at tracking 0.06.
        ui::look().width = [] (const ui::String& text, float size, float tracking) {
            return static_cast<float> (text.size()) * size * (tracking + 0.6f);
        };
        // The panel reads this clock instead of the real one, so timeouts can be tested to the
        // hundredth of a second without waiting.
        panel.now = [this] { return seconds; };
        panel.repaint = [this] { ++record.repaints; };
        panel.onChange = [this] (int cab, PanelSetup s) { record.calls.push_back ({'c', cab, std::move (s)}); };
        panel.onPreview = [this] (int cab, PanelSetup s) { record.calls.push_back ({'v', cab, std::move (s)}); };
        panel.onPreset = [this] (int cab, PanelSetup s) { record.calls.push_back ({'p', cab, std::move (s)}); };
        // Starts at 10 s; the timing tests count their absolute times from here.
        tickAt (10.0);
    }
    void TearDown() override { ui::look().width = savedWidth; }

    // Sets the clock first, since tick() works with the time that now returns.
    void tickAt (double t)
    {
        seconds = t;
        panel.tick();
    }

    // Chooses a cabinet by clicking its picture and forgets that report.
    void choose (Panel::Point picture)
    {
        // Press and release at the same point. Clearing afterwards lets a test count reports from
        // zero and index record.calls from its own first event.
        panel.pointerDown (picture, false);
        panel.release (picture);
        record.calls.clear();
    }

    void click (Panel::Point p)
    {
        panel.pointerDown (p, false);
        panel.release (p);
    }

    // Declared before panel, so the guitar catalogue is in place when the panel is constructed and
    // still there when it is destroyed. A test that needs the bass catalogue opens a second scope
    // inside its body.
    CatalogScope scope {&guitarCatalog()};
    std::function<float (const ui::String&, float, float)> savedWidth;
    double seconds = 0.0;
    Panel panel;
    Recorder record;
};

// Points worked out by hand from the layout at the guitar catalogue with cabinet 0 chosen,
// microphone A on at its default place and B off.
TEST_F (PanelTest, PointsHitTheirControls)
{
    // The expected Hit lists the control, then 0 for A or 1 for B where a row belongs to a
    // microphone, then the option within the control, with -1 for a part that does not apply. {0,
    // -1, -1} means nothing was hit. Points are rounded to whole pixels before the test: 28.4
    // becomes 28 and is still in the help spot, 28.6 becomes 29 and is out.
    struct Case
    {
        const char* name;
        float x, y;
        Hit expected;
    };
    const Case common[] = {
        {"help spot", 10, 245, {24, -1, 0}},
        {"help spot right edge is outside", 29, 245, {0, -1, -1}},
        {"fraction rounds into the help spot", 28.4f, 245, {24, -1, 0}},
        {"fraction rounds out of the help spot", 28.6f, 245, {0, -1, -1}},
        {"back closed", 50, 20, {3, -1, 0}},
        {"back half", 130, 20, {3, -1, 1}},
        {"back ported", 380, 20, {3, -1, 3}},
        {"wall", 400, 30, {6, -1, -1}},
        {"4x12 picture", 70, 170, {8, -1, 0}},
        {"2x12-vertical picture", 180, 200, {8, -1, 1}},
        {"1x10 picture", 180, 80, {8, -1, 6}},
        {"2x12-open picture", 290, 200, {8, -1, 2}},
        {"2x10 picture", 290, 100, {8, -1, 5}},
        {"4x10 picture", 400, 200, {8, -1, 4}},
        {"1x12 picture", 400, 90, {8, -1, 3}},
        {"between pictures", 70, 100, {0, -1, -1}},
        {"model row A sm57", 500, 30, {13, 0, 0}},
        {"model row B ribbon", 900, 125, {13, 1, 5}},
        {"fraction stays in column A", 587.4f, 30, {13, 0, 0}},
        {"fraction leaves column A", 587.6f, 30, {0, -1, -1}},
        {"preset CAP", 495, 140, {12, 0, 0}},
        {"preset EDGE", 530, 140, {12, 0, 1}},
        {"preset OFF", 570, 140, {12, 0, 2}},
        {"gap between presets", 512, 140, {0, -1, -1}},
        {"align", 860, 165, {21, -1, -1}},
        {"polarity", 940, 165, {22, -1, -1}},
        {"time bar", 900, 197, {15, 1, -1}},
        {"voicing chip mid", 610, 15, {4, -1, 0}},
        {"voicing chip snap", 776, 15, {4, -1, 5}},
        {"cone chip", 810, 15, {5, -1, -1}},
        {"microphone A", 694, 121, {16, 0, -1}},
        {"inside A's icon", 694, 80, {16, 0, -1}},
        {"off microphone B is never hit", 748, 120, {0, -1, -1}},
        {"eq switch", 50, 260, {26, -1, -1}},
        {"download main", 800, 260, {1, -1, -1}},
        {"download arrow", 930, 260, {2, -1, -1}},
        {"plot with eq off", 500, 400, {0, -1, -1}},
        {"fred", 500, 210, {20, -1, -1}},
        {"find", 500, 170, {19, -1, -1}},
    };
    const Case withFooter[] = {
        {"default", 900, 460, {18, -1, -1}},
        {"left of default", 870, 460, {0, -1, -1}},
    };
    const Case editorSize[] = {
        {"no default without the footer", 900, 440, {0, -1, -1}},
    };

    panel.onDownload = [] {};
    panel.onFormats = [] {};
    // The rows for fred and find both depend on this hook: without it fred moves up into the place
    // of FIND, and (500, 170) would answer as fred.
    panel.onFind = [] (int, PanelSetup) {};
    struct Size
    {
        int w, h;
        bool footer;
    };
    // The footer takes 26 px, so 472 with it and 446 without it leave the same 446 px for the
    // rest. That is why one table of points serves both sizes and only the footer rows differ.
    for (const Size size : {Size {960, 472, true}, Size {960, 446, false}})
    {
        SCOPED_TRACE (size.h);
        panel.setSize (size.w, size.h);
        panel.showFooter = size.footer;
        panel.setSetup (0, PanelSetup {});
        // The strip rows of the table assume this top edge. If it moved, many points would miss at
        // once, so the test stops here with one clear failure instead.
        ASSERT_EQ (panel.stripTop(), 238);
        for (const auto& c : common)
            EXPECT_EQ (panel.hit ({c.x, c.y}), c.expected) << c.name;
        for (const auto& c : size.footer ? std::span<const Case> (withFooter) : std::span<const Case> (editorSize))
            EXPECT_EQ (panel.hit ({c.x, c.y}), c.expected) << c.name;
    }
}

// The bass catalogue has horns, no voicings, no wall, seven microphones and the plain back order.
TEST_F (PanelTest, HornControlsUnderTheBassCatalogue)
{
    // Replaces the fixture's guitar catalogue until the end of the test. It has to come before
    // setSetup, because cabinet index 0 means a different row in each catalogue.
    CatalogScope bass (&bassCatalog());
    panel.setSetup (0, PanelSetup {}); // "1x15-classic", a horn at (0.22, 0.2)
    struct Case
    {
        const char* name;
        float x, y;
        Hit expected;
    };
    const Case cases[] = {
        {"horn spot", 74, 178, {9, -1, 0}},
        {"picture beside the horn", 30, 220, {8, -1, 0}},
        {"horn OFF", 650, 38, {10, -1, 0}},
        {"horn -12", 690, 38, {10, -1, 1}},
        {"horn -6", 720, 38, {10, -1, 2}},
        {"horn 0", 745, 38, {10, -1, 3}},
        {"no voicing chips", 610, 15, {0, -1, -1}},
        {"seventh model row", 500, 135, {13, 0, 6}},
        {"first back option", 120, 20, {3, -1, 0}},
        {"third back option", 300, 20, {3, -1, 2}},
        {"no wall", 400, 20, {0, -1, -1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (panel.hit ({c.x, c.y}), c.expected) << c.name;

    // The default setup has the horn on, so the first click on its spot switches it off. Choosing
    // a level then does two things at once, switching the horn on and setting the level. Each of
    // the three clicks is reported as one finished change.
    click ({74, 178});
    EXPECT_FALSE (panel.setup.a.horn);
    click ({690, 38});
    EXPECT_TRUE (panel.setup.a.horn);
    EXPECT_EQ (panel.setup.a.hornDb, -12.0f);
    click ({650, 38});
    EXPECT_FALSE (panel.setup.a.horn);
    EXPECT_EQ (panel.setup.a.hornDb, -12.0f) << "OFF keeps the level";
    EXPECT_EQ (record.count ('c'), 3);
}

TEST_F (PanelTest, DistanceTagsKeepApart)
{
    PanelSetup both;
    both.bOn = true;
    // With equal x both tags want the same centre, 717, the middle of the speaker well. Each is
    // 39.2 px wide, so they have to be spread to leave the 6 px gap while their common middle
    // stays at 717.
    both.a.x = both.b.x = 0.0f;
    both.b.distance = 0.05f;
    panel.setSetup (0, both);
    auto tags = panel.distanceTags();
    EXPECT_FLOAT_EQ (tags[0].width, 4 * 13 * 0.6f + 8);
    EXPECT_NEAR (tags[1].x - tags[0].right(), 6.0f, 1e-3f) << "pushed apart symmetrically";
    EXPECT_NEAR ((tags[0].x + tags[1].right()) / 2.0f, 717.0f, 1e-3f);

    // One unit of x is 230 / 3, about 76.7 px, so the microphones stand near 636.5 and 640.3. The
    // spread pair is 84.4 px wide and centred at 638.4, so it would begin at 596.2. It is shifted
    // right to 598 as a whole, which keeps the gap.
    both.a.x = -1.05f;
    both.b.x = -1.0f;
    panel.setSetup (0, both);
    tags = panel.distanceTags();
    EXPECT_FLOAT_EQ (tags[0].x, 598.0f) << "held inside the speaker well";
    EXPECT_NEAR (tags[1].x - tags[0].right(), 6.0f, 1e-3f);

    // With B off there is nothing to keep clear of, so the tag is centred under A again: 717 -
    // 80.5 - 19.6 = 616.9, where 19.6 is half its width.
    both.bOn = false;
    panel.setSetup (0, both);
    tags = panel.distanceTags();
    EXPECT_NEAR (tags[0].x, 717.0f - 1.05f * 230.0f / 3.0f - 19.6f, 0.01f) << "a lone tag stays under its microphone";
}

TEST_F (PanelTest, LayoutAtBothSizes)
{
    panel.onFind = [] (int, PanelSetup) {};
    panel.setSetup (0, PanelSetup {});
    panel.showFooter = false;
    const auto plot = panel.plotRect();
    EXPECT_EQ (plot, (Panel::FRect {36, 247, 912, 205}));
    EXPECT_EQ (panel.findRect(), (Panel::FRect {484, 160, 100, 34}));
    EXPECT_EQ (panel.fredRect(), (Panel::FRect {484, 200, 100, 26}));
    EXPECT_EQ (panel.blendRect(), (Panel::FRect {614, 220, 206, 6}));
    EXPECT_EQ (panel.presetRect (0, 0).y, 134);
    EXPECT_EQ (panel.timeBarRect().y, 197);
    // The frequency axis is logarithmic from 30 to 12000 Hz, a ratio of 400: 36 + 912 * ln(1000 /
    // 30) / ln(400) = 569.76. The 0 dB line lies a third of the way down, at 247 + 205 / 3 =
    // 315.33. Positions outside the plot give the end frequencies.
    EXPECT_NEAR (panel.xForFreq (1000.0f), 569.76f, 0.01f);
    EXPECT_NEAR (panel.yForLevel (0.0f), 315.33f, 0.01f);
    EXPECT_FLOAT_EQ (panel.freqForX (0.0f), 30.0f);
    EXPECT_NEAR (panel.freqForX (2000.0f), 12000.0f, 0.01f);

    // Taller grows only the strip; shorter than 446 keeps the strip at 208.
    panel.setSize (960, 600);
    EXPECT_EQ (panel.stripTop(), 238);
    EXPECT_EQ (panel.stripHeight(), 362);
    panel.showFooter = true;
    // The footer leaves 446 - 26 = 420 px here. The strip keeps its 208, so its top rises from 238
    // to 212 and the controls above it are squeezed upwards.
    panel.setSize (960, 446);
    EXPECT_EQ (panel.stripHeight(), 208);
    EXPECT_EQ (panel.stripTop(), 212);
    EXPECT_EQ (panel.findRect().y, 144);
}

TEST_F (PanelTest, NothingChosenAnswersOnlyStripAndPictures)
{
    EXPECT_EQ (panel.hit ({10, 245}), (Hit {24, -1, 0}));
    EXPECT_EQ (panel.hit ({70, 170}), (Hit {8, -1, 0}));
    EXPECT_EQ (panel.hit ({50, 20}), (Hit {0, -1, -1})) << "no back options without a cabinet";
    EXPECT_EQ (panel.hit ({50, 260}), (Hit {0, -1, -1})) << "the eq switch is empty";
    EXPECT_EQ (panel.hit ({500, 30}), (Hit {0, -1, -1}));
    EXPECT_EQ (panel.hit ({694, 121}), (Hit {0, -1, -1}));
    // A NaN coordinate has to count as empty space. Converting NaN to an integer is undefined in
    // C++, so it must be caught before the point is rounded to a pixel.
    EXPECT_EQ (panel.hit ({std::nanf (""), 10}), (Hit {0, -1, -1}));
}

// The panel keeps floats: a State comes back with every double at float precision.
State narrowed (State s)
{
    auto f = [] (double& v) { v = static_cast<float> (v); };
    for (auto* m : {&s.micA, &s.micB})
    {
        f (m->x);
        f (m->y);
        f (m->distance);
        f (m->angle);
    }
    f (s.hornDb);
    f (s.blend);
    f (s.shift);
    return s;
}

TEST_F (PanelTest, SetupRoundTrips)
{
    auto changedState = [] {
        State s = defaultPresetState();
        s.back = backOpen;
        s.speaker = "dark";
        s.wall = true;
        s.cone = "paper";
        s.horn = false;
        s.hornDb = -6.0;
        s.micB.on = true;
        s.blend = 0.25;
        s.shift = -0.5;
        s.eq.on = true;
        s.eq.highPass = 80.0;
        s.eq.bells[1] = {800.0, -3.5, 1.5};
        return s;
    };
    for (const State& s : {defaultPresetState(), changedState()})
    {
        const auto cs = Panel::toSetup (s);
        EXPECT_EQ (cs.cab, cabIndex (s.box));
        // Compares whole States, so a field that toSetup or toState forgets shows up here as soon
        // as the changed state gives it a value other than the default.
        EXPECT_EQ (Panel::toState (cs.cab, cs.setup), narrowed (s)) << s.box;
    }

    // Names that the catalogue does not know become -1 and come back as empty strings, so the
    // original name is lost. The cone is only a flag in the setup: "foil" switches it on and
    // returns as "paper".
    State odd = defaultPresetState();
    odd.box = "custom-box";
    odd.speaker = "unknown";
    odd.room = "hall";
    odd.cone = "foil";
    odd.micA.x = 0.1;
    const auto cs = Panel::toSetup (odd);
    EXPECT_EQ (cs.cab, -1);
    EXPECT_EQ (cs.setup.speaker, -1);
    EXPECT_EQ (cs.setup.room, -1);
    EXPECT_TRUE (cs.setup.cone);
    const State back = Panel::toState (0, cs.setup);
    EXPECT_EQ (back.speaker, "");
    EXPECT_EQ (back.room, "");
    EXPECT_EQ (back.cone, "paper");
    EXPECT_EQ (back.micA.x, static_cast<double> (0.1f));

    // The setup holds a horn switch and level for each microphone, but a State has just one of
    // each. toState takes those of A, so B's differing values do not appear.
    PanelSetup hornSplit;
    hornSplit.b.horn = false;
    hornSplit.b.hornDb = -12.0f;
    EXPECT_TRUE (Panel::toState (0, hornSplit).horn);
    EXPECT_EQ (Panel::toState (0, hornSplit).hornDb, 0.0);

    PanelSetup cone;
    cone.cone = true;
    // The scope opens after the setup is built, since only toState consults the catalogue here.
    // Under the bass catalogue a cone that is switched on still gives an empty name.
    CatalogScope bass (&bassCatalog());
    EXPECT_EQ (Panel::toState (0, cone).cone, "");
}

TEST_F (PanelTest, CabinetIndexOutsideTheRowsIsNoCabinet)
{
    // Valid rows are 0 to 6, so 7 is the first index past the end. An index outside is turned into
    // -1, and changed() then reports nothing because there is no cabinet to report for.
    EXPECT_EQ (Panel::toState (7, PanelSetup {}).box, "");
    EXPECT_EQ (Panel::toState (-3, PanelSetup {}).box, "");
    panel.setSetup (99, PanelSetup {});
    EXPECT_EQ (panel.chosenCab(), -1);
    panel.changed();
    EXPECT_EQ (record.count ('c'), 0);
    EXPECT_EQ (panel.hit ({500, 30}), (Hit {0, -1, -1}));
}

TEST_F (PanelTest, DistanceDragOnTheLogScale)
{
    choose ({70, 170});
    // Focus microphone A so its track answers; A stands left of centre, the track right of it.
    panel.hoverAt ({694, 121});
    ASSERT_EQ (panel.hit ({717, 100}), (Hit {11, 0, -1}));
    const float bottom = 122.0f; // track {714, 42, 6, 80}

    panel.pointerDown ({717, bottom}, false);
    panel.drag ({717, bottom - 40});
    panel.drag ({717, bottom - 80});
    panel.drag ({717, bottom - 200});
    panel.drag ({717, bottom + 50});
    panel.drag ({717, bottom - 80});
    panel.release ({717, bottom - 80});

    // The distance is 0.01 * 30^(rise / 80) metres, with the rise measured from the track's
    // bottom. Halfway, at 40 px, that is sqrt(30) / 100, about 5.5 cm rather than the 15.5 cm of a
    // linear scale. Past either end the value stays at 1 or 30 cm. The six entries match the six
    // drags: a repeated value is previewed again, and the release gives the single commit.
    const float expected[] = {0.01f, std::sqrt (30.0f) / 100.0f, 0.30f, 0.30f, 0.01f, 0.30f};
    ASSERT_EQ (record.count ('v'), 6);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NEAR (record.calls[i].setup.a.distance, expected[i], 1e-6f) << i;
    ASSERT_EQ (record.count ('c'), 1);
    EXPECT_NEAR (record.last ('c')->setup.a.distance, 0.30f, 1e-6f);
}

TEST_F (PanelTest, FilterSlopesStepAndClamp)
{
    choose ({70, 170});
    panel.pointerDown ({50, 260}, false); // EQ on
    ASSERT_TRUE (panel.setup.eq.on);
    ASSERT_EQ (panel.hit ({38, 350}), (Hit {27, -1, 0}));

    struct Step
    {
        float dy;
        int slope;
    };
    // The slopes run 6, 12, 24, 48 and the drag starts from 12. Travel counts from the press, not
    // from the previous drag, which is why dy 0 after -200 gives 12 again. Upwards is steeper, and
    // beyond the last slope further travel changes nothing.
    const Step steps[] = {{-14, 24}, {-56, 48}, {-200, 48}, {0, 12}, {28, 6}, {100, 6}};
    panel.pointerDown ({38, 350}, false);
    for (const auto& s : steps)
    {
        panel.drag ({38, 350 + s.dy});
        EXPECT_EQ (panel.setup.eq.highPassSlope, s.slope) << s.dy;
        EXPECT_EQ (panel.setup.eq.highPass, 0.0) << "the left 3 px keep the filter off";
    }
    // Across the plot the corner follows the frequency axis, clamped to the high-pass range.
    const float x100 = 36.0f + 912.0f * std::log (100.0f / 30.0f) / std::log (400.0f);
    panel.drag ({x100 + 2.0f, 350}); // the press took the line 2 px left of the pointer
    EXPECT_EQ (panel.setup.eq.highPass, 100.0);
    // Pixel 700 corresponds to roughly 2300 Hz, well above the high-pass limit, so the corner is
    // held at 800.
    panel.drag ({700, 350});
    EXPECT_EQ (panel.setup.eq.highPass, 800.0);
    panel.release ({700, 350});
    EXPECT_EQ (record.count ('c'), 2); // the switch and the end of the drag
}

TEST_F (PanelTest, WheelStepsPreviewAndCommitOnce)
{
    choose ({70, 170});
    panel.pointerDown ({50, 260}, false);
    record.calls.clear();
    // The handle of the second bell: 800 Hz on the logarithmic axis, about x 535.8, and the 0 dB
    // line a third of the way down the plot.
    const Panel::Point band {36.0f + 912.0f * std::log (800.0f / 30.0f) / std::log (400.0f), 247.0f + 205.0f / 3.0f};
    ASSERT_EQ (panel.hit (band), (Hit {28, -1, 1}));

    double t = 11.0;
    tickAt (t);
    for (int i = 0; i < 5; ++i)
    {
        panel.wheel (band, 0.1f);
        t += 0.03;
        tickAt (t);
    }
    EXPECT_EQ (record.count ('v'), 5);
    EXPECT_EQ (record.count ('c'), 0);
    // The fifth wheel step fell at 11.12 s, one 0.03 s tick before t. The commit waits for about
    // 0.4 s of quiet after the latest step. At 11.51 s the first step is already 0.51 s old and
    // nothing may be reported yet, so each step must restart the wait. The tick at 11.72 s checks
    // that no second commit follows.
    const double lastStep = t - 0.03;
    tickAt (lastStep + 0.39);
    EXPECT_EQ (record.count ('c'), 0);
    tickAt (lastStep + 0.41);
    tickAt (lastStep + 0.6);
    ASSERT_EQ (record.count ('c'), 1);
    // 1 x 2^0.4 five times, each step rounded to 0.01.
    double q = 1.0;
    // Follows the same rounding as the panel: 1, 1.32, 1.74, 2.30, 3.03, 4.00. A tick of 0.1
    // multiplies q by 2^0.4, about 1.32.
    for (int i = 0; i < 5; ++i)
        q = std::round (q * std::pow (2.0, 0.4) * 100.0) / 100.0;
    EXPECT_DOUBLE_EQ (record.last ('c')->setup.eq.bells[1].q, q);
}

TEST_F (PanelTest, DefaultArmsLapsesAndResets)
{
    choose ({70, 170});
    // Written straight into the setup, so it causes no report. It gives the reset something to
    // undo, as the expected setup below has the default blend.
    panel.setup.blend = 0.8f;
    const Panel::Point button {900, 460};

    click (button);
    EXPECT_TRUE (panel.defaultArmed());
    tickAt (12.99);
    EXPECT_TRUE (panel.defaultArmed());
    tickAt (13.0);
    EXPECT_FALSE (panel.defaultArmed()) << "lapses after 3 s";

    click (button);
    click ({10, 100}); // anywhere else disarms
    EXPECT_FALSE (panel.defaultArmed());
    EXPECT_EQ (record.count ('c'), 0);

    // The first click only arms the button and the second carries out the reset. The result is not
    // a bare PanelSetup: the chosen cabinet's row supplies the model "sm57" and the horn switched
    // off.
    click (button);
    click (button);
    EXPECT_FALSE (panel.defaultArmed());
    ASSERT_EQ (record.count ('c'), 1);
    PanelSetup expected;
    expected.a.model = "sm57";
    expected.a.horn = false;
    EXPECT_EQ (record.last ('c')->setup, expected);
}

TEST_F (PanelTest, ModelRowsSwitchMicrophones)
{
    choose ({70, 170});
    const Panel::Point bRibbon {900, 125}, aSm57 {500, 30};

    click (bRibbon);
    EXPECT_TRUE (panel.setup.bOn);
    EXPECT_EQ (panel.setup.b.model, "ribbon");

    click (aSm57); // both on: the current model's row switches A off
    EXPECT_FALSE (panel.setup.aOn);

    // A snapshot taken while only B is on. The third click must leave everything equal to it, so
    // that one microphone remains on, and yet add a third report.
    const PanelSetup before = panel.setup;
    click (bRibbon); // only B on: it stays on and the unchanged setup is reported
    EXPECT_TRUE (panel.setup.bOn);
    EXPECT_EQ (panel.setup, before);
    ASSERT_EQ (record.count ('c'), 3);
    EXPECT_EQ (record.last ('c')->setup, before);
}

TEST_F (PanelTest, TurningOnBNearAMovesIt)
{
    choose ({70, 170});
    // Puts B close to A while B is still off. Switching it on moves it to (0.4, 0), on the other
    // side of the centre, so the two do not lie on top of each other.
    panel.setup.b.x = -0.2f;
    panel.setup.b.y = 0.1f;
    panel.switchOn (1);
    EXPECT_FLOAT_EQ (panel.setup.b.x, 0.4f);
    EXPECT_EQ (panel.setup.b.y, 0.0f);
}

TEST_F (PanelTest, CabinetChangeKeepsWhatWasHeard)
{
    choose ({70, 170});
    EXPECT_EQ (panel.chosenCab(), 0);
    EXPECT_EQ (panel.setup.a.model, "sm57");
    EXPECT_FALSE (panel.setup.a.horn) << "a first choice takes the row's horn switch";

    click ({180, 200});
    ASSERT_EQ (record.count ('c'), 1);
    const auto& change = *record.last ('c');
    EXPECT_EQ (change.cab, 1);
    EXPECT_EQ (change.setup.back, backClosed);
    EXPECT_EQ (change.setup.speaker, 0);

    // The earlier reference named change points into record.calls. It must not be read after a
    // click that adds a report, as the vector may then have moved.
    click ({180, 200}); // the chosen picture again: nothing
    EXPECT_EQ (record.count ('c'), 1);
}

TEST_F (PanelTest, StillPressOnAMicrophoneReportsNothing)
{
    choose ({70, 170});
    const PanelSetup before = panel.setup;
    // The press starts a drag, but without movement the release ends it with neither a preview nor
    // a commit.
    click ({694, 121});
    EXPECT_TRUE (record.calls.empty());
    EXPECT_EQ (panel.setup, before);
    EXPECT_FALSE (panel.isDragging());
}

TEST_F (PanelTest, SettingHandedInDuringADragIsKept)
{
    choose ({70, 170});
    PanelSetup incoming;
    incoming.blend = 0.9f;
    incoming.a.model = "u87";

    // A press on a microphone that never moves: the handed-in setting is shown afterwards.
    panel.pointerDown ({694, 121}, false);
    // While a drag runs, a handed-in setting is only held back. The release applies it if the drag
    // edited nothing, and drops it otherwise. Applying it is not reported, since it came from
    // outside.
    panel.setSetup (2, incoming);
    EXPECT_EQ (panel.chosenCab(), 0) << "not applied while the drag runs";
    panel.release ({694, 121});
    EXPECT_EQ (panel.chosenCab(), 2);
    EXPECT_EQ (panel.setup, incoming);
    EXPECT_TRUE (record.calls.empty());

    // A drag that edits wins; its commit tells the editor.
    PanelSetup both;
    both.bOn = true;
    panel.setSetup (0, both);
    panel.pointerDown ({700, 222}, false); // blend bar
    ASSERT_TRUE (panel.isDragging());
    panel.setSetup (2, incoming);
    panel.drag ({717, 222});
    panel.release ({717, 222});
    EXPECT_EQ (panel.chosenCab(), 0);
    ASSERT_EQ (record.count ('c'), 1);
    // The blend follows the pointer's absolute place on the bar, not its travel since the press at
    // 700: 103 of 206 px is 0.5.
    EXPECT_NEAR (record.last ('c')->setup.blend, (717.0f - 614.0f) / 206.0f, 1e-6f);
}

TEST_F (PanelTest, FredPutsBothMicrophonesOnTheSideOfA)
{
    choose ({70, 170});
    // Both microphones take A's side of the centre. A stands on the left, so both get x -0.25. The
    // result goes to the preset hook alone and does not count as an ordinary change.
    click ({500, 170}); // without FIND the button moves up to its place
    ASSERT_EQ (record.count ('p'), 1);
    const PanelSetup& s = record.last ('p')->setup;
    EXPECT_EQ (s.a.x, -0.25f);
    EXPECT_EQ (s.b.x, -0.25f);
    EXPECT_EQ (s.b.angle, 45.0f);
    EXPECT_TRUE (s.aOn && s.bOn);
    EXPECT_EQ (record.count ('c'), 0);
}

TEST_F (PanelTest, HelpTextWrapsIntoParagraphs)
{
    const auto lines = Panel::wrapHelp (guitarCatalog().help, "comb", 886.0f);
    ASSERT_FALSE (lines.empty());
    // rfind with position 0 only tries the very start, so a result of 0 means the line begins with
    // these words.
    EXPECT_EQ (lines.front().rfind ("When two mics", 0), 0u);
    int blanks = 0;
    for (const auto& line : lines)
    {
        blanks += line.empty() ? 1 : 0;
        EXPECT_FALSE (! line.empty() && line.front() == '#');
        // A single word wider than the limit stays whole on its own line, so only lines with a
        // space in them are bound to fit. Under the stub measure 886 px holds 113 bytes at size
        // 13.
        if (line.find (' ') != std::string::npos)
        {
            EXPECT_LE (Panel::textWidth (line, 13.0f, 0.0f), 886.0f) << line;
        }
    }
    EXPECT_EQ (blanks, 2);
    EXPECT_TRUE (Panel::wrapHelp (guitarCatalog().help, "other", 886.0f).empty());
    // A width of 1 px forces each word onto its own line. The case also covers runs of spaces, a
    // carriage return and the blank line kept between paragraphs.
    EXPECT_EQ (Panel::wrapHelp ("[k]\n  one   two \r\n\nthree", "k", 1.0f),
               (std::vector<std::string> {"one", "two", "", "three"}));
}

// Long seeded runs of arbitrary pointer events, sizes and handed-in settings: the panel never
// reads outside its catalogue and its own edits keep every value in its range.
TEST_F (PanelTest, ArbitraryEventsKeepTheSetupInRange)
{
    panel.onDownload = [] {};
    panel.onFormats = [] {};
    panel.onFind = [] (int, PanelSetup) {};
    panel.onClose = [] {};
    // The fixed seed makes a failing step repeatable. The generator's numbers are the same
    // everywhere, but the standard leaves the float distribution to the library, so another
    // library may take a different path.
    std::mt19937 random (7);
    auto uniform = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); };
    const std::pair<int, int> sizes[] = {{960, 472}, {960, 446}, {400, 200}, {1600, 900}};
    double t = 20.0;
    for (int step = 0; step < 40000; ++step)
    {
        const float w = static_cast<float> (panel.width());
        const float h = static_cast<float> (panel.height());
        // Reaches 40 px beyond each edge to include points outside the panel. The braces guarantee
        // that x is drawn before y, which a plain function call would not.
        const Panel::Point p {uniform (-40.0f, w + 40.0f), uniform (-40.0f, h + 40.0f)};
        switch (random() % 12)
        {
            case 0: case 1: panel.pointerDown (p, random() % 8 == 0); break;
            case 2: case 3: case 4: panel.drag (p); break;
            case 5: panel.release (p); break;
            case 6: panel.hoverAt (p); break;
            case 7: panel.wheel (p, uniform (-3.0f, 3.0f)); break;
            case 8: panel.doubleClick (p); break;
            case 9: t += uniform (0.0f, 0.2f); tickAt (t); break;
            // Indices run from -3 to 10, past both ends of the seven rows. The setup handed in is
            // always the default one, so a value out of range below can only come from the panel's
            // own edits.
            case 10: if (random() % 20 == 0) panel.setSetup (static_cast<int> (random() % 14) - 3, PanelSetup {}); break;
            default:
                if (random() % 50 == 0)
                {
                    const auto [sw, sh] = sizes[random() % 4];
                    panel.setSize (sw, sh);
                }
                else
                {
                    panel.leave();
                }
                break;
        }

        const PanelSetup& s = panel.setup;
        ASSERT_GE (panel.chosenCab(), -1);
        ASSERT_LT (panel.chosenCab(), 7);
        ASSERT_TRUE (s.speaker >= -1 && s.speaker < 6) << step;
        ASSERT_EQ (s.room, -1);
        ASSERT_TRUE (s.back >= -1 && s.back <= 3) << step;
        ASSERT_TRUE (s.blend >= 0.0f && s.blend <= 1.0f) << step;
        ASSERT_TRUE (s.shift >= -1.0f && s.shift <= 1.0f) << step;
        for (const auto* m : {&s.a, &s.b})
        {
            ASSERT_TRUE (m->angle >= 0.0f && m->angle <= 60.0f) << step;
            // The small allowances cover float rounding at the ends of the logarithmic scale and
            // on the circle of radius 1.1 that bounds each microphone's position.
            ASSERT_TRUE (m->distance >= 0.01f - 1e-6f && m->distance <= 0.30f + 1e-6f) << step;
            ASSERT_LE (std::hypot (m->x, m->y), 1.1f + 1e-5f) << step;
        }
        for (int slope : {s.eq.highPassSlope, s.eq.lowPassSlope})
            ASSERT_TRUE (slope == 6 || slope == 12 || slope == 24 || slope == 48) << step;
        // 0 means the filter is off, so it is accepted beside the range of the corner frequency.
        ASSERT_TRUE (s.eq.highPass == 0.0 || (s.eq.highPass >= 30.0 && s.eq.highPass <= 800.0)) << step;
        ASSERT_TRUE (s.eq.lowPass == 0.0 || (s.eq.lowPass >= 800.0 && s.eq.lowPass <= 12000.0)) << step;
        for (const auto& bell : s.eq.bells)
        {
            ASSERT_TRUE (bell.hz >= 30.0 && bell.hz <= 12000.0) << step;
            ASSERT_TRUE (bell.db >= -15.0 && bell.db <= 15.0) << step;
            ASSERT_TRUE (bell.q >= 0.3 && bell.q <= 8.0) << step;
        }
    }
    // The run must have reached the edits, not only empty space.
    EXPECT_GT (record.count ('c'), 100);
    EXPECT_GT (record.count ('v'), 50);
}

TEST (PanelText, DistanceAndFrequency)
{
    // The value is rounded to whole centimetres before the unit is chosen, so 0.996 becomes 100 cm
    // and prints as "1.0 m", while 0.994 stays at 99 cm. Metres are cut to one decimal, not
    // rounded: 1.29 gives "1.2 m".
    const std::pair<double, const char*> distances[] = {
        {0.05, "5 cm"}, {0.3, "30 cm"}, {0.994, "99 cm"}, {0.996, "1.0 m"}, {1.25, "1.2 m"}, {1.29, "1.2 m"},
        {std::nan (""), "0 cm"},
    };
    for (const auto& [m, text] : distances)
        EXPECT_EQ (Panel::distanceText (m), text) << m;

    // Here the unit is chosen before rounding, the other way round from distances: 999.6 is below
    // 1000 and prints as "1000 HZ". From 10 kHz on one decimal is dropped, which keeps three
    // digits.
    const std::pair<float, const char*> freqs[] = {
        {250.0f, "250 HZ"}, {3500.0f, "3.50 KHZ"}, {12000.0f, "12.0 KHZ"}, {999.4f, "999 HZ"},
        {999.6f, "1000 HZ"}, {1000.0f, "1.00 KHZ"}, {9990.0f, "9.99 KHZ"}, {10000.0f, "10.0 KHZ"},
    };
    for (const auto& [hz, text] : freqs)
        EXPECT_EQ (Panel::freqText (hz), text) << hz;
}
} // namespace
} // namespace ravik
