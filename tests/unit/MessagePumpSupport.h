#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's own event loops define this; the project's configuration compiles out the modal loop
// that would otherwise wrap it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vantorelli::test
{
// Runs every message already posted (and those they post), bounded so a busy poster cannot hang a test.
inline void dispatchPendingMessages()
{
    for (int i = 0; i < 1000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

// Runs the message loop for a stretch of wall-clock time, so timers get to fire.
inline void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }
}

// A button click as the user makes it: posted, then delivered by the message loop.
inline void clickAndDispatch (juce::Button& button)
{
    button.triggerClick();
    dispatchPendingMessages();
}
} // namespace vantorelli::test
