#pragma once

#include <algorithm>
#include <cmath>

namespace vantorelli
{
// Estimates the magnitude of the signal between samples. The input is interpolated at a quarter,
// half and three quarters of the way between two samples 12 and 11 samples back, and a parabola
// through three neighbouring values refines a local maximum. The estimate therefore lags the
// input by 12 samples.
class TruePeakDetector
{
public:
    static constexpr int numTaps = 24;
    static constexpr int numPhases = 3;
    static constexpr int delaySamples = 12;

    using PhaseCoefficients = float[numPhases][numTaps];

    // Fills the three fractional-delay filters (Kaiser-windowed sinc, unit gain at DC).
    static void designPhaseCoefficients (PhaseCoefficients& coefficients);

    void reset() noexcept;

    float processSample (float x, const PhaseCoefficients& phaseCoefficients) noexcept;

private:
    // Each input is written twice, numTaps apart, so the newest numTaps samples are contiguous.
    alignas (16) float history[2 * numTaps] {};
    int historyIndex = 0;
    float previousPhase3 = 0.0f;
    float previousEstimate = 0.0f;
};

namespace truepeak_detail
{
// Four interleaved partial sums keep the dependency chains short enough to vectorise.
inline float dot24 (const float* c, const float* p) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    for (int k = 0; k < TruePeakDetector::numTaps; k += 4)
    {
        s0 += c[k] * p[k];
        s1 += c[k + 1] * p[k + 1];
        s2 += c[k + 2] * p[k + 2];
        s3 += c[k + 3] * p[k + 3];
    }
    return (s0 + s2) + (s1 + s3);
}
} // namespace truepeak_detail

inline float TruePeakDetector::processSample (float x, const PhaseCoefficients& phaseCoefficients) noexcept
{
    history[historyIndex] = x;
    history[historyIndex + numTaps] = x;
    historyIndex = historyIndex + 1 == numTaps ? 0 : historyIndex + 1;
    const float* p = history + historyIndex;

    const float b = p[11];
    const float c = p[12];
    const float u1 = truepeak_detail::dot24 (phaseCoefficients[0], p);
    const float u2 = truepeak_detail::dot24 (phaseCoefficients[1], p);
    const float u3 = truepeak_detail::dot24 (phaseCoefficients[2], p);

    // The four candidates (previous 3/4 phase, b, u1, u2, u3, c taken three at a time) are
    // independent lanes; every magnitude and every valid vertex is folded into one maximum.
    const float a[4] { previousPhase3, b, u1, u2 };
    const float m[4] { b, u1, u2, u3 };
    const float n[4] { u1, u2, u3, c };
    float lane[4];
    for (int j = 0; j < 4; ++j)
    {
        const float curvature = a[j] - 2.0f * m[j] + n[j];
        const float spread = a[j] - n[j];
        const float vertex = std::abs (m[j] - spread * spread / (8.0f * curvature));
        const float magnitude = std::abs (m[j]);
        // A vertex counts only at a local maximum of magnitude whose curvature opposes its sign.
        const bool localMaximum = magnitude >= std::abs (a[j]) && magnitude >= std::abs (n[j])
                                  && m[j] * curvature < 0.0f;
        lane[j] = localMaximum ? std::max (magnitude, vertex) : magnitude;
    }
    const float estimate = std::max (std::max (lane[0], lane[1]), std::max (lane[2], lane[3]));

    previousPhase3 = u3;
    const float result = std::max (previousEstimate, estimate);
    previousEstimate = estimate;
    return result;
}
} // namespace vantorelli
