#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace norvix::rt
{
// A message-thread timer that runs its callback only when some thread has flagged work for it.
// Any number of flags between two ticks collapse into one callback.
class MessageThreadPoller : public juce::Timer
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
    }

    ~MessageThreadPoller() override
    {
        stopTimer();
        pending.store (false, std::memory_order_relaxed);
    }

    // Safe from any thread, including the audio thread. The release pairs with the tick's
    // exchange, so data written before the flag is visible to the callback.
    void setPending() noexcept { pending.store (true, std::memory_order_release); }
    void clearPending() noexcept { pending.store (false, std::memory_order_relaxed); }
    bool isPending() const noexcept { return pending.load (std::memory_order_relaxed); }

    void timerCallback() override
    {
        if (pending.exchange (false, std::memory_order_acq_rel) && callback)
            callback();
    }

private:
    std::function<void()> callback;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadPoller)
};
} // namespace norvix::rt
