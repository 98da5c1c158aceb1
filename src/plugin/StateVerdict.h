#pragma once

namespace ravik::app
{
// What a processor says of the last state it was given. JUCE's setStateInformation returns
// nothing, so JUCE's VST3 wrapper (patched: cmake/Vst3Client.cmake) asks here afterwards:
// a host then hears that a refused state failed, and the wrapper takes its own part of the
// state (the bypass) only from one that was applied.
class StateVerdict
{
public:
    // True when the last state given to setStateInformation was applied. Message thread.
    virtual bool lastStateAccepted() const = 0;

protected:
    ~StateVerdict() = default;
};
} // namespace ravik::app
