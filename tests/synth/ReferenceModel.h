/*
 * Builds a cabinet's impulse response by summing, for each frequency bin, the complex pressure
 * that cone points, cap, port, open back, horn, baffle edges and room send to the microphone, then
 * transforming the sum back to time. `cone` supplies the radiating points and `render` does the
 * rest in one pass over the bins. Filters, microphone pickup, room tails and the transform size
 * come from the synth library and are not restated here. The order of the sums matters, because
 * some later terms scale with the total reached so far.
 */
#pragma once

// A literal, unoptimised evaluation of the acoustic model, bin by bin and point by
// point in the order the model is written down: the oracle against which the
// precomputed, vectorised renderer is checked. Slow on purpose; use small transforms.

#include "synth/CabSynth.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace reference
{
using namespace ravik::synth;
using C = std::complex<double>;
constexpr double pi = std::numbers::pi;

// One radiating patch of a cone: `a` is its share of the cone's area and `w` the middle radius of
// its ring as a fraction of the cone radius.
struct ConePt
{
    Vec3 p;
    double a, w;
};

// Splits a cone into 7 rings of 16 equal patches. The 112 areas add up to 1: a patch of the
// innermost ring has 1/784, one of the outermost 13/784. Points come out ring by ring, and
// `render` relies on that order when it recovers ring and position from the index. Depth runs from
// the full cone depth behind the baffle at the centre towards 0 at the rim.
inline std::vector<ConePt> cone(const Cab& cab, Point c)
{
    std::vector<ConePt> out;
    const double r = cab.effective_radius_m;
    for (int j = 0; j < 7; ++j)
    {
        const double u = j / 7.0, v = (j + 1) / 7.0, w = (u + v) / 2.0, a = (v * v - u * u) / 16.0;
        // Odd rings are turned by half a step, 11.25 degrees, so neighbouring rings do not line
        // up.
        const double off = j % 2 ? 0.5 : 0.0;
        for (int i = 0; i < 16; ++i)
        {
            const double phi = 2 * pi * (i + off) / 16;
            out.push_back({{c.x + r * w * std::cos(phi), c.y + r * w * std::sin(phi),
                            -r * cab.cone_depth_fraction_of_radius * (1 - w)},
                           a,
                           w});
        }
    }
    return out;
}

// Must use the same half-step turn as `cone`, since the angular modes are evaluated at the points
// generated there.
inline double angleOf(int j, int i)
{
    return 2 * pi * (i + (j % 2 ? 0.5 : 0.0)) / 16;
}

inline double dist(Vec3 a, Vec3 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Mixes the bits with wrapping 32-bit arithmetic, so a given input yields the same value on every
// run. Zero maps to zero, which the caller avoids by adding 1 to its input.
inline std::uint32_t h32(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// Returns the first `length_ms` of the response, or the whole transform if that is shorter. The
// cabinet needs at least one driver, because the first one sets the level reference, and
// `driverGains` and `modes` need an entry for each driver.
inline std::vector<double> render(const Cab& cab, std::size_t length)
{
    const std::size_t n = transformSizeFor(cab, length);
    const double rate = cab.rate;
    const MicRecord mic = micRecordOf(cab), ref = referenceMicRecordOf(cab);
    const Vec3 P = mic.position;
    // The time origin is the earliest direct arrival from any cone point at 343 m/s, unless
    // `arrival` is set to zero or more. Every path delay below is taken relative to it.
    double t0 = 1e9;
    for (auto d : cab.drivers)
        for (auto& q : cone(cab, d))
            t0 = std::min(t0, dist(q.p, P) / 343);
    if (cab.arrival >= 0)
        t0 = cab.arrival;
    const double W = cab.baffleWidth, H = cab.baffleHeight, D = cab.baffleDepth, r = cab.effective_radius_m;
    const double cdf = cab.cone_depth_fraction_of_radius, dm = cab.mic_distance_m,
                 h = cab.half_back_closed_fraction;
    const bool open = cab.openBack && !cab.halfBack, half = cab.openBack && cab.halfBack;
    // The share of the back that is closed: 0 for an open back, `h` for a half back, 1 for a
    // closed box.
    const double closedShare = open ? 0 : half ? h : 1;
    const int images = cab.floor_reflection > 0 ? 2 : 1;
    const double yf = -H / 2 - cab.floor_gap_m;
    // The floor reflection is a second source mirrored in the plane y = yf and scaled by the
    // reflection factor. With H = 0.8 and a gap of 0.1, yf is -0.5, so a source at height 0 is
    // mirrored to -1.0.
    auto img = [&](Vec3 p, int i) { return i == 0 ? p : Vec3{p.x, 2 * yf - p.y, p.z}; };
    auto fac = [&](int i) { return i == 0 ? 1.0 : cab.floor_reflection; };
    auto hear = [&](Vec3 s, double f) { return heard(cab, mic, s.x - P.x, s.y - P.y, s.z - P.z, f); };
    const Point c0 = cab.drivers[0];
    // Distance from the first cone's apex to the microphone. Contributions are multiplied by it,
    // which makes levels relative to a source at that distance.
    const double d0 = dist({c0.x, c0.y, -r * cdf}, P);
    // The first cone's area-weighted sum of 1/distance, at the actual and at the reference
    // microphone. The port and horn levels are tied to these sums.
    double sig0 = 0, sig0ref = 0;
    for (auto& q : cone(cab, c0))
    {
        sig0 += q.a / dist(q.p, P);
        sig0ref += q.a / dist(q.p, ref.position);
    }
    // How much farther the rim is than the centre, seen from an axial point at cone depth plus
    // microphone distance. With r = 0.12 and 0.05 of axial distance it is 0.13 - 0.05 = 0.08.
    const double grim = std::sqrt(r * r + (r * cdf + dm) * (r * cdf + dm)) - (r * cdf + dm);
    const Vec3 mouth{cab.hornX, cab.hornY, -cab.horn_extra_acoustic_depth_m};
    const double dref = dist(mouth, ref.position);
    Spectrum hc(n, 1.0);
    if (cab.coil_corner_hz > 0)
    {
        std::vector<double> mag(n / 2 + 1);
        // At the corner the magnitude is 2^-0.25, about 1.5 dB down, and far above it falls by 3
        // dB per octave.
        for (std::size_t k = 0; k <= n / 2; ++k)
            mag[k] = std::pow(1 + std::pow(k * rate / n / cab.coil_corner_hz, 2), -0.25);
        hc = minimumPhase(mag, n);
    }
    const Spectrum ttop = noiseTail(cab, n, 0, cab.tailTop.ms),
                   tbox = noiseTail(cab, n, 0x9E3779B9u, cab.boxTail.ms);
    const bool room = cab.room_width_m > 0;
    RoomTails tails;
    std::vector<std::vector<RoomImage>> front, rear;
    if (room)
    {
        tails = roomTails(cab, mic, n);
        for (auto d : cab.drivers)
        {
            front.push_back(roomImages(roomWallsOf(cab), d.x, d.y, 0, 1));
            rear.push_back(roomImages(roomWallsOf(cab), d.x, d.y, -D, -1));
        }
    }
    // The product of all peak filters in the list; an empty list leaves the signal unchanged.
    auto peak = [&](const std::vector<Triple>& t, double f)
    {
        C m = 1;
        for (auto& q : t)
            m *= designBiquad("peak", q.hz, q.q, q.gain, rate).response(f, rate);
        return m;
    };
    const double lbox = (1 - closedShare) * cab.boxTail.openGain + closedShare * cab.boxTail.gain;

    Spectrum X(n);
    // Bin 0 is skipped and set to zero after the loop; terms such as log2(f / 500) have no finite
    // value there.
    for (std::size_t k = 1; k <= n / 2; ++k)
    {
        const double f = k * rate / n, w = 2 * pi * f;
        // The phase of a path of `d` metres relative to the time origin: a path 0.343 m longer
        // than the earliest one arrives 1 ms after it.
        auto Phi = [&](double d) { return std::exp(C(0, -w * (d / 343 - t0))); };
        auto [Fc, Pp] = cab.boxResponse(f);
        C B = 0;
        if (cab.openBack)
        {
            auto ob = cab.openBackResponse(f);
            // An open back applies the velocity change in full, a half back only in proportion to
            // its open part, 1 - h.
            Fc *= open ? ob.velocity : 1.0 + (ob.velocity - 1.0) * (1 - h);
            B = ob.back;
        }
        C Mc = 1;
        for (auto& m : cab.cavity_modes)
        {
            double g = m.gain;
            if (cab.openBack)
            {
                // A mode counts as front-to-back when it lies within 8 % of its own frequency from
                // 343 / (2 * D). With D = 0.343 that centre is 500 Hz and the range about 463 to
                // 543 Hz. Such a mode needs a back panel, so an open back removes it and a half
                // back keeps the share `h`. Other modes are only reduced towards
                // `open_back_cavity_share`.
                const bool depthMode = 0.08 * m.hz > std::abs(m.hz - 343 / (2 * D));
                if (depthMode)
                    g = half ? h * g : 0;
                else
                    g *= open ? cab.open_back_cavity_share : 1 - (1 - cab.open_back_cavity_share) * (1 - h);
            }
            Mc += g * bandPass2(f, m.hz, m.q);
        }
        for (auto& m : cab.panel_modes)
            Mc += m.gain * bandPass2(f, m.hz, m.q);
        Mc *= peak(cab.body_eq, f);
        const double G = closedShare * cab.echoGain;
        if (G != 0)
        {
            // Seven paths are used only when the count is exactly 7; any other count from 3 up
            // gives three, and less than 3 gives the depth alone.
            std::vector<double> paths{D};
            if (cab.echoPaths >= 3)
                paths = {D, W, H};
            if (cab.echoPaths == 7)
                paths = {D,
                         W,
                         H,
                         std::hypot(D, W),
                         std::hypot(D, H),
                         std::hypot(W, H),
                         std::sqrt(D * D + W * W + H * H)};
            C Ep = 0;
            for (double l : paths)
                Ep += std::exp(C(0, -w * 2 * l / 343));
            Ep /= double(paths.size());
            const C Fe = highPass2(f, cab.echoLowHz, 0.707) * lowPass2(f, cab.echoHighHz, 0.707);
            // With a single path only the filter's magnitude is applied, so its phase does not
            // shift the echo's timing.
            const C Ge = paths.size() == 1 ? G * std::abs(Fe) * Ep : G * Fe * Ep;
            // Closed form of the endless series 1 + Ge + Ge^2 + ..., each term one more round
            // trip. It stands for a decaying echo only while |Ge| stays below 1.
            Mc *= 1.0 / (1.0 - Ge);
        }
        // Goes from 1 at low frequencies to 0 at high ones and is one half at 115 / W, which is
        // 230 Hz for a baffle 0.5 m wide. The step's loss in dB is scaled by it.
        const double wst = 1 / (1 + std::pow(f / (115 / W), 2));
        Mc *= std::pow(10, -(cab.baffle_step_depth_db / 20) * wst);
        C Wf = lowPass2(f, cab.woofer_lowpass_hz, cab.woofer_envelope_Q);
        if (cab.wooferLowpassSecondHz > 0)
            Wf *= lowPass2(f, cab.wooferLowpassSecondHz, cab.wooferLowpassSecondQ);
        const double Lc = cab.capTop.gain;
        const C Cs = Lc > 0 ? Lc * highPass2(f, cab.capTop.lowHz, 0.707) *
                                  highPass2(f, cab.capTop.lowHz, 0.707) *
                                  lowPass2(f, cab.capTop.highHz, cab.capTop.q)
                            : C(0);
        C Dsum = 0, Er = 0;
        double kae = 0;
        for (std::size_t d = 0; d < cab.drivers.size(); ++d)
        {
            const auto pts = cone(cab, cab.drivers[d]);
            double sA = 0, cA = 0;
            for (auto& q : pts)
            {
                // Outer rings let go first: where f * w reaches `cone_decouple_hz`, `ep` is 1 and
                // the patch's direct motion is halved.
                const double ep = std::pow(f * q.w / cab.cone_decouple_hz, 2);
                sA += q.a;
                cA += q.a / (1 + ep);
            }
            const double cfm = cab.cone_fixed_mass_fraction;
            // Less moving area means more velocity. Without a fixed mass the boost exactly offsets
            // the lost area, so the area-weighted sum of the direct terms stays at Wf. A fixed
            // fraction limits the boost to 1 / cfm, for example 4 at 0.25.
            const C Vs = cfm > 0 ? Wf / ((1 - cfm) * cA / sA + cfm) : Wf * sA / cA;
            const double gd = cab.driverGains[d];
            C Sd = 0, Rsum = 0;
            // The index has its own name because the constant `pi` is still needed in the loop
            // body; 112 is the number of points `cone` returns.
            for (int pi_ = 0; pi_ < 112; ++pi_)
            {
                const auto& q = pts[pi_];
                const double ep = std::pow(f * q.w / cab.cone_decouple_hz, 2);
                C Fl = 0;
                if (cab.cone_decouple_floor > 0)
                {
                    // A fixed pseudo-random number in [0, 1) for each driver and point. It becomes
                    // a delay of up to `cone_floor_jitter_ms`, so the motion left above decoupling
                    // is not in step across the cone. Changing the hash input changes the
                    // response.
                    const double u =
                        h32(std::uint32_t(d) * 7919u + 1u + std::uint32_t(pi_) * 104729u) / 4294967296.0;
                    const double tau = u * cab.cone_floor_jitter_ms / 1000;
                    Fl = cab.cone_decouple_floor / (1 + std::pow(f / cab.cone_floor_lowpass_hz, 2)) * ep /
                         (1 + ep) * std::exp(C(0, -w * tau));
                }
                C modal = 0;
                const double phi = angleOf(pi_ / 16, pi_ % 16);
                for (auto& m : cab.modes[d])
                {
                    const double Aphi =
                        m.angular != 0 ? std::cos(m.angular * phi + m.angularPhase) + m.eps : 1.0;
                    modal += m.level * bandPass2(f, m.hz, m.q) *
                             (Aphi * std::cos(pi * m.radial * q.w + m.radialPhase));
                }
                const C vp = Vs * (1 / (1 + ep) + Fl + modal);
                C pick = 0;
                for (int i = 0; i < images; ++i)
                {
                    const Vec3 s = img(q.p, i);
                    pick += fac(i) * hear(s, f) / dist(s, P) * Phi(dist(s, P));
                }
                Sd += q.a * vp * pick;
                // The cone's output for the room images, with each point delayed by its depth
                // behind the baffle plane instead of by its path to the microphone.
                Rsum += q.a * vp * std::exp(C(0, w * q.p.z / 343));
            }
            if (Lc > 0)
            {
                C pick = 0;
                for (int i = 0; i < images; ++i)
                {
                    const Vec3 s = img({cab.drivers[d].x, cab.drivers[d].y, -r * cdf}, i);
                    pick += fac(i) * hear(s, f) / dist(s, P) * Phi(dist(s, P));
                }
                // The cap radiates from the apex and bypasses the cone's decoupling and woofer
                // low-pass.
                Sd += Cs * pick;
            }
            Dsum += hc[k] * Mc * Fc * gd * Sd;
            // The radius shrinks with the area still moving. The value depends on frequency and
            // ring radii only, so it is the same for each driver and can be used after the loop.
            kae = std::sqrt(cA / sA) * w * r / 343;
            if (room)
            {
                const C Rd = hc[k] * Mc * Fc * gd * Rsum;
                Dsum += Rd * imageSum(cab, mic, t0, front[d], kae, f);
                Er += Rd;
            }
        }
        // Scales what the drivers and their front room images have added so far. The terms below
        // bring their own level factors, so they have to stay after this line.
        Dsum *= d0;
        if (cab.ported)
            for (int i = 0; i < images; ++i)
            {
                const Vec3 s = img({cab.portX, cab.portY, 0}, i);
                const double dp = dist(s, P);
                const C lp = lowPass2(f, cab.port_high_frequency_leakage_lowpass_hz, 0.707);
                // Without a fixed cone mass the port's level is the ratio of port area to cone
                // area, with r converted to cm²: r = 0.1 gives about 314 cm², so a port of 157 cm²
                // counts as 0.5.
                if (cab.cone_fixed_mass_fraction <= 0)
                    Dsum += Pp * fac(i) * (cab.equivalent_port_area_cm2 / (pi * r * r * 1e4)) *
                            cab.chamberDrivers * lp * hear(s, f) * (d0 / dp) * Phi(dp);
                else
                {
                    // Sound from a rear port travels a further half width plus the depth to come
                    // round the box.
                    const double l = dp + (cab.portRear ? W / 2 + D : 0);
                    Dsum += Pp * fac(i) * hc[k] *
                            (cab.chamberFactor * cab.chamberDrivers * pi * r * r / (l * 2 * pi * grim)) *
                            (cab.portRear ? 0.35 : 1.0) * d0 * sig0 * lp * hear(s, f) * Phi(l);
                }
            }
        if (cab.openBack)
        {
            // The lower limit of 5 mm keeps the quotient below finite when the microphone touches
            // the cap plane.
            const double ab = std::sqrt(W * H / pi), dmin = std::max(0.005, dm);
            const double delta = (ab - dmin * std::atan(ab / dmin)) * 2 / pi;
            C Lb;
            if (open)
                Lb = lowPass1(f, cab.open_back_lowpass_hz);
            else
            {
                const double So = (1 - h) * W * H, ao = std::sqrt(So / pi);
                // A Helmholtz resonance: the opening `So` with a neck of length 1.7 * ao + 0.015
                // on the box volume W * H * D.
                Lb = lowPass2(f, 54.5901454805201 * std::sqrt(So / ((1.7 * ao + 0.015) * W * H * D)),
                              cab.half_back_Q);
            }
            for (std::size_t d = 0; d < cab.drivers.size(); ++d)
                for (int i = 0; i < images; ++i)
                {
                    const double gd = cab.driverGains[d];
                    const Vec3 b = img({cab.drivers[d].x, cab.drivers[d].y, -D}, i);
                    const double db = dist(b, P);
                    const double s = std::clamp(1 - db * delta / (D * D), 0.2, 1.0);
                    // With the flag set, the rear wave is at full level well below the baffle step
                    // and falls to 0.5 * s above it: s = 0.4 gives 1 and then 0.2. Without the
                    // flag it is 0.5 * s throughout.
                    const double shade =
                        cab.open_back_full_below_step ? ((1 - s) * wst + s) * (0.5 * wst + 0.5) : 0.5 * s;
                    // Subtracted because the back of the cone moves air in the opposite sense to
                    // the front.
                    Dsum -= Fc * fac(i) * B * hc[k] * gd * shade * (d0 / db) * Lb * hear(b, f) * Phi(db);
                    if (cab.back_wall_m > 0)
                    {
                        // The wall's mirror image of the back panel lies twice the wall distance
                        // behind it.
                        const Vec3 wp =
                            img({cab.drivers[d].x, cab.drivers[d].y, -D - 2 * cab.back_wall_m}, i);
                        const double dw = dist(wp, P);
                        const double sw = std::clamp(1 - delta * dw / (D * D), 0.2, 1.0);
                        const double shw = ((1 - sw) * wst + sw) * (0.5 * wst + 0.5);
                        Dsum -= Fc * fac(i) * cab.back_wall_reflection * B * hc[k] * gd * shw * (d0 / dw) *
                                Lb * hear(wp, f) * Phi(dw);
                    }
                }
            if (room)
                for (std::size_t d = 0; d < cab.drivers.size(); ++d)
                {
                    const double shr = cab.open_back_full_below_step ? 0.5 * wst + 0.5 : 0.5;
                    const C Qd = Fc * B * hc[k] * cab.driverGains[d] * Lb * shr;
                    Dsum -= Qd * d0 * imageSum(cab, mic, t0, rear[d], kae, f);
                    // Front and rear are added as powers, ignoring their relative phase. `Er` is
                    // real from here on, which is enough because the tail uses only its magnitude.
                    Er = std::sqrt(std::norm(Qd) + std::norm(Er));
                }
        }
        if (cab.hornPresent)
        {
            const C Hh = std::pow(10, cab.hornLevelDb / 20) *
                         highPass2(f, cab.horn_crossover_hz, cab.horn_filter_Q) *
                         lowPass2(f, cab.horn_lowpass_hz, 0.707) * peak(cab.horn_response_eq, f);
            const C hr = heard(cab, ref, mouth.x - ref.position.x, mouth.y - ref.position.y,
                               mouth.z - ref.position.z, f);
            for (int i = 0; i < images; ++i)
            {
                const Vec3 s = img(mouth, i);
                const double dh = dist(s, P);
                // Here the horn level is defined at the reference microphone: dividing by the
                // pickup and distance there makes the ratio 1 at that position. Otherwise the horn
                // is a plain source whose level follows from its distance.
                if (cab.hornAtMicSet)
                    Dsum += fac(i) * Hh * (std::abs(hear(s, f)) / dh) / (std::abs(hr) / dref) * d0 * sig0ref *
                            Phi(dh);
                else
                    Dsum += fac(i) * Hh * hear(s, f) * (d0 / dh) * Phi(dh);
            }
        }
        // A quarter of the diffraction amplitude goes to each of the four edge points. Each is
        // delayed by the path from the first driver to the edge and on to the microphone.
        const C kappa = 0.25 * std::pow(10, cab.diffraction_total_amplitude_db / 20) * Fc * Wf;
        for (Vec3 e :
             {Vec3{-W / 2, c0.y, 0}, Vec3{W / 2, c0.y, 0}, Vec3{c0.x, -H / 2, 0}, Vec3{c0.x, H / 2, 0}})
        {
            const double se = dist(e, {c0.x, c0.y, 0}), de = dist(e, P);
            Dsum -=
                hc[k] * kappa * lowPass2(f, cab.diffraction_lowpass_hz, 0.707) * hear(e, f) * Phi(de + se);
        }
        // Taken before either tail is added, so both follow the level of the direct sound and not
        // each other.
        const double mag = std::abs(Dsum);
        if (cab.tailTop.gain > 0)
            Dsum += cab.tailTop.gain * mag * highPass2(f, cab.tailTop.hz, 0.707) * ttop[k];
        if (cab.boxTail.gain > 0)
            Dsum +=
                lbox * mag *
                std::abs(lowPass2(f, cab.boxTail.highHz, 0.707) * highPass2(f, cab.boxTail.lowHz, 0.707)) *
                tbox[k];
        if (room)
        {
            const double ka = kae;
            // For small x, J1(2x) / x is about 1 - x^2 / 2, so the expression tends to 1. Below
            // 0.05 that limit is used directly, which avoids a quotient of two tiny numbers.
            const double zeta = ka < 0.05 ? 1 : std::sqrt(2 * (1 - besselJ1(2 * ka) / ka)) / ka;
            double Pd = 0;
            // The mean power the microphone picks up from six opposed directions stands in for
            // sound arriving from all around.
            for (Vec3 v : {Vec3{3, 0, 0}, Vec3{-3, 0, 0}, Vec3{0, 3, 0}, Vec3{0, -3, 0}, Vec3{0, 0, 3},
                           Vec3{0, 0, -3}})
                Pd += std::norm(heard(cab, mic, v.x, v.y, v.z, f));
            Pd /= 6;
            // Crossfades from the low to the high tail over three octaves: 0 up to 500 Hz, one
            // third at 1 kHz, 1 from 4 kHz.
            const double mu = std::clamp(std::log2(f / 500) / 3, 0.0, 1.0);
            Dsum += ((1 - mu) * tails.low[k] + mu * tails.high[k]) * std::abs(Er) * zeta * std::sqrt(Pd);
        }
        const C Ml = cab.mic_top_corner_hz > 0 ? lowPass1(f, cab.mic_top_corner_hz)
                                               : lowPass2(f, cab.mic_lowpass_hz, 0.707);
        X[k] = Dsum * Ml * highPass2(f, cab.mic_highpass_hz, 0.707) * peak(cab.mic_presence_eq, f);
    }
    X[0] = 0;
    // Mirrored conjugates make the time signal real. Bin n / 2 is its own mirror and is not
    // copied.
    for (std::size_t k = 1; k < n / 2; ++k)
        X[n - k] = std::conj(X[k]);
    fft(X, true);
    const std::size_t L = std::min<std::size_t>(n, std::lround(rate * cab.length_ms / 1000));
    const std::size_t F = std::lround(rate * cab.tail_fade_ms / 1000);
    std::vector<double> out(L);
    // Written as i + F < L because L - F would wrap round when the fade is longer than the output.
    // With F = 0 the cosine branch is never reached, so nothing is divided by zero.
    for (std::size_t i = 0; i < L; ++i)
        out[i] = (i + F < L ? 1.0 : 0.5 + 0.5 * std::cos(pi * (double(i) + F - double(L)) / F)) * X[i].real();
    return out;
}
} // namespace reference
