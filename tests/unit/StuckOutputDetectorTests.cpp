/*
 * Tests a detector that counts consecutive samples at which the output sits on an offset the dry
 * input does not explain, and that fires once the count reaches a trigger length derived from the
 * host rate. The helpers generate signals from a function of the sample index and run a detector
 * sample by sample at 48 kHz until it first fires. The tests cover the rate-dependent settings,
 * which signals fire, how the count rises and is capped, skipping of non-finite pairs, reset, and
 * the block and stereo-block forms checked against the one-sample form.
 */
#include "dsp/StuckOutputDetector.h"
#include "tests/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace vantorelli;

// Every test except the stereo one runs at this rate, where the trigger length is 24000 samples.
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

float sineAt (int i)
{
    // A 1 kHz sine of amplitude 0.5.
    return static_cast<float> (0.5 * std::sin (2.0 * pi * 1000.0 * i / rate));
}

// Index of the first sample at which the detector fires, or -1.
int firstFiring (StuckOutputDetector& detector, const std::vector<float>& output, const std::vector<float>& dry)
{
    // Settings are recomputed on each call, while the detector carries its own count across calls.
    const auto settings = StuckOutputDetector::Settings::forHostRate (rate);
    for (std::size_t i = 0; i < output.size(); ++i)
        if (detector.process (output[i], dry[i], settings))
            return static_cast<int> (i);
    return -1;
}

std::vector<float> generate (int length, const std::function<float (int)>& f)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = f (i);
    return x;
}

TEST (StuckOutputDetector, SettingsFollowTheHostRate)
{
    // The trigger length is half the effective rate, rounded up, with 1024 as the smallest value:
    // 1000 Hz gives 1024 and 2049 Hz gives 1025. A rate of zero or below falls back to 44100. The
    // coefficients are one-pole factors with time constants of 40 ms for the mean and 12 ms for
    // the deviation.
    const struct
    {
        double hostRate, effectiveRate;
        int triggerLength;
    } cases[] = {
        { 48000.0, 48000.0, 24000 }, { 44100.0, 44100.0, 22050 }, { 0.0, 44100.0, 22050 },
        { -1.0, 44100.0, 22050 },    { 1000.0, 1000.0, 1024 },    { 2049.0, 2049.0, 1025 },
    };
    for (const auto& c : cases)
    {
        const auto settings = StuckOutputDetector::Settings::forHostRate (c.hostRate);
        EXPECT_EQ (settings.triggerLength, c.triggerLength) << c.hostRate;
        EXPECT_FLOAT_EQ (settings.meanCoefficient, static_cast<float> (std::exp (-1.0 / (c.effectiveRate * 0.04))));
        EXPECT_FLOAT_EQ (settings.deviationCoefficient, static_cast<float> (std::exp (-1.0 / (c.effectiveRate * 0.012))));
    }
}

