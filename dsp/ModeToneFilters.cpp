/*
 * Keeps each channel's two peaking bells and the Tape low-pass designed for the current mode,
 * drive and rate. updateModeEqFilters derives the bell gains and the cutoff, compares them with
 * the cache of the last design, and redesigns all six sections only when something has moved past
 * a tolerance. reset zeroes the sections and invalidates the cache, so the next update always
 * designs.
 */
#include "dsp/ModeToneFilters.h"

#include "dsp/DspTuning.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
void ModeToneFilters::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        modeBellA[(size_t) ch].reset();
        modeBellB[(size_t) ch].reset();
        tapeLowPass[(size_t) ch].reset();
    }

    cache.invalidate();
}

bool ModeToneFilters::updateModeEqFilters (int mode, float eqDrive, float rate, const DspTuning& tuning) noexcept
{
    const int m = std::clamp (mode, 0, numClipModes - 1);
    const float e = std::clamp (eqDrive, 0.0f, 1.0f);
    const float s = tuning.getModeEqScale (m);
    const float r = std::max (rate, 1.0f);
    // For example, at 44100 Hz the limit is 0.45 x 44100 = 19845 Hz; at 48000 Hz the 20000 Hz cap
    // applies.
    float lowPassHz = std::min (0.45f * r, 20000.0f);

    // Tape closes its low-pass from the Nyquist guard toward 10 kHz as the drive rises.
    if (m == (int) ClipModeChoice::Tape)
    {
        // For example, at 48000 Hz with e = 0.5: o = 20000 + (10000 - 20000) x 0.5 = 15000 Hz. The
        // result never rises above the guard and never falls below 20 Hz.
        const float o = lowPassHz + (std::min (lowPassHz, 10000.0f) - lowPassHz) * e;
        lowPassHz = o < 20.0f ? 20.0f : std::min (lowPassHz, o);
    }

    const auto& eq = kModeEqTable[(size_t) m];
    // The gains scale linearly with the drive, so a drive of 0 leaves both bells at 0 dB (flat).
    const float gainA = s * eq.a.gainDb * e;
    const float gainB = s * eq.b.gainDb * e;

    // The tolerances are 0.5 Hz of rate, 0.001 dB of gain and 0.5 Hz of cutoff. After invalidate,
    // mode -1 never matches, so a design is forced.
    if (m == cache.mode && std::abs (r - cache.rate) < 0.5f && std::abs (gainA - cache.gainA) < 0.001f
        && std::abs (gainB - cache.gainB) < 0.001f && std::abs (lowPassHz - cache.lowPassHz) < 0.5f)
        return false;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        modeBellA[ch].designPeak (r, eq.a.frequency, eq.a.q, gainA);
        modeBellB[ch].designPeak (r, eq.b.frequency, eq.b.q, gainB);
        tapeLowPass[ch].designLowPass (r, lowPassHz, 0.707f);
    }

    cache.rate = r;
    cache.mode = m;
    cache.gainA = gainA;
    cache.gainB = gainB;
    cache.lowPassHz = lowPassHz;
    return true;
}
} // namespace vantorelli
