#include "dsp/CpuFeatures.h"
#include "dsp/TruePeakLimiter.h"
#include "tests/unit/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace vantorelli;

constexpr double pi = 3.14159265358979323846;

// Independent band-limited interpolation (Kaiser-windowed sinc, 256 taps, beta 8, in double):
// the largest magnitude between samples [begin, end) at 16 points per sample.
double truePeakOf (const std::vector<float>& x, int begin, int end)
{
    constexpr int oversampling = 16;
    constexpr int halfWidth = 128;
    constexpr double beta = 8.0;
    static const std::vector<double> kernel = [] {
        std::vector<double> k (oversampling * 2 * halfWidth);
        for (int phase = 0; phase < oversampling; ++phase)
            for (int tap = 0; tap < 2 * halfWidth; ++tap)
            {
                const double t = static_cast<double> (tap - halfWidth + 1) - static_cast<double> (phase) / oversampling;
                const double d = t / halfWidth;
                const double sinc = t == 0.0 ? 1.0 : std::sin (pi * t) / (pi * t);
                const double window = std::abs (d) >= 1.0 ? 0.0
                    : std::cyl_bessel_i (0.0, beta * std::sqrt (1.0 - d * d)) / std::cyl_bessel_i (0.0, beta);
                k[static_cast<std::size_t> (phase * 2 * halfWidth + tap)] = sinc * window;
            }
        return k;
    }();

    double peak = 0.0;
    for (int i = std::max (begin, halfWidth); i < std::min (end, static_cast<int> (x.size()) - halfWidth); ++i)
        for (int phase = 0; phase < oversampling; ++phase)
        {
            double sum = 0.0;
            for (int tap = 0; tap < 2 * halfWidth; ++tap)
                sum += x[static_cast<std::size_t> (i + tap - halfWidth + 1)]
                       * kernel[static_cast<std::size_t> (phase * 2 * halfWidth + tap)];
            peak = std::max (peak, std::abs (sum));
        }
    return peak;
}

std::vector<float> sine (int length, double cyclesPerSample, double phase, double amplitude)
{
    std::vector<float> x (static_cast<std::size_t> (length));
    for (int i = 0; i < length; ++i)
        x[static_cast<std::size_t> (i)] = static_cast<float> (amplitude * std::sin (2.0 * pi * cyclesPerSample * i + phase));
    return x;
}

// Runs a limiter over whole signals with per-sample controls, in blocks of blockSize frames.
struct LimiterRun
{
    std::vector<float> left, right;
    TruePeakLimiter::BlockGains smallest;
};

LimiterRun runLimiter (TruePeakLimiter& limiter, std::vector<float> left, std::vector<float> right,
                       const std::vector<float>& ceiling, const std::vector<float>& outputGain,
                       bool dualMono = false, int blockSize = 512)
{
    LimiterRun run;
    const int length = static_cast<int> (left.size());
    const bool stereo = ! right.empty();
    for (int start = 0; start < length; start += blockSize)
    {
        const int n = std::min (blockSize, length - start);
        const auto gains = limiter.process (left.data() + start, stereo ? right.data() + start : nullptr,
                                            ceiling.data() + start, outputGain.data() + start, dualMono, n);
        run.smallest.left = std::min (run.smallest.left, gains.left);
        run.smallest.right = std::min (run.smallest.right, gains.right);
    }
    run.left = std::move (left);
    run.right = std::move (right);
    return run;
}

std::vector<float> constant (int length, float value)
{
    return std::vector<float> (static_cast<std::size_t> (length), value);
}

TEST (TruePeakLimiter, LookaheadIsTwoMillisecondsRoundedUpWithAFloorOf13)
{
    const std::pair<double, int> cases[] = {
        { 44100.0, 89 }, { 48000.0, 96 }, { 88200.0, 177 }, { 96000.0, 192 }, { 192000.0, 384 },
        { 6000.0, 13 },  { 6500.0, 13 },  { 7000.0, 14 },   { 1000.0, 13 },
        { 0.0, 89 },     { -48000.0, 89 }, // a missing rate counts as 44100
    };
    for (const auto& [rate, expected] : cases)
    {
        EXPECT_EQ (TruePeakLimiter::lookaheadForRate (rate), expected) << rate;
        TruePeakLimiter limiter;
        limiter.prepare (rate);
        EXPECT_EQ (limiter.getLookahead(), expected) << rate;
    }
}

