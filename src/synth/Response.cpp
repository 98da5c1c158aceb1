/*
 * Computes how a microphone near the first driver picks up a point source, and how the enclosure
 * shapes cone, port and rear output. Microphone places in cone radii become metres and a unit
 * axis; heardTerms turns a source offset into weights free of frequency, which proximity and
 * offAxisShare complete. The two box functions do not involve the microphone. Both proximity and
 * openBackResponse divide by the frequency, so f must be above 0.
 */
#include "synth/Response.h"

#include "synth/Spectral.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik::synth
{
namespace
{
constexpr std::complex<double> j{0.0, 1.0};

Vec3 firstDriver(const Cab& cab)
{
    return cab.drivers.empty() ? Vec3{} : Vec3{cab.drivers[0].x, cab.drivers[0].y, 0.0};
}
} // namespace

MicRecord micRecordOf(const Cab& cab)
{
    const Vec3 c = firstDriver(cab);
    const double r = cab.effective_radius_m;
    const double mx = cab.mic_radial_offset_fraction;
    const double my = cab.micY;
    const double tilt = cab.mic_axis_tilt_deg * std::numbers::pi / 180.0;
    const double rho = std::hypot(mx, my);
    // The axis leans toward the speaker's centre; on the centre line it leans along -x.
    const double ux = rho > 1e-6 ? -mx / rho : -1.0;
    const double uy = rho > 1e-6 ? -my / rho : 0.0;
    // The axis keeps unit length because (ux, uy) is itself a unit vector. With mx = 0.3, my = 0.4
    // and a tilt of 30 degrees, u is (-0.6, -0.8) and the axis (-0.3, -0.4, -0.866).
    return {{c.x + r * mx, c.y + r * my, cab.mic_distance_m},
            {std::sin(tilt) * ux, std::sin(tilt) * uy, -std::cos(tilt)}};
}

MicRecord referenceMicRecordOf(const Cab& cab)
{
    const Vec3 c = firstDriver(cab);
    const double tilt = cab.ownMicTilt * std::numbers::pi / 180.0;
    const double s = cab.ownMicX < -1e-6 ? 1.0 : -1.0;
    return {{c.x + cab.effective_radius_m * cab.ownMicX, c.y, cab.ownMicDistance},
            {s * std::sin(tilt), 0.0, -std::cos(tilt)}};
}

HeardTerms heardTerms(const Cab& cab, const MicRecord& mic, double dx, double dy, double dz)
{
    const double d = std::max(std::sqrt(dx * dx + dy * dy + dz * dz), minPathM);
    // Rounding can push the quotient just past 1, where acos would give NaN.
    const double c = std::clamp((dx * mic.axis.x + dy * mic.axis.y + dz * mic.axis.z) / d, -1.0, 1.0);
    const double spread = 1.0 / (d + 0.02);
    if (cab.figure8)
        return {c, c * spread, 0.0};
    const double deg = std::acos(c) * 180.0 / std::numbers::pi;
    // The three pieces meet at 2.5 for 60 degrees and 4 for 90, and end at 6 for 180. Dividing by
    // 4 below makes micOffAxisDb the full loss at 90 degrees.
    const double steps = deg <= 60.0   ? 2.5 * deg / 60.0
                         : deg <= 90.0 ? 2.5 + 1.5 * (deg - 60.0) / 30.0
                                       : 4.0 + 2.0 * (deg - 90.0) / 90.0;
    // 10^(-(L/4) q t / 20) as exp(lossPerShare * t).
    const double lossPerShare = -std::numbers::ln10 / 20.0 * (cab.micOffAxisDb / 4.0) * steps;
    return {0.5 + 0.5 * c, 0.5 * c * spread, lossPerShare};
}

std::complex<double> proximity(const Cab& cab, double f)
{
    const double omega = 2.0 * std::numbers::pi * f;
    const double fp = cab.proximity_corner_hz;
    // Far below the corner this high-pass cancels the 1/omega growth, so the proximity term levels
    // off instead of rising without limit. A corner of 0 or less leaves the growth in.
    const std::complex<double> hp = fp > 0.0 ? (j * (f / fp)) / (1.0 + j * (f / fp)) : 1.0;
    return -j * (0.55 * cab.proximity_strength * speedOfSound / omega) * hp;
}

double offAxisShare(const Cab& cab, double f)
{
    const double span = std::log2(cab.micOffAxisHz / 1000.0);
    // A loss that is complete at or below 1 kHz is a step at 1 kHz.
    if (!(span > 0.0))
        return f > 1000.0 ? 1.0 : 0.0;
    // The share rises per octave above 1 kHz: with micOffAxisHz at 8000 the span is 3, so 2 kHz
    // gets 1/3 of the loss.
    return std::clamp(std::log2(f / 1000.0) / span, 0.0, 1.0);
}

std::complex<double> heard(const Cab& cab, const MicRecord& mic, double dx, double dy, double dz, double f)
{
    const HeardTerms t = heardTerms(cab, mic, dx, dy, dz);
    return (t.near + t.far * proximity(cab, f)) * std::exp(t.lossPerShare * offAxisShare(cab, f));
}

Cab::ConeAndPort Cab::boxResponse(double f) const
{
    const std::complex<double> s = j * (2.0 * std::numbers::pi * f);
    const double ws = 2.0 * std::numbers::pi * fs;
    const double alpha = chamberDrivers * vas / chamberLitres;
    const bool open = openBack && !halfBack;
    const bool half = openBack && halfBack;
    if (open)
        return {s * s / (s * s + s * ws / (qts * openQ) + ws * ws), 0.0};
    if (ported)
    {
        const double wb = 2.0 * std::numbers::pi * fb_hz;
        const double ql = port_loss_Q;
        const double hr = fb_hz / fs;
        const double w0 = std::sqrt(ws * wb);
        const double a1 = (ql + hr * qts) / (std::sqrt(hr) * ql * qts);
        const double a2 = (hr + (alpha + 1.0 + hr * hr) * ql * qts) / (hr * ql * qts);
        const double a3 = (hr * ql + qts) / (std::sqrt(hr) * ql * qts);
        const auto s2 = s * s;
        const auto den =
            s2 * s2 + a1 * w0 * s2 * s + a2 * w0 * w0 * s2 + a3 * w0 * w0 * w0 * s + w0 * w0 * w0 * w0;
        // Cone and port have opposite signs, and their sum reduces to s^4 / den, a fourth-order
        // high-pass. A change to one numerator must be matched in the other.
        return {s2 * (s2 + s * wb / ql + wb * wb) / den, -s2 * (wb * wb + s * wb / ql) / den};
    }
    // The box stiffens the suspension: a = 3 doubles both resonance and Q. A half-open back counts
    // only part of alpha, and only without a port, since that case has already returned.
    const double a = half ? alpha * half_back_closed_fraction : alpha;
    const double wc = ws * std::sqrt(1.0 + a);
    const double qc = qts * std::sqrt(1.0 + a) * boxQ;
    return {s * s / (s * s + s * wc / qc + wc * wc), 0.0};
}

Cab::OpenBack Cab::openBackResponse(double f) const
{
    const double omega = 2.0 * std::numbers::pi * f;
    const double ws = 2.0 * std::numbers::pi * fs;
    const double area = std::numbers::pi * effective_radius_m * effective_radius_m;
    const double cms = (vas / 1000.0) / (141178.8 * area * area); // 141178.8 = 1.2 * 343^2
    const double mms = 1.0 / (ws * ws * cms);
    const double rms = mms * ws / qts;
    const std::complex<double> zm{rms, omega * mms - 1.0 / (omega * cms)};
    const double n = std::max<double>(1.0, static_cast<double>(drivers.size()));
    const double z0 = 411.6 / (baffleWidth * baffleHeight / n);
    const double lt = 0.6 * std::sqrt(baffleWidth * baffleHeight / std::numbers::pi) + baffleDepth;
    // The imaginary part keeps cos(u) away from zero at the quarter-wave resonance, which for lt =
    // 0.343 m lies at 250 Hz.
    const std::complex<double> u{omega * lt / speedOfSound, -open_back_loss};
    return {zm / (zm + j * area * area * z0 * std::tan(u)), 1.0 / std::cos(u)};
}
} // namespace ravik::synth
