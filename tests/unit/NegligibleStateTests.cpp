#include "dsp/BiquadSection.h"
#include "dsp/DspTuning.h"
#include "dsp/ModeDcBlock.h"
#include "dsp/ModeToneFilters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// At rest, a filter section whose state is negligible is left as it is instead of run (its state
// would circle near the underflow threshold for ever). That leaves no trace in the output only if
// (1) such a state is forgotten at the first non-zero input and gives only ±0 before it, and (2)
// silence keeps the state of the full path negligible too. Both are checked here for every design
// the clip stage makes.
namespace vantorelli::test
{
namespace
{
// The sections the clip stage designs: its DC blocks and every mode's tone filters, at the
// (oversampled) rates it runs them, at low and full drive and both ends of the tone scale.
std::vector<BiquadSection> everyDesign()
{
    std::vector<BiquadSection> designs;
    for (float rate : { 8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 384000.0f, 768000.0f })
    {
        ModeDcBlock dc;
        dc.prepareModeDcBlock (rate, 4);
        designs.push_back (dc.modeDcBlock[0][0]);

        for (int mode = 0; mode < numClipModes; ++mode)
            for (float drive : { 0.02f, 1.0f })
                for (float scale : { 1.0f, 5.0f })
                {
                    DspTuning tuning;
                    tuning.setModeEqScale (mode, scale);
                    ModeToneFilters tone;
                    tone.updateModeEqFilters (mode, drive, rate, tuning);
                    for (const auto* section : { &tone.modeBellA[0], &tone.modeBellB[0], &tone.tapeLowPass[0] })
                        designs.push_back (*section);
                }
    }
    return designs;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }
bool sameState (const BiquadSection& a, const BiquadSection& b) { return sameBits (a.s1, b.s1) && sameBits (a.s2, b.s2); }
} // namespace

TEST (NegligibleState, IsForgottenAtTheFirstNonZeroInputAndGivesOnlyZerosBefore)
{
    juce::ScopedNoDenormals noDenormals;
    const double edge = BiquadSection::negligibleState;
    const float smallest = std::numeric_limits<float>::min();
    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);

    int forgetting = 0;
    for (const auto& design : everyDesign())
    {
        if (! design.forgetsNegligibleState())
            continue;
        ++forgetting;

        // The extremes a negligible state can take, and one that silence left behind.
        BiquadSection states[4] = { design, design, design, design };
        states[0].s1 = edge, states[0].s2 = -edge;
        states[1].s1 = -edge, states[1].s2 = edge;
        states[2].s1 = 0.0, states[2].s2 = 0.0;
        states[3].s1 = 3.0e-307, states[3].s2 = -2.0e-307;

        for (float first : { smallest, -smallest, 1.0e-30f, 0.5f })
        {
            BiquadSection runs[4] = { states[0], states[1], states[2], states[3] };
            for (int i = 0; i < 9; ++i)
                for (auto& run : runs)
                {
                    const float y = run.processSample (i % 2 == 0 ? 0.0f : -0.0f);
                    ASSERT_EQ (y, 0.0f) << "silence gives only zeros";
                }

            float outputs[4];
            for (int k = 0; k < 4; ++k)
                outputs[k] = runs[k].processSample (first);
            for (int k = 1; k < 4; ++k)
            {
                ASSERT_TRUE (sameState (runs[k], runs[0])) << "b0 " << design.b0 << " a1 " << design.a1 << " input " << first;
                ASSERT_EQ (std::memcmp (&outputs[k], &outputs[0], sizeof (float)), 0);
            }
        }
    }
    EXPECT_GT (forgetting, 100);

    // A flat bell passes its input through: nothing outweighs its state, which it does not forget.
    BiquadSection flat;
    flat.designPeak (48000.0f, 1000.0f, 0.7f, 0.0f);
    EXPECT_FALSE (flat.forgetsNegligibleState());
}

// From a negligible state, silence moves the state as the linear recursion L = [[-a1, 1], [-a2, 0]]
// does, plus at most a flushed denormal (< 2^-1022) per operation. So |state| stays below
// max ||L^j|| x 1e-80 + sum ||L^j|| x 3 x 2^-1022: both sums must keep that far below what the
// smallest non-zero input outweighs (2^-53 of 2^-126 x 1e-9, about 1e-63).
TEST (NegligibleState, SilenceKeepsItNegligible)
{
    for (const auto& design : everyDesign())
    {
        if (! design.forgetsNegligibleState())
            continue;

        double m00 = 1.0, m01 = 0.0, m10 = 0.0, m11 = 1.0; // L^j
        double largest = 1.0, sum = 0.0;
        for (int j = 0; j < 20000000; ++j)
        {
            const double norm = std::max (std::abs (m00) + std::abs (m01), std::abs (m10) + std::abs (m11));
            largest = std::max (largest, norm);
            sum += norm;
            if (norm < 1.0e-20 && j > 0)
                break;
            const double n00 = -design.a1 * m00 + m10, n01 = -design.a1 * m01 + m11;
            const double n10 = -design.a2 * m00, n11 = -design.a2 * m01;
            m00 = n00, m01 = n01, m10 = n10, m11 = n11;
            ASSERT_LT (j, 20000000 - 1) << "no decay: a1 " << design.a1 << " a2 " << design.a2;
        }
        const double bound = largest * BiquadSection::negligibleState + sum * 3.0 * std::ldexp (1.0, -1022);
        EXPECT_LT (bound, 1.0e-70) << "a1 " << design.a1 << " a2 " << design.a2 << " largest " << largest << " sum " << sum;
        EXPECT_LT (sum * std::ldexp (1.0, -50), 1.0e-3) << "rounding may not compound: sum " << sum;
    }
}
} // namespace vantorelli::test