// With the signal under the ceiling the limiter is a pure delay of L frames, at every rate,
// including the 13-frame minimum where the ceiling look-back wraps round the ring.
TEST (TruePeakLimiter, UnlimitedSignalComesOutExactlyLookaheadLate)
{
    for (const double rate : { 1000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        TruePeakLimiter limiter;
        limiter.prepare (rate);
        const int lookahead = limiter.getLookahead();
        const int length = 3 * lookahead + 700;

        std::mt19937 random (7);
        std::uniform_real_distribution<float> level (-0.25f, 0.25f);
        std::vector<float> left (static_cast<std::size_t> (length)), right (left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] = level (random);
            right[i] = level (random);
        }
        left[100] = 0.5f; // an impulse among the noise

        const auto run = runLimiter (limiter, left, right, constant (length, 1.0f), constant (length, 1.0f));
        for (int t = 0; t < length; ++t)
        {
            const auto i = static_cast<std::size_t> (t);
            const float expectedL = t < lookahead ? 0.0f : left[i - static_cast<std::size_t> (lookahead)];
            const float expectedR = t < lookahead ? 0.0f : right[i - static_cast<std::size_t> (lookahead)];
            ASSERT_EQ (run.left[i], expectedL) << rate << " at " << t;
            ASSERT_EQ (run.right[i], expectedR) << rate << " at " << t;
        }
        EXPECT_EQ (run.smallest.left, 1.0f);
        EXPECT_EQ (run.smallest.right, 1.0f);
    }
}

// Sines whose true peak exceeds the ceiling, most with sample values below it: after settling,
// the true peak of the output, measured by an independent 16x interpolator, stays at the ceiling.
TEST (TruePeakLimiter, HoldsTheCeilingOnInterSamplePeaks)
{
    // tolerance: relative true-peak overshoot allowed. Near Nyquist the 24-tap interpolators roll
    // off (the half-way phase has a gain of 0.89 at 0.45 fs), so the estimate relies more on the
    // samples themselves.
    struct Case
    {
        double cyclesPerSample, phase, amplitude;
        bool samplesBelowCeiling;
        double tolerance;
    };
    const Case cases[] = {
        { 0.25, 0.6, 0.6, true, 0.001 },           // fs/4, sample peak 0.6 x sin(0.6 + pi/2) = 0.495
        { 0.2437, 1.1, 0.6, false, 0.001 },        // phase drifting against the sample grid
        { 0.45, pi / 20.0, 0.505, true, 0.005 },   // samples 9 degrees off the crest: 0.4988
        { 0.1, 0.5, 0.6, false, 0.001 },
        { 0.0317, 0.0, 2.0, false, 0.001 },        // far above the ceiling
    };
    constexpr double rate = 48000.0;
    constexpr float ceiling = 0.5f;

    for (const auto& c : cases)
    {
        TruePeakLimiter limiter;
        limiter.prepare (rate);
        const int length = 9600;
        const auto input = sine (length, c.cyclesPerSample, c.phase, c.amplitude);
        ASSERT_NEAR (truePeakOf (input, 2000, 4000), c.amplitude, c.amplitude * 1e-4); // the reference itself
        if (c.samplesBelowCeiling)
        {
            ASSERT_LT (*std::max_element (input.begin(), input.end()), ceiling);
        }

        const auto run = runLimiter (limiter, input, input, constant (length, ceiling), constant (length, 1.0f));
        const double outputPeak = truePeakOf (run.left, 4800, 9600 - 200);
        EXPECT_LE (outputPeak, ceiling * (1.0 + c.tolerance)) << c.cyclesPerSample;
        EXPECT_GE (outputPeak, ceiling * 0.9) << c.cyclesPerSample; // limits, not mutes
        for (const float y : run.left)
            ASSERT_LE (std::abs (y), ceiling);
    }
}

