#pragma once

#include "platform/Platform.h"

#include <atomic>
#include <mutex>

namespace vantorelli
{
// A tiny lock for the slot blobs and slot bookkeeping. It is only held for short copies, so a
// waiter spins briefly before it starts giving up its time slice between attempts.
class SlotSpinLock
{
public:
    void lock() noexcept
    {
        if (tryAcquire())
            return;

        for (int i = 0; i < 20; ++i)
            if (tryAcquire())
                return;

        while (! tryAcquire())
            norvix::platform::yieldThread();
    }

    void unlock() noexcept { flag.exchange (0, std::memory_order_release); }

private:
    bool tryAcquire() noexcept
    {
        int expected = 0;
        return flag.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    std::atomic<int> flag { 0 };
};

using ScopedSlotSpinLock = std::lock_guard<SlotSpinLock>;
} // namespace vantorelli
