/*
 * Checks the per-mode tone filters that updateModeEqFilters designs by evaluating each biquad's
 * transfer function on the unit circle, not by running audio through it. The tests cover the bell
 * gains and centres of all ten modes, how those gains scale with drive and the tuning scale, and
 * the tape low-pass cutoff. They also check the frequency guards and the cache whose boolean
 * result tells whether a call designed anything, which reset clears.
 */
#include "dsp/DspTuning.h"
#include "dsp/ModeToneFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using namespace vantorelli;

// Magnitude in dB at f Hz. z1 is e^(-jω) with ω = 2πf/rate, so the ratio is H = (b0 + b1 z^-1 + b2
// z^-2) / (1 + a1 z^-1 + a2 z^-2), with a0 taken as 1. For example, f = rate/4 gives z1 = -j and
// z2 = -1.
double magnitudeDbAt (const BiquadSection& s, double f, double rate)
{
    const auto z1 = std::polar (1.0, -2.0 * M_PI * f / rate);
    const auto z2 = z1 * z1;
    return 20.0 * std::log10 (std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

// At drive 1 with the default tuning, each bell must give exactly twice its table gain at its
// centre frequency, at both rates and on both channels. Rows with 0 dB gain expect 0 dB at their
// 1000 Hz probe.
TEST (ModeToneFilters, BellsReachScaledTableGainsAtFullDrive)
{
    // Gain dB and centre frequency of bell A and bell B per mode (Hard .. Crush).
    const double table[10][4] = {
        { 0.8, 2800, 0, 1000 },  { 0, 1000, -0.4, 9000 }, { 1.55, 1500, 0, 1000 }, { 2.1, 100, -1.3, 10000 },
        { 1.8, 1400, 0.9, 3500 }, { 2.2, 1900, 0, 1000 },  { 2.4, 80, 0, 1000 },    { 1.4, 3200, -0.6, 30 },
        { 3.2, 94, 2.8, 5000 },  { 2.4, 1100, 0, 1000 },
    };
    const DspTuning tuning; // default scale 2

    for (int mode = 0; mode < 10; ++mode)
        for (float rate : { 44100.0f, 96000.0f })
        {
            ModeToneFilters filters;
            // ASSERT ends the test here: a new filter object has an empty cache, so its first
            // update must report a design.
            ASSERT_TRUE (filters.updateModeEqFilters (mode, 1.0f, rate, tuning));

            for (size_t ch = 0; ch < 2; ++ch)
            {
                // The 1e-4 dB tolerance requires the peak to land on the table gain at the centre
                // itself, not just near it.
                EXPECT_NEAR (magnitudeDbAt (filters.modeBellA[ch], table[mode][1], rate), 2.0 * table[mode][0], 1e-4) << mode;
                EXPECT_NEAR (magnitudeDbAt (filters.modeBellB[ch], table[mode][3], rate), 2.0 * table[mode][2], 1e-4) << mode;
            }
        }

    // Exciter at full drive: +6.4 dB at 94 Hz.
    ModeToneFilters exciter;
    // Exciter's bell A is 3.2 dB in the table; times the default scale 2 that gives 6.4 dB,
    // checked again at a third rate.
    exciter.updateModeEqFilters (8, 1.0f, 48000.0f, tuning);
    EXPECT_NEAR (magnitudeDbAt (exciter.modeBellA[0], 94.0, 48000.0), 6.4, 1e-4);
}

TEST (ModeToneFilters, GainsFollowDriveAndTheTuningScale)
{
    DspTuning tuning;
    // The scale is set for mode 4 only. The expected gain is scale × table gain × drive, e.g. 3.5
    // × 1.8 × 0.4 = 2.52 dB for bell A at 1400 Hz.
    tuning.setModeEqScale (4, 3.5f);
    ModeToneFilters filters;
    filters.updateModeEqFilters (4, 0.4f, 48000.0f, tuning);
    EXPECT_NEAR (magnitudeDbAt (filters.modeBellA[1], 1400.0, 48000.0), 3.5 * 1.8 * 0.4, 1e-4);
    EXPECT_NEAR (magnitudeDbAt (filters.modeBellB[1], 3500.0, 48000.0), 3.5 * 0.9 * 0.4, 1e-4);

    // Zero drive: every bell is flat.
    for (int mode = 0; mode < 10; ++mode)
    {
        ModeToneFilters flat;
        flat.updateModeEqFilters (mode, 0.0f, 48000.0f, tuning);
        // Zero drive must give an exact identity section with zero state, not merely 0 dB; one
        // channel of each bell is checked.
        EXPECT_TRUE (flat.modeBellA[0].isIdentityWithZeroState() && flat.modeBellB[1].isIdentityWithZeroState()) << mode;
    }
}

TEST (ModeToneFilters, TapeLowPassClosesTowardTenKilohertz)
{
    const DspTuning tuning;
    // The cases fit a cutoff moving from 20000 Hz at drive 0 to 10000 Hz at drive 1 (0.5 gives
    // 15000), capped at 0.45 × rate: 22050 gives 9922.5 and 16000 gives 7200.
    const struct { float drive, rate, expectedHz; } cases[] = {
        { 0.0f, 48000.0f, 20000.0f }, { 0.0f, 22050.0f, 9922.5f }, { 1.0f, 48000.0f, 10000.0f },
        { 1.0f, 192000.0f, 10000.0f }, { 0.5f, 48000.0f, 15000.0f }, { 1.0f, 16000.0f, 7200.0f },
    };

    for (const auto& c : cases)
    {
        ModeToneFilters filters;
        filters.updateModeEqFilters (3, c.drive, c.rate, tuning);
        EXPECT_FLOAT_EQ (filters.cache.lowPassHz, c.expectedHz) << c.drive << " " << c.rate;
        EXPECT_FLOAT_EQ (filters.tapeLowPass[0].designFrequency, c.expectedHz);
        // The response at the cutoff itself must be 20 log10 0.707, about -3.01 dB.
        EXPECT_NEAR (magnitudeDbAt (filters.tapeLowPass[0], c.expectedHz, c.rate), 20.0 * std::log10 (0.707), 1e-4);
    }

    // Other modes keep the low-pass at the guard whatever the drive.
    ModeToneFilters hard;
    hard.updateModeEqFilters (0, 1.0f, 48000.0f, tuning);
    // Mode 0 at full drive stays at 20000 Hz, the same value tape has at drive 0.
    EXPECT_EQ (hard.cache.lowPassHz, 20000.0f);
}

TEST (ModeToneFilters, FrequencyLimitsAndTheCache)
{
    const DspTuning tuning;
    ModeToneFilters filters;
    filters.updateModeEqFilters (7, 1.0f, 192000.0f, tuning);
    EXPECT_EQ (filters.modeBellB[0].designFrequency, 30.0f); // Console's 30 Hz bell at any rate
    filters.updateModeEqFilters (8, 1.0f, 8000.0f, tuning);
    EXPECT_FLOAT_EQ (filters.modeBellB[0].designFrequency, 3600.0f); // 5000 Hz above the 0.45 x rate guard

    // Same inputs: nothing designed; a small move inside the tolerances: nothing designed either.
    EXPECT_TRUE (filters.updateModeEqFilters (3, 0.7f, 48000.0f, tuning));
    // Identical inputs match the cache, so nothing is redesigned.
    EXPECT_FALSE (filters.updateModeEqFilters (3, 0.7f, 48000.0f, tuning));
    EXPECT_FALSE (filters.updateModeEqFilters (3, 0.7f, 48000.3f, tuning));
    // A drive move of 0.02 is outside the tolerance, and a mode change redesigns too.
    EXPECT_TRUE (filters.updateModeEqFilters (3, 0.72f, 48000.0f, tuning));
    EXPECT_TRUE (filters.updateModeEqFilters (4, 0.72f, 48000.0f, tuning));

    // A reset forgets everything.
    filters.modeBellA[0].processSample (1.0f);
    // reset puts sentinels into the cache (rate -1, gain 999, low-pass -1) and clears the section
    // state and design tag, so the next update designs again.
    filters.reset();
    EXPECT_EQ (filters.cache.rate, -1.0f);
    EXPECT_EQ (filters.cache.gainA, 999.0f);
    EXPECT_EQ (filters.cache.lowPassHz, -1.0f);
    EXPECT_EQ (filters.modeBellA[0].s1, 0.0);
    EXPECT_EQ (filters.modeBellA[0].designTag, BiquadSection::none);
    // These are the same inputs as before the reset, yet they must design again.
    EXPECT_TRUE (filters.updateModeEqFilters (4, 0.72f, 48000.0f, tuning));
}
} // namespace
