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
namespace
{
    DispatchWatch* dispatchWatch = nullptr;

    bool dispatchNextMessage()
    {
        if (dispatchWatch != nullptr)
            dispatchWatch->dispatchStarts();

        const bool dispatched = juce::dispatchNextMessageOnSystemQueue (true);

        if (dispatchWatch != nullptr)
            dispatchWatch->dispatchEnded();

        return dispatched;
    }
} // namespace

void setDispatchWatch (DispatchWatch* watch) noexcept
{
    dispatchWatch = watch;
}

void dispatchPendingMessages()
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    // Bounded, so a plug-in that keeps posting cannot stall the render.
    for (int i = 0; i < 1000; ++i)
        if (! dispatchNextMessage())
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
