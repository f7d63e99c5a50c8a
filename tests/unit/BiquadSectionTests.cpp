/*
 * Checks the biquad designs through their transfer function, evaluated on the unit circle with a0
 * taken as 1, then the limits each design applies, the cache that skips an unchanged design, and
 * the processing. The designs write b0, b1, b2, a1, a2 and the rate, frequency and Q they actually
 * used, which the tests read back. processSample runs over the state s1 and s2, which a redesign
 * keeps and reset clears.
 */
#include "dsp/BiquadSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{
using namespace vantorelli;

// Magnitude of the designed transfer function at f Hz, evaluated on the unit circle.
double magnitudeAt (const BiquadSection& s, double f, double rate)
{
    // z1 is e^(-jω), the one-sample delay. At a quarter of the rate it is -j and z2 is -1, so the
    // ratio below is the response at that frequency.
    const auto z1 = std::polar (1.0, -2.0 * M_PI * f / rate);
    const auto z2 = z1 * z1;
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

double toDb (double gain) { return 20.0 * std::log10 (gain); }

TEST (BiquadSection, PeakHasItsGainAtTheCentreFrequency)
{
    const struct { float rate, frequency, q, gainDb; } cases[] = {
        { 48000.0f, 1000.0f, 0.707f, 6.0f }, { 44100.0f, 94.0f, 0.3f, 6.4f }, { 96000.0f, 9000.0f, 0.65f, -0.8f },
        { 192000.0f, 30.0f, 0.7f, -1.2f },   { 48000.0f, 3500.0f, 0.55f, 9.0f },
    };

    for (const auto& c : cases)
    {
        BiquadSection s;
        s.designPeak (c.rate, c.frequency, c.q, c.gainDb);
        EXPECT_NEAR (toDb (magnitudeAt (s, c.frequency, c.rate)), c.gainDb, 1e-6) << c.frequency << " Hz at " << c.rate;
        EXPECT_NEAR (magnitudeAt (s, 0.0, c.rate), 1.0, 1e-9); // a bell leaves DC alone
    }
}

TEST (BiquadSection, PassFiltersAreAtQAtTheirCutoffAndPassTheirBand)
{
    BiquadSection high, low;
    high.designHighPass (48000.0f, 20.0f, 0.707f);
    low.designLowPass (48000.0f, 10000.0f, 0.707f);

    // The cookbook pass filters have magnitude Q at the cutoff.
    EXPECT_NEAR (magnitudeAt (high, 20.0, 48000.0), 0.707, 1e-6);
    EXPECT_NEAR (magnitudeAt (low, 10000.0, 48000.0), 0.707, 1e-6);
    EXPECT_NEAR (magnitudeAt (high, 12000.0, 48000.0), 1.0, 1e-4);
    EXPECT_NEAR (magnitudeAt (low, 20.0, 48000.0), 1.0, 1e-6);
    // Zero at DC and at Nyquist means the numerators vanish at z = 1 and z = -1: b0 + b1 + b2 for
    // the high-pass and b0 - b1 + b2 for the low-pass.
    EXPECT_LT (magnitudeAt (high, 0.0, 48000.0), 1e-12);
    EXPECT_LT (magnitudeAt (low, 24000.0, 48000.0), 1e-12);
}

TEST (BiquadSection, ZeroDecibelBellIsAnExactIdentity)
{
    BiquadSection s;
    s.designPeak (48000.0f, 2800.0f, 0.65f, 0.0f);
    // The same check after processing shows that samples passed through a 0 dB bell leave its
    // state at zero.
    EXPECT_TRUE (s.isIdentityWithZeroState());

    for (float x : { 0.3f, -0.99f, 1.0e-7f, 0.5f })
        EXPECT_EQ (s.processSample (x), x);

    EXPECT_TRUE (s.isIdentityWithZeroState());
}

TEST (BiquadSection, DesignLimitsFrequencyRateAndQ)
{
    const struct { float rate, frequency, q; float expectedRate, expectedFrequency, expectedQ; } cases[] = {
        { 48000.0f, 3.0f, 0.7f, 48000.0f, 5.0f, 0.7f },
        { 8000.0f, 5000.0f, 0.4f, 8000.0f, 3600.0f, 0.4f },
        { 48000.0f, 1000.0f, 0.01f, 48000.0f, 1000.0f, 0.05f },
        { 0.0f, 1000.0f, 0.7f, 1.0f, 0.45f, 0.7f }, // the 5 Hz floor applies to the request, the guard after it
    };

    for (const auto& c : cases)
    {
        BiquadSection s;
        s.designPeak (c.rate, c.frequency, c.q, 3.0f);
        // These cases show the frequency raised to at least 5 Hz and capped at 0.45 of the rate
        // (8000 Hz gives 3600), Q raised to at least 0.05, and a zero rate turned into 1 Hz.
        EXPECT_EQ (s.designRate, c.expectedRate);
        EXPECT_FLOAT_EQ (s.designFrequency, c.expectedFrequency);
        EXPECT_FLOAT_EQ (s.designQ, c.expectedQ);
    }
}

TEST (BiquadSection, DesignCacheRedesignsOnlyWhenSomethingMoved)
{
    BiquadSection s;
    s.designPeak (48000.0f, 1000.0f, 0.7f, 3.0f);
    const double firstB0 = s.b0;

    // The cached design stays, so b0 is bit-identical. The loop below shows that 0.2 Hz of
    // frequency, 0.002 of Q or 0.01 dB of gain each causes a redesign on its own.
    s.designPeak (48000.005f, 1000.05f, 0.7005f, 3.0005f); // all inside the tolerances
    EXPECT_EQ (s.designRate, 48000.0f);
    EXPECT_EQ (s.b0, firstB0);

    s.designPeak (48000.02f, 1000.0f, 0.7f, 3.0f); // rate moved by more than 0.01 Hz
    EXPECT_GT (s.designRate, 48000.0f);

    const struct { float frequency, q, gainDb; } moves[] = { { 1000.2f, 0.7f, 3.0f }, { 1000.0f, 0.702f, 3.0f }, { 1000.0f, 0.7f, 3.01f } };

    for (const auto& m : moves)
    {
        BiquadSection t;
        t.designPeak (48000.0f, 1000.0f, 0.7f, 3.0f);
        const double b0 = t.b0;
        t.designPeak (48000.0f, m.frequency, m.q, m.gainDb);
        EXPECT_NE (t.b0, b0) << m.frequency << " " << m.q << " " << m.gainDb;
    }

    // Another filter type, or a reset, always designs.
    s.designLowPass (48000.02f, 1000.0f, 0.7f);
    EXPECT_EQ (s.designTag, BiquadSection::lowPass);
    s.processSample (1.0f);
    s.reset();
    EXPECT_EQ (s.designTag, BiquadSection::none);
    EXPECT_EQ (s.s1, 0.0);
    EXPECT_EQ (s.s2, 0.0);
}

TEST (BiquadSection, DesignKeepsTheStateAndProcessingRoundsToFloat)
{
    BiquadSection s;
    s.designHighPass (48000.0f, 15.0f, 0.707f);
    s.processSample (0.8f);
    const double s1 = s.s1, s2 = s.s2;
    // Moving the cutoff from 15 to 300 Hz leaves s1 and s2 as they were, so the next sample
    // continues from the old state under the new coefficients.
    s.designHighPass (48000.0f, 300.0f, 0.707f);
    EXPECT_EQ (s.s1, s1);
    EXPECT_EQ (s.s2, s2);

    // Transposed direct form II in double, rounded to float at the output.
    const double y = s.b0 * 0.25 + s1;
    // y stays in double for both state updates, and only the returned sample is rounded. Since
    // 0.25 is exact in float, each of these checks holds bit for bit.
    EXPECT_EQ (s.processSample (0.25f), (float) y);
    EXPECT_EQ (s.s1, s.b1 * 0.25 - s.a1 * y + s2);
    EXPECT_EQ (s.s2, s.b2 * 0.25 - s.a2 * y);
}
} // namespace
