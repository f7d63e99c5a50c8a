/*
 * Implements TruePeakDetector: designs three fractional-delay filters and keeps a sliding history
 * in which every numTaps-sample window is contiguous. For each input it interpolates three points
 * between two older samples, refines a local maximum with a parabola, and returns the larger of
 * this estimate and the previous one. processSample and the scalar tail use estimateOne, and
 * processBlock adds four-lane SSE and eight-lane AVX2 paths that repeat the same operations in the
 * same order. previousPhase3 and previousEstimate carry from each sample to the next across every
 * path, so all the paths form one chain.
 */
#include "dsp/TruePeakDetector.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VANTORELLI_TRUE_PEAK_SSE 1
 #if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  #include <immintrin.h>
  // Compiled for AVX2 function by function, called only where the CPU has it (wideKernelsAvailable).
  #define VANTORELLI_TRUE_PEAK_AVX2 1
  #define VANTORELLI_AVX2_TARGET __attribute__ ((target ("avx2")))
 #endif
#endif

namespace vantorelli
{
namespace
{
// Modified Bessel function of the first kind, order 0, as its first 32 series terms.
double besselI0 (double x)
{
    // Squaring term gives (x/2)^(2m) / (m!)^2, the m-th term of the series, so one running product
    // is enough; at x = 0 only the first term is nonzero and the result is 1.
    const double halfX = x / 2.0;
    double term = 1.0; // (x/2)^m / m!
    double sum = 0.0;
    for (int m = 0; m < 32; ++m)
    {
        sum += term * term;
        term *= halfX / static_cast<double> (m + 1);
    }
    return sum;
}

double kaiserWindow (double d)
{
    constexpr double beta = 6.0;
    // designPhaseCoefficients passes t / 12 with |t| at most 11.75, so every tap it designs lies
    // inside (-1, 1) and gets a nonzero weight.
    if (std::abs (d) >= 1.0)
        return 0.0;
    return besselI0 (beta * std::sqrt (1.0 - d * d)) / besselI0 (beta);
}

// max as the SSE instruction computes it (the first operand only when it is greater), so that the
// scalar and the four-lane paths agree bit for bit.
inline float maxOf (float a, float b) noexcept
{
    return a > b ? a : b;
}

// The largest magnitude among m and, where m is a local maximum of magnitude curved towards zero
// (m x (a - 2m + n) < 0), the vertex of the parabola through a, m, n.
inline float raisedMagnitude (float a, float m, float n) noexcept
{
    // For a, m, n at positions -1, 0, 1 the parabola's vertex value is m - spread^2 / (8 x
    // curvature); for example a = 0, m = 1, n = 0.5 gives curvature -1.5, spread -0.5 and vertex 1
    // + 0.25 / 12, about 1.021, which is returned.
    const float curvature = a - 2.0f * m + n;
    const float spread = a - n;
    const float vertex = std::abs (m - spread * spread / (8.0f * curvature));
    const float magnitude = std::abs (m);
    // The vertex is computed before this test; when curvature is 0 it can be infinite or NaN, but
    // m x 0 is then not below zero, so plain magnitude is returned.
    const bool localMaximum = magnitude >= std::abs (a) && magnitude >= std::abs (n) && m * curvature < 0.0f;
    return localMaximum ? maxOf (magnitude, vertex) : magnitude;
}

#if VANTORELLI_TRUE_PEAK_SSE
// raisedMagnitude on four lanes, with the same operations in the same order.
inline __m128 raisedMagnitude (__m128 a, __m128 m, __m128 n) noexcept
{
    // -0.0f has only the sign bit set, so andnot with it clears the sign, the lane-wise std::abs.
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 curvature = _mm_add_ps (_mm_sub_ps (a, _mm_mul_ps (_mm_set1_ps (2.0f), m)), n);
    const __m128 spread = _mm_sub_ps (a, n);
    const __m128 quotient = _mm_div_ps (_mm_mul_ps (spread, spread), _mm_mul_ps (_mm_set1_ps (8.0f), curvature));
    const __m128 vertex = _mm_andnot_ps (signMask, _mm_sub_ps (m, quotient));
    const __m128 magnitude = _mm_andnot_ps (signMask, m);
    const __m128 localMaximum = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (magnitude, _mm_andnot_ps (signMask, a)),
                                                        _mm_cmpge_ps (magnitude, _mm_andnot_ps (signMask, n))),
                                            _mm_cmplt_ps (_mm_mul_ps (m, curvature), _mm_setzero_ps()));
    const __m128 raised = _mm_max_ps (magnitude, vertex);
    // Compare lanes are all ones or all zeros, so this and/andnot/or blend picks raised or
    // magnitude per lane, as the scalar ternary does.
    return _mm_or_ps (_mm_and_ps (localMaximum, raised), _mm_andnot_ps (localMaximum, magnitude));
}

