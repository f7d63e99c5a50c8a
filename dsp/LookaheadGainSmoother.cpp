#include "dsp/LookaheadGainSmoother.h"

#include <algorithm>

namespace vantorelli
{
namespace
{
constexpr int minimumLookahead = 13;
}

LookaheadGainSmoother::LookaheadGainSmoother()
{
    prepare (minimumLookahead);
}

void LookaheadGainSmoother::prepare (int lookahead)
{
    const int l = std::max (minimumLookahead, lookahead);
    std::size_t capacity = 1;
    while (capacity < static_cast<std::size_t> (l - 10))
        capacity *= 2;
    queue.assign (capacity, QueueEntry { 0, 1.0f });
    queueMask = capacity - 1;
    window.assign (static_cast<std::size_t> (l - 11), 1.0f);
    reset();
}

void LookaheadGainSmoother::reset() noexcept
{
    gain = 1.0f;
    queueHead = 0;
    queueSize = 0;
    sampleCounter = 0;
    std::fill (window.begin(), window.end(), 1.0f);
    windowPosition = 0;
    windowSum = static_cast<double> (window.size());
}

// The state lives in locals for the length of the block so that the per-sample chain stays in
// registers.
void LookaheadGainSmoother::processBlock (const float* targetGains, float* gains, int numSamples,
                                          float releaseCoefficient) noexcept
{
    QueueEntry* const q = queue.data();
    float* const w = window.data();
    const std::uint64_t mask = queueMask;
    const std::uint64_t n = window.size();
    const double length = static_cast<double> (n);

    std::uint64_t head = queueHead, tail = queueHead + queueSize, counter = sampleCounter, position = windowPosition;
    double sum = windowSum;
    float g = gain;

    for (int i = 0; i < numSamples; ++i)
    {
        const float target = targetGains[i];

        // The target n samples old leaves the front (the entries' indices differ, so at most one
        // can be due).
        if (head != tail && counter - q[head & mask].sampleIndex >= n)
            ++head;

        // Targets at or above the new one can never be the minimum again.
        while (head != tail && q[(tail - 1) & mask].value >= target)
            --tail;

        q[tail & mask] = { counter, target };
        ++tail;
        ++counter;

        g = std::min (releaseCoefficient * g + (1.0f - releaseCoefficient), q[head & mask].value);

        // The difference is taken in double, where it is exact, so the running sum does not drift.
        sum += static_cast<double> (g) - static_cast<double> (w[position]);
        w[position] = g;
        position = position + 1 == n ? 0 : position + 1;
        gains[i] = static_cast<float> (std::clamp (sum / length, 0.0, 1.0));
    }

    queueHead = head;
    queueSize = tail - head;
    sampleCounter = counter;
    windowPosition = position;
    windowSum = sum;
    gain = g;
}
} // namespace vantorelli
