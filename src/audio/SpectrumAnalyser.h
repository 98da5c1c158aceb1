#pragma once

#include "audio/AnalyserTap.h"

#include <complex>
#include <memory>
#include <vector>

namespace ravik::app
{
// The message-thread side of a spectrum display: three FFT resolutions (long windows
// for the bass, short ones for the treble) turned into one smoothed, tilted dB level
// per display frequency, decaying when no sound arrives.
class SpectrumAnalyser
{
public:
    explicit SpectrumAnalyser(std::vector<float> displayFrequencies);
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    // Bit 0 of the result is set when `levelsDb` was rewritten.
    int update(AnalyserTap& tap, std::vector<float>& levelsDb);
    void reset();

    static constexpr float floorDb = -200.0f;

private:
    struct Resolution
    {
        int size = 0;
        int bins = 0;
        std::vector<float> window;
        double powerScale = 0.0;
        std::vector<std::complex<float>> fft;
        std::vector<double> power;
        std::vector<double> cumulative;
        bool primed = false;
    };

    void analyse(Resolution& res);
    void rebuildCumulative(Resolution& res);
    double bandEnergy(const Resolution& res, double f, double rate) const;
    double threshold(const Resolution& res, double rate) const;

    std::vector<float> frequencies;
    std::vector<Resolution> resolutions;
    std::vector<float> copy;
    std::vector<float> latest;
    std::vector<double> powerSum;
    int latestNew = 0;
    int idle = 0;
    bool allFloor = false;
};
} // namespace ravik::app
