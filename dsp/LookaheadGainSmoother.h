#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantorelli
{
// Turns per-sample target gains into a smooth gain that has fully reached any target after
// (lookahead - 11) samples: a sliding minimum over that many targets, a one-pole release towards
// 1, and a moving average of the same length.
class LookaheadGainSmoother
{
public:
    LookaheadGainSmoother();

    // Sizes the queue (lookahead - 10 entries) and the averaging window (lookahead - 11 values)
    // and resets. Allocates; lookahead below 13 is taken as 13.
    void prepare (int lookahead);

    void reset() noexcept;

    float process (float targetGain, float releaseCoefficient) noexcept;

    int getWindowLength() const noexcept { return static_cast<int> (window.size()); }

private:
    struct QueueEntry
    {
        std::uint64_t sampleIndex;
        float value;
    };

    std::vector<QueueEntry> queue;
    std::uint64_t queueHead = 0; // kept inside [0, queue.size())
    std::uint64_t queueSize = 0;
    std::uint64_t sampleCounter = 0;
    std::vector<float> window;
    std::uint64_t windowPosition = 0;
    double windowSum = 0.0;
    float gain = 1.0f;
};

inline float LookaheadGainSmoother::process (float targetGain, float releaseCoefficient) noexcept
{
    const std::uint64_t capacity = queue.size();
    const std::uint64_t n = window.size();

    while (queueSize > 0 && sampleCounter - queue[queueHead].sampleIndex >= n)
    {
        queueHead = queueHead + 1 == capacity ? 0 : queueHead + 1;
        --queueSize;
    }

    auto backSlot = [&]() noexcept {
        const std::uint64_t slot = queueHead + queueSize - 1;
        return slot >= capacity ? slot - capacity : slot;
    };

    while (queueSize > 0 && queue[backSlot()].value >= targetGain)
        --queueSize;

    ++queueSize;
    queue[backSlot()] = { sampleCounter, targetGain };
    ++sampleCounter;

    gain = std::min (releaseCoefficient * gain + (1.0f - releaseCoefficient), queue[queueHead].value);

    windowSum += static_cast<double> (gain) - static_cast<double> (window[windowPosition]);
    window[windowPosition] = gain;
    windowPosition = windowPosition + 1 == n ? 0 : windowPosition + 1;
    return static_cast<float> (std::clamp (windowSum / static_cast<double> (n), 0.0, 1.0));
}
} // namespace vantorelli
