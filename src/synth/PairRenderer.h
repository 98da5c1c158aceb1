#pragma once

#include "synth/Cab.h"
#include "synth/Pair.h"
#include "synth/Spectral.h"
#include "synth/Table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ravik::synth
{
// The IR to hear and, for two microphones, each microphone's share of it. `mix` peaks at
// 0.5 and equals a + b. Each gain is the EQ's loudness ratio on its vector, 1 without EQ.
// An empty `mix` is no result: an unknown cabinet, an unusable length or rate, or a
// cancelled render. Callers refuse it.
struct PairParts
{
    std::vector<float> mix;
    std::vector<float> a;
    std::vector<float> b;
    float mixGain = 1.0f;
    float aGain = 1.0f;
    float bGain = 1.0f;
};

// Renders a one- or two-microphone request, keeping each microphone's last IR so that a
// change of blend, shift, polarity or EQ renders nothing and a move of one microphone
// renders only that one. Used by one thread at a time; holds no lock.
class PairRenderer
{
public:
    PairRenderer() = default;
    PairRenderer(const PairRenderer&) = delete;
    PairRenderer& operator=(const PairRenderer&) = delete;
    PairRenderer(PairRenderer&&) = default;
    PairRenderer& operator=(PairRenderer&&) = default;

    // `length` is the transform length (a power of two), `rate` in Hz. Reads the calling
    // thread's cancel flag; a cancelled call empties the cache and gives no result.
    PairParts mixed(const Table& table, const std::string& box, const Pair& pair, std::size_t length,
                    double rate);

    // How many single-microphone renders this renderer has run.
    std::size_t renders() const { return renderCount; }

    // The cache key of one microphone's IR.
    static std::string key(const std::string& box, const MicSetup& setup, double arrival, std::size_t length,
                           double rate);
    // Low-pass-weighted mean power (first order at 2 kHz) of an IR.
    static double weightedPower(const std::vector<float>& ir, double rate);
    // The IR moved later by `seconds` (fractional samples by a phase shift, circular
    // within twice its length, cut to its own length).
    static std::vector<double> delayed(const std::vector<double>& ir, double seconds, double rate);
    // The IR's level between 500 Hz and 2 kHz over a `length`-point transform.
    static double bandLevel(std::size_t length, double rate, const std::vector<double>& ir);

private:
    // A slot's IR after the time shift, with its mid-band level, and the slot IR's own
    // spectrum: a change of shift then costs one inverse transform.
    struct Shifted
    {
        std::string key; // the slot key it was made from; empty: not made
        double seconds = 0.0;
        std::vector<double> ir;
        double level = 0.0;
        Spectrum spectrum; // of the unshifted slot IR; empty until a shift needs it
    };

    // The mix before the EQ and its loudness before the EQ: an EQ edit reuses both.
    struct Premix
    {
        std::string signature; // slot keys and mixing values; empty: none
        PairParts parts;
        bool measured = false;
        double mixPower = 0.0;
        double aPower = 0.0;
        double bPower = 0.0;
    };

    // The Cab of a microphone setup and its first arrival: every call needs the arrival
    // for the keys, and building the Cab draws its cone modes anew.
    struct CabMemo
    {
        std::string setupKey; // empty: none
        Cab cab;
        double firstArrival = 0.0;
    };

    void clear();
    static const CabMemo& cabOf(CabMemo& memo, const Table& table, const std::string& box,
                                const MicSetup& setup, std::size_t length, double rate);
    void renderSlots(const Table& table, const std::string& box, const Pair& pair, std::size_t length,
                     double rate);
    void mixSlots(const Pair& pair, std::size_t length, double rate);
    static const Shifted& shiftedOf(Shifted& memo, const std::string& key, const std::vector<double>& ir,
                                    double seconds, std::size_t length, double rate);

    std::string keyA;
    std::vector<double> irA;
    std::string keyB;
    std::vector<double> irB;
    const Table* table = nullptr;
    std::size_t renderCount = 0;
    Shifted shiftedA;
    Shifted shiftedB;
    Premix premix;
    CabMemo cabA;
    CabMemo cabB;
};
} // namespace ravik::synth
