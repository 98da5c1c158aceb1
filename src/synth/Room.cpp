/*
 * Adds the room around the cabinet in two parts: early reflections as mirror images of a source,
 * and late reverberation as decaying noise. Walls are laid out from the cabinet's position, each
 * coordinate is mirrored on its own, and the combinations become image sources that imageSum adds
 * up at one frequency. The tails are built in the time domain and transformed as a whole. Their
 * noise is seeded from the microphone's place and the room's size, so equal inputs give equal
 * tails.
 */
#include "synth/Room.h"

#include "synth/Noise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik::synth
{
namespace
{
double distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

double pistonDirectivity(double x)
{
    // 2 J1(x) / x tends to 1 at zero, where the division itself would be 0/0.
    return std::abs(x) < 1e-6 ? 1.0 : 2.0 * besselJ1(x) / x;
}
} // namespace

std::array<AxisImage, 5> axisImages(double a, double lo, double hi)
{
    // The last two images hit both walls once, in either order. For a = 1 between -2 and 3 the
    // mirrored positions are -5, 5, 11 and -9.
    return {{{a, 0, 0},
             {2.0 * lo - a, 1, 0},
             {2.0 * hi - a, 0, 1},
             {a + 2.0 * (hi - lo), 1, 1},
             {a - 2.0 * (hi - lo), 1, 1}}};
}

RoomWalls roomWallsOf(const Cab& cab)
{
    RoomWalls w;
    w.left = cab.room_side_m - cab.room_width_m / 2.0;
    w.right = cab.room_side_m + cab.room_width_m / 2.0;
    // Heights count from the middle of the baffle: a baffle 0.6 m high with a gap of 0.1 m puts
    // the floor at -0.4.
    w.floor = -cab.baffleHeight / 2.0 - cab.floor_gap_m;
    w.ceiling = w.floor + cab.room_height_m;
    w.back = -cab.baffleDepth - cab.room_back_m;
    w.front = w.back + cab.room_length_m;
    return w;
}

std::vector<RoomImage> roomImages(const RoomWalls& walls, double x, double y, double z, double facing)
{
    std::vector<RoomImage> out;
    for (const auto& ix : axisImages(x, walls.left, walls.right))
        for (const auto& iy : axisImages(y, walls.floor, walls.ceiling))
            for (const auto& iz : axisImages(z, walls.back, walls.front))
            {
                const int nx = ix.lowHits + ix.highHits;
                const int nz = iz.lowHits + iz.highHits;
                const int order = nx + iy.lowHits + iy.highHits + nz;
                const bool loneFloor = nx == 0 && nz == 0 && iy.lowHits == 1 && iy.highHits == 0;
                if (order == 0 || order > 2 || loneFloor)
                    continue;
                // Each hit on the back or front wall turns the source round, so two such hits
                // restore its facing. Floor hits are kept apart because imageSum gives them their
                // own reflection factor.
                out.push_back({{ix.position, iy.position, iz.position},
                               nz % 2 == 1 ? -facing : facing,
                               nx + iy.highHits + nz,
                               iy.lowHits});
            }
    return out;
}

std::complex<double> imageSum(const Cab& cab, const MicRecord& mic, double t0,
                              const std::vector<RoomImage>& images, double ka, double f)
{
    const double omega = 2.0 * std::numbers::pi * f;
    // Absorption slides from the low to the high value between 1 and 4 kHz; at 2 kHz it is
    // halfway.
    const double alpha = cab.room_absorption + (cab.room_absorption_high - cab.room_absorption) *
                                                   std::clamp(std::log2(f / 1000.0) / 2.0, 0.0, 1.0);
    // Absorption is a share of energy, hence the root for pressure: 0.2 leaves a factor of 0.894
    // per reflection.
    const double wall = std::sqrt(1.0 - std::clamp(alpha, 0.0, 0.99));
    const double ab = std::sqrt(cab.baffleWidth * cab.baffleHeight / std::numbers::pi);
    const double rearShade = 1.0 / std::sqrt(1.0 + (omega * ab / speedOfSound) * (omega * ab / speedOfSound));
    std::complex<double> sum;
    for (const auto& image : images)
    {
        const Vec3 v{image.position.x - mic.position.x, image.position.y - mic.position.y,
                     image.position.z - mic.position.z};
        const double m = std::max(distance(image.position, mic.position), minPathM);
        const double cosine = -v.z * image.facing / m;
        // Behind the image the value at 90 degrees is held and shaded; following the sine further
        // would bring the level back up toward the rear axis.
        const double dir = cosine >= 0.0
                               ? pistonDirectivity(ka * std::sqrt(std::max(0.0, 1.0 - cosine * cosine)))
                               : pistonDirectivity(ka) * rearShade;
        const double level =
            std::pow(wall, image.reflections) * std::pow(cab.floor_reflection, image.floorReflections);
        sum += heard(cab, mic, v.x, v.y, v.z, f) * (level * dir / m) *
               std::polar(1.0, -omega * (m / speedOfSound - t0));
    }
    return sum;
}

RoomTails roomTails(const Cab& cab, const MicRecord& mic, std::size_t n)
{
    if (!isTransformSize(n))
        return {};
    RoomTails tails{Spectrum(n), Spectrum(n)};
    const double wr = cab.room_width_m, lr = cab.room_length_m, hr = cab.room_height_m;
    const double volume = wr * lr * hr;
    const double surface = 2.0 * (wr * lr + wr * hr + lr * hr);
    // The tail fades in between these two times. A room of 4 by 5 by 2.5 m gives about 3.6 and 29
    // ms.
    const double t1 = 0.5 * std::min({wr, lr, hr}) / speedOfSound;
    const double t2 = 2.0 * std::max({wr, lr, hr}) / speedOfSound;
    const double r = cab.effective_radius_m;
    const Vec3 apex = cab.drivers.empty()
                          ? Vec3{0, 0, -r * cab.cone_depth_fraction_of_radius}
                          : Vec3{cab.drivers[0].x, cab.drivers[0].y, -r * cab.cone_depth_fraction_of_radius};
    const double d0 = distance(apex, mic.position);
    const double samples =
        std::clamp(std::round(cab.rate * cab.length_ms / 1000.0), 0.0, cab.rate * maxRoomTailSeconds);
    // Written as negations so that a NaN in the room's data also ends in silent tails.
    if (!(samples > 0.0) || !(volume > 0.0) || !(t2 > t1))
        return tails;
    const auto count = static_cast<std::size_t>(samples);

    std::uint32_t seed = hashBasis;
    // Rounding to quarter metres keeps the same noise while the microphone moves within one such
    // cell.
    for (const double v : {std::round(4.0 * mic.position.x), std::round(4.0 * mic.position.y),
                           std::round(4.0 * mic.position.z), wr, lr, hr})
        seed = hashValue(seed, v);

    for (const bool high : {false, true})
    {
        // The limits keep both divisions by a and by 1 - a finite.
        const double a = std::clamp(high ? cab.room_absorption_high : cab.room_absorption, 0.01, 0.99);
        const double rt = 0.161 * volume / (surface * a);
        Spectrum& out = high ? tails.high : tails.low;
        // The energy runs over the whole tail even where the transform is shorter, so the
        // noise is made twice rather than kept: a long room would not fit in memory.
        std::uint32_t state = seed;
        double energy = 0.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const double noise = xorshift(state) * 0x1p-31 - 1.0;
            const double ti = static_cast<double>(i) / cab.rate;
            // The amplitude falls to about a thousandth, 60 dB, at ti = rt.
            const double y = std::exp(-6.91 * ti / rt) * std::clamp((ti - t1) / (t2 - t1), 0.0, 1.0) * noise;
            energy += y * y;
            if (i < n)
                out[i] = y;
        }
        // Dividing by the energy makes the tail's level independent of the noise drawn; the gain
        // then grows in proportion to d0. An energy of zero gives infinity or NaN here, which the
        // next line turns into silence.
        const double g2 = std::exp(-6.9 * (t1 + t2) / rt) * cab.room_tail * 8.0 * std::numbers::pi * d0 * d0 /
                          (surface * a / (1.0 - a)) / energy;
        const double g = energy > 0.0 && g2 >= 0.0 && std::isfinite(g2) ? std::sqrt(g2) : 0.0;
        for (auto& v : out)
            v *= g;
        fft(out, false);
    }
    return tails;
}
} // namespace ravik::synth
