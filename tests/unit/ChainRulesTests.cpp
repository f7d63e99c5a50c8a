/*
 * Pins down by example the chain's helper rules and its latency plumbing: the drive curve, the
 * decibel law and its floors, and the sample bound. It also covers a latency record read while
 * another thread writes it, a multichannel delay line, and a TPT filter that must match JUCE's own
 * bit for bit. Each test builds its objects fresh.
 */
#include "dsp/ChainMath.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/LatencyRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using namespace vantorelli;

TEST (ChainRules, DriveLawBendsAtHalfTravel)
{
    struct Case { float x, expected; };
    // The curve is x/2 up to half travel and then rises with slope 1.5 to reach 1 at full travel:
    // 0.75 gives 0.25 + 0.25 × 1.5 = 0.625. Input outside 0 to 1 is clamped.
    for (const auto c : { Case { -1.0f, 0.0f }, Case { 0.0f, 0.0f }, Case { 0.25f, 0.125f }, Case { 0.5f, 0.25f },
                          Case { 0.75f, 0.625f }, Case { 1.0f, 1.0f }, Case { 3.0f, 1.0f } })
        EXPECT_FLOAT_EQ (chain::driveLaw (c.x), c.expected) << c.x;
}

TEST (ChainRules, DecibelLawMutesAtItsFloors)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float dB; bool mute; float expected; };
    // Gain is 10^(dB/20), so -6 dB gives 0.501. -100 dB gives 0 with or without mute. With mute
    // set, the floor lies between -60 and -60.5 dB. NaN gives 0. Where the expected value is 0 the
    // relative tolerance is also 0, so those results must be exactly zero.
    for (const auto c : { Case { 0.0f, false, 1.0f }, Case { -6.0f, false, 0.50118723f }, Case { 12.0f, false, 3.9810717f },
                          Case { -100.0f, false, 0.0f }, Case { -99.0f, false, 1.1220185e-5f },
                          Case { -60.5f, true, 0.0f }, Case { -61.0f, true, 0.0f }, Case { -60.0f, true, 0.001f },
                          Case { -60.5f, false, 9.440609e-4f }, Case { nan, false, 0.0f } })
        EXPECT_NEAR (chain::decibelsToGain (c.dB, c.mute), c.expected, c.expected * 1.0e-6f) << c.dB << " mute " << c.mute;
}

TEST (ChainRules, SaneSamplesAreFiniteAndWithin64)
{
    EXPECT_TRUE (chain::isSaneSample (0.0f));
    EXPECT_TRUE (chain::isSaneSample (-64.0f));
    EXPECT_TRUE (chain::isSaneSample (64.0f));
    // 64 passes on both signs and the next float above it fails, so the bound is inclusive.
    EXPECT_FALSE (chain::isSaneSample (std::nextafter (64.0f, 100.0f)));
    EXPECT_FALSE (chain::isSaneSample (std::numeric_limits<float>::infinity()));
    EXPECT_FALSE (chain::isSaneSample (std::numeric_limits<float>::quiet_NaN()));
}

//==============================================================================
TEST (LatencyRecordTest, ReadsWhatWasWritten)
{
    LatencyRecord record;
    LatencyRecord::Snapshot s;
    ASSERT_TRUE (record.tryRead (s));
    EXPECT_EQ (s.requestId, 0);

    // Once write returns the sequence is even, and a read returns all three fields as they were
    // written.
    record.write (3, 7, 123);
    ASSERT_TRUE (record.tryRead (s));
    EXPECT_EQ (s.generation, 3);
    EXPECT_EQ (s.requestId, 7);
    EXPECT_EQ (s.latencySamples, 123);
    EXPECT_EQ (record.getSequence() % 2, 0u);
}

// A reader racing a writer only ever accepts a record whose three fields were written together.
// Every 64 writes the writer waits until two reads have finished, so one read lies wholly in the
// pause and is accepted however the threads are scheduled (a slow build could otherwise see every
// read overlap a write).
TEST (LatencyRecordTest, ConcurrentReadsAreNeverTorn)
{
    LatencyRecord record;
    std::atomic<bool> stop { false };
    std::atomic<int> readsDone { 0 };
    std::thread writer ([&] {
        for (std::int64_t i = 1; ! stop.load (std::memory_order_relaxed); ++i)
        {
            // requestId is three times generation and latency is generation modulo 100000, so a
            // snapshot mixing fields from two writes fails the reader's checks.
            record.write (i, i * 3, static_cast<std::int32_t> (i % 100000));
            // The wait ends after two more read attempts, rejected ones included, or once stop is
            // set.
            if (i % 64 == 0)
                for (const int seen = readsDone.load(); readsDone.load() < seen + 2 && ! stop.load();)
                    std::this_thread::yield();
        }
    });

    int accepted = 0;
    for (int attempt = 0; attempt < 200000; ++attempt, ++readsDone)
    {
        LatencyRecord::Snapshot s;
        // A rejected read is not retried. The test needs only some reads accepted overall.
        if (! record.tryRead (s))
            continue;
        ++accepted;
        ASSERT_EQ (s.requestId, s.generation * 3);
        ASSERT_EQ (s.latencySamples, static_cast<std::int32_t> (s.generation % 100000));
    }
    stop = true;
    writer.join();
    EXPECT_GT (accepted, 0);
}

