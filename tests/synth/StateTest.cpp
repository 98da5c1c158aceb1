/*
 * Pins the values of a freshly built State and of the default preset, which differ, and the
 * meaning of State equality.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

#include <limits>

using ravik::State;

TEST (State, DefaultConstructedHoldsTheDocumentedDefaults)
{
    const State s;
    EXPECT_TRUE (s.box.empty());
    // A default State holds -1 here and the preset 0; the two count as different, even for the
    // same box.
    EXPECT_EQ (s.back, -1);
    EXPECT_EQ (s.micA, (State::Mic {true, "", -0.3, 0.0, 0.05, 0.0}));
    EXPECT_EQ (s.micB, (State::Mic {false, "u87", 0.4, 0.0, 0.25, 0.0}));
    EXPECT_EQ (s.blend, 0.5);
    EXPECT_TRUE (s.align);
    EXPECT_FALSE (s.invert);
    EXPECT_EQ (s.shift, 0.0);
    EXPECT_FALSE (s.eq.on);
    EXPECT_EQ (s.eq.highPassSlope, 12);
    EXPECT_EQ (s.eq.lowPassSlope, 12);
    EXPECT_EQ (s.eq.bells[0], (State::Bell {250, 0, 1}));
    EXPECT_EQ (s.eq.bells[1], (State::Bell {800, 0, 1}));
    EXPECT_EQ (s.eq.bells[2], (State::Bell {3500, 0, 1}));
}

TEST (State, DefaultPresetIsTheHandBuiltDefault)
{
    State hand;
    hand.box = "4x12-closed";
    hand.back = 0;
    hand.micA = {true, "sm57", -0.3, 0, 0.03, 0};
    hand.micB = {false, "ribbon", 0.4, 0, 0.1, 0};
    hand.blend = 0.35;
    EXPECT_EQ (ravik::defaultPresetState(), hand);
    EXPECT_EQ (ravik::defaultPresetState(), ravik::defaultPresetState());
    EXPECT_NE (ravik::defaultPresetState(), State {});
}

TEST (State, EqualityIsExact)
{
    const State base = ravik::defaultPresetState();
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*edit) (State&);
        bool equal;
    };
    const Case cases[] = {
        {"copy", [] (State&) {}, true},
        {"negative zero horn level", [] (State& s) { s.hornDb = -0.0; }, true},
        {"third bell q", [] (State& s) { s.eq.bells[2].q = 1.5; }, false},
        {"mic B model case", [] (State& s) { s.micB.model = "Ribbon"; }, false},
        {"own back spelled out", [] (State& s) { s.back = -1; }, false},
        {"box case", [] (State& s) { s.box = "4X12-closed"; }, false},
    };
    for (const auto& c : cases)
    {
        State s = base;
        c.edit (s);
        EXPECT_EQ (s == base, c.equal) << c.name;
    }

    State nan = base;
    // NaN is unequal to itself, so a State holding one differs even from its own copy. Code that
    // uses equality to detect changes would see one each time.
    nan.blend = std::numeric_limits<double>::quiet_NaN();
    const State copy = nan;
    EXPECT_FALSE (nan == copy);
}