TEST (TruePeakLimiter, GainToReductionDbFloorsAtMinus60)
{
    const std::pair<float, float> cases[] = {
        { 1.0f, 0.0f }, { 0.5f, -6.0206f }, { 0.1f, -20.0f }, { 0.001f, -60.0f }, { 1e-4f, -60.0f }, { 0.0f, -60.0f },
    };
    for (const auto& [gain, db] : cases)
        EXPECT_NEAR (TruePeakLimiter::gainToReductionDb (gain), db, 1e-4f) << gain;

    TruePeakLimiter limiter;
    const auto empty = limiter.process (nullptr, nullptr, nullptr, nullptr, false, 0);
    EXPECT_EQ (TruePeakLimiter::gainToReductionDb (empty.left), 0.0f);
    EXPECT_EQ (TruePeakLimiter::gainToReductionDb (empty.right), 0.0f);
}

// A full-scale sample on a quiet bed with the ceiling at -1 dB: the gain falls over the L - 11
// frames before the peak, the peak leaves at the ceiling, and the gain recovers with 20 ms.
TEST (TruePeakLimiter, SinglePeakRampsDownBeforeItAndReleasesAfter)
{
    constexpr double rate = 48000.0;
    TruePeakLimiter limiter;
    limiter.prepare (rate);
    const int lookahead = limiter.getLookahead();
    const int window = lookahead - 11;
    const float ceiling = static_cast<float> (std::pow (10.0, -1.0 / 20.0));
    constexpr float bed = 0.1f;
    constexpr int peakAt = 1000;
    const int length = peakAt + 9600;

    auto input = constant (length, bed);
    input[peakAt] = 1.0f;
    const auto run = runLimiter (limiter, input, input, constant (length, ceiling), constant (length, 1.0f));

    std::vector<double> gain (static_cast<std::size_t> (length - lookahead));
    for (std::size_t t = 0; t < gain.size(); ++t)
    {
        ASSERT_LE (std::abs (run.left[t + static_cast<std::size_t> (lookahead)]), ceiling);
        gain[t] = static_cast<double> (run.left[t + static_cast<std::size_t> (lookahead)]) / input[t];
    }

    const int rampStart = peakAt - window;
    for (int t = 0; t < rampStart; ++t)
        ASSERT_EQ (gain[static_cast<std::size_t> (t)], 1.0) << t;
    EXPECT_LT (gain[static_cast<std::size_t> (rampStart)], 1.0);
    for (int t = rampStart; t < peakAt; ++t)
        ASSERT_LE (gain[static_cast<std::size_t> (t + 1)], gain[static_cast<std::size_t> (t)]) << t;
    EXPECT_LE (gain[peakAt], ceiling);
    for (int t = peakAt; t + 1 < static_cast<int> (gain.size()); ++t)
        ASSERT_GE (gain[static_cast<std::size_t> (t + 1)], gain[static_cast<std::size_t> (t)]) << t;

    // Once the averaging window holds only released gains, the deficit decays as exp(-t / 20 ms).
    const int t1 = peakAt + 2 * lookahead;
    const int t2 = t1 + 960;
    const double ratio = (1.0 - gain[static_cast<std::size_t> (t2)]) / (1.0 - gain[static_cast<std::size_t> (t1)]);
    EXPECT_NEAR (ratio, std::exp (-1.0), 0.01 * std::exp (-1.0));
    EXPECT_EQ (run.smallest.left, run.smallest.right);
    EXPECT_LE (run.smallest.left, gain[peakAt] * (1.0 + 1e-6));
}

TEST (TruePeakLimiter, LinkedReducesBothChannelsDualMonoOnlyThePeakingOne)
{
    TruePeakLimiter limiter;
    limiter.prepare (44100.0);
    const int lookahead = limiter.getLookahead();
    constexpr int length = 2000;
    constexpr int peakAt = 500;
    constexpr float bed = 0.1f;
    auto left = constant (length, bed);
    left[peakAt] = 1.0f;
    const auto right = constant (length, bed);

    for (const bool dualMono : { false, true })
    {
        limiter.reset();
        const auto run = runLimiter (limiter, left, right, constant (length, 0.5f), constant (length, 1.0f), dualMono);
        const auto atPeak = static_cast<std::size_t> (peakAt + lookahead);
        EXPECT_LE (std::abs (run.left[atPeak]), 0.5f);
        EXPECT_LT (run.smallest.left, 0.5f);
        if (dualMono)
        {
            for (std::size_t t = static_cast<std::size_t> (lookahead); t < right.size(); ++t)
                ASSERT_EQ (run.right[t], bed) << t;
            EXPECT_EQ (run.smallest.right, 1.0f);
        }
        else
        {
            for (std::size_t t = static_cast<std::size_t> (lookahead); t < right.size(); ++t)
            {
                if (t != atPeak)
                {
                    ASSERT_EQ (run.right[t], run.left[t]) << t;
                }
            }
            EXPECT_LT (run.right[atPeak], bed * 0.5f);
            EXPECT_EQ (run.smallest.right, run.smallest.left);
        }
    }
}

