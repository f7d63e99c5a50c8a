#pragma once

#include <atomic>
#include <cstdint>

namespace vantorelli
{
// Sequence-locked hand-off of a latency from the audio thread (one writer) to the message thread.
// The writer never waits; a reader that overlaps a write sees an odd or changed sequence and retries.
class LatencyRecord
{
public:
    struct Snapshot
    {
        std::int64_t generation = 0;
        std::int64_t requestId = 0; // 0: nothing to report
        std::int32_t latencySamples = 0;

        bool operator== (const Snapshot& other) const noexcept
        {
            return generation == other.generation && requestId == other.requestId
                && latencySamples == other.latencySamples;
        }
        bool operator!= (const Snapshot& other) const noexcept { return ! (*this == other); }
    };

    void write (std::int64_t generation, std::int64_t requestId, std::int32_t latencySamples) noexcept
    {
        const auto start = sequence.load (std::memory_order_relaxed) + 1;
        sequence.store (start, std::memory_order_relaxed);
        // Release stores keep the odd value ahead of every field: a reader that sees a new field
        // also sees the sequence moved. No fences, so ThreadSanitizer follows it too.
        generationField.store (generation, std::memory_order_release);
        requestIdField.store (requestId, std::memory_order_release);
        latencyField.store (latencySamples, std::memory_order_release);
        sequence.store (start + 1, std::memory_order_release);
    }

    // One attempt; false when a write was in progress or happened meanwhile.
    bool tryRead (Snapshot& result) const noexcept
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;

        Snapshot s;
        // Acquire loads keep the fields ahead of the second look at the sequence.
        s.generation = generationField.load (std::memory_order_acquire);
        s.requestId = requestIdField.load (std::memory_order_acquire);
        s.latencySamples = latencyField.load (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) != before)
            return false;

        result = s;
        return true;
    }

    // Up to maxAttempts tries of tryRead.
    bool read (Snapshot& result, int maxAttempts) const noexcept
    {
        for (int i = 0; i < maxAttempts; ++i)
            if (tryRead (result))
                return true;
        return false;
    }

    std::uint64_t getSequence() const noexcept { return sequence.load (std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> sequence { 0 };
    std::atomic<std::int64_t> generationField { 0 };
    std::atomic<std::int64_t> requestIdField { 0 };
    std::atomic<std::int32_t> latencyField { 0 };
};
} // namespace vantorelli
