#pragma once

#include <algorithm>
#include <cmath>

namespace vantorelli
{
// One channel of a second-order section in transposed direct form II, computed in double precision.
// The last design is remembered so that asking for the same filter again costs nothing.
class BiquadSection
{
public:
    enum DesignTag : int { none = -1, lowPass = 3, highPass = 4, peaking = 5 };

    // Audio EQ Cookbook designs. The rate is raised to at least 1 Hz, the frequency held in
    // [5, 0.45 x rate] Hz and Q at 0.05 or more. The state variables are left alone.
    void designPeak (float rate, float frequency, float q, float gainDb) noexcept;
    void designHighPass (float rate, float frequency, float q) noexcept;
    void designLowPass (float rate, float frequency, float q) noexcept;

    float processSample (float x) noexcept
    {
        const double in = x;
        const double y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        return (float) y;
    }

    // Zeroes the state and forgets the design, so the next design call always runs.
    void reset() noexcept;
    void zeroState() noexcept { s1 = 0.0; s2 = 0.0; }
    void invalidateDesign() noexcept { designTag = none; }

    // True when the section passes its input through unchanged and will keep doing so:
    // a 0 dB peaking design (numerator equals denominator) with zero state.
    bool isIdentityWithZeroState() const noexcept;

    // A negligible state: both values at most 1e-80 in magnitude. Fed ±0, the section then writes a
    // ±0 float. When the design also forgets such a state, the section's first non-zero input (a
    // normal float: at least 2^-126) outweighs it by more than 2^53 in every sum it enters, so the
    // section ends that sample as it would from any other negligible state: two runs that differ
    // only in negligible states give the same non-zero outputs, and zeros that differ at most in sign.
    static constexpr double negligibleState = 1.0e-80;
    bool hasNegligibleState() const noexcept
    {
        return std::abs (s1) <= negligibleState && std::abs (s2) <= negligibleState;
    }
    // b0 x dwarfs s1, and b1 x - a1 y (y = b0 x) cannot cancel, so that it dwarfs s2; s2's next
    // value, b2 x - a2 y, does not involve the state at all.
    bool forgetsNegligibleState() const noexcept
    {
        const double scale = std::max (std::abs (b1), std::abs (a1 * b0));
        return std::abs (b0) >= 0.25 && scale >= 1.0e-3 && std::abs (b1 - a1 * b0) > 1.0e-9 * scale;
    }

    // withState false: the state is free to move at rest (its owner moves it when skipping).
    template <typename Visitor>
    void visitRestState (Visitor& v, bool withState = true) noexcept
    {
        if (withState)
            v (s1), v (s2);
        v (b0), v (b1), v (b2), v (a1), v (a2), v (designTag);
    }

    // Runs n samples of exact zeros through the section, unless one sample leaves it as it is.
    void runOnSilence (int n) noexcept
    {
        BiquadSection next = *this;
        next.processSample (0.0f);
        if (next.s1 == s1 && next.s2 == s2 && std::signbit (next.s1) == std::signbit (s1)
            && std::signbit (next.s2) == std::signbit (s2))
            return;
        for (int i = 0; i < n; ++i)
            processSample (0.0f);
    }

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
    int designTag = none;
    float designRate = 0.0f;
    float designFrequency = 0.0f;
    float designQ = 0.0f;
    float designGainDb = 0.0f;

private:
    bool needsDesign (int tag, float rate, float frequency, float q, float gainDb) const noexcept;
    void designPassFilter (int tag, float rate, float frequency, float q) noexcept;
    void rememberDesign (int tag, float rate, float frequency, float q, float gainDb) noexcept;
};
} // namespace vantorelli