// Ceiling, output gain and the dual-mono flag travel with their frame through the ring.
TEST (TruePeakLimiter, ControlsTakeEffectWithTheirFrame)
{
    TruePeakLimiter limiter;
    limiter.prepare (48000.0);
    const int lookahead = limiter.getLookahead();
    constexpr int length = 1000;
    constexpr int switchAt = 400;

    {   // Ceiling 1 -> 0.5 under a constant 0.8 (mono): the estimate is 12 frames late and the gain
        // needs L - 11 frames, so the first reduced frame is L - 12 before the switch.
        auto ceiling = constant (length, 1.0f);
        std::fill (ceiling.begin() + switchAt, ceiling.end(), 0.5f);
        const auto run = runLimiter (limiter, constant (length, 0.8f), {}, ceiling, constant (length, 1.0f));
        const int firstReduced = switchAt - (lookahead - 12);
        for (int t = 0; t < firstReduced; ++t)
            ASSERT_EQ (run.left[static_cast<std::size_t> (t + lookahead)], 0.8f) << t;
        EXPECT_LT (run.left[static_cast<std::size_t> (firstReduced + lookahead)], 0.8f);
        for (int t = switchAt; t + lookahead < length; ++t)
            ASSERT_LE (run.left[static_cast<std::size_t> (t + lookahead)], 0.5f) << t;
    }
    {   // Output gain 1 -> 0.5: exactly L frames late.
        limiter.reset();
        auto outputGain = constant (length, 1.0f);
        std::fill (outputGain.begin() + switchAt, outputGain.end(), 0.5f);
        const auto run = runLimiter (limiter, constant (length, 0.3f), constant (length, 0.3f), constant (length, 1.0f), outputGain);
        for (int t = lookahead; t < length; ++t)
        {
            const float expected = t < switchAt + lookahead ? 0.3f : 0.15f;
            ASSERT_EQ (run.left[static_cast<std::size_t> (t)], expected) << t;
            ASSERT_EQ (run.right[static_cast<std::size_t> (t)], expected) << t;
        }
    }
    {   // A peak that entered linked is still linked when it leaves in a dual-mono block; frames
        // that entered dual-mono leave the quiet right channel untouched.
        limiter.reset();
        auto left = constant (length, 0.1f), right = constant (length, 0.1f);
        const auto ones = constant (length, 1.0f), ceiling = constant (length, 0.5f);
        left[switchAt - 5] = 1.0f;
        limiter.process (left.data(), right.data(), ceiling.data(), ones.data(), false, switchAt);
        limiter.process (left.data() + switchAt, right.data() + switchAt, ceiling.data(), ones.data(), true, length - switchAt);
        EXPECT_LT (right[static_cast<std::size_t> (switchAt - 5 + lookahead)], 0.1f);
        for (int t = switchAt + lookahead; t < length; ++t)
            ASSERT_EQ (right[static_cast<std::size_t> (t)], 0.1f) << t;
    }
}

