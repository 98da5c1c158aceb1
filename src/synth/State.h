#pragma once

#include <array>
#include <string>

namespace ravik
{
// The values of State::back.
enum BackKind : int
{
    backOwn = -1, // the back the cabinet's data gives it
    backClosed = 0,
    backPorted = 1,
    backOpen = 2,
    backHalf = 3,
};

// The complete user setting of one guitar cabinet: a plain value, copied freely and
// across threads. Ranges are enforced where values enter (TOML reader, panel), not here.
// Equality is exact: doubles by ==, so 0.0 equals -0.0 and a NaN equals nothing; texts
// byte for byte.
struct State
{
    struct Mic
    {
        bool on = true;
        std::string model;     // empty: the cabinet's own microphone
        double x = -0.3;       // across the baffle, in speaker radii from the first speaker's centre
        double y = 0.0;        // up the baffle, same units
        double distance = 0.05; // metres in front of the cap plane
        double angle = 0.0;    // axis tilt, degrees

        bool operator== (const Mic&) const = default;
    };

    struct Bell
    {
        double hz;
        double db;
        double q;

        bool operator== (const Bell&) const = default;
    };

    struct Eq
    {
        bool on = false;
        double highPass = 0.0; // Hz, 0 = off
        double lowPass = 0.0;  // Hz, 0 = off
        int highPassSlope = 12; // dB per octave: 6, 12, 24 or 48
        int lowPassSlope = 12;
        std::array<Bell, 3> bells {{{250.0, 0.0, 1.0}, {800.0, 0.0, 1.0}, {3500.0, 0.0, 1.0}}};

        bool operator== (const Eq&) const = default;
    };

    std::string box;     // cabinet id, e.g. "4x12-closed"
    int back = backOwn;  // a BackKind value
    std::string speaker; // voicing id; empty keeps the cabinet's own
    bool wall = false;
    std::string cone;    // cone variant id; empty keeps the voicing's own
    std::string room;    // room id; empty: no room
    bool horn = true;
    double hornDb = 0.0; // added to the cabinet's horn level
    Mic micA;
    Mic micB {false, "u87", 0.4, 0.0, 0.25, 0.0};
    double blend = 0.5;  // share of microphone B, 0..1
    bool align = true;
    bool invert = false;
    double shift = 0.0;  // microphone B's time shift, ms
    Eq eq;

    bool operator== (const State&) const = default;
};

// The setting of the "Default" preset; a fresh value on every call.
State defaultPresetState();
} // namespace ravik
