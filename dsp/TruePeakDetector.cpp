#include "dsp/TruePeakDetector.h"

#include <iterator>

namespace vantorelli
{
namespace
{
// Modified Bessel function of the first kind, order 0, as its first 32 series terms.
double besselI0 (double x)
{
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
    if (std::abs (d) >= 1.0)
        return 0.0;
    return besselI0 (beta * std::sqrt (1.0 - d * d)) / besselI0 (beta);
}
} // namespace

void TruePeakDetector::designPhaseCoefficients (PhaseCoefficients& coefficients)
{
    constexpr double pi = 3.14159265358979323846;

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
        for (int k = 0; k < numTaps; ++k)
            coefficients[phase - 1][k] = static_cast<float> (taps[k] / sum);
    }
}

void TruePeakDetector::reset() noexcept
{
    std::fill (std::begin (history), std::end (history), 0.0f);
    historyIndex = 0;
    previousPhase3 = 0.0f;
    previousEstimate = 0.0f;
}
} // namespace vantorelli
