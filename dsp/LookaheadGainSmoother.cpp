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
// registers. Several smoothers advance in one loop: their chains are independent, so one smoother's
// latency is spent on the others' work.
template <int count>
void LookaheadGainSmoother::processTogether (LookaheadGainSmoother* const (&smoothers)[count],
                                             const float* const (&targetGains)[count], float* const (&gains)[count],
                                             int numSamples, float releaseCoefficient) noexcept
{
    struct Local
    {
        QueueEntry* q;
        float* w;
        std::uint64_t mask, n, head, tail, counter, position;
        double length, sum;
        float g;
    };

    Local local[count];
    for (int s = 0; s < count; ++s)
    {
        auto& m = *smoothers[s];
        const std::uint64_t n = m.window.size();
        local[s] = { m.queue.data(), m.window.data(), m.queueMask, n, m.queueHead, m.queueHead + m.queueSize,
                     m.sampleCounter, m.windowPosition, static_cast<double> (n), m.windowSum, m.gain };
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int s = 0; s < count; ++s)
        {
            auto& l = local[s];
            const float target = targetGains[s][i];

            // The target n samples old leaves the front (the entries' indices differ, so at most one
            // can be due).
            if (l.head != l.tail && l.counter - l.q[l.head & l.mask].sampleIndex >= l.n)
                ++l.head;

            // Targets at or above the new one can never be the minimum again.
            while (l.head != l.tail && l.q[(l.tail - 1) & l.mask].value >= target)
                --l.tail;

            l.q[l.tail & l.mask] = { l.counter, target };
            ++l.tail;
            ++l.counter;

            l.g = std::min (releaseCoefficient * l.g + (1.0f - releaseCoefficient), l.q[l.head & l.mask].value);

            // The difference is taken in double, where it is exact, so the running sum does not drift.
            l.sum += static_cast<double> (l.g) - static_cast<double> (l.w[l.position]);
            l.w[l.position] = l.g;
            l.position = l.position + 1 == l.n ? 0 : l.position + 1;
            gains[s][i] = static_cast<float> (std::clamp (l.sum / l.length, 0.0, 1.0));
        }
    }

    for (int s = 0; s < count; ++s)
    {
        auto& m = *smoothers[s];
        const auto& l = local[s];
        m.queueHead = l.head;
        m.queueSize = l.tail - l.head;
        m.sampleCounter = l.counter;
        m.windowPosition = l.position;
        m.windowSum = l.sum;
        m.gain = l.g;
    }
}

void LookaheadGainSmoother::processBlock (const float* targetGains, float* gains, int numSamples,
                                          float releaseCoefficient) noexcept
{
    LookaheadGainSmoother* const smoothers[1] = { this };
    const float* const targets[1] = { targetGains };
    float* const outputs[1] = { gains };
    processTogether<1> (smoothers, targets, outputs, numSamples, releaseCoefficient);
}

void LookaheadGainSmoother::processThree (LookaheadGainSmoother& a, LookaheadGainSmoother& b, LookaheadGainSmoother& c,
                                          const float* const (&targetGains)[3], float* const (&gains)[3],
                                          int numSamples, float releaseCoefficient) noexcept
{
    LookaheadGainSmoother* const smoothers[3] = { &a, &b, &c };
    processTogether<3> (smoothers, targetGains, gains, numSamples, releaseCoefficient);
}
} // namespace vantorelli
