#pragma once

#include "synth/Response.h"
#include "synth/Spectral.h"

#include <array>
#include <complex>
#include <cstddef>
#include <vector>

namespace ravik::synth
{
// One mirror image of a coordinate between two walls.
struct AxisImage
{
    double position = 0.0;
    int lowHits = 0;
    int highHits = 0;
};

// The six walls of a room, in model coordinates.
struct RoomWalls
{
    double left = 0.0, right = 0.0;    // x
    double floor = 0.0, ceiling = 0.0; // y
    double back = 0.0, front = 0.0;    // z
};

// An image source: where it is, which way it faces (+1 toward +z), how many reflections
// off the side walls, ceiling, back and front it took and how many off the floor.
struct RoomImage
{
    Vec3 position;
    double facing = 1.0;
    int reflections = 0;
    int floorReflections = 0;
};

std::array<AxisImage, 5> axisImages(double a, double lo, double hi);
RoomWalls roomWallsOf(const Cab& cab);
// The images up to second order of a source at (x, y, z), without the source itself and
// without its lone floor bounce (the model's own floor image covers that).
std::vector<RoomImage> roomImages(const RoomWalls& walls, double x, double y, double z, double facing);

// The microphone's pickup of all images of one source at f Hz; ka is the source's
// piston size in wavelengths, t0 the render's time origin.
std::complex<double> imageSum(const Cab& cab, const MicRecord& mic, double t0,
                              const std::vector<RoomImage>& images, double ka, double f);

// The two reverberant tails (low and high absorption) of a render of n bins; silent for a
// room without volume, empty for an n that is no transform size.
struct RoomTails
{
    Spectrum low;
    Spectrum high;
};
RoomTails roomTails(const Cab& cab, const MicRecord& mic, std::size_t n);

// Upper bound on the samples a room's tail is made of: a room section with an absurd
// length would otherwise make the render run without bound.
inline constexpr double maxRoomTailSeconds = 60.0;
} // namespace ravik::synth
