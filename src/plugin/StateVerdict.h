#pragma once

namespace ravik::app
{
// What a processor says of the last state it was given. JUCE's setStateInformation returns
// nothing, so both wrappers ask here afterwards: a host then hears that a refused state
// failed (CLAP's state.load, VST3's setState through JUCE's patched wrapper, see
// cmake/Vst3Client.cmake), and the VST3 wrapper takes its own part of the state (the
// bypass) only from one that was applied.
class StateVerdict
{
public:
    // True when the last state given to setStateInformation was applied. Message thread.
    virtual bool lastStateAccepted() const = 0;

protected:
    ~StateVerdict() = default;
};
} // namespace ravik::app
