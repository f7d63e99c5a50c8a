#include "dsp/StuckOutputDetector.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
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
    *this = StuckOutputDetector {};
}

bool StuckOutputDetector::process (float output, float dry, const Settings& settings) noexcept
{
    if (! std::isfinite (output) || ! std::isfinite (dry))
        return stuckCount >= settings.triggerLength;

    const float m = settings.meanCoefficient;
    const float v = settings.deviationCoefficient;

    outputMean = m * outputMean + (1.0f - m) * output;
    dryMean = m * dryMean + (1.0f - m) * dry;

    outputDeviation = (1.0f - v) * std::abs (output - outputMean) + v * outputDeviation;
    dryDeviation = (1.0f - v) * std::abs (dry - dryMean) + v * dryDeviation;

    outputChange = (1.0f - v) * std::abs (output - previousOutput) + v * outputChange;
    dryChange = (1.0f - v) * std::abs (dry - previousDry) + v * dryChange;
    previousOutput = output;
    previousDry = dry;

    const bool stuck = std::abs (outputMean) > 0.05 && outputDeviation < 0.0015 && outputChange < 0.0015;
    // A constant, non-silent input may legitimately give a constant output.
    const bool dryStatic = (std::abs (dryMean) > 0.00001 || dryDeviation > 0.00001 || dryChange > 0.00001)
                           && dryDeviation < 0.0015 && dryChange < 0.0015;
    const bool differs = std::abs (outputMean - dryMean) > 0.02 || dryDeviation > 0.003 || dryChange > 0.003;

    stuckCount = (stuck && ! dryStatic && differs) ? std::min (stuckCount + 1, settings.triggerLength) : 0;
    return stuckCount >= settings.triggerLength;
}

bool StuckOutputDetector::processBlock (const float* output, const float* dry, int numSamples,
                                        const Settings& settings) noexcept
{
    bool fired = false;
    for (int i = 0; i < numSamples; ++i)
        fired = process (output[i], dry[i], settings) || fired;
    return fired;
}
} // namespace vantorelli
