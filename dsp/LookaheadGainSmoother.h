#pragma once

#include <cstdint>
#include <limits>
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

    // Sizes the minimum's blocks and the averaging window (lookahead - 11 values each) and resets. Allocates; lookahead below 13 is taken as 13.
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

    // At rest every target is the same: the current block's running minimum is then empty
    // (infinity) at the block's start and that target anywhere else.
    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        const auto n = blockTargets.size();
        v (gain), v (windowSum);
        v.uniform (window.data(), window.size());
        v.position (windowPosition, window.size(), 1);
        v.uniform (blockTargets.data(), n);
        v.uniform (suffixMinimum.data(), n);
        v (suffixMinimum.back());
        v (blockPosition == 0 ? prefixMinimum == std::numeric_limits<float>::infinity() : prefixMinimum == blockTargets[0]);
        v.position (blockPosition, n, 1);
        v.evolve ([this] (int) {
            prefixMinimum = blockPosition == 0 ? std::numeric_limits<float>::infinity() : blockTargets[0];
        });
    }

private:
    template <int count>
    static void processTogether (LookaheadGainSmoother* const (&smoothers)[count],
                                 const float* const (&targetGains)[count], float* const (&gains)[count],
                                 int numSamples, float releaseCoefficient) noexcept;

    // Sliding minimum without branches (van Herk / Gil-Werman): the targets arrive in blocks of n.
    // The window's part in the current block is its running minimum, the part in the previous
    // block a suffix minimum of that block, computed once when the block completed. Ties go to the
    // newer target, as a monotonic queue would keep it.
    std::vector<float> blockTargets;  // the current block's targets so far
    std::vector<float> suffixMinimum; // n + 1 entries, the last +infinity (no previous-block part)
    float prefixMinimum = 0.0f;
    std::uint64_t blockPosition = 0;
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