TEST (StuckOutputDetector, FiresOnlyOnAnOffsetTheInputDoesNotExplain)
{
    // A held offset of 0.1 fires against a sine or against silence, but not against a constant
    // input, which accounts for it. An offset of 0.03 does not fire, and an output that follows
    // the input never fires.
    const struct
    {
        const char* name;
        std::function<float (int)> output, dry;
        bool fires;
    } cases[] = {
        { "held at +0.1, input a sine", [] (int) { return 0.1f; }, sineAt, true },
        { "held at -0.1, input a sine", [] (int) { return -0.1f; }, sineAt, true },
        { "held at +0.1, input silent", [] (int) { return 0.1f; }, [] (int) { return 0.0f; }, true },
        { "held at +0.1, input a constant +0.1", [] (int) { return 0.1f; }, [] (int) { return 0.1f; }, false },
        { "held at +0.1, input a constant +0.5", [] (int) { return 0.1f; }, [] (int) { return 0.5f; }, false },
        { "held at +0.03, input a sine", [] (int) { return 0.03f; }, sineAt, false },
        { "silent, input silent", [] (int) { return 0.0f; }, [] (int) { return 0.0f; }, false },
        { "following a sine input", [] (int i) { return 0.8f * sineAt (i); }, sineAt, false },
    };
    const auto triggerLength = StuckOutputDetector::Settings::forHostRate (rate).triggerLength;
    // 72000 samples, three times the trigger length.
    const int length = static_cast<int> (1.5 * rate);

    for (const auto& c : cases)
    {
        StuckOutputDetector detector;
        const int fired = firstFiring (detector, generate (length, c.output), generate (length, c.dry));
        if (! c.fires)
        {
            EXPECT_EQ (fired, -1) << c.name;
            continue;
        }
        // The count needs a full trigger length of samples to build up, so firing cannot come
        // earlier.
        ASSERT_GE (fired, triggerLength) << c.name;
        EXPECT_EQ (detector.getStuckCount(), triggerLength) << c.name;

        // It keeps firing while stuck, the count capped at the trigger length.
        const auto settings = StuckOutputDetector::Settings::forHostRate (rate);
        for (int i = fired + 1; i < fired + 1000; ++i)
            ASSERT_TRUE (detector.process (c.output (i), c.dry (i), settings)) << c.name;
        EXPECT_EQ (detector.getStuckCount(), triggerLength) << c.name;

        // The count climbed one per sample from zero: 0 after sample fired - T, 1 after the next.
        for (const int expectedCount : { 0, 1 })
        {
            // For example, with firing at sample F = 30000 and trigger length T = 24000, a replay
            // of F - T + 1 = 6001 samples ends on index 6000 with a count of 0, and one more
            // sample brings the count to 1.
            const int samples = fired - triggerLength + 1 + expectedCount;
            StuckOutputDetector replay;
            firstFiring (replay, generate (samples, c.output), generate (samples, c.dry));
            EXPECT_EQ (replay.getStuckCount(), expectedCount) << c.name;
        }
    }
}

TEST (StuckOutputDetector, SkipsNonFinitePairsAndResetsToZero)
{
    const int length = static_cast<int> (1.5 * rate);
    const auto output = generate (length, [] (int) { return 0.1f; });
    const auto dry = generate (length, sineAt);

    StuckOutputDetector clean;
    const int cleanFiring = firstFiring (clean, output, dry);
    ASSERT_GT (cleanFiring, 0);

    // The same signal with non-finite pairs woven in fires the same number of finite samples later.
    std::vector<float> noisyOutput, noisyDry;
    int inserted = 0;
    for (int i = 0; i < length; ++i)
    {
        // At each multiple of 5000, index 0 included, an extra pair goes in before the clean
        // sample: a NaN output with silent dry at multiples of 10000, and output 0.1 with infinite
        // dry at the others.
        if (i % 5000 == 0)
        {
            noisyOutput.push_back (i % 10000 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.1f);
            noisyDry.push_back (i % 10000 == 0 ? 0.0f : std::numeric_limits<float>::infinity());
            // Only pairs placed at or before the clean firing index shift where the noisy run
            // fires.
            if (i <= cleanFiring)
                ++inserted;
        }
        noisyOutput.push_back (output[static_cast<std::size_t> (i)]);
        noisyDry.push_back (dry[static_cast<std::size_t> (i)]);
    }
    StuckOutputDetector noisy;
    // Skipped pairs neither advance nor reset the count, so the firing index moves by exactly the
    // number of pairs inserted.
    EXPECT_EQ (firstFiring (noisy, noisyOutput, noisyDry), cleanFiring + inserted);

    // After reset the detector fires at the same sample as a new one.
    noisy.reset();
    EXPECT_EQ (noisy.getStuckCount(), 0);
    EXPECT_EQ (firstFiring (noisy, output, dry), cleanFiring);
}

