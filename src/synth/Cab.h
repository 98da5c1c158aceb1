#pragma once

#include "synth/Pair.h"
#include "synth/Table.h"

#include <complex>
#include <string>
#include <vector>

namespace ravik::synth
{
// One breakup mode of one speaker's cone.
struct Mode
{
    double hz = 0.0;
    double q = 0.0;
    double level = 0.0;        // signed, relative to the piston
    int radial = 0;            // 0..6
    int angular = 0;           // 0..3; 0 is axisymmetric
    double angularPhase = 0.0; // radians 0..2pi
    double radialPhase = 0.0;  // radians 0..pi
    double eps = 0.0;          // asymmetry

    bool operator==(const Mode&) const = default;
};

// Every acoustic parameter of one cabinet heard by one microphone. Fields holding one
// data key's single value bear the key's name; lengths in metres, frequencies in Hz.
struct Cab
{
    struct CapTop
    {
        double gain = 0.0; // linear
        double lowHz = 8500.0;
        double highHz = 11000.0;
        double q = 0.707;
    };
    struct TailTop
    {
        double gain = 0.0; // linear, against the direct sound
        double hz = 4000.0;
        double ms = 12.0;
    };
    struct BoxTail
    {
        double gain = 0.0;     // linear, closed back
        double openGain = 0.0; // linear, open back
        double lowHz = 400.0;
        double highHz = 2000.0;
        double ms = 12.0;
    };

    std::vector<Point> drivers; // speaker centres from the baffle's centre, y up
    double effective_radius_m = 0.105;
    double cone_depth_fraction_of_radius = 0.25;
    double baffleWidth = 0.6;
    double baffleHeight = 0.6;
    bool ported = false;
    bool openBack = false;
    double open_back_lowpass_hz = 150.0;
    double open_back_loss = 0.48;
    bool halfBack = false; // counts only while openBack is set
    double half_back_closed_fraction = 0.5;
    double half_back_Q = 1.2;
    bool open_back_full_below_step = false;
    double back_wall_m = 0.0;
    double back_wall_reflection = 0.0;
    double open_back_cavity_share = 1.0;
    double boxQ = 1.0;
    double openQ = 1.0;
    double echoGain = 0.0;
    double echoLowHz = 300.0;
    double echoHighHz = 3000.0;
    int echoPaths = 3;
    double fs = 50.0; // Hz
    double qts = 0.4;
    double vas = 30.0; // litres
    double chamberLitres = 60.0;
    double chamberDrivers = 1.0;
    double chamberFactor = 1.0;
    double fb_hz = 45.0;
    double port_loss_Q = 8.0;
    bool portRear = false;
    bool hornAtMicSet = false;
    double cone_fixed_mass_fraction = 0.0;
    double coil_corner_hz = 0.0;
    double proximity_strength = 1.0;
    double proximity_corner_hz = 0.0;
    double mic_top_corner_hz = 12000.0;
    double baffleDepth = 0.4;
    bool figure8 = false;
    double portX = 0.0;
    double portY = 0.0;
    double equivalent_port_area_cm2 = 150.0;
    double port_high_frequency_leakage_lowpass_hz = 700.0;
    double woofer_lowpass_hz = 5000.0;
    double woofer_envelope_Q = 0.707;
    double cone_decouple_hz = 1200.0;
    double wooferLowpassSecondHz = 0.0;
    double wooferLowpassSecondQ = 0.707;
    CapTop capTop;
    TailTop tailTop;
    BoxTail boxTail;
    double cone_decouple_floor = 0.0;
    double cone_floor_jitter_ms = 0.3;
    double cone_floor_lowpass_hz = 0.0;
    std::vector<std::vector<Mode>> modes; // one list per driver
    std::vector<double> driverGains;      // linear, one per driver
    std::vector<Triple> body_eq;          // hz, Q, dB
    std::vector<Triple> cavity_modes;     // hz, Q, amplitude
    std::vector<Triple> panel_modes;      // hz, Q, amplitude
    bool hornPresent = false;
    double hornX = 0.0;
    double hornY = 0.0;
    double horn_crossover_hz = 4000.0;
    double horn_filter_Q = 0.707;
    double hornLevelDb = 0.0;
    double horn_lowpass_hz = 17000.0;
    double horn_extra_acoustic_depth_m = 0.04;
    std::vector<Triple> horn_response_eq;
    double diffraction_total_amplitude_db = -24.0;
    double diffraction_lowpass_hz = 4000.0;
    double mic_highpass_hz = 35.0;
    double mic_lowpass_hz = 12000.0;
    double micOffAxisDb = 4.0;
    double micOffAxisHz = 8000.0;
    std::vector<Triple> mic_presence_eq;
    double mic_distance_m = 0.05;
    double mic_radial_offset_fraction = 0.0;
    double micY = 0.0;
    double mic_axis_tilt_deg = 0.0;
    double ownMicDistance = 0.05; // the data's own place, kept after the user's is put in
    double ownMicX = 0.0;
    double ownMicTilt = 0.0;
    double baffle_step_depth_db = 0.5;
    double floor_gap_m = 0.0;
    double floor_reflection = 0.0;
    double room_width_m = 0.0; // > 0: a room is modelled
    double room_length_m = 0.0;
    double room_height_m = 0.0;
    double room_back_m = 1.0;
    double room_side_m = 0.0;
    double room_absorption = 0.3;
    double room_absorption_high = 0.3;
    double room_tail = 1.0;
    double length_ms = 200.0;
    double tail_fade_ms = 30.0;
    double arrival = -1.0; // s; negative: the first direct arrival is the time origin
    double rate = 48000.0;

    Cab() = default;
    // Reads every key with its own fallback, then draws the breakup modes. Never fails.
    explicit Cab(const Section& section);

    // Low-frequency loading of the cone and the port at f Hz: closed box, vented box or
    // free air, by the back flags.
    struct ConeAndPort
    {
        std::complex<double> cone;
        std::complex<double> port;
    };
    ConeAndPort boxResponse(double f) const;

    // An open back as a lossy pipe the depth of the box: the cone's velocity under its air
    // load and the wave that leaves the back.
    struct OpenBack
    {
        std::complex<double> velocity;
        std::complex<double> back;
    };
    OpenBack openBackResponse(double f) const;
};

// 10^(db/20), with the level held within +-maxLevelDb (and a non-finite one taken as
// 0 dB) so that no data value turns a gain infinite.
inline constexpr double maxLevelDb = 400.0;
double gainOfDb(double db);

// Upper bound on the breakup modes drawn per speaker: the built-in voicings use at most
// 28, and each mode costs every cone point of every bin of a render.
inline constexpr int maxModesPerDriver = 256;

// The cabinet `box` heard by the microphone `setup` at `rate`. An unknown box gives a
// Cab without drivers (see hasCabinet).
Cab cabFor(const Table& table, const std::string& box, const MicSetup& setup, double rate);

// `comb_top_red_db` of the cabinet's resolved cap section, 3 when it has none.
double combTopRedDb(const Table& table, const std::string& box);
} // namespace ravik::synth
