#pragma once

#include "synth/State.h"

#include <string>

namespace ravik::synth
{
// What the acoustic model needs for one microphone: its place, model and angle, plus
// the cabinet-wide choices. There is no on flag: who is heard is decided by Pair.
struct MicSetup
{
    double x = 0.0;         // across the baffle, speaker radii from the first speaker's centre
    double y = 0.0;         // up the baffle, same units
    double distance = 0.05; // metres in front of the cap plane
    bool horn = true;
    std::string model;  // empty: the cabinet's own microphone
    double angle = 0.0; // degrees
    double hornDb = 0.0;
    int back = backOwn; // a BackKind value
    std::string speaker;
    bool wall = false;
    std::string cone;
    std::string room;
};

// A render request for one or two microphones.
struct Pair
{
    MicSetup a;          // microphone A, or the only one heard
    MicSetup b;          // microphone B, heard only when blend > 0
    double blend = 0.0;  // share of B in the mix; 0 renders A alone
    bool align = true;   // time-align the two first arrivals
    bool invert = false; // B's polarity
    double delay = 0.0;  // B's time shift in seconds; negative shifts A instead
    State::Eq eq;        // copied whole, on or off

    Pair() = default;
    // Not explicit: a State is the request, spelled the user's way.
    Pair(const State& state);
};
} // namespace ravik::synth
