#include "dsp/StuckOutputDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VANTORELLI_STUCK_OUTPUT_SSE 1
#endif

namespace vantorelli
{
namespace
{
// The gap from f to the next float below it (downwards) or above it, for a positive normal f.
constexpr float floatGap (float f, bool downwards)
{
    float power = 1.0f; // the largest power of two not above f
    while (power > f)
        power /= 2.0f;
    while (power * 2.0f <= f)
        power *= 2.0f;
    return downwards && f == power ? power / 16777216.0f : power / 8388608.0f;
}

constexpr float largestFloatNotAbove (double t)
{
    const auto f = static_cast<float> (t);
    return static_cast<double> (f) > t ? f - floatGap (f, true) : f;
}

constexpr float smallestFloatNotBelow (double t)
{
    const auto f = static_cast<float> (t);
    return static_cast<double> (f) < t ? f + floatGap (f, false) : f;
}

// The decision thresholds as floats that give, compared with a float, exactly the result of the
// comparison with the decimal value: x > t exactly when x > (largest float not above t), and
// x < t exactly when x < (smallest float not below t).
struct Thresholds
{
    float offset;  // |output mean| above it: a held offset
    float still;   // deviation and change below it: not moving
    float audible; // dry mean, deviation or change above it: not silent
    float apart;   // output mean this far from the dry mean
    float moving;  // dry deviation or change above it: the input moves
};

constexpr Thresholds thresholds { largestFloatNotAbove (0.05), smallestFloatNotBelow (0.0015),
                                  largestFloatNotAbove (0.00001), largestFloatNotAbove (0.02),
                                  largestFloatNotAbove (0.003) };
static_assert (thresholds.offset <= 0.05 && thresholds.still >= 0.0015 && thresholds.audible <= 0.00001
               && thresholds.apart <= 0.02 && thresholds.moving <= 0.003);
} // namespace

StuckOutputDetector::Settings StuckOutputDetector::Settings::forHostRate (double hostRate) noexcept
{
    const double h = hostRate > 0.0 ? hostRate : 44100.0;
    const double positiveRate = std::max (h, 1.0);
    Settings settings;
    settings.triggerLength = std::max (1024, static_cast<int> (std::lround (h * 0.5)));
    settings.meanCoefficient = static_cast<float> (std::exp (-1.0 / (positiveRate * 0.04)));
    settings.deviationCoefficient = static_cast<float> (std::exp (-1.0 / (positiveRate * 0.012)));
    return settings;
}

void StuckOutputDetector::reset() noexcept
{
    state = State {};
}

// Works on a copy of the state held in registers by processBlock.
inline bool StuckOutputDetector::step (State& s, float output, float dry, const Settings& settings) noexcept
{
    if (! std::isfinite (output) || ! std::isfinite (dry))
        return s.stuckCount >= settings.triggerLength;

    const float m = settings.meanCoefficient;
    const float v = settings.deviationCoefficient;

    s.outputMean = m * s.outputMean + (1.0f - m) * output;
    s.dryMean = m * s.dryMean + (1.0f - m) * dry;

    s.outputDeviation = (1.0f - v) * std::abs (output - s.outputMean) + v * s.outputDeviation;
    s.dryDeviation = (1.0f - v) * std::abs (dry - s.dryMean) + v * s.dryDeviation;

    s.outputChange = (1.0f - v) * std::abs (output - s.previousOutput) + v * s.outputChange;
    s.dryChange = (1.0f - v) * std::abs (dry - s.previousDry) + v * s.dryChange;
    s.previousOutput = output;
    s.previousDry = dry;

    // Bitwise rather than short-circuit operators: every comparison is cheap, a mispredicted
    // branch is not.
    const Thresholds& t = thresholds;
    const bool stuck = (std::abs (s.outputMean) > t.offset) & (s.outputDeviation < t.still) & (s.outputChange < t.still);
    // A constant, non-silent input may legitimately give a constant output.
    const bool dryStatic = ((std::abs (s.dryMean) > t.audible) | (s.dryDeviation > t.audible) | (s.dryChange > t.audible))
                           & (s.dryDeviation < t.still) & (s.dryChange < t.still);
    const bool differs = (std::abs (s.outputMean - s.dryMean) > t.apart) | (s.dryDeviation > t.moving) | (s.dryChange > t.moving);

    s.stuckCount = (stuck & ! dryStatic & differs) ? std::min (s.stuckCount + 1, settings.triggerLength) : 0;
    return s.stuckCount >= settings.triggerLength;
}

bool StuckOutputDetector::process (float output, float dry, const Settings& settings) noexcept
{
    return step (state, output, dry, settings);
}

bool StuckOutputDetector::processBlock (const float* output, const float* dry, int numSamples,
                                        const Settings& settings) noexcept
{
    State s = state;
    const Settings local = settings;
    bool fired = false;
    for (int i = 0; i < numSamples; ++i)
        fired = step (s, output[i], dry[i], local) || fired;
    state = s;
    return fired;
}

#if VANTORELLI_STUCK_OUTPUT_SSE
// Lanes: left output, left dry, right output, right dry. The updates are those of step, lane by
// lane; the decisions are taken from sign masks.
bool StuckOutputDetector::processStereoBlock (StuckOutputDetector& left, StuckOutputDetector& right,
                                              const float* outputLeft, const float* dryLeft,
                                              const float* outputRight, const float* dryRight,
                                              int numSamples, const Settings& settings) noexcept
{
    State& l = left.state;
    State& r = right.state;
    __m128 mean = _mm_setr_ps (l.outputMean, l.dryMean, r.outputMean, r.dryMean);
    __m128 deviation = _mm_setr_ps (l.outputDeviation, l.dryDeviation, r.outputDeviation, r.dryDeviation);
    __m128 change = _mm_setr_ps (l.outputChange, l.dryChange, r.outputChange, r.dryChange);
    __m128 previous = _mm_setr_ps (l.previousOutput, l.previousDry, r.previousOutput, r.previousDry);
    int countLeft = l.stuckCount, countRight = r.stuckCount;

    const __m128 m = _mm_set1_ps (settings.meanCoefficient);
    const __m128 oneMinusM = _mm_set1_ps (1.0f - settings.meanCoefficient);
    const __m128 v = _mm_set1_ps (settings.deviationCoefficient);
    const __m128 oneMinusV = _mm_set1_ps (1.0f - settings.deviationCoefficient);
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 largest = _mm_set1_ps (std::numeric_limits<float>::max());
    const Thresholds& t = thresholds;
    const __m128 offset = _mm_set1_ps (t.offset), still = _mm_set1_ps (t.still);
    const __m128 audible = _mm_set1_ps (t.audible), apart = _mm_set1_ps (t.apart);
    const __m128 moving = _mm_set1_ps (t.moving);
    const int triggerLength = settings.triggerLength;
    bool fired = false;

    for (int i = 0; i < numSamples; ++i)
    {
        const __m128 x = _mm_setr_ps (outputLeft[i], dryLeft[i], outputRight[i], dryRight[i]);

        // A channel updates only when its output and dry samples are both finite.
        const __m128 finite = _mm_cmple_ps (_mm_andnot_ps (signMask, x), largest);
        const __m128 valid = _mm_and_ps (finite, _mm_shuffle_ps (finite, finite, _MM_SHUFFLE (2, 3, 0, 1)));

        const __m128 newMean = _mm_add_ps (_mm_mul_ps (m, mean), _mm_mul_ps (oneMinusM, x));
        const __m128 newDeviation = _mm_add_ps (_mm_mul_ps (oneMinusV, _mm_andnot_ps (signMask, _mm_sub_ps (x, newMean))),
                                                _mm_mul_ps (v, deviation));
        const __m128 newChange = _mm_add_ps (_mm_mul_ps (oneMinusV, _mm_andnot_ps (signMask, _mm_sub_ps (x, previous))),
                                             _mm_mul_ps (v, change));
        mean = _mm_or_ps (_mm_and_ps (valid, newMean), _mm_andnot_ps (valid, mean));
        deviation = _mm_or_ps (_mm_and_ps (valid, newDeviation), _mm_andnot_ps (valid, deviation));
        change = _mm_or_ps (_mm_and_ps (valid, newChange), _mm_andnot_ps (valid, change));
        previous = _mm_or_ps (_mm_and_ps (valid, x), _mm_andnot_ps (valid, previous));

        const __m128 notMoving = _mm_and_ps (_mm_cmplt_ps (deviation, still), _mm_cmplt_ps (change, still));
        const __m128 magnitude = _mm_andnot_ps (signMask, mean);
        const int stuck = _mm_movemask_ps (_mm_and_ps (_mm_cmpgt_ps (magnitude, offset), notMoving));
        const int dryStatic = _mm_movemask_ps (_mm_and_ps (_mm_or_ps (_mm_or_ps (_mm_cmpgt_ps (magnitude, audible),
                                                                                  _mm_cmpgt_ps (deviation, audible)),
                                                                       _mm_cmpgt_ps (change, audible)),
                                                            notMoving));
        // |mean of output - mean of dry| appears in both lanes of a channel.
        const __m128 meanGap = _mm_andnot_ps (signMask, _mm_sub_ps (mean, _mm_shuffle_ps (mean, mean, _MM_SHUFFLE (2, 3, 0, 1))));
        const int gap = _mm_movemask_ps (_mm_cmpgt_ps (meanGap, apart));
        const int dryMoving = _mm_movemask_ps (_mm_or_ps (_mm_cmpgt_ps (deviation, moving), _mm_cmpgt_ps (change, moving)));
        const int updated = _mm_movemask_ps (valid);

        // Output lanes are bits 0 and 2, dry lanes bits 1 and 3.
        const int condition = stuck & ~(dryStatic >> 1) & (gap | (dryMoving >> 1));
        if (updated & 1)
            countLeft = (condition & 1) != 0 ? std::min (countLeft + 1, triggerLength) : 0;
        if (updated & 4)
            countRight = (condition & 4) != 0 ? std::min (countRight + 1, triggerLength) : 0;
        fired = fired | (countLeft >= triggerLength) | (countRight >= triggerLength);
    }

    alignas (16) float lanes[4][4];
    _mm_store_ps (lanes[0], mean);
    _mm_store_ps (lanes[1], deviation);
    _mm_store_ps (lanes[2], change);
    _mm_store_ps (lanes[3], previous);
    l = { lanes[0][0], lanes[1][0], lanes[2][0], lanes[0][1], lanes[1][1], lanes[2][1], lanes[3][0], lanes[3][1], countLeft };
    r = { lanes[0][2], lanes[1][2], lanes[2][2], lanes[0][3], lanes[1][3], lanes[2][3], lanes[3][2], lanes[3][3], countRight };
    return fired;
}
#else
bool StuckOutputDetector::processStereoBlock (StuckOutputDetector& left, StuckOutputDetector& right,
                                              const float* outputLeft, const float* dryLeft,
                                              const float* outputRight, const float* dryRight,
                                              int numSamples, const Settings& settings) noexcept
{
    const bool leftFired = left.processBlock (outputLeft, dryLeft, numSamples, settings);
    const bool rightFired = right.processBlock (outputRight, dryRight, numSamples, settings);
    return leftFired || rightFired;
}
#endif
} // namespace vantorelli
