#pragma once

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VANTORELLI_STUCK_OUTPUT_SSE 1
#endif

namespace vantorelli
{
namespace stuck_output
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
} // namespace stuck_output

// Watches one channel for an output held at a constant offset while the dry input moves (or is
// silent), which no healthy setting of the chain produces.
class StuckOutputDetector
{
    struct State;

public:
    // Values that depend on the host's rate; compute once per block.
    struct Settings
    {
        int triggerLength = 1024;        // consecutive stuck samples that fire
        float meanCoefficient = 0.0f;    // one-pole, 40 ms
        float deviationCoefficient = 0.0f; // one-pole, 12 ms

        // A rate that is not above 0 counts as 44100.
        static Settings forHostRate (double hostRate) noexcept;
    };

    // Zeroes every value.
    void reset() noexcept;

    // One output sample and its dry input sample. Pairs with a non-finite value are skipped.
    // Returns true when the stuck count has reached the trigger length.
    bool process (float output, float dry, const Settings& settings) noexcept;

    // Runs process over a block; true when the count reached the trigger length at any sample.
    bool processBlock (const float* output, const float* dry, int numSamples, const Settings& settings) noexcept;

    // processBlock for a left and a right detector at once, with identical results; true when
    // either fired.
    static bool processStereoBlock (StuckOutputDetector& left, StuckOutputDetector& right,
                                    const float* outputLeft, const float* dryLeft,
                                    const float* outputRight, const float* dryRight,
                                    int numSamples, const Settings& settings) noexcept;

#if VANTORELLI_STUCK_OUTPUT_SSE
    // The stereo scan one frame at a time, for callers that fuse it with other per-sample work.
    // Lanes: left output, left dry, right output, right dry; the updates are those of step, lane
    // by lane, and the decisions are taken from sign masks. With allFinite the caller guarantees
    // four finite values, which always update.
    class StereoScan
    {
    public:
        StereoScan (StuckOutputDetector& leftToUse, StuckOutputDetector& rightToUse, const Settings& settings) noexcept
            : l (leftToUse.state), r (rightToUse.state),
              m (_mm_set1_ps (settings.meanCoefficient)), oneMinusM (_mm_set1_ps (1.0f - settings.meanCoefficient)),
              v (_mm_set1_ps (settings.deviationCoefficient)), oneMinusV (_mm_set1_ps (1.0f - settings.deviationCoefficient)),
              triggerLength (settings.triggerLength)
        {
            mean = _mm_setr_ps (l.outputMean, l.dryMean, r.outputMean, r.dryMean);
            deviation = _mm_setr_ps (l.outputDeviation, l.dryDeviation, r.outputDeviation, r.dryDeviation);
            change = _mm_setr_ps (l.outputChange, l.dryChange, r.outputChange, r.dryChange);
            previous = _mm_setr_ps (l.previousOutput, l.previousDry, r.previousOutput, r.previousDry);
            countLeft = l.stuckCount;
            countRight = r.stuckCount;
        }

