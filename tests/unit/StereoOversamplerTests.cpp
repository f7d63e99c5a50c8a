/*
 * Builds a JUCE Oversampling reference from the chain's half-band designs, one polyphase IIR stage
 * per doubling, and prepares a StereoOversampler from the same designs. Both are driven with 400
 * blocks of random length whose level changes every seven blocks. Each block is upsampled on both
 * sides and compared, passed through the same clip on both sides, then downsampled and compared
 * again. Both are reset together halfway through, and the suite runs at 2x and 4x with one and two
 * channels.
 */
#include "dsp/SignalChain.h"
#include "dsp/StereoOversampler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// The stereo oversampler against juce::dsp::Oversampling built the way the chain builds it: the
// oversampled block and the host-rate result must agree bit for bit over random block sizes, with
// loud, ordinary, tiny (around JUCE's snap-to-zero threshold) and silent stretches.
namespace
{
using namespace vantorelli;

// Compares bit patterns rather than using ==, so +0 and -0 count as different and identical NaNs
// count as equal.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

struct OversamplerCase
{
    // Number of halving stages; the factor is 1 << stages.
    int stages;
    int channels;
};

// Lets GoogleTest print a case as, for example, "4x, 2 ch".
void PrintTo (const OversamplerCase& c, std::ostream* os) { *os << (1 << c.stages) << "x, " << c.channels << " ch"; }

class StereoOversamplerMatchesJuce : public ::testing::TestWithParam<OversamplerCase>
{
};

TEST_P (StereoOversamplerMatchesJuce, BitForBitOverRandomBlocks)
{
    const auto c = GetParam();
    constexpr int maxBlock = 700;
    const int factor = 1 << c.stages;

    using Oversampling = juce::dsp::Oversampling<float>;
    Oversampling reference (static_cast<size_t> (c.channels));
    for (int s = 0; s < c.stages; ++s)
    {
        const auto& d = SignalChain::halfBandDesigns[s];
        reference.addOversamplingStage (Oversampling::filterHalfBandPolyphaseIIR, d.normalisedTransitionWidthUp,
                                        d.stopbandAmplitudeDbUp, d.normalisedTransitionWidthDown,
                                        d.stopbandAmplitudeDbDown);
    }
    // Both sides are sized for the largest block of 700 samples.
    reference.initProcessing (maxBlock);
    reference.reset();

    StereoOversampler oversampler;
    oversampler.prepare (c.channels, maxBlock, SignalChain::halfBandDesigns, c.stages);
    // Confirms the factor before any comparison relies on it.
    ASSERT_EQ (oversampler.getFactor(), factor);

    // A fixed seed per case, so any failure repeats exactly.
    juce::Random random (4242 + c.stages * 10 + c.channels);
    juce::AudioBuffer<float> input (c.channels, maxBlock), ours (c.channels, maxBlock), theirs (c.channels, maxBlock);
    static constexpr float levels[] = { 1.0f, 0.0f, 3.0e-8f, 1.0e-8f, 0.3f, 0.0f, 1.0e-20f, 8.0f };

    for (int block = 0; block < 400; ++block)
    {
        // nextInt (700) gives 0 to 699, so blocks run from 1 to 700 samples.
        const int n = 1 + random.nextInt (maxBlock);
        // Each level holds for seven consecutive blocks, and the eight levels repeat every 56
        // blocks.
        const float level = levels[(block / 7) % 8];
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                input.setSample (ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
        // Resetting both at block 200 checks that a reset mid-run leaves them in the same state.
        if (block == 200)
        {
            reference.reset();
            oversampler.reset();
        }

        // Both paths start from identical copies of the input.
        for (auto* b : { &ours, &theirs })
            for (int ch = 0; ch < c.channels; ++ch)
                b->copyFrom (ch, 0, input, ch, 0, n);

        juce::dsp::AudioBlock<float> ourBlock (ours.getArrayOfWritePointers(), (size_t) c.channels, (size_t) n);
        juce::dsp::AudioBlock<float> theirBlock (theirs.getArrayOfWritePointers(), (size_t) c.channels, (size_t) n);
        auto ourUp = oversampler.processSamplesUp (ourBlock);
        auto theirUp = reference.processSamplesUp (theirBlock);
        // The upsampled blocks must have the same shape before their samples are compared.
        ASSERT_EQ (ourUp.getNumSamples(), theirUp.getNumSamples());
        ASSERT_EQ (ourUp.getNumChannels(), theirUp.getNumChannels());

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n * factor; ++i)
            {
                const float a = ourUp.getSample (ch, i);
                ASSERT_TRUE (sameBits (a, theirUp.getSample (ch, i)))
                    << "up, block " << block << " channel " << ch << " sample " << i;
                // Something nonlinear between the two directions, the same on both sides.
                const float shaped = juce::jlimit (-0.7f, 0.7f, 1.3f * a);
                ourUp.setSample (ch, i, shaped);
                theirUp.setSample (ch, i, shaped);
            }

        // Downsampling writes the host-rate result back into ours and theirs through the blocks.
        oversampler.processSamplesDown (ourBlock);
        reference.processSamplesDown (theirBlock);
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (sameBits (ours.getSample (ch, i), theirs.getSample (ch, i)))
                    << "down, block " << block << " channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndLayouts, StereoOversamplerMatchesJuce,
                          ::testing::Values (OversamplerCase { 1, 1 }, OversamplerCase { 1, 2 }, OversamplerCase { 2, 1 },
                                             OversamplerCase { 2, 2 }),
                          [] (const auto& param) {
                              // Builds test names such as 2x_1ch and 4x_2ch.
                              return std::to_string (1 << param.param.stages) + "x_"
                                   + std::to_string (param.param.channels) + "ch";
                          });
} // namespace
