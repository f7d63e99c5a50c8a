#include "tools/render/host/MessagePump.h"

#include <juce_events/juce_events.h>

namespace juce
{
// Defined by JUCE's Linux and Windows event loops; it is what runDispatchLoopUntil uses, and the
// project's JUCE configuration compiles that one out (no modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace vantorelli::host
{
void dispatchPendingMessages()
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // Bounded, so a plug-in that keeps posting cannot stall the render.
    for (int i = 0; i < 1000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

void pumpMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }
}
} // namespace vantorelli::host
