#pragma once

#include "synth/State.h"
#include "synth/Table.h"

#include <cstddef>
#include <functional>

namespace ravik::synth
{
// A microphone place: x and y in speaker radii, distance in metres in front of the cap
// plane, and microphone B's time shift in ms (0 from the single-microphone search).
struct Place
{
    double x = 0.0;
    double y = 0.0;
    double distance = 0.0;
    double shift = 0.0;
};

// Called once per scored candidate, from the worker that scored it: several threads at
// once, in no fixed order.
using PlaceProgress = std::function<void(const Place&, double)>;

// How many candidates a search scored; for callers that show or test its coverage.
struct SearchCounts
{
    std::size_t grid = 0;
    std::size_t refined = 0;
};

// The place near the heard microphone whose response has no pit deeper than the
// cabinet's red threshold, the nearest such; else the one with the shallowest excess.
// `workers` 0 uses the hardware's concurrency (at most 32). When nothing could be scored
// (cancelled at once, unknown cabinet) the microphone's own place is returned.
Place smoothPlaceForMic(const Table& table, const State& s, std::size_t length, const PlaceProgress& progress,
                        std::size_t workers = 0, SearchCounts* counts = nullptr);

// The place and time shift of microphone B beside microphone A with the least comb
// cancellation in the blend. With `refine`, places around the four best are tried until
// 2 s after the call began. When nothing was scored, B's own place with shift 0.
Place quietPlaceForB(const Table& table, const State& s, const PlaceProgress& progress, bool refine,
                     std::size_t workers = 0, SearchCounts* counts = nullptr);
} // namespace ravik::synth
