#pragma once

#include <algorithm>
#include <cmath>

// Small pure rules of the signal chain: sample sanity, the drive law and the dB laws.
namespace vantorelli::chain
{
// 1/sqrt 2 in single precision, used by every mid/side conversion.
inline constexpr float kMidSideScale = 0.70710677f;

// Finite and no louder than +-64: anything else is treated as a fault and replaced by 0.
inline bool isSaneSample (float x) noexcept
{
    // NaN fails every comparison and infinity exceeds 64, so one comparison covers all three cases
    // (and lets the loops over whole blocks vectorise).
    return std::abs (x) <= 64.0f;
}

// Mid/side levels applied with an amount: 1 replaces the pair with its mid/side-scaled version.
inline void applyMidSide (float& l, float& r, float amount, float midGain, float sideGain) noexcept
{
    const float mid = (l + r) * kMidSideScale * midGain;
    const float side = (l - r) * kMidSideScale * sideGain;
    l += ((mid + side) * kMidSideScale - l) * amount;
    r += ((mid - side) * kMidSideScale - r) * amount;
}

// The Drive knob's 0..1 position to the clipper's drive amount: half travel gives a quarter.
inline float driveLaw (float x) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    return x <= 0.5f ? 0.5f * x : 0.25f + 1.5f * (x - 0.5f);
}

// dB to linear gain; -100 dB and below is silence, and with the mute flag so is -60.5 dB and below.
inline float decibelsToGain (float dB, bool muteBelowMinus60_5) noexcept
{
    if (! (dB > -100.0f) || (muteBelowMinus60_5 && dB <= -60.5f))
        return 0.0f;
    return std::pow (10.0f, dB / 20.0f);
}

inline float dbToGainWithMute (float dB) noexcept { return decibelsToGain (dB, true); }

// 20 log10 of a magnitude with a floor (the floor for silence).
inline float magnitudeToDb (float magnitude, float floorDb) noexcept
{
    if (! (magnitude > 0.0f))
        return floorDb;
    return std::max (floorDb, 20.0f * std::log10 (magnitude));
}
} // namespace vantorelli::chain