//==============================================================================
juce::AudioBuffer<float> ramp (int channels, int n, float start)
{
    juce::AudioBuffer<float> b (channels, n);
    // Each value records its origin as start + index + 1000 × channel, so ramp(2, 21, 1) holds
    // 1001 at channel 1, index 0.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, start + static_cast<float> (i) + 1000.0f * static_cast<float> (ch));
    return b;
}

TEST (LatencyDelayLineTest, DelayZeroPassesThrough)
{
    LatencyDelayLine line;
    line.setSize (2, 10);
    auto in = ramp (2, 16, 1.0f);
    juce::AudioBuffer<float> out (2, 16);
    // The arguments after the output are the input channel count and the delay in samples. With
    // delay 0, each output sample equals its input.
    line.process (in, &out, 2, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (out.getSample (ch, i), in.getSample (ch, i));
}

// In place, as the host-bypass path uses it: delayed by N and continuous with earlier blocks,
// including blocks written without an output.
TEST (LatencyDelayLineTest, DelayIsContinuousAcrossBlocks)
{
    constexpr int delay = 7;
    LatencyDelayLine line;
    line.setSize (2, delay + 1);

    // The first block is longer than the ring and wraps it more than once.
    auto first = ramp (2, 21, 1.0f);
    // With no output, the block only fills the line's history, which the next block reads.
    line.process (first, nullptr, 2, 0);

    auto second = ramp (2, 12, 22.0f);
    line.process (second, &second, 2, delay);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 12; ++i)
        {
            // The second block starts at stream index 21, so sample i comes from index 14 + i: i =
            // 0 gives 1 + 14 = 15 on channel 0. The zero branch covers indices before the stream
            // began, which these sizes never reach.
            const float absolute = 21.0f + static_cast<float> (i) - delay; // index into the whole stream
            const float expected = absolute < 0.0f ? 0.0f : 1.0f + absolute + 1000.0f * static_cast<float> (ch);
            EXPECT_EQ (second.getSample (ch, i), expected) << ch << " " << i;
        }
}

TEST (LatencyDelayLineTest, MissingInputChannelsComeOutSilent)
{
    LatencyDelayLine line;
    line.setSize (2, 4);
    auto buffer = ramp (2, 8, 1.0f);
    // Only channel 0 is declared as input, so channel 1 comes out zero although it held ramp data.
    line.process (buffer, &buffer, 1, 0);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (buffer.getSample (0, i), 1.0f + static_cast<float> (i));
        EXPECT_EQ (buffer.getSample (1, i), 0.0f);
    }
}

TEST (LatencyDelayLineTest, UnsizedLineSilencesTheOutput)
{
    LatencyDelayLine line;
    auto buffer = ramp (1, 8, 1.0f);
    // With no setSize, the output is silenced rather than passed through.
    line.process (buffer, &buffer, 1, 3);
    EXPECT_EQ (buffer.getMagnitude (0, 8), 0.0f);
}
} // namespace

#include "dsp/TptFilter.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
// The output filters must compute exactly what JUCE's TPT state-variable filter computes, also
// while the cutoff moves every sample.
TEST (TptFilterTest, MatchesJuceStateVariableFilterBitForBit)
{
    for (auto type : { vantorelli::TptFilter::Type::highpass, vantorelli::TptFilter::Type::lowpass })
    {
        vantorelli::TptFilter ours;
        juce::dsp::StateVariableTPTFilter<float> theirs;
        ours.setType (type);
        theirs.setType (type == vantorelli::TptFilter::Type::highpass ? juce::dsp::StateVariableTPTFilterType::highpass
                                                                       : juce::dsp::StateVariableTPTFilterType::lowpass);
        ours.setResonance (0.707f);
        theirs.setResonance (0.707f);
        ours.prepare (44100.0);
        theirs.prepare ({ 44100.0, 512, 1 });

        juce::Random random (7);
        for (int i = 0; i < 4000; ++i)
        {
            // For the first 300 samples of each 1000, the cutoff moves every sample, from 20 Hz up
            // by 30 Hz a step to 8990 Hz, then holds for 700. The fixed seed makes the input
            // repeat on every run.
            if (i % 1000 < 300)
            {
                const float hz = 20.0f + static_cast<float> (i % 1000) * 30.0f;
                ours.setCutoffFrequency (hz);
                theirs.setCutoffFrequency (hz);
            }
            const float x = random.nextFloat() * 2.0f - 1.0f;
            ASSERT_EQ (ours.processSample (x), theirs.processSample (0, x)) << i;
        }
    }
}
} // namespace