// After reset the limiter behaves exactly like a fresh one, even after a non-finite sample went
// through it, and the output never depends on how the signal is cut into blocks.
TEST (TruePeakLimiter, ResetAndBlockingLeaveNoTrace)
{
    constexpr int length = 3000;
    auto loud = sine (length, 0.013, 0.0, 3.0);
    loud[1234] = std::numeric_limits<float>::quiet_NaN();
    const auto test = sine (length, 0.21, 0.4, 1.5);
    const auto quiet = sine (length, 0.07, 0.0, 0.2);
    const auto ceiling = constant (length, 0.7f), ones = constant (length, 1.0f);

    for (const bool dualMono : { false, true })
    {
        TruePeakLimiter fresh;
        fresh.prepare (48000.0);
        const auto reference = runLimiter (fresh, test, quiet, ceiling, ones, dualMono, length);
        EXPECT_LT (reference.smallest.left, 0.5f);

        TruePeakLimiter used;
        used.prepare (48000.0);
        const auto poisoned = runLimiter (used, loud, loud, ceiling, ones, false);
        ASSERT_TRUE (std::any_of (poisoned.left.begin(), poisoned.left.end(), [] (float y) { return std::isnan (y); }));
        used.reset();
        for (const int blockSize : { 1, 7, 96, 4096 })
        {
            const auto run = runLimiter (used, test, quiet, ceiling, ones, dualMono, blockSize);
            EXPECT_EQ (run.left, reference.left) << dualMono << ' ' << blockSize;
            EXPECT_EQ (run.right, reference.right) << dualMono << ' ' << blockSize;
            used.reset();
        }
    }
}

// A mono block limits as a stereo block with a silent right channel, and leaves no right channel.
TEST (TruePeakLimiter, MonoBlockIsStereoWithSilentRight)
{
    constexpr int length = 2000;
    const auto input = sine (length, 0.19, 0.3, 1.2);
    const auto ceiling = constant (length, 0.6f), ones = constant (length, 1.0f);
    for (const bool dualMono : { false, true })
    {
        TruePeakLimiter mono, stereo;
        mono.prepare (44100.0);
        stereo.prepare (44100.0);
        const auto monoRun = runLimiter (mono, input, {}, ceiling, ones, dualMono, 300);
        const auto stereoRun = runLimiter (stereo, input, constant (length, 0.0f), ceiling, ones, dualMono, 300);
        EXPECT_EQ (monoRun.left, stereoRun.left) << dualMono;
        EXPECT_TRUE (monoRun.right.empty());
        EXPECT_LT (monoRun.smallest.left, 0.6f);
    }
}

TEST (TruePeakLimiter, ProcessAndResetDoNotAllocate)
{
    TruePeakLimiter limiter;
    limiter.prepare (96000.0);
    constexpr int length = 8192;
    auto left = sine (length, 0.3, 0.1, 2.0), right = sine (length, 0.05, 0.0, 1.0);
    const auto ceiling = constant (length, 0.5f), gains = constant (length, 1.0f);

    test::ScopedAllocationCounter allocations;
    limiter.process (left.data(), right.data(), ceiling.data(), gains.data(), false, length);
    limiter.reset();
    limiter.process (left.data(), nullptr, ceiling.data(), gains.data(), true, length);
    EXPECT_EQ (allocations.getCount(), 0);
}

TEST (TruePeakDetector, PhaseFiltersAreUnitGainKaiserSincs)
{
    TruePeakDetector::PhaseCoefficients coefficients;
    TruePeakDetector::designPhaseCoefficients (coefficients);

    for (int phase = 1; phase <= 3; ++phase)
    {
        double taps[24], sum = 0.0;
        for (int k = 0; k < 24; ++k)
        {
            const double t = k - 11 - phase / 4.0;
            const double d = t / 12.0;
            taps[k] = std::sin (pi * t) / (pi * t) * std::cyl_bessel_i (0.0, 6.0 * std::sqrt (1.0 - d * d)) / std::cyl_bessel_i (0.0, 6.0);
            sum += taps[k];
        }
        double gain = 0.0;
        for (int k = 0; k < 24; ++k)
        {
            EXPECT_NEAR (coefficients[phase - 1][k], taps[k] / sum, 1e-7) << phase << ' ' << k;
            gain += coefficients[phase - 1][k];
        }
        EXPECT_NEAR (gain, 1.0, 1e-6);
    }
}

// The estimate describes the signal 12 samples back.
TEST (TruePeakDetector, EstimateLagsTheInputByTwelveSamples)
{
    TruePeakDetector::PhaseCoefficients coefficients;
    TruePeakDetector::designPhaseCoefficients (coefficients);
    TruePeakDetector detector;

    std::vector<float> estimates;
    for (int i = 0; i < 40; ++i)
        estimates.push_back (detector.processSample (i == 0 ? 1.0f : 0.0f, coefficients));
    for (int i = 0; i < 12; ++i)
        EXPECT_LT (estimates[static_cast<std::size_t> (i)], 1.0f) << i;
    EXPECT_GE (estimates[12], 1.0f);

    detector.reset();
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (detector.processSample (0.0f, coefficients), 0.0f);
}

