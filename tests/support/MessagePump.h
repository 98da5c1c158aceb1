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

// Dispatches what is waiting, X events and posted messages alike, until nothing is left (or
// a bounded number, should a timer keep posting). JUCE answers some X events with a message
// that points back into a component: dispatched first, it cannot outlive that component.
inline void dispatchWaiting()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
} // namespace tessaly::test
