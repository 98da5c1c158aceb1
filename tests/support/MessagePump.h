#pragma once

// Runs JUCE's message loop for a while inside a test (the build permits no modal loops,
// so MessageManager::runDispatchLoopUntil is not available).

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's Linux message dispatch, the one its plug-in message thread runs.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tessaly::test
{
// Dispatches messages until `done` answers true or `timeoutMs` has passed; returns `done()`.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done() && juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

inline void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}
} // namespace tessaly::test
