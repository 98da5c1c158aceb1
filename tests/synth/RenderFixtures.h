#pragma once

// What the render tests share: the cap microphone, the built-in data with synthetic
// sections after it, a peak measure.

#include "synth/CabSynth.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace renderfixtures
{
using namespace ravik::synth;

inline const char* const builtInBoxes[] = {"4x12-closed", "2x12-vertical", "2x12-open", "1x12-open",
                                           "4x10-open",   "2x10-open",     "1x10-open"};

inline MicSetup capSetup()
{
    MicSetup m;
    m.x = -0.3;
    m.distance = 0.03;
    return m;
}

// The built-in data with synthetic sections after it: a horn of each level rule and a
// room, which no built-in cabinet has.
inline const Table& extendedTable()
{
    static const Table table = []
    {
        std::ifstream in(TESSALY_SOURCE_DIR "/src/data/cabinets.txt", std::ios::binary);
        std::string text{std::istreambuf_iterator<char>(in), {}};
        text +=
            "\n[horned cap]\ninherit = 2x12-open cap\nhorn = present\nhorn_xy = 0.2/0.2\n"
            "horn_attenuator_db = -3\nhorn_response_eq = 6000/2/3\n"
            "[horned-at-mic cap]\ninherit = horned cap\nhorn_at_mic_db = -8\n"
            "[roomy cap]\ninherit = 1x12-open cap\nroom_width_m = 4\nroom_length_m = 5\nroom_height_m = 2.8\n"
            "room_back_m = 1.2\nroom_side_m = 0.3\nroom_absorption = 0.25\nroom_absorption_high = 0.6\n"
            "room_tail = 1\nlength_ms = 400\n";
        return parseText(text);
    }();
    return table;
}

inline double peakOf(const std::vector<double>& v)
{
    double p = 0;
    for (double s : v)
        p = std::max(p, std::abs(s));
    return p;
}
} // namespace renderfixtures
