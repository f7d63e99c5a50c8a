#pragma once

#include "tests/support/HangGuard.h"

#include <juce_events/juce_events.h>

#include <memory>

// The message loop run by hand, for tests and benchmarks on the message thread: the project's
// JUCE configuration leaves runDispatchLoopUntil out (no modal loops).
namespace juce
{
// JUCE's own event-loop step, defined by its Linux and Windows event loops: dispatches one message;
// with `true` it returns false at once when none is pending, otherwise it sleeps until one arrives.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vantorelli::test
{
// Longest one dispatch of the message loop may take before the run ends as hung.
inline constexpr std::chrono::milliseconds dispatchLimit = std::chrono::seconds (20);

// One step of JUCE's loop, under a hang guard. A step runs every message in the queue, those
// posted meanwhile too, so a message that posts itself again (a control chasing a NaN) keeps the
// step from returning, and no clock check between steps would ever run.
inline bool dispatchNextMessage (bool returnIfNoPendingMessages, std::chrono::milliseconds limit = dispatchLimit)
{
    const HangGuard guard ("one dispatch of the message loop", limit);
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
}

// Runs queued messages (posted calls, timers) for about `ms` milliseconds, or until `done`.
template <typename Predicate>
bool pumpMessagesUntil (Predicate done, int ms = 1000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (done())
            return true;

        if (! dispatchNextMessage (true))
            juce::Thread::sleep (1);
    }
    return done();
}

inline void pumpMessages (int ms = 20)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

// Runs the loop until the calls Timer::callAfterDelay has pending, due within `ms` from now, have
// run: one still pending when the process ends is never freed. A call of its own, due just after
// them, marks the point, since timers fire in the order they fall due; it waits on no clock, so it
// holds however slowly the process runs.
inline bool pumpUntilDelayedCallsRan (int ms)
{
    auto ran = std::make_shared<bool> (false);
    juce::Timer::callAfterDelay (ms + 1, [ran] { *ran = true; });
    return pumpMessagesUntil ([ran] { return *ran; }, 60000);
}

// Runs the loop the way a host does, asleep in the system's poll until something arrives, so
// time spent waiting costs no CPU. Something must arrive (a timer) for it to end on time.
inline void runMessageLoopFor (double milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    for (auto now = juce::Time::getMillisecondCounterHiRes(); now < end; now = juce::Time::getMillisecondCounterHiRes())
        dispatchNextMessage (false, dispatchLimit + std::chrono::milliseconds (static_cast<juce::int64> (end - now)));
}
} // namespace vantorelli::test
