#pragma once

#include <algorithm>
#include <cmath>

// The last-resort output limiter's per-sample arithmetic. Its state (one gain per channel, or one
// linked gain) and its two ramps live with the caller.
namespace vantorelli::safety
{
inline constexpr float threshold = 0.9988487f; // -0.01 dBFS: gain reduction starts above it
inline constexpr float hardLimit = 0.9996546f; // -0.003 dBFS: nothing passes beyond it

// Release coefficient exp(-1 / (rate x t)) with t = 10 ms for Aggro (mode 2), 150 ms otherwise.
inline float releaseCoefficient (double sampleRate, int mode) noexcept
{
    const double seconds = mode == 2 ? 0.01 : 0.15;
    return static_cast<float> (std::exp (-1.0 / (sampleRate * seconds)));
}

// Next gain from the current one and this sample's peak (max |L|, |R| when linked): drops to the
// target at once, recovers with the release coefficient.
inline float nextGain (float gain, float peak, float release) noexcept
{
    const float target = peak > threshold ? threshold / std::max (1e-20f, peak) : 1.0f;
    if (target < gain)
        return target;
    return (1.0f - release) * target + release * gain;
}

// Applies the gain with a hard limit, blended in by the wet amount.
inline float apply (float x, float gain, float wet) noexcept
{
    return x + (std::clamp (gain * x, -hardLimit, hardLimit) - x) * wet;
}
} // namespace vantorelli::safety