// The four- and eight-at-a-time block paths and the one-sample path give identical bits, however the input
// is cut into blocks (the history wraps every few hundred samples).
TEST (TruePeakDetector, BlockAndSampleProcessingAgreeExactly)
{
    TruePeakDetector::PhaseCoefficients coefficients;
    TruePeakDetector::designPhaseCoefficients (coefficients);
    TruePeakDetector::BlockCoefficients spread;
    TruePeakDetector::spreadForBlocks (coefficients, spread);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> level (-1.5f, 1.5f);
    std::vector<float> input (2000);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = i % 300 < 150 ? level (random) : static_cast<float> (std::sin (0.9 * static_cast<double> (i)));

    TruePeakDetector bySample;
    std::vector<float> expected;
    for (const float x : input)
        expected.push_back (bySample.processSample (x, coefficients));

    // The eight-lane (AVX2) path too, where the CPU has it.
    for (const bool wide : { false, true })
        for (const int blockSize : { 1, 3, 4, 5, 8, 17, 64, 233, 2000 })
        {
            if (wide && ! cpuHasAvx2())
                continue;
            TruePeakDetector byBlock;
            std::vector<float> estimates (input.size());
            for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t> (blockSize))
            {
                const int n = std::min (blockSize, static_cast<int> (input.size() - start));
                byBlock.processBlock (input.data() + start, estimates.data() + start, n, spread, wide);
            }
            EXPECT_EQ (estimates, expected) << blockSize << (wide ? " wide" : "");
        }
}

// The smoother against a plain restatement: minimum over the last n targets, one-pole release,
// mean of the last n gains.
TEST (LookaheadGainSmoother, MatchesSlidingMinimumReleaseAndMean)
{
    constexpr int lookahead = 44; // a window of 33, one more than a power of two
    constexpr int n = lookahead - 11;
    constexpr float release = 0.9f;
    LookaheadGainSmoother smoother;
    smoother.prepare (lookahead);
    ASSERT_EQ (smoother.getWindowLength(), n);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> level (0.2f, 1.0f);
    std::vector<float> targets;
    for (int i = 0; i < 2000; ++i)
    {
        if (i >= 1000 && i < 1200)
            targets.push_back (0.2f + 0.001f * static_cast<float> (i - 1000)); // rising: every target stays a candidate
        else
            targets.push_back (i % 97 < 60 ? 1.0f : level (random));
    }

    float gain = 1.0f;
    std::vector<float> history (n, 1.0f);
    for (std::size_t i = 0; i < targets.size(); ++i)
    {
        float windowMinimum = targets[i];
        for (std::size_t j = i >= n - 1 ? i - (n - 1) : 0; j <= i; ++j)
            windowMinimum = std::min (windowMinimum, targets[j]);
        gain = std::min (release * gain + (1.0f - release), windowMinimum);
        history[i % n] = gain;
        double mean = 0.0;
        for (const float g : history)
            mean += g;
        mean /= n;
        ASSERT_NEAR (smoother.process (targets[i], release), mean, 1e-6) << i;
    }
}

// A single dip reaches its full depth after exactly n samples, in equal steps.
TEST (LookaheadGainSmoother, SingleDipRampsLinearlyOverTheWindow)
{
    constexpr int lookahead = 96;
    constexpr int n = lookahead - 11;
    LookaheadGainSmoother smoother;
    smoother.prepare (lookahead);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ (smoother.process (1.0f, 0.5f), 1.0f);

    constexpr float dip = 0.25f;
    for (int k = 0; k < n; ++k)
    {
        const float expected = 1.0f - (1.0f - dip) * static_cast<float> (k + 1) / n;
        ASSERT_FLOAT_EQ (smoother.process (k == 0 ? dip : 1.0f, 0.5f), expected) << k;
    }
    EXPECT_GT (smoother.process (1.0f, 0.5f), dip);

    smoother.reset();
    EXPECT_EQ (smoother.process (1.0f, 0.5f), 1.0f);
}
} // namespace
