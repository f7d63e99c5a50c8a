/*
 * Designs a BiquadSection's coefficients from the cookbook formulas. Each design call clamps its
 * inputs, asks needsDesign whether they differ from the remembered design, and only then computes
 * new coefficients and records the clamped inputs with rememberDesign; reset forces the next call
 * to run.
 */
#include "dsp/BiquadSection.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

struct DesignInputs
{
    float rate, frequency, q;
};

// Example: rate 48000 with frequency 30000 gives 21600 Hz (0.45 x 48000), frequency 2 gives 5 Hz,
// and q 0 gives 0.05.
DesignInputs limitDesignInputs (float rate, float frequency, float q) noexcept
{
    const float r = std::max (rate, 1.0f);
    const float f = frequency < 5.0f ? 5.0f : std::min (frequency, 0.45f * r);
    return { r, f, std::max (q, 0.05f) };
}
} // namespace

bool BiquadSection::needsDesign (int tag, float rate, float frequency, float q, float gainDb) const noexcept
{
    // A change of filter type always redesigns; otherwise the clamped inputs count as equal within
    // 0.01 Hz of rate, 0.1 Hz of frequency and 0.001 of Q, and gain is compared only for the
    // peaking design.
    if (designTag != tag)
        return true;

    return ! (std::abs (rate - designRate) < 0.01f
              && std::abs (frequency - designFrequency) < 0.1f
              && std::abs (q - designQ) < 0.001f
              && (tag != peaking || std::abs (gainDb - designGainDb) < 0.001f));
}

void BiquadSection::designPeak (float rate, float frequency, float q, float gainDb) noexcept
{
    const auto in = limitDesignInputs (rate, frequency, q);

    if (! needsDesign (peaking, in.rate, in.frequency, in.q, gainDb))
        return;

    const double w = twoPi * (double) in.frequency / (double) in.rate;
    const double alpha = std::sin (w) / (2.0 * (double) in.q);
    const double A = std::pow (10.0, (double) gainDb / 40.0);
    const double a0 = std::max (1.0e-9, 1.0 + alpha / A);

    b0 = (1.0 + alpha * A) / a0;
    b1 = -2.0 * std::cos (w) / a0;
    b2 = (1.0 - alpha * A) / a0;
    // Numerator and denominator share the -2 cos w term, so a1 equals b1; at 0 dB (A = 1) b0 is
    // exactly 1 and b2 equals a2, which isIdentityWithZeroState tests for.
    a1 = b1;
    a2 = (1.0 - alpha / A) / a0;
    rememberDesign (peaking, in.rate, in.frequency, in.q, gainDb);
}

void BiquadSection::designHighPass (float rate, float frequency, float q) noexcept
{
    designPassFilter (highPass, rate, frequency, q);
}

void BiquadSection::designLowPass (float rate, float frequency, float q) noexcept
{
    designPassFilter (lowPass, rate, frequency, q);
}

void BiquadSection::designPassFilter (int tag, float rate, float frequency, float q) noexcept
{
    const auto in = limitDesignInputs (rate, frequency, q);

    if (! needsDesign (tag, in.rate, in.frequency, in.q, 0.0f))
        return;

    const double w = twoPi * (double) in.frequency / (double) in.rate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * (double) in.q);
    const double a0 = 1.0 + alpha;
    // High- and low-pass share one form: edge is 1 + cos w for high-pass and 1 - cos w for
    // low-pass, and only b1's sign differs between them.
    const double edge = tag == highPass ? 1.0 + cosW : 1.0 - cosW;

    b0 = edge / 2.0 / a0;
    b2 = b0;
    b1 = (tag == highPass ? -edge : edge) / a0;
    a1 = -2.0 * cosW / a0;
    a2 = (1.0 - alpha) / a0;
    rememberDesign (tag, in.rate, in.frequency, in.q, 0.0f);
}

void BiquadSection::rememberDesign (int tag, float rate, float frequency, float q, float gainDb) noexcept
{
    designTag = tag;
    designRate = rate;
    designFrequency = frequency;
    designQ = q;
    designGainDb = gainDb;
}

void BiquadSection::reset() noexcept
{
    zeroState();
    invalidateDesign();
}

bool BiquadSection::isIdentityWithZeroState() const noexcept
{
    return b0 == 1.0 && b1 == a1 && b2 == a2 && s1 == 0.0 && s2 == 0.0;
}
} // namespace vantorelli
