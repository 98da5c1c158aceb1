#pragma once

#include "synth/Cab.h"

#include <complex>

namespace ravik::synth
{
inline constexpr double speedOfSound = 343.0; // m/s, fixed throughout the model

struct Vec3
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// A microphone as the model sees it: where the capsule is and where its axis points
// (unit length, leaning toward the speaker's centre).
struct MicRecord
{
    Vec3 position;
    Vec3 axis;
};

// The microphone of a Cab: the user's place, and the data's own place that the horn's
// level rule refers to.
MicRecord micRecordOf(const Cab& cab);
MicRecord referenceMicRecordOf(const Cab& cab);

// Paths shorter than this are taken at this length: a source that sits on the capsule
// would otherwise divide by zero.
inline constexpr double minPathM = 1e-4;

// The capsule's pickup of a point source at offset (dx, dy, dz) from it, at f Hz:
// proximity effect, cardioid or figure-eight pattern and the off-axis top loss, without
// the 1/distance spreading.
std::complex<double> heard(const Cab& cab, const MicRecord& mic, double dx, double dy, double dz, double f);
} // namespace ravik::synth

namespace ravik::synth
{
// heard() split into what depends on the geometry and what on the frequency, so that a
// render can lay out the geometry once:
//   heard = (near + far * proximity(f)) * exp(lossPerShare * offAxisShare(f)).
struct HeardTerms
{
    double near = 0.0;         // pattern without the proximity effect
    double far = 0.0;          // weight of the proximity term, 1/(d + 0.02) included
    double lossPerShare = 0.0; // natural-log top loss at full off-axis share
};
HeardTerms heardTerms(const Cab& cab, const MicRecord& mic, double dx, double dy, double dz);
std::complex<double> proximity(const Cab& cab, double f);
double offAxisShare(const Cab& cab, double f);
} // namespace ravik::synth
