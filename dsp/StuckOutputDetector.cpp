/*
 * Flags a channel whose output holds a constant offset, using one-pole filters on the mean, the
 * distance from the mean and the sample-to-sample change of both the output and the dry signal. A
 * run of consecutive samples meeting the stuck condition fires once its length reaches the trigger
 * length. process and processBlock both go through the private step. processStereoBlock uses the
 * SSE StereoScan when it is compiled in, and two processBlock calls otherwise.
 */
#include "dsp/StuckOutputDetector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorelli
{
using stuck_output::thresholds;
using stuck_output::Thresholds;

StuckOutputDetector::Settings StuckOutputDetector::Settings::forHostRate (double hostRate) noexcept
{
    const double h = hostRate > 0.0 ? hostRate : 44100.0;
    // A rate between 0 and 1 is still used as given for triggerLength, but the time constants use
    // at least 1.
    const double positiveRate = std::max (h, 1.0);
    Settings settings;
    // Half a second, but never below 1024: 48000 Hz gives 24000, while 1000 Hz gives 500 and so
    // 1024.
    settings.triggerLength = std::max (1024, static_cast<int> (std::lround (h * 0.5)));
    // exp (-1 / (rate x time constant)). At 44100 Hz and 40 ms that is exp (-1 / 1764), about
    // 0.99943.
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
    // A non-finite pair leaves every filter and the count untouched, but still reports whether the
    // count had already fired.
    if (! std::isfinite (output) || ! std::isfinite (dry))
        return s.stuckCount >= settings.triggerLength;

    const float m = settings.meanCoefficient;
    const float v = settings.deviationCoefficient;

    s.outputMean = m * s.outputMean + (1.0f - m) * output;
    s.dryMean = m * s.dryMean + (1.0f - m) * dry;

    // Uses the mean just updated, as StereoScan does with newMean. Reordering these lines would
    // change the bits.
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

    // Any sample that fails the condition resets the run to 0. The cap keeps the count at the
    // trigger length for as long as the output stays stuck, with no overflow.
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
    // The state is written back once, after the loop.
    state = s;
    return fired;
}

#if VANTORELLI_STUCK_OUTPUT_SSE
bool StuckOutputDetector::processStereoBlock (StuckOutputDetector& left, StuckOutputDetector& right,
                                              const float* outputLeft, const float* dryLeft,
                                              const float* outputRight, const float* dryRight,
                                              int numSamples, const Settings& settings) noexcept
{
    StereoScan scan (left, right, settings);
    bool fired = false;
    for (int i = 0; i < numSamples; ++i)
        fired = scan.step<false> (outputLeft[i], dryLeft[i], outputRight[i], dryRight[i]) | fired;
    scan.store();
    return fired;
}
#else
bool StuckOutputDetector::processStereoBlock (StuckOutputDetector& left, StuckOutputDetector& right,
                                              const float* outputLeft, const float* dryLeft,
                                              const float* outputRight, const float* dryRight,
                                              int numSamples, const Settings& settings) noexcept
{
    // Both channels are processed before their results combine, so the right channel updates even
    // when the left one fired.
    const bool leftFired = left.processBlock (outputLeft, dryLeft, numSamples, settings);
    const bool rightFired = right.processBlock (outputRight, dryRight, numSamples, settings);
    return leftFired || rightFired;
}
#endif
} // namespace vantorelli