// [first, v0, v1, v2]: the lane before each lane.
inline __m128 previousLanes (__m128 v, float first) noexcept
{
    // The shuffle gives [v0, v0, v1, v2] and move_ss puts first into lane 0; lane 0 thus takes the
    // value carried from the group before.
    return _mm_move_ss (_mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 1, 0, 0)), _mm_set_ss (first));
}

inline float lastLane (__m128 v) noexcept
{
    return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)));
}

// The three phase sums of `groups` consecutive groups of four samples whose windows start at p.
// Lanes are samples; each sum runs over the taps in order, as in estimateOne. Several groups at
// once keep more independent additions in flight.
template <int groups>
inline void phaseSums (const float* p, const TruePeakDetector::BlockCoefficients& coefficients,
                       __m128 (&u)[groups][TruePeakDetector::numPhases]) noexcept
{
    for (int g = 0; g < groups; ++g)
        for (int phase = 0; phase < TruePeakDetector::numPhases; ++phase)
            u[g][phase] = _mm_setzero_ps();

    // Each tap row repeats one coefficient in four lanes, so the aligned load acts as a broadcast;
    // lane j of u[g][phase] sums taps[phase][k] x p[4g + j + k] over ascending k, the window of
    // sample 4g + j.
    for (int k = 0; k < TruePeakDetector::numTaps; ++k)
    {
        const __m128 c1 = _mm_load_ps (coefficients.taps[0][k]);
        const __m128 c2 = _mm_load_ps (coefficients.taps[1][k]);
        const __m128 c3 = _mm_load_ps (coefficients.taps[2][k]);
        for (int g = 0; g < groups; ++g)
        {
            const __m128 x = _mm_loadu_ps (p + 4 * g + k);
            u[g][0] = _mm_add_ps (u[g][0], _mm_mul_ps (c1, x));
            u[g][1] = _mm_add_ps (u[g][1], _mm_mul_ps (c2, x));
            u[g][2] = _mm_add_ps (u[g][2], _mm_mul_ps (c3, x));
        }
    }
}

// The estimates of one group of four samples (windows from p) from its phase sums.
inline void finishGroup (const float* p, const __m128 (&u)[TruePeakDetector::numPhases], float& previousPhase3,
                         float& previousEstimate, float* estimates) noexcept
{
    // In each lane's window p[11] and p[12] are the samples 12 and 11 behind its newest one, so b,
    // u0, u1, u2 and c lie a quarter of a sample apart.
    const __m128 b = _mm_loadu_ps (p + 11);
    const __m128 c = _mm_loadu_ps (p + 12);
    // The four parabolas centre on b, u0, u1 and u2; the first needs the u2 of the window one
    // sample earlier, from the lane before or from previousPhase3.
    const __m128 estimate = _mm_max_ps (_mm_max_ps (raisedMagnitude (previousLanes (u[2], previousPhase3), b, u[0]),
                                                    raisedMagnitude (b, u[0], u[1])),
                                        _mm_max_ps (raisedMagnitude (u[0], u[1], u[2]), raisedMagnitude (u[1], u[2], c)));
    _mm_storeu_ps (estimates, _mm_max_ps (previousLanes (estimate, previousEstimate), estimate));
    // Carrying lane 3 lets the next group, or the scalar path, continue the chain.
    previousPhase3 = lastLane (u[2]);
    previousEstimate = lastLane (estimate);
}
#endif

