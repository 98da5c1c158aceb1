#pragma once

// The standalone audio engine's public surface: what plays audio through the
// current IR, the convolver that the audio owners embed, and the analyser taps.
#include "audio/AnalyserTap.h"
#include "audio/Convolver.h"
#include "audio/FftInPlace.h"
#include "audio/InputRouter.h"
#include "audio/Resample.h"
#include "audio/SpectrumAnalyser.h"

#include <vector>

namespace ravik::app
{
// The one interface through which the editor drives whatever plays audio through
// the current IR (the standalone engine or a plug-in's session). Every operation is
// called on the message thread and none blocks the audio thread.
class Sound
{
public:
    virtual ~Sound() = default;
    // Takes the IR over, converts it to the running rate, scales it and hands it on;
    // the newest IR wins and `gain` becomes the level the processed signal ramps to.
    virtual void setIr(std::vector<float> ir, double rate, float gain) = 0;
    // True when nothing is left pending.
    virtual bool installPendingIr() = 0;
    virtual void setBypass(bool on) = 0;
    virtual AnalyserTap& outputTap() = 0;
    virtual AnalyserTap& inputTap() = 0;
};
} // namespace ravik::app