        // True when either channel's count has reached the trigger length.
        template <bool allFinite>
        bool step (float outputLeft, float dryLeft, float outputRight, float dryRight) noexcept
        {
            const __m128 signMask = _mm_set1_ps (-0.0f);
            const stuck_output::Thresholds& t = stuck_output::thresholds;
            const __m128 x = _mm_setr_ps (outputLeft, dryLeft, outputRight, dryRight);

            const __m128 newMean = _mm_add_ps (_mm_mul_ps (m, mean), _mm_mul_ps (oneMinusM, x));
            const __m128 newDeviation = _mm_add_ps (_mm_mul_ps (oneMinusV, _mm_andnot_ps (signMask, _mm_sub_ps (x, newMean))),
                                                    _mm_mul_ps (v, deviation));
            const __m128 newChange = _mm_add_ps (_mm_mul_ps (oneMinusV, _mm_andnot_ps (signMask, _mm_sub_ps (x, previous))),
                                                 _mm_mul_ps (v, change));
            int updated = 15;
            if constexpr (allFinite)
            {
                mean = newMean;
                deviation = newDeviation;
                change = newChange;
                previous = x;
            }
            else
            {
                // A channel updates only when its output and dry samples are both finite.
                const __m128 finite = _mm_cmple_ps (_mm_andnot_ps (signMask, x), _mm_set1_ps (std::numeric_limits<float>::max()));
                const __m128 valid = _mm_and_ps (finite, _mm_shuffle_ps (finite, finite, _MM_SHUFFLE (2, 3, 0, 1)));
                mean = _mm_or_ps (_mm_and_ps (valid, newMean), _mm_andnot_ps (valid, mean));
                deviation = _mm_or_ps (_mm_and_ps (valid, newDeviation), _mm_andnot_ps (valid, deviation));
                change = _mm_or_ps (_mm_and_ps (valid, newChange), _mm_andnot_ps (valid, change));
                previous = _mm_or_ps (_mm_and_ps (valid, x), _mm_andnot_ps (valid, previous));
                updated = _mm_movemask_ps (valid);
            }

            const __m128 still = _mm_set1_ps (t.still), audible = _mm_set1_ps (t.audible);
            const __m128 moving = _mm_set1_ps (t.moving);
            const __m128 notMoving = _mm_and_ps (_mm_cmplt_ps (deviation, still), _mm_cmplt_ps (change, still));
            const __m128 magnitude = _mm_andnot_ps (signMask, mean);
            const int stuck = _mm_movemask_ps (_mm_and_ps (_mm_cmpgt_ps (magnitude, _mm_set1_ps (t.offset)), notMoving));
            const int dryStatic = _mm_movemask_ps (_mm_and_ps (_mm_or_ps (_mm_or_ps (_mm_cmpgt_ps (magnitude, audible),
                                                                                      _mm_cmpgt_ps (deviation, audible)),
                                                                           _mm_cmpgt_ps (change, audible)),
                                                                notMoving));
            // |mean of output - mean of dry| appears in both lanes of a channel.
            const __m128 meanGap = _mm_andnot_ps (signMask, _mm_sub_ps (mean, _mm_shuffle_ps (mean, mean, _MM_SHUFFLE (2, 3, 0, 1))));
            const int gap = _mm_movemask_ps (_mm_cmpgt_ps (meanGap, _mm_set1_ps (t.apart)));
            const int dryMoving = _mm_movemask_ps (_mm_or_ps (_mm_cmpgt_ps (deviation, moving), _mm_cmpgt_ps (change, moving)));

            // Output lanes are bits 0 and 2, dry lanes bits 1 and 3.
            const int condition = stuck & ~(dryStatic >> 1) & (gap | (dryMoving >> 1));
            if (updated & 1)
                countLeft = (condition & 1) != 0 ? std::min (countLeft + 1, triggerLength) : 0;
            if (updated & 4)
                countRight = (condition & 4) != 0 ? std::min (countRight + 1, triggerLength) : 0;
            return (countLeft >= triggerLength) | (countRight >= triggerLength);
        }

        // Writes the lanes back to the two detectors.
        void store() noexcept
        {
            alignas (16) float lanes[4][4];
            _mm_store_ps (lanes[0], mean);
            _mm_store_ps (lanes[1], deviation);
            _mm_store_ps (lanes[2], change);
            _mm_store_ps (lanes[3], previous);
            l = { lanes[0][0], lanes[1][0], lanes[2][0], lanes[0][1], lanes[1][1], lanes[2][1], lanes[3][0], lanes[3][1], countLeft };
            r = { lanes[0][2], lanes[1][2], lanes[2][2], lanes[0][3], lanes[1][3], lanes[2][3], lanes[3][2], lanes[3][3], countRight };
        }

    private:
        State& l;
        State& r;
        const __m128 m, oneMinusM, v, oneMinusV;
        const int triggerLength;
        __m128 mean, deviation, change, previous;
        int countLeft = 0, countRight = 0;
    };
#endif

    int getStuckCount() const noexcept { return state.stuckCount; }

    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept
    {
        v (state.outputMean), v (state.outputDeviation), v (state.outputChange), v (state.dryMean);
        v (state.dryDeviation), v (state.dryChange), v (state.previousOutput), v (state.previousDry);
        v (state.stuckCount);
    }

private:
    struct State
    {
        float outputMean = 0.0f;      // one-pole 40 ms
        float outputDeviation = 0.0f; // distance from the mean, one-pole 12 ms
        float outputChange = 0.0f;    // sample-to-sample change, one-pole 12 ms
        float dryMean = 0.0f;
        float dryDeviation = 0.0f;
        float dryChange = 0.0f;
        float previousOutput = 0.0f;
        float previousDry = 0.0f;
        int stuckCount = 0; // consecutive stuck samples, capped at the trigger length
    };

    State state;

    static bool step (State& s, float output, float dry, const Settings& settings) noexcept;
};
} // namespace vantorelli
