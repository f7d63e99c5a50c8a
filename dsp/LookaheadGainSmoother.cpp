/*
 * Turns a stream of target gains into a smoothed gain in three stages. It takes a sliding minimum
 * over the last n targets, applies a one-pole release toward 1 that falls at once, then averages
 * over n samples. prepare sizes the buffers and reset restores unity gain. processBlock and
 * processThree share one template, which copies the scalar state into locals and writes it back
 * after the block.
 */
#include "dsp/LookaheadGainSmoother.h"

#include <algorithm>
#include <limits>

namespace vantorelli
{
namespace
{
constexpr int minimumLookahead = 13;
constexpr float infinity = std::numeric_limits<float>::infinity();
}

LookaheadGainSmoother::LookaheadGainSmoother()
{
    prepare (minimumLookahead);
}

void LookaheadGainSmoother::prepare (int lookahead)
{
    // The window length is the lookahead less 11, with a minimum of 2; a lookahead of 64 gives 53
    // samples.
    const auto n = static_cast<std::size_t> (std::max (minimumLookahead, lookahead) - 11);
    blockTargets.assign (n, 1.0f);
    suffixMinimum.assign (n + 1, infinity);
    window.assign (n, 1.0f);
    reset();
}

void LookaheadGainSmoother::reset() noexcept
{
    gain = 1.0f;
    std::fill (blockTargets.begin(), blockTargets.end(), 1.0f);
    std::fill (suffixMinimum.begin(), suffixMinimum.end(), infinity);
    prefixMinimum = infinity;
    blockPosition = 0;
    std::fill (window.begin(), window.end(), 1.0f);
    windowPosition = 0;
    // A window of ones sums to its length, so the first average is exactly 1.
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
    // Only scalar state is copied here; the three arrays are reached through pointers, so writes
    // to them need no write-back.
    struct Local
    {
        float* targets;
        float* suffix;
        float* w;
        std::uint64_t n, blockPosition, position;
        double length, sum;
        float prefix, g;
    };

    Local local[count];
    for (int s = 0; s < count; ++s)
    {
        auto& m = *smoothers[s];
        const std::uint64_t n = m.window.size();
        local[s] = { m.blockTargets.data(), m.suffixMinimum.data(), m.window.data(), n, m.blockPosition,
                     m.windowPosition, static_cast<double> (n), m.windowSum, m.prefixMinimum, m.gain };
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int s = 0; s < count; ++s)
        {
            auto& l = local[s];
            const float target = targetGains[s][i];

            // The window's minimum: the newer of two equal values wins.
            l.targets[l.blockPosition] = target;
            // prefix is the minimum of the current block so far, and suffix[p + 1] is the minimum
            // of the previous block from p + 1 on. With n = 4 at p = 1, entries 0 and 1 of this
            // block and entries 2 and 3 of the last block make up n samples.
            l.prefix = target <= l.prefix ? target : l.prefix;
            // suffix[n] stays infinite, so at the last block position the minimum is the whole
            // current block.
            const float older = l.suffix[l.blockPosition + 1];
            const float minimum = l.prefix <= older ? l.prefix : older;

            // A full block becomes the new previous block: its suffix minima are rebuilt from its
            // end, and the prefix restarts empty.
            if (++l.blockPosition == l.n)
            {
                float m = infinity;
                for (std::uint64_t k = l.n; k-- > 0;)
                {
                    m = l.targets[k] < m ? l.targets[k] : m;
                    l.suffix[k] = m;
                }
                l.blockPosition = 0;
                l.prefix = infinity;
            }

            // Drops at once to the window minimum but recovers toward 1 at the release rate. With
            // a coefficient of 0.999, 0.5 rises to 0.5005 in one sample.
            l.g = std::min (releaseCoefficient * l.g + (1.0f - releaseCoefficient), minimum);

            // The difference is taken in double, where it is exact, so the running sum does not drift.
            l.sum += static_cast<double> (l.g) - static_cast<double> (l.w[l.position]);
            l.w[l.position] = l.g;
            l.position = l.position + 1 == l.n ? 0 : l.position + 1;
            // The clamp keeps rounding in the sum from leaving [0, 1].
            gains[s][i] = static_cast<float> (std::clamp (l.sum / l.length, 0.0, 1.0));
        }
    }

    for (int s = 0; s < count; ++s)
    {
        auto& m = *smoothers[s];
        const auto& l = local[s];
        m.blockPosition = l.blockPosition;
        m.prefixMinimum = l.prefix;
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
