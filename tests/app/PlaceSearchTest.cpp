// The position search as the editor runs it: when a found place is applied and when it is
// dropped, the marks on the speaker view, edits made while a search runs, a newer search
// stopping an older one, and the button pressed right after a preset was applied.
#include "EditorTestSupport.h"

#include "state/Catalog.h"

namespace ravik::app
{
namespace
{
using tessaly::test::pumpUntil;

struct Search : ::testing::Test, test::SessionRig
{
    void TearDown() override { EXPECT_TRUE(access.settle(60000)); }

    PlaceResult result(const State& searched, synth::Place place)
    {
        return {&editor, access.alive(), searched, place, access.searchSerial()};
    }
    Panel& panel() { return access.picker().model(); }
};

// One microphone on the 1x12 whose place has a dip the search moves it away from.
State dipped()
{
    auto s = defaultPresetState();
    s.box = "1x12-open";
    s.micA.x = 0.5;
    s.micA.distance = 0.02;
    return s;
}

TEST_F(Search, AFoundPlaceIsAppliedOnlyWhileWhatWasSearchedIsUnchanged)
{
    const synth::Place place{0.11, -0.07, 0.042, 0.3};
    using Edit = std::function<void(State&)>;
    struct Case
    {
        const char* name;
        bool bOn, aOn; // the searched setting's switches
        Edit edit;     // what the user changed while the search ran
        bool applied;
    };
    const float step = 1e-6f; // one float step and more at these values
    const Case cases[] = {
        {"nothing changed", false, true, [](State&) {}, true},
        {"the EQ changed", false, true,
         [](State& s)
         {
             s.eq.on = true;
             s.eq.bells[1].db = 4.5;
         },
         true},
        {"blend, room and back changed", false, true,
         [](State& s)
         {
             s.blend = 0.8;
             s.room = "studio";
             s.back = backOpen;
         },
         true},
        {"the other microphone moved", false, true, [](State& s) { s.micB.x = 0.7; }, true},
        {"the place as the panel holds it", false, true,
         [](State& s)
         {
             s.micA.x = static_cast<float>(s.micA.x);
             s.micA.distance = static_cast<float>(s.micA.distance);
         },
         true},
        {"moved across", false, true, [=](State& s) { s.micA.x += step; }, false},
        {"moved up", false, true, [](State& s) { s.micA.y = 0.2; }, false},
        {"moved nearer", false, true, [](State& s) { s.micA.distance = 0.021; }, false},
        {"turned", false, true, [](State& s) { s.micA.angle = 15.0; }, false},
        {"another model", false, true, [](State& s) { s.micA.model = "ribbon"; }, false},
        {"another box", false, true, [](State& s) { s.box = "4x12-closed"; }, false},
        {"the second microphone switched on", false, true, [](State& s) { s.micB.on = true; }, false},
        {"the searched microphone switched off", false, true, [](State& s) { s.micA.on = false; }, false},
        {"two microphones, A moved", true, true, [](State& s) { s.micA.x = 0.0; }, true},
        {"two microphones, B turned", true, true, [](State& s) { s.micB.angle = 30.0; }, false},
        {"two microphones, A switched off", true, true, [](State& s) { s.micA.on = false; }, false},
        {"B alone, nothing changed", true, false, [](State&) {}, true},
        {"B alone, B moved", true, false, [](State& s) { s.micB.distance = 0.2; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto searched = dipped();
        searched.micA.on = c.aOn;
        searched.micB.on = c.bOn;
        searched.shift = -0.2;
        access.applyState(searched);
        auto now = searched;
        c.edit(now);
        access.applyState(now);
        panel().searching = true;

        const bool both = c.aOn && c.bOn;
        MainComponent::applyFoundPlace(result(searched, place));

        auto expected = now;
        if (c.applied)
        {
            auto& mic = both || !c.aOn ? expected.micB : expected.micA;
            mic.x = place.x;
            mic.y = place.y;
            mic.distance = place.distance;
            if (both)
                expected.shift = place.shift; // only B's search finds a time shift
        }
        EXPECT_EQ(access.state(), expected);
        // Applied or not, the marks begin to fade.
        EXPECT_FALSE(panel().searching);
        EXPECT_EQ(panel().trailFadeStart, -1.0);
    }

    // A result of a search that a newer one replaced, and one for an editor that is gone.
    const auto s = dipped();
    access.applyState(s);
    auto stale = result(s, place);
    stale.serial = access.searchSerial() + 1;
    MainComponent::applyFoundPlace(stale);
    EXPECT_EQ(access.state(), s);
    auto gone = result(s, place);
    gone.editor = nullptr;
    gone.alive = std::make_shared<int>(0);
    MainComponent::applyFoundPlace(gone);
    MainComponent::showSearchPoint({nullptr, gone.alive, place, -3.0});
    EXPECT_EQ(access.state(), s);
}

TEST_F(Search, MarksAtOnePlaceMergeKeepingTheBetterScore)
{
    panel().trail = {{0.9f, 0.9f, -1.0f}}; // the previous search's
    panel().searching = false;
    struct Report
    {
        double x, y, distance, score;
    };
    const Report reports[] = {
        {0.3, 0.15, 0.03, -12.0},      {0.3, 0.15, 0.05, -3.0}, // the same x and y at another distance
        {0.3005, 0.1495, 0.03, -20.0}, // within 0.001: merged, the better score stays
        {0.302, 0.15, 0.03, -5.0},     // 0.002 away: a mark of its own
        {-0.45, 0.0, 0.02, 0.0},
    };
    for (const auto& r : reports)
        MainComponent::showSearchPoint({&editor, access.alive(), {r.x, r.y, r.distance, 0.0}, r.score});
    ASSERT_EQ(panel().trail.size(), 3u);
    EXPECT_EQ(panel().trail[0].x, 0.3f);
    EXPECT_EQ(panel().trail[0].weight, -3.0f);
    EXPECT_EQ(panel().trail[1].x, 0.302f);
    EXPECT_EQ(panel().trail[1].weight, -5.0f);
    EXPECT_EQ(panel().trail[2].weight, 0.0f);
    EXPECT_TRUE(panel().searching);
    EXPECT_EQ(panel().trailAlpha, 1.0f);

    // The next search's first report wipes these.
    MainComponent::applyFoundPlace(result(dipped(), {}));
    MainComponent::showSearchPoint({&editor, access.alive(), {0.1, 0.1, 0.03, 0.0}, -1.0});
    ASSERT_EQ(panel().trail.size(), 1u);
    EXPECT_EQ(panel().trail[0].x, 0.1f);
}

TEST_F(Search, TheButtonMovesTheMicrophoneAndAnEqEditMadeMeanwhileSurvives)
{
    const CatalogScope scope(&guitarCatalog());
    // The setting applied as a preset is: doubles that the panel holds as floats.
    const auto s = dipped();
    const auto shown = CabPicker::toSetup(s);
    const auto found =
        synth::smoothPlaceForMic(synth::parseTable(), CabPicker::toState(shown.cab, shown.setup), 16384, {});
    ASSERT_NE(found.y, s.micA.y) << "the search should move this microphone";
    for (const bool editEq : {false, true})
    {
        SCOPED_TRACE(editEq ? "EQ edited while searching" : "right after the preset");
        access.applyState(s);
        ASSERT_TRUE(access.settle());
        auto& picker = access.picker();
        picker.onFind(picker.chosenCab(), picker.currentSetup());
        ASSERT_TRUE(pumpUntil([&] { return panel().searching; }, 30000));
        if (editEq)
        {
            panel().setup.eq.on = true;
            panel().setup.eq.bells[0].db = -6.0;
            panel().changed();
            ASSERT_TRUE(access.state().eq.on);
        }
        const auto before = access.state();
        ASSERT_TRUE(pumpUntil([&] { return !panel().searching; }, 60000));
        auto expected = before;
        expected.micA.x = found.x;
        expected.micA.y = found.y;
        expected.micA.distance = found.distance;
        EXPECT_EQ(access.state(), expected);
        EXPECT_FALSE(panel().trail.empty());
    }
}

TEST_F(Search, ANewerSearchStopsTheOneRunning)
{
    // The voicing changes what the search finds but not whether its result applies: the
    // first search's answer would still be taken if it were not stopped.
    const CatalogScope scope(&guitarCatalog());
    const auto first = dipped();
    auto second = first;
    second.speaker = "bright";
    const auto& table = synth::parseTable();
    const auto secondFound = synth::smoothPlaceForMic(table, second, 16384, {});
    ASSERT_NE(synth::smoothPlaceForMic(table, first, 16384, {}).y, secondFound.y);

    access.applyState(first);
    access.findPlace(first, true);
    ASSERT_TRUE(pumpUntil([&] { return !panel().trail.empty(); }, 30000));
    access.applyState(second);
    const auto firstStop = access.searchStop();
    access.findPlace(second, true);
    EXPECT_TRUE(firstStop->load());
    EXPECT_FALSE(access.searchStop()->load());
    ASSERT_TRUE(access.settle(60000));
    auto expected = second;
    expected.micA.x = secondFound.x;
    expected.micA.y = secondFound.y;
    expected.micA.distance = secondFound.distance;
    EXPECT_EQ(access.state(), expected);
}

TEST_F(Search, SwitchingTheSecondMicrophoneOnFindsItsPlaceAndShift)
{
    const CatalogScope scope(&guitarCatalog());
    access.applyState(defaultPresetState());
    ASSERT_TRUE(access.settle());
    const int before = access.searchSerial();
    panel().setup.bOn = true;
    panel().changed();
    EXPECT_EQ(access.searchSerial(), before + 1);
    const auto switched = access.state();
    ASSERT_TRUE(access.settle(60000));

    const auto found = synth::quietPlaceForB(synth::parseTable(), switched, {}, false);
    auto expected = switched;
    expected.micB.x = found.x;
    expected.micB.y = found.y;
    expected.micB.distance = found.distance;
    expected.shift = found.shift;
    EXPECT_EQ(access.state(), expected);
    EXPECT_EQ(access.state().micA, switched.micA);
}
} // namespace
} // namespace ravik::app
