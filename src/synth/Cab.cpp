/*
 * Turns the merged key/value section of a cabinet into a Cab, the flat parameter set for one
 * cabinet and one microphone. The constructor reads the keys with their fallbacks and finishes
 * with drawModes, which fills the per-driver mode lists and gains from a seeded generator, so
 * equal data gives equal modes. cabFor builds the section by laying speaker, cone, room and
 * microphone sections over the cabinet's own, constructs the Cab, and only then applies the user's
 * placement, horn, wall and back choices. Anything that should influence the drawn modes must
 * therefore be in the section before construction.
 */
#include "synth/Cab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace ravik::synth
{
double gainOfDb(double db)
{
    // Tested before the clamp because a NaN would pass through std::clamp unchanged; an infinite
    // level also becomes 0 dB here and not the limit.
    if (!std::isfinite(db))
        return 1.0;
    // The limits of 400 dB either way give gains from 1e-20 to 1e20, so products of several gains
    // still stay finite.
    return std::pow(10.0, std::clamp(db, -maxLevelDb, maxLevelDb) / 20.0);
}

namespace
{
// One uniform draw in [0, 1) from two consecutive outputs, 53 bits.
double draw(std::mt19937& generator)
{
    // Two separate statements fix which output is taken first; inside one expression the order of
    // the two calls would be unspecified and the modes could differ between compilers.
    const std::uint32_t t1 = generator();
    const std::uint32_t t2 = generator();
    // The second output supplies the upper 32 bits (2097152 is 2^21) and the first its top 21
    // bits; the 53-bit integer fits a double exactly, so the result stays below 1.
    return (static_cast<double>(t2) * 2097152.0 + static_cast<double>(t1 >> 11)) * 0x1p-53;
}

// The data's seed cut toward zero and reduced modulo 2^32 (mathematically, so -1 is
// 2^32 - 1).
std::uint32_t seedOf(double seed)
{
    // fmod keeps the sign of its argument, so -1 stays -1 here and needs the 2^32 added below
    // before the unsigned conversion.
    double m = std::fmod(std::trunc(seed), 4294967296.0);
    if (m < 0.0)
        m += 4294967296.0;
    return static_cast<std::uint32_t>(m);
}

// A list key read with a fallback text; entries the list lacks come from that text, so
// a short list never leaves a value unset.
double entry(const std::vector<double>& list, const std::vector<double>& fallback, size_t i)
{
    // The fallback must be at least as long as the highest index asked for, since it is read
    // without a bounds check.
    return i < list.size() ? list[i] : fallback[i];
}

// Frequencies and Q values must be positive for the log-spaced draws; an unusable range
// falls back to the reader's default instead of turning every mode into NaN.
std::pair<double, double> positiveRange(const Section& s, const std::string& key, double lo, double hi)
{
    const auto r = range(s, key, lo, hi);
    // The logarithm also rejects two positive ends whose ratio overflows to infinity or underflows
    // to zero. A descending range passes, as its logarithm is merely negative.
    if (r.first > 0.0 && r.second > 0.0 && std::isfinite(std::log(r.second / r.first)))
        return r;
    return {lo, hi};
}

// The level may be zero or negative, since its sign carries the polarity; only frequency and Q
// have to be above zero.
bool usable(const Mode& m)
{
    return std::isfinite(m.hz) && m.hz > 0.0 && std::isfinite(m.q) && m.q > 0.0 && std::isfinite(m.level);
}

// The order and number of draws are part of the result: adding, removing or moving one changes
// each value drawn after it, and so the sound of existing data. The shared base modes come first,
// then each driver's deviations from them.
void drawModes(Cab& cab, const Section& s)
{
    std::mt19937 generator(seedOf(number(s, "seed", 1.0)));
    const auto [lo, hi] = positiveRange(s, "breakup_hz", 1200.0, 7000.0);
    const double count = std::trunc(number(s, "mode_count", 16.0));
    // The count is limited while still a double, because converting an out-of-range value to int
    // is undefined. Counts below 1 and non-finite ones give no modes.
    const int n = std::isfinite(count) && count >= 1.0
                      ? static_cast<int>(std::min(count, double(maxModesPerDriver)))
                      : 0;
    // The modes are evenly spaced in log frequency with both ends included. With the defaults,
    // ln(7000/1200) / 15 is about 0.118, so neighbours lie some 12 percent apart; the max avoids
    // dividing by zero for a single mode.
    const double step = std::log(hi / lo) / std::max(n - 1, 1);
    const auto [qlo, qhi] = positiveRange(s, "mode_Q", 3.0, 9.0);
    const auto [rlo, rhi] = range(s, "mode_residue_abs", 0.08, 0.4);
    const double jitter = number(s, "mode_spacing_jitter_fraction", 0.2);
    const double g = number(s, "mode_gain", 1.0);
    const double share = number(s, "mode_axisymmetric_share", 0.25);
    const double e = number(s, "mode_asymmetry_eps", 0.0);
    // The presence of this key, whatever its value, selects the piston-relative way of setting
    // levels below.
    const bool piston = s.count("mode_level_rel_piston_db_first3") > 0;
    const auto first3 = range(s, "mode_level_rel_piston_db_first3", 4.0, 8.0);
    const auto rest = range(s, "mode_level_rel_piston_db_rest", -2.0, 4.0);

    std::vector<Mode> base;
    for (int i = 0; i < n; ++i)
    {
        Mode m;
        const double u1 = draw(generator);
        // Jitter is a fraction of the spacing: at 0.2 a mode moves at most a fifth of a step
        // either way, about 2.4 percent with the default range.
        m.hz = lo * std::exp(((2.0 * u1 - 1.0) * jitter + i) * step);
        const double u2 = draw(generator);
        m.q = qlo * std::pow(qhi / qlo, u2);
        // The sign, u4 and u6 are drawn even when the piston branch ignores them, so the first
        // eight draws of a mode have the same meaning in both branches.
        const double sign = draw(generator) < 0.5 ? -1.0 : 1.0;
        const double u4 = draw(generator);
        // The factor just below 7 keeps the truncated result within 0..6; the angular draws below
        // use the same trick.
        m.radial = static_cast<int>(draw(generator) * 6.999);
        const double u6 = draw(generator);
        m.angularPhase = draw(generator) * 2.0 * std::numbers::pi;
        m.radialPhase = draw(generator) * std::numbers::pi;
        if (piston)
        {
            const auto [a, b] = i < 3 ? first3 : rest;
            const double d = a + draw(generator) * (b - a);
            // The level is what must be added to a piston of 1 to reach d: 6 dB gives about 0.995,
            // and -2 dB gives about -0.206. Negative d is thus already negative, and only positive
            // d gets the random flip below.
            m.level = gainOfDb(d) - 1.0;
            if (d > 0.0 && draw(generator) < 0.3)
                m.level = -m.level;
            // The second draw happens only for modes that are not axisymmetric, so the number of
            // draws per mode varies in this branch.
            m.angular = draw(generator) < share ? 0 : 1 + static_cast<int>(draw(generator) * 2.999);
            m.eps = draw(generator) < 0.5 ? -e : e;
        }
        else
        {
            m.level = (rlo + u4 * (rhi - rlo)) * g * sign;
            m.angular = static_cast<int>(u6 * 3.999);
            m.eps = 0.0;
        }
        base.push_back(m);
    }

    if (cab.drivers.empty())
        return;
    const auto [flo, fhi] = range(s, "driver_mode_frequency_spread_percent", -1.5, 1.5);
    const auto [slo, shi] = range(s, "driver_mode_residue_spread_db", -1.0, 1.0);
    const auto [glo, ghi] = range(s, "driver_sensitivity_spread_db", -0.5, 0.5);
    for (size_t d = 0; d < cab.drivers.size(); ++d)
    {
        // Each driver starts from a fresh copy of the base, so deviations do not build up from one
        // driver to the next. Appending a driver leaves the values of the earlier ones unchanged.
        auto modes = base;
        for (auto& m : modes)
        {
            m.hz *= 1.0 + (flo + draw(generator) * (fhi - flo)) * 0.01;
            m.level *= gainOfDb(slo + draw(generator) * (shi - slo));
        }
        // Only absurd data reaches this (ranges near the limits of double): such a mode
        // would turn the whole render into NaN.
        std::erase_if(modes, [](const Mode& m) { return !usable(m); });
        // One mode list and one gain are added per driver, even if all its modes were erased,
        // which keeps both vectors indexed like cab.drivers.
        cab.modes.push_back(std::move(modes));
        cab.driverGains.push_back(gainOfDb(glo + draw(generator) * (ghi - glo)));
    }
}
} // namespace

Cab::Cab(const Section& s)
{
    drivers = points(s, "driver_xy");
    effective_radius_m = number(s, "effective_radius_m", 0.105);
    cone_depth_fraction_of_radius = number(s, "cone_depth_fraction_of_radius", 0.25);

    const std::vector<double> baffleDefault{0.6, 0.6, 0.4};
    const auto baffle = numbers(text(s, "baffle", "0.6,0.6,0.4"));
    baffleWidth = entry(baffle, baffleDefault, 0);
    baffleHeight = entry(baffle, baffleDefault, 1);
    baffleDepth = entry(baffle, baffleDefault, 2);

    const auto alignment = text(s, "alignment", "");
    // Any other alignment text leaves all three flags false, meaning a closed box. A half-open
    // back sets openBack too, because halfBack counts only together with it.
    ported = alignment == "ported";
    openBack = alignment == "open" || alignment == "half";
    halfBack = alignment == "half";
    open_back_lowpass_hz = number(s, "open_back_lowpass_hz", 150.0);
    open_back_loss = number(s, "open_back_loss", 0.48);
    half_back_closed_fraction = number(s, "half_back_closed_fraction", 0.5);
    half_back_Q = number(s, "half_back_Q", 1.2);
    open_back_full_below_step = number(s, "open_back_full_below_step", 0.0) > 0.0;
    back_wall_m = number(s, "back_wall_m", 0.0);
    back_wall_reflection = number(s, "back_wall_reflection", 0.0);
    open_back_cavity_share = number(s, "open_back_cavity_share", 1.0);
    boxQ = number(s, "box_q_factor", 1.0);
    openQ = number(s, "open_q_factor", 1.0);

    const auto echo = numbers(text(s, "box_echo", ""));
    // With fewer than three numbers the whole echo is ignored and its gain stays 0. The optional
    // fourth is snapped to 1, 3 or 7 paths: 5 gives 3.
    if (echo.size() >= 3)
    {
        echoGain = echo[0];
        echoLowHz = echo[1];
        echoHighHz = echo[2];
        echoPaths = 3;
        if (echo.size() >= 4)
            echoPaths = echo[3] >= 7.0 ? 7 : echo[3] < 2.0 ? 1 : 3;
    }

    const std::vector<double> tsDefault{50.0, 0.4, 30.0};
    const auto ts = numbers(text(s, "ts", "50,0.4,30"));
    fs = entry(ts, tsDefault, 0);
    qts = entry(ts, tsDefault, 1);
    vas = entry(ts, tsDefault, 2);

    const std::vector<double> chamberDefault{60.0, 1.0, 1.0};
    const auto chamber = numbers(text(s, "chamber", "60,1,1"));
    chamberLitres = entry(chamber, chamberDefault, 0);
    chamberDrivers = entry(chamber, chamberDefault, 1);
    chamberFactor = entry(chamber, chamberDefault, 2);

    fb_hz = number(s, "fb_hz", 45.0);
    port_loss_Q = number(s, "port_loss_Q", 8.0);
    portRear = text(s, "port_face", "") == "rear";
    hornAtMicSet = s.count("horn_at_mic_db") > 0;
    cone_fixed_mass_fraction = number(s, "cone_fixed_mass_fraction", 0.0);
    coil_corner_hz = number(s, "coil_corner_hz", 0.0);
    proximity_strength = number(s, "proximity_strength", 1.0);
    proximity_corner_hz = number(s, "proximity_corner_hz", 0.0);
    mic_top_corner_hz = number(s, "mic_top_corner_hz", 0.0);
    figure8 = text(s, "mic_pattern", "") == "figure8";
    if (const auto port = points(s, "equivalent_port_xy"); !port.empty())
    {
        portX = port[0].x;
        portY = port[0].y;
    }
    // A rear port counts with 35 percent of its area, so the default 150 becomes 52.5; portRear
    // has to be read before this.
    equivalent_port_area_cm2 = number(s, "equivalent_port_area_cm2", 150.0) * (portRear ? 0.35 : 1.0);
    port_high_frequency_leakage_lowpass_hz = number(s, "port_high_frequency_leakage_lowpass_hz", 700.0);
    woofer_lowpass_hz = number(s, "woofer_lowpass_hz", 5000.0);
    woofer_envelope_Q = number(s, "woofer_envelope_Q", 0.707);
    cone_decouple_hz = number(s, "cone_decouple_hz", range(s, "breakup_hz", 1200.0, 7000.0).first);
    if (const auto second = numbers(text(s, "woofer_lowpass_second", "")); second.size() >= 2)
    {
        wooferLowpassSecondHz = second[0];
        wooferLowpassSecondQ = second[1];
    }
    // The conversion runs only when the list is complete: a missing one must keep the linear gain
    // at 0, whereas 0 dB would become a gain of 1.
    if (const auto cap = numbers(text(s, "cap_top", "")); cap.size() >= 4)
        capTop = {gainOfDb(cap[0]), cap[1], cap[2], cap[3]};
    if (const auto top = numbers(text(s, "top_tail", "")); top.size() >= 3)
        tailTop = {gainOfDb(top[0]), top[1], top[2]};
    // The open-back level comes last in the data but second in the struct, hence the reordered
    // indices.
    if (const auto box = numbers(text(s, "box_tail", "")); box.size() >= 5)
        boxTail = {gainOfDb(box[0]), gainOfDb(box[4]), box[1], box[2], box[3]};
    cone_decouple_floor = number(s, "cone_decouple_floor", 0.0);
    cone_floor_jitter_ms = number(s, "cone_floor_jitter_ms", 0.3);
    const double floorLowpass = number(s, "cone_floor_lowpass_hz", 0.0);
    // Zero or a negative value means the woofer's own lowpass, which must already have been read.
    cone_floor_lowpass_hz = floorLowpass > 0.0 ? floorLowpass : woofer_lowpass_hz;

    body_eq = triples(s, "body_eq");
    for (const auto& t : triples(s, "top_eq"))
        body_eq.push_back(t);
    cavity_modes = triples(s, "cavity_modes");
    if (cavity_modes.empty())
        cavity_modes = triples(s, "cavity_modes_per_chamber");
    panel_modes = triples(s, "panel_modes");

    const auto hornXy = points(s, "horn_xy");
    hornPresent = text(s, "horn", "present") != "absent" && !hornXy.empty();
    if (hornPresent)
    {
        hornX = hornXy[0].x;
        hornY = hornXy[0].y;
    }
    horn_crossover_hz = number(s, "horn_crossover_hz", 4000.0);
    horn_filter_Q = number(s, "horn_filter_Q", 0.707);
    // A level given at the microphone replaces the attenuator and sensitivity pair; without it the
    // two add up, and their defaults cancel to 0 dB.
    hornLevelDb = hornAtMicSet ? number(s, "horn_at_mic_db", -10.0)
                               : number(s, "horn_attenuator_db", -6.0) +
                                     number(s, "horn_sensitivity_relative_one_woofer_db", 6.0);
    horn_lowpass_hz = number(s, "horn_lowpass_hz", 17000.0);
    horn_extra_acoustic_depth_m = number(s, "horn_extra_acoustic_depth_m", 0.04);
    horn_response_eq = triples(s, "horn_response_eq");
    diffraction_total_amplitude_db = number(s, "diffraction_total_amplitude_db", -24.0);
    diffraction_lowpass_hz = number(s, "diffraction_lowpass_hz", 4000.0);
    mic_highpass_hz = number(s, "mic_highpass_hz", 35.0);
    mic_lowpass_hz = number(s, "mic_lowpass_hz", 12000.0);
    if (const auto offAxis = numbers(text(s, "mic_off_axis", "")); offAxis.size() >= 2)
    {
        micOffAxisDb = offAxis[0];
        micOffAxisHz = offAxis[1];
    }
    mic_presence_eq = triples(s, "mic_presence_eq");
    mic_distance_m = number(s, "mic_distance_m", number(s, "mic_distance_from_cap_plane_m", 0.05));
    mic_radial_offset_fraction = number(s, "mic_radial_offset_fraction", 0.0);
    mic_axis_tilt_deg = number(s, "mic_axis_tilt_deg", 0.0);
    // Copies of the data's own placement, taken before cabFor overwrites the three working fields
    // with the user's.
    ownMicDistance = mic_distance_m;
    ownMicX = mic_radial_offset_fraction;
    ownMicTilt = mic_axis_tilt_deg;
    baffle_step_depth_db = number(s, "baffle_step_depth_db", 0.5);
    floor_gap_m = number(s, "floor_gap_m", 0.0);
    floor_reflection = number(s, "floor_reflection", 0.0);
    room_width_m = number(s, "room_width_m", 0.0);
    room_length_m = number(s, "room_length_m", 0.0);
    room_height_m = number(s, "room_height_m", 0.0);
    room_back_m = number(s, "room_back_m", 1.0);
    room_side_m = number(s, "room_side_m", 0.0);
    room_absorption = number(s, "room_absorption", 0.3);
    room_absorption_high = number(s, "room_absorption_high", room_absorption);
    room_tail = number(s, "room_tail", 1.0);
    length_ms = number(s, "length_ms", 200.0);
    tail_fade_ms = number(s, "tail_fade_ms", 30.0);

    // Must come after the drivers are read, since it makes one mode list for each of them.
    drawModes(*this, s);
}

Cab cabFor(const Table& table, const std::string& box, const MicSetup& setup, double rate)
{
    Section s = resolve(table, box + " cap", 0);
    // Keys of the named section replace those already in s and the rest stay, so the order of the
    // calls below decides which section wins.
    auto layOver = [&](const std::string& name)
    {
        for (auto& [key, value] : resolve(table, name, 0))
            s[key] = std::move(value);
    };
    if (!setup.speaker.empty())
        layOver("speaker-" + setup.speaker);
    // Without a chosen speaker the cone belongs to the one the cabinet's data names in
    // speaker_name.
    if (!setup.cone.empty())
        layOver("speaker-" + (setup.speaker.empty() ? text(s, "speaker_name", "") : setup.speaker) + "-" +
                setup.cone);
    if (!setup.room.empty())
        layOver("room-" + setup.room);
    if (!setup.model.empty())
        layOver("mic-" + setup.model);

    Cab cab(s);
    cab.rate = rate;
    cab.mic_radial_offset_fraction = setup.x;
    cab.micY = setup.y;
    cab.mic_distance_m = setup.distance;
    cab.mic_axis_tilt_deg = setup.angle;

    // The user can switch off a horn the data has, but cannot add one to a cabinet without it.
    cab.hornPresent = cab.hornPresent && setup.horn;
    cab.hornLevelDb += setup.hornDb;

    if (!setup.wall)
        cab.back_wall_m = 0.0;
    else if (cab.room_width_m > 0.0)
    {
        // In a room the wall behind the box is the room's back wall.
        cab.room_back_m = cab.back_wall_m;
        cab.back_wall_m = 0.0;
    }

    // Overrides the back flags the constructor derived from the alignment; a value not listed
    // keeps the data's back.
    switch (setup.back)
    {
    case backClosed:
        cab.ported = cab.openBack = cab.halfBack = false;
        break;
    case backOpen:
        cab.ported = cab.halfBack = false;
        cab.openBack = true;
        break;
    case backHalf:
        cab.ported = false;
        cab.openBack = cab.halfBack = true;
        break;
    case backPorted:
        // A cabinet that is already ported keeps its own port and tuning; the values below are
        // only for boxes converted to ported.
        if (cab.ported)
            break;
        cab.ported = true;
        cab.openBack = false;
        cab.portRear = false;
        if (!s.count("equivalent_port_xy"))
        {
            cab.portX = 0.0;
            // Measured from the baffle's centre with y up: a height of 0.6 gives -0.255, which is
            // 4.5 cm above the edge at -0.3.
            cab.portY = 0.045 - 0.5 * cab.baffleHeight; // just above the baffle's bottom edge
        }
        // Tunes the port a little below the speaker's resonance: fs of 50 gives 42.5 Hz, while 75
        // would give 63.75 and is held at 55.
        if (!s.count("fb_hz"))
            cab.fb_hz = std::clamp(0.85 * cab.fs, 35.0, 55.0);
        break;
    default:
        break;
    }
    return cab;
}

// Reads the cabinet's own section without the layers cabFor adds, so speaker, room and microphone
// choices do not affect it.
double combTopRedDb(const Table& table, const std::string& box)
{
    return number(resolve(table, box + " cap", 0), "comb_top_red_db", 3.0);
}
} // namespace ravik::synth