// A block fires when the count reached the trigger length anywhere in it, even if the output
// moved again before the block ended.
TEST (StuckOutputDetector, BlockReportsAFiringInsideIt)
{
    const auto settings = StuckOutputDetector::Settings::forHostRate (rate);
    const int length = static_cast<int> (1.5 * rate);
    const auto dry = generate (length, sineAt);
    auto output = generate (length, [] (int) { return 0.1f; });

    StuckOutputDetector probe;
    const int fired = firstFiring (probe, output, dry);
    ASSERT_GT (fired, 0);
    // After firing, the output follows the input, so the count falls back to zero by the end.
    for (int i = fired + 1; i < length; ++i)
        output[static_cast<std::size_t> (i)] = dry[static_cast<std::size_t> (i)];

    StuckOutputDetector detector;
    // Counts allocations from this point on; processBlock and reset must allocate nothing.
    test::ScopedAllocationCounter allocations;
    // The first block ends one sample before the firing sample, so it reports nothing.
    EXPECT_FALSE (detector.processBlock (output.data(), dry.data(), fired, settings));
    // The second block starts on the firing sample and reports it, even though the count ends at
    // zero.
    EXPECT_TRUE (detector.processBlock (output.data() + fired, dry.data() + fired, length - fired, settings));
    EXPECT_EQ (detector.getStuckCount(), 0);
    detector.reset();
    EXPECT_EQ (allocations.getCount(), 0);
}

// The stereo block form against two one-sample detectors, on signals that stick, move, go
// silent and carry non-finite samples, cut into blocks of several sizes.
TEST (StuckOutputDetector, StereoBlockMatchesTwoSingleDetectors)
{
    const auto settings = StuckOutputDetector::Settings::forHostRate (8000.0); // fires after 4000 samples
    constexpr int length = 60000;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    std::vector<float> outL (length), dryL (length), outR (length), dryR (length);
    for (int i = 0; i < length; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        // Segments of 7000 samples give each channel its own pattern. dryL is silent on every
        // third segment and dryR is a constant 0.25 on every fourth. outL is held at 0.1 on even
        // segments and outR at -0.2 on every third; otherwise outL follows its input and outR
        // halves it.
        const int segment = i / 7000;
        dryL[k] = segment % 3 == 2 ? 0.0f : noise (random);
        dryR[k] = segment % 4 == 1 ? 0.25f : noise (random);
        outL[k] = segment % 2 == 0 ? 0.1f : dryL[k];
        outR[k] = segment % 3 == 0 ? -0.2f : 0.5f * dryR[k];
        // Non-finite samples fall at multiples of 997 on outL and at multiples of 1499 on dryR.
        if (i % 997 == 0)
            outL[k] = std::numeric_limits<float>::quiet_NaN();
        if (i % 1499 == 0)
            dryR[k] = std::numeric_limits<float>::infinity();
    }

    StuckOutputDetector singleL, singleR, stereoL, stereoR;
    int firings = 0;
    // Block sizes cycle through these five, and the last block is cut to whatever remains.
    const int blockSizes[] = { 1, 17, 512, 4096, 333 };
    for (int start = 0, b = 0; start < length; ++b)
    {
        const int n = std::min (blockSizes[b % 5], length - start);
        bool singleFired = false;
        for (int i = start; i < start + n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            const bool l = singleL.process (outL[k], dryL[k], settings);
            const bool r = singleR.process (outR[k], dryR[k], settings);
            singleFired = singleFired || l || r;
        }
        const bool stereoFired = StuckOutputDetector::processStereoBlock (stereoL, stereoR, outL.data() + start, dryL.data() + start,
                                                                          outR.data() + start, dryR.data() + start, n, settings);
        // A block fires in stereo when either single detector fired anywhere in it, and each
        // channel's count must match its single detector.
        ASSERT_EQ (stereoFired, singleFired) << start;
        ASSERT_EQ (stereoL.getStuckCount(), singleL.getStuckCount()) << start;
        ASSERT_EQ (stereoR.getStuckCount(), singleR.getStuckCount()) << start;
        firings += singleFired ? 1 : 0;
        start += n;
    }
    // Keeps the test from passing vacuously: the signals must fire at least once.
    EXPECT_GT (firings, 0);
}
} // namespace