#if VANTORELLI_TRUE_PEAK_AVX2
// The four-lane functions above on eight lanes: the same operations in the same order.
VANTORELLI_AVX2_TARGET inline __m256 raisedMagnitude8 (__m256 a, __m256 m, __m256 n) noexcept
{
    const __m256 signMask = _mm256_set1_ps (-0.0f);
    const __m256 curvature = _mm256_add_ps (_mm256_sub_ps (a, _mm256_mul_ps (_mm256_set1_ps (2.0f), m)), n);
    const __m256 spread = _mm256_sub_ps (a, n);
    const __m256 quotient = _mm256_div_ps (_mm256_mul_ps (spread, spread), _mm256_mul_ps (_mm256_set1_ps (8.0f), curvature));
    const __m256 vertex = _mm256_andnot_ps (signMask, _mm256_sub_ps (m, quotient));
    const __m256 magnitude = _mm256_andnot_ps (signMask, m);
    const __m256 localMaximum = _mm256_and_ps (_mm256_and_ps (_mm256_cmp_ps (magnitude, _mm256_andnot_ps (signMask, a), _CMP_GE_OQ),
                                                              _mm256_cmp_ps (magnitude, _mm256_andnot_ps (signMask, n), _CMP_GE_OQ)),
                                               _mm256_cmp_ps (_mm256_mul_ps (m, curvature), _mm256_setzero_ps(), _CMP_LT_OQ));
    const __m256 raised = _mm256_max_ps (magnitude, vertex);
    return _mm256_or_ps (_mm256_and_ps (localMaximum, raised), _mm256_andnot_ps (localMaximum, magnitude));
}

VANTORELLI_AVX2_TARGET inline __m256 previousLanes8 (__m256 v, float first) noexcept
{
    // Index vector (0, 0, 1, ..., 6) moves lane i - 1 into lane i, and blend mask 0x01 then puts
    // first into lane 0.
    const __m256 shifted = _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (0, 0, 1, 2, 3, 4, 5, 6));
    return _mm256_blend_ps (shifted, _mm256_set1_ps (first), 0x01);
}

VANTORELLI_AVX2_TARGET inline float lastLane8 (__m256 v) noexcept
{
    const __m128 high = _mm256_extractf128_ps (v, 1);
    return _mm_cvtss_f32 (_mm_shuffle_ps (high, high, _MM_SHUFFLE (3, 3, 3, 3)));
}

// The estimates for count samples (a multiple of eight) whose windows start at p; as phaseSums and
// finishGroup, eight samples per register.
VANTORELLI_AVX2_TARGET void estimateEights (const float* p, int count, const TruePeakDetector::BlockCoefficients& coefficients,
                                            float& previousPhase3, float& previousEstimate, float* estimates) noexcept
{
    constexpr int phases = TruePeakDetector::numPhases;
    const auto finish = [&] (const float* q, const __m256 (&u)[phases], float* out) VANTORELLI_AVX2_TARGET {
        const __m256 b = _mm256_loadu_ps (q + 11);
        const __m256 c = _mm256_loadu_ps (q + 12);
        const __m256 estimate = _mm256_max_ps (_mm256_max_ps (raisedMagnitude8 (previousLanes8 (u[2], previousPhase3), b, u[0]),
                                                              raisedMagnitude8 (b, u[0], u[1])),
                                               _mm256_max_ps (raisedMagnitude8 (u[0], u[1], u[2]), raisedMagnitude8 (u[1], u[2], c)));
        _mm256_storeu_ps (out, _mm256_max_ps (previousLanes8 (estimate, previousEstimate), estimate));
        previousPhase3 = lastLane8 (u[2]);
        previousEstimate = lastLane8 (estimate);
    };

    // The largest read is p[count + 22] (i = count - 8, k = 23, lane 7), which processBlock has
    // already copied in.
    for (int i = 0; i < count; i += 8)
    {
        __m256 u[phases] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
        for (int k = 0; k < TruePeakDetector::numTaps; ++k)
        {
            const __m256 x = _mm256_loadu_ps (p + i + k);
            for (int phase = 0; phase < phases; ++phase)
                u[phase] = _mm256_add_ps (u[phase], _mm256_mul_ps (_mm256_broadcast_ss (&coefficients.taps[phase][k][0]), x));
        }
        finish (p + i, u, estimates + i);
    }
}
#endif
} // namespace

void TruePeakDetector::designPhaseCoefficients (PhaseCoefficients& coefficients)
{
    constexpr double pi = 3.14159265358979323846;

    // t is the tap's distance from the point 11 + phase / 4 in the window and is never an integer,
    // so the sinc never divides zero by zero.
    for (int phase = 1; phase <= numPhases; ++phase)
    {
        double taps[numTaps];
        double sum = 0.0;
        for (int k = 0; k < numTaps; ++k)
        {
            const double t = static_cast<double> (k) - 11.0 - static_cast<double> (phase) / 4.0;
            taps[k] = std::sin (pi * t) / (pi * t) * kaiserWindow (t / 12.0);
            sum += taps[k];
        }
        // Dividing by the sum makes each filter's taps add up to 1, so a constant input passes
        // through unchanged.
        for (int k = 0; k < numTaps; ++k)
            coefficients[phase - 1][k] = static_cast<float> (taps[k] / sum);
    }
}

