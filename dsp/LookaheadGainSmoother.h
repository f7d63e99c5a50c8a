#pragma once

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

    // Sizes the queue (room for lookahead - 10 entries) and the averaging window (lookahead - 11
    // values) and resets. Allocates; lookahead below 13 is taken as 13.
    void prepare (int lookahead);

    void reset() noexcept;

    float process (float targetGain, float releaseCoefficient) noexcept;

    // process over a block: gains[i] is the result for targetGains[i].
    void processBlock (const float* targetGains, float* gains, int numSamples, float releaseCoefficient) noexcept;

    // processBlock on three smoothers at once (the same results as three calls).
    static void processThree (LookaheadGainSmoother& a, LookaheadGainSmoother& b, LookaheadGainSmoother& c,
                              const float* const (&targetGains)[3], float* const (&gains)[3], int numSamples,
                              float releaseCoefficient) noexcept;

    int getWindowLength() const noexcept { return static_cast<int> (window.size()); }

    // The queue's entries are recorded as ages relative to the sample counter.
    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        v (gain), v (windowSum), v (queueHead), v (queueSize);
        v.uniform (window.data(), window.size());
        v.position (windowPosition, window.size(), 1);
        for (std::uint64_t k = 0; k < v.bound (queueSize, queueMask + 1); ++k)
        {
            auto& entry = queue[(queueHead + k) & queueMask];
            v (sampleCounter - entry.sampleIndex), v (entry.value);
            v.counter (entry.sampleIndex, 1);
        }
        v.counter (sampleCounter, 1);
    }

private:
    template <int count>
    static void processTogether (LookaheadGainSmoother* const (&smoothers)[count],
                                 const float* const (&targetGains)[count], float* const (&gains)[count],
                                 int numSamples, float releaseCoefficient) noexcept;

    struct QueueEntry
    {
        std::uint64_t sampleIndex;
        float value;
    };

    // Monotonic queue of the targets of the last n samples, front = minimum; it never holds more
    // than n entries. Its storage is rounded up to a power of two so that positions can run on
    // and be masked.
    std::vector<QueueEntry> queue;
    std::uint64_t queueMask = 0;
    std::uint64_t queueHead = 0; // position of the front; positions only grow
    std::uint64_t queueSize = 0;
    std::uint64_t sampleCounter = 0;
    std::vector<float> window;
    std::uint64_t windowPosition = 0;
    double windowSum = 0.0;
    float gain = 1.0f;
};

inline float LookaheadGainSmoother::process (float targetGain, float releaseCoefficient) noexcept
{
    float result;
    processBlock (&targetGain, &result, 1, releaseCoefficient);
    return result;
}
} // namespace vantorelli
