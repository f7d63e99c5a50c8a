/*
 * Runs a lookahead limiter in stretches of at most 64 frames. Both detectors first estimate peaks
 * for the whole stretch, and each estimate becomes a target gain against the ceiling of the frame
 * it describes. Three smoothers (left, right, linked) turn the targets into gains for the frames
 * leaving the ring. Those frames are clamped to their own ceiling and scaled by their output gain.
 */
#include "dsp/TruePeakLimiter.h"

#include "dsp/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace vantorelli
{
namespace
{
// processStretch reads the ceiling 12 slots behind ringIndex as index + length - 12, and a length
// of at least 13 keeps that index inside the ring.
constexpr int minimumLookahead = 13;
constexpr double lookaheadSeconds = 0.002;
constexpr double releaseSeconds = 0.02;

// The largest float below q, towards 0: a gain that keeps peak x gain under the ceiling.
inline float justBelow (float q) noexcept
{
    if (q > 0.0f && q <= std::numeric_limits<float>::max())
    {
        // For a positive finite float, one less in the bit pattern is the next float towards 0;
        // zero, negatives, infinity and NaN go through std::nextafter.
        std::uint32_t bits;
        std::memcpy (&bits, &q, sizeof bits);
        --bits;
        std::memcpy (&q, &bits, sizeof q);
        return q;
    }
    return std::nextafter (q, 0.0f);
}

inline float targetGain (float peak, float ceiling) noexcept
{
    // Example: peak 2 with ceiling 1 gives one float step under 0.5.
    return peak <= ceiling ? 1.0f : justBelow (ceiling / peak);
}

inline double usableRate (double sampleRate) noexcept
{
    return sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 44100.0;
}
} // namespace

int TruePeakLimiter::lookaheadForRate (double sampleRate) noexcept
{
    // At 44100 Hz this is ceil(88.2) = 89 samples and at 48000 Hz it is 96; up to 6500 Hz the
    // 13-sample floor holds.
    return std::max (minimumLookahead, static_cast<int> (std::ceil (usableRate (sampleRate) * lookaheadSeconds)));
}

float TruePeakLimiter::gainToReductionDb (float gain) noexcept
{
    return std::max (-60.0f, 20.0f * std::log10 (gain));
}

TruePeakLimiter::TruePeakLimiter()
{
    prepare (44100.0);
}

void TruePeakLimiter::prepare (double sampleRate)
{
    const double rate = usableRate (sampleRate);
    const int lookahead = lookaheadForRate (rate);

    ring.assign (static_cast<std::size_t> (lookahead), DelayedFrame {});
    for (auto* smoother : { &leftSmoother, &rightSmoother, &linkedSmoother })
        smoother->prepare (lookahead);

    // Coefficient for a 20 ms time constant: at 44100 Hz, exp(-1 / 882) is about 0.99887.
    releaseCoefficient = static_cast<float> (std::exp (-1.0 / (rate * releaseSeconds)));
    TruePeakDetector::designPhaseCoefficients (phaseCoefficients);
    TruePeakDetector::spreadForBlocks (phaseCoefficients, blockCoefficients);
    wideKernels = wideKernelsAvailable();
    reset();
}

void TruePeakLimiter::reset() noexcept
{
    ringIndex = 0;
    std::fill (ring.begin(), ring.end(), DelayedFrame {});
    leftDetector.reset();
    rightDetector.reset();
    leftSmoother.reset();
    rightSmoother.reset();
    linkedSmoother.reset();
}

TruePeakLimiter::BlockGains TruePeakLimiter::process (float* left, float* right, const float* ceilingPerSample,
                                                      const float* outputGainPerSample, bool dualMono,
                                                      int numSamples) noexcept
{
    BlockGains smallest;
    // 150 frames run as stretches of 64, 64 and 22; a block of 0 frames returns gains of 1 and 1.
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        const int n = std::min (stretchLength, numSamples - start);
        processStretch (left + start, right != nullptr ? right + start : nullptr, ceilingPerSample + start,
                        outputGainPerSample + start, dualMono, n, smallest);
    }
    return smallest;
}

void TruePeakLimiter::processStretch (float* left, float* right, const float* ceilingPerSample,
                                      const float* outputGainPerSample, bool dualMono, int numSamples,
                                      BlockGains& smallest) noexcept
{
    // In a mono block the right target stays 1, so the linked gain follows the left channel alone.
    const float* rightIn = right != nullptr ? right : silence;
    leftDetector.processBlock (left, peaksLeft, numSamples, blockCoefficients, wideKernels);
    rightDetector.processBlock (rightIn, peaksRight, numSamples, blockCoefficients, wideKernels);

    const std::uint64_t length = ring.size();
    constexpr std::uint64_t detectorDelay = TruePeakDetector::delaySamples;
    std::uint64_t index = ringIndex;

    for (int i = 0; i < numSamples; ++i)
    {
        // The estimate describes the signal 12 samples back: compare it with that sample's ceiling.
        const float ceilingThen = ring[index >= detectorDelay ? index - detectorDelay : index + length - detectorDelay].ceiling;
        targetsLeft[i] = targetGain (peaksLeft[i], ceilingThen);
        targetsRight[i] = targetGain (peaksRight[i], ceilingThen);
        targetsLinked[i] = std::min (targetsLeft[i], targetsRight[i]);

        // The slot at index holds the frame that entered getLookahead() frames ago, so it is saved
        // before being overwritten.
        leaving[i] = ring[index];
        ring[index] = { left[i], rightIn[i], ceilingPerSample[i], outputGainPerSample[i], dualMono };
        index = index + 1 == length ? 0 : index + 1;
    }
    ringIndex = index;

    LookaheadGainSmoother::processThree (leftSmoother, rightSmoother, linkedSmoother,
                                         { targetsLeft, targetsRight, targetsLinked },
                                         { gainsLeft, gainsRight, gainsLinked }, numSamples, releaseCoefficient);

    for (int i = 0; i < numSamples; ++i)
    {
        const DelayedFrame& old = leaving[i];
        // dualMono comes from the leaving frame, so a change of the flag takes effect together
        // with the audio it entered with.
        const float gainL = old.dualMono ? gainsLeft[i] : gainsLinked[i];
        const float gainR = old.dualMono ? gainsRight[i] : gainsLinked[i];

        // Clamping a sample already inside the ceiling leaves it unchanged, so both are clamped.
        const float outL = std::clamp (old.left * gainL, -old.ceiling, old.ceiling);
        const float outR = std::clamp (old.right * gainR, -old.ceiling, old.ceiling);

        // outputGain is applied after the clamp.
        left[i] = outL * old.outputGain;
        if (right != nullptr)
            right[i] = outR * old.outputGain;

        smallest.left = std::min (smallest.left, gainL);
        smallest.right = std::min (smallest.right, gainR);
    }
}
} // namespace vantorelli