void TruePeakDetector::spreadForBlocks (const PhaseCoefficients& coefficients, BlockCoefficients& spread)
{
    for (int phase = 0; phase < numPhases; ++phase)
        for (int k = 0; k < numTaps; ++k)
            std::fill (std::begin (spread.taps[phase][k]), std::end (spread.taps[phase][k]), coefficients[phase][k]);
}

void TruePeakDetector::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    // The zeros before historyFill make the first input behave as if numTaps - 1 silent samples
    // came before it.
    historyFill = numTaps - 1;
    previousPhase3 = 0.0f;
    previousEstimate = 0.0f;
}

void TruePeakDetector::wrapHistory() noexcept
{
    // The newest numTaps - 1 samples are all the next window needs besides its new input.
    std::copy (history + historyLength - (numTaps - 1), history + historyLength, history);
    historyFill = numTaps - 1;
}

template <int stride>
float TruePeakDetector::estimateOne (int first, const float* taps) noexcept
{
    const float* p = history + first;
    float u[numPhases];
    for (int phase = 0; phase < numPhases; ++phase)
    {
        float sum = 0.0f;
        for (int k = 0; k < numTaps; ++k)
            sum += taps[(phase * numTaps + k) * stride] * p[k];
        u[phase] = sum;
    }

    const float b = p[11];
    const float c = p[12];
    const float estimate = maxOf (maxOf (raisedMagnitude (previousPhase3, b, u[0]), raisedMagnitude (b, u[0], u[1])),
                                  maxOf (raisedMagnitude (u[0], u[1], u[2]), raisedMagnitude (u[1], u[2], c)));
    previousPhase3 = u[2];
    // Taking the larger of this estimate and the previous one makes each output cover eight
    // quarter-sample points across two sample intervals.
    const float result = maxOf (previousEstimate, estimate);
    previousEstimate = estimate;
    return result;
}

float TruePeakDetector::processSample (float x, const PhaseCoefficients& phaseCoefficients) noexcept
{
    history[historyFill] = x;
    // The window ends at the sample just written; historyFill never drops below numTaps - 1, so
    // first is never negative.
    const float result = estimateOne<1> (historyFill - (numTaps - 1), &phaseCoefficients[0][0]);
    if (++historyFill == historyLength)
        wrapHistory();
    return result;
}

void TruePeakDetector::processBlock (const float* input, float* estimates, int numSamples,
                                     const BlockCoefficients& coefficients, bool wide) noexcept
{
#if ! VANTORELLI_TRUE_PEAK_AVX2
    wide = false;
#endif
    while (numSamples > 0)
    {
        // A chunk never runs past the end of history. After reset historyFill is 23, so a
        // 300-sample block runs as 233 samples, a wrap, then 67.
        const int chunk = std::min (numSamples, historyLength - historyFill);
        std::copy (input, input + chunk, history + historyFill);
        int first = historyFill - (numTaps - 1);
        int i = 0;

#if VANTORELLI_TRUE_PEAK_AVX2
        if (wide)
        {
            // For 233 samples, 232 go to the eight-lane kernel and 1 to the scalar tail.
            const int eights = chunk / 8 * 8;
            estimateEights (history + first, eights, coefficients, previousPhase3, previousEstimate, estimates);
            i += eights;
            first += eights;
        }
#endif
#if VANTORELLI_TRUE_PEAK_SSE
        // Without AVX2, 233 samples run as 19 triple groups (228), one group of four and one
        // scalar sample, all advancing the carried values in sample order.
        constexpr int groups = 3;
        for (; i + 4 * groups <= chunk; i += 4 * groups, first += 4 * groups)
        {
            __m128 u[groups][numPhases];
            phaseSums<groups> (history + first, coefficients, u);
            for (int g = 0; g < groups; ++g)
                finishGroup (history + first + 4 * g, u[g], previousPhase3, previousEstimate, estimates + i + 4 * g);
        }
        for (; i + 4 <= chunk; i += 4, first += 4)
        {
            __m128 u[1][numPhases];
            phaseSums<1> (history + first, coefficients, u);
            finishGroup (history + first, u[0], previousPhase3, previousEstimate, estimates + i);
        }
#endif
        for (; i < chunk; ++i, ++first)
            estimates[i] = estimateOne<4> (first, &coefficients.taps[0][0][0]);

        historyFill += chunk;
        if (historyFill == historyLength)
            wrapHistory();
        input += chunk;
        estimates += chunk;
        numSamples -= chunk;
    }
}
} // namespace vantorelli
