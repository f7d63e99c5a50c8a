/*
 * Checks the safety limiter's helper functions on their own, with fixed inputs compared against
 * results worked out by hand. The first test covers the per-sample gain update: the gain drops at
 * once to threshold over peak, then recovers towards 1 as a one-pole blend weighted by the release
 * coefficient. The second covers the hard clamp and the dry/wet blend, and the third covers the
 * release coefficient for each mode and rate.
 */
#include "dsp/SafetyLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace vantorelli;

TEST (SafetyLimiter, GainDropsAtOnceAndRecoversWithTheRelease)
{
    // The release coefficient for every case. In the fourth case the gain recovers to 0.1 × 1 +
    // 0.9 × 0.5 = 0.55.
    constexpr float r = 0.9f;
    const struct
    {
        float gain, peak, expected;
    } cases[] = {
        { 1.0f, 0.5f, 1.0f },                                    // under the threshold
        { 1.0f, safety::threshold, 1.0f },                       // at the threshold
        { 1.0f, 2.0f, safety::threshold / 2.0f },                // drops at once
        { 0.5f, 0.9f, (1.0f - r) * 1.0f + r * 0.5f },            // recovers towards 1
        { 0.3f, 2.0f, (1.0f - r) * (safety::threshold / 2.0f) + r * 0.3f }, // target above the gain
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (safety::nextGain (c.gain, c.peak, r), c.expected) << c.gain << ' ' << c.peak;

    // After a drop, silence brings the gain back as 1 - (1 - g0) r^k.
    float gain = safety::nextGain (1.0f, 4.0f, r);
    // A peak of 4 drops the gain at once to threshold / 4. In silence the target is 1, so each
    // step is g = 0.1 + 0.9 g, which shrinks 1 - g by 0.9 per sample.
    const float dropped = gain;
    for (int k = 1; k <= 30; ++k)
    {
        gain = safety::nextGain (gain, 0.0f, r);
        // The tolerance absorbs thirty float steps measured against a double-precision closed
        // form.
        EXPECT_NEAR (gain, 1.0 - (1.0 - dropped) * std::pow (0.9, k), 1e-6) << k;
    }
}

TEST (SafetyLimiter, ApplyHardLimitsAndBlendsByWetAmount)
{
    const struct
    {
        float x, gain, wet, expected;
    } cases[] = {
        { 0.5f, 1.0f, 1.0f, 0.5f },
        { 2.0f, 0.5f, 1.0f, safety::hardLimit },
        { -3.0f, 1.0f, 1.0f, -safety::hardLimit },
        { 2.0f, 0.4f, 0.0f, 2.0f },
        { 2.0f, 0.4f, 0.5f, 1.4f },
    };
    // The last case blends half the dry 2.0 with half the gained 2.0 × 0.4 = 0.8, which is under
    // the hard limit: 1.0 + 0.4 = 1.4. With a wet amount of 0 the dry sample passes unchanged.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (safety::apply (c.x, c.gain, c.wet), c.expected) << c.x << ' ' << c.gain << ' ' << c.wet;

    // Pins the threshold at -0.01 dBFS and the hard limit at -0.003 dBFS.
    EXPECT_NEAR (20.0 * std::log10 (safety::threshold), -0.01, 1e-5);
    EXPECT_NEAR (20.0 * std::log10 (safety::hardLimit), -0.003, 1e-5);
}

TEST (SafetyLimiter, ReleaseIs10MsForAggroAnd150MsOtherwise)
{
    // The coefficient is exp(-1 / (rate × release time)). At 48 kHz, 10 ms is 480 samples and 150
    // ms is 7200; at 44.1 kHz, 150 ms is 6615. Mode 2 takes the short release.
    EXPECT_FLOAT_EQ (safety::releaseCoefficient (48000.0, 2), static_cast<float> (std::exp (-1.0 / 480.0)));
    EXPECT_FLOAT_EQ (safety::releaseCoefficient (48000.0, 1), static_cast<float> (std::exp (-1.0 / 7200.0)));
    EXPECT_FLOAT_EQ (safety::releaseCoefficient (44100.0, 0), static_cast<float> (std::exp (-1.0 / 6615.0)));
}
} // namespace
