/*
 * Checks how a State is reduced to a Pair of microphone setups: which microphone fills slot A,
 * when the blend survives, and which cabinet-wide and mix values come through. Each test fills a
 * State, builds a Pair from it and reads the fields back, so nothing is rendered here.
 */
#include "synth/CabSynth.h"

#include <gtest/gtest.h>

using ravik::State;
using ravik::synth::MicSetup;
using ravik::synth::Pair;

TEST(Pair, OnFlagsDecideWhoIsHeard)
{
    struct Case
    {
        const char* name;
        bool aOn, bOn;
        double stateBlend;
        double blend;
        const char* slotAModel; // whose setup fills slot A
    };
    // Only with both microphones on does the state's blend of 0.7 pass through; otherwise it drops
    // to 0. With A off and B on, B's setup must therefore sit in slot A to be heard at all. With
    // both off, slot A keeps microphone A.
    const Case cases[] = {
        {"B off", true, false, 0.7, 0.0, "sm57"},           {"A off, B on", false, true, 0.7, 0.0, "u87"},
        {"both off", false, false, 0.7, 0.0, "sm57"},       {"both on", true, true, 0.7, 0.7, "sm57"},
        {"both on, blend 0", true, true, 0.0, 0.0, "sm57"},
    };
    for (const auto& c : cases)
    {
        State s;
        s.micA = {c.aOn, "sm57", -0.3, 0.1, 0.03, 10};
        s.micB = {c.bOn, "u87", 0.4, 0.0, 0.25, 0};
        s.blend = c.stateBlend;
        const Pair p(s);
        EXPECT_EQ(p.blend, c.blend) << c.name;
        EXPECT_EQ(p.a.model, c.slotAModel) << c.name;
        EXPECT_EQ(p.b.model, "u87") << c.name;
    }
}

TEST(Pair, SlotATakesMicBWhole)
{
    State s;
    s.micA.on = false;
    // The placement has to travel with the model, or slot A would describe one microphone standing
    // where the other one is.
    s.micB = {true, "u87", 0.4, -0.2, 0.25, 30};
    const Pair p(s);
    EXPECT_EQ(p.a.x, 0.4);
    EXPECT_EQ(p.a.y, -0.2);
    EXPECT_EQ(p.a.distance, 0.25);
    EXPECT_EQ(p.a.angle, 30);
}

TEST(Pair, CabinetWideFieldsAndMixCopied)
{
    State s = ravik::defaultPresetState();
    s.horn = false;
    s.hornDb = -6;
    s.back = 2;
    s.speaker = "bright";
    s.wall = true;
    s.cone = "paper";
    s.room = "studio";
    s.invert = true;
    s.align = false;
    s.eq.highPass = 80; // EQ off, still copied
    // The state holds milliseconds and the pair seconds, sign kept: 0.5 becomes 0.0005 and -2.0
    // becomes -0.002.
    for (const double shiftMs : {0.5, -2.0})
    {
        s.shift = shiftMs;
        const Pair p(s);
        EXPECT_DOUBLE_EQ(p.delay, shiftMs / 1000.0);
        for (const MicSetup* m : {&p.a, &p.b})
        {
            EXPECT_FALSE(m->horn);
            EXPECT_EQ(m->hornDb, -6);
            EXPECT_EQ(m->back, 2);
            EXPECT_EQ(m->speaker, "bright");
            EXPECT_TRUE(m->wall);
            EXPECT_EQ(m->cone, "paper");
            EXPECT_EQ(m->room, "studio");
        }
        EXPECT_TRUE(p.invert);
        EXPECT_FALSE(p.align);
        EXPECT_EQ(p.eq, s.eq);
    }
}

TEST(Pair, DefaultMicSetup)
{
    const MicSetup m;
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.distance, 0.05);
    EXPECT_TRUE(m.horn);
    EXPECT_EQ(m.back, -1);
    EXPECT_TRUE(m.model.empty() && m.speaker.empty() && m.cone.empty() && m.room.empty());
    EXPECT_FALSE(m.wall);
}
