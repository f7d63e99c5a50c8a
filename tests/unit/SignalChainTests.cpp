/*
 * Tests the signal chain through a hosted processor. Each test sets parameters by name, prepares
 * the host, feeds generated samples through run in blocks, and compares the output or the chain's
 * state with values derived in the test. The areas covered are preparation (buffer sizes,
 * oversampling factor, reported latency), per-sub-block processing (sample sanitising, ceiling,
 * output gain, mid volume, output filters), the ceiling and safety limiters, bypass delay
 * alignment, oversampling switch fades and how latency is handed from the audio thread to the
 * host, fault fades, the stuck-output watchdog, and transport resets. The helpers at the top
 * recompute the expected values independently of the chain.
 */
#include "tests/unit/ChainTestSupport.h"

#include <cmath>
#include <limits>

namespace
{
using namespace vantorelli;
using namespace vantorelli::test;

// Lookahead is 2 ms rounded up, with a floor of 13 samples. For example, 44.1 kHz gives ceil(88.2)
// = 89 and 48 kHz gives 96.
int expectedLookahead (double rate)
{
    return std::max (13, static_cast<int> (std::ceil (rate * 0.002)));
}

// Halves 4 until factor × rate is at most 192 kHz. 48 kHz keeps 4; 88.2 kHz gives 2, since 4 ×
// 88200 = 352800 is too high; 192 kHz gives 1.
int largestFactorFor (double rate)
{
    int factor = 4;
    while (factor > 1 && factor * rate > 192000.0)
        factor /= 2;
    return factor;
}

// Gives 0 when the chain holds no oversampler for that factor, and otherwise the oversampler's
// latency rounded to whole samples.
int oversamplerLatency (SignalChain& chain, int factor)
{
    auto* os = chain.getOversampler (factor);
    return os != nullptr ? juce::roundToInt (os->getLatencyInSamples()) : 0;
}

float dbToGain (double dB)
{
    return static_cast<float> (std::pow (10.0, dB / 20.0));
}

//==============================================================================
struct PrepareCase
{
    double rate;
    int hostBlock;
    int choice;
};

// Names each parameter set in gtest's failure output.
void PrintTo (const PrepareCase& c, std::ostream* os) { *os << c.rate << " Hz, block " << c.hostBlock << ", choice " << c.choice; }

class PreparationTest : public ::testing::TestWithParam<PrepareCase> {};

TEST_P (PreparationTest, SizesFactorAndReportedLatency)
{
    const auto c = GetParam();
    HostedProcessor host;
    host.set ("Oversampling", static_cast<float> (c.choice));
    host.prepare (c.rate, c.hostBlock);
    auto& chain = host.chain();
    // The last case passes rate 0 and is checked against 44.1 kHz values.
    const double rate = c.rate > 0.0 ? c.rate : 44100.0; // a host that passes no rate gets 44.1 kHz

    // Sub-blocks are at least 8192 samples and grow to the host block when that is larger, as in
    // the 16384 case.
    EXPECT_EQ (chain.getMaxSubBlockSamples(), std::max (8192, c.hostBlock));
    EXPECT_EQ (chain.getDryBuffer().getNumSamples(), std::max (8192, c.hostBlock));
    EXPECT_EQ (chain.getLookahead(), expectedLookahead (rate));

    const int largest = largestFactorFor (rate);
    const int nominal = c.choice == 0 ? 1 : (c.choice == 1 ? 2 : 4);
    // The nominal factor is capped by the rate. For example, choice 2 at 192 kHz asks for 4 but
    // gets 1.
    EXPECT_EQ (chain.getActiveOversamplingFactor(), std::min (nominal, largest));

    // The maximum latency is taken at the largest factor the rate allows, whatever the choice, so
    // HQ and Ultra report the same latency at one rate.
    const int maxLatency = largest > 1 ? oversamplerLatency (chain, largest) : 0;
    EXPECT_EQ (chain.getMaxOversamplerLatency(), maxLatency);
    // Choice 0 reports no latency, even though the chain still has a lookahead.
    const int expected = c.choice == 0 ? 0 : maxLatency + expectedLookahead (rate);
    EXPECT_EQ (host->getLatencySamples(), expected);
    EXPECT_EQ (chain.getReportedLatency(), expected);

    for (int ch = 0; ch < 2; ++ch)
    {
        // After preparation the meters read -100 dB of peak and no gain reduction.
        EXPECT_EQ (host->getPeakDb (ch), -100.0f);
        EXPECT_EQ (host->getGainReductionDb (ch), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndChoices, PreparationTest,
                          ::testing::Values (PrepareCase { 44100.0, 512, 0 }, PrepareCase { 44100.0, 16384, 2 },
                                             PrepareCase { 48000.0, 512, 1 }, PrepareCase { 48000.0, 512, 2 },
                                             PrepareCase { 88200.0, 256, 2 }, PrepareCase { 96000.0, 512, 1 },
                                             PrepareCase { 192000.0, 1024, 1 }, PrepareCase { 192000.0, 1024, 2 },
                                             PrepareCase { 0.0, 64, 1 }));

TEST (Preparation, SameLatencyIsNotReportedAgain)
{
    HostedProcessor host;
    LatencyListener listener;
    host->addListener (&listener);
    host.set ("Oversampling", 1.0f);

    host.prepare (48000.0, 512);
    // Preparing again at the same rate produces no second notification; a new rate does.
    EXPECT_EQ (listener.latencyChanges, 1);
    host.prepare (48000.0, 512);
    EXPECT_EQ (listener.latencyChanges, 1);
    host.prepare (96000.0, 512);
    EXPECT_EQ (listener.latencyChanges, 2);
    host->removeListener (&listener);
}

//==============================================================================
TEST (SubBlock, InsaneSamplesAreSilencedAndTheRestPassesUntouched)
{
    HostedProcessor host;
    makeTransparent (host);
    host.prepare (48000.0, 512);

    // Plants a NaN, an infinity and an out-of-range 65 into an otherwise quiet sine.
    const auto input = [] (int i, int ch) {
        if (ch == 0 && i == 100) return std::numeric_limits<float>::quiet_NaN();
        if (ch == 1 && i == 200) return std::numeric_limits<float>::infinity();
        if (ch == 0 && i == 300) return 65.0f;
        return sine (i, 440.0 + 110.0 * ch, 48000.0, 0.3f);
    };
    const auto out = run (host, 512, 512, input);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            const float x = input (i, ch);
            // The chain's own sanity test decides which samples count as insane. Those become 0;
            // every other sample, neighbours included, must pass through within 1e-6.
            const float expected = chain::isSaneSample (x) ? x : 0.0f;
            ASSERT_NEAR (out[(size_t) ch][(size_t) i], expected, 1.0e-6f) << ch << " " << i;
        }
}

TEST (SubBlock, ZeroClampsToTheCeilingThenAppliesTheOutputGain)
{
    HostedProcessor host;
    makeTransparent (host);
    host.set ("Ceiling", -6.0f);
    host.set ("Output", -3.0f);
    host.prepare (48000.0, 512);

    // 4800 samples in 480-sample blocks give 100 ms of a 0.99 sine at 1 kHz, enough to reach the
    // clamp.
    const auto out = run (host, 4800, 480, [] (int i, int) { return sine (i, 1000.0, 48000.0, 0.99f); });
    // The peak expected is the ceiling times the output gain, about 0.501 × 0.708; the ceiling is
    // taken a hair below -6 dB.
    const float top = dbToGain (-6.0001) * dbToGain (-3.0);
    for (const auto& channel : out)
    {
        float peak = 0.0f;
        for (float y : channel)
            peak = std::max (peak, std::abs (y));
        EXPECT_NEAR (peak, top, top * 2.0e-6f);
    }
}

TEST (SubBlock, SplitsLongHostBlocksIntoMaximalSubBlocks)
{
    HostedProcessor host;
    makeTransparent (host);
    host.prepare (48000.0, 512);

    const auto signal = [] (int i, int ch) { return sine (i, 300.0 + 50.0 * ch, 48000.0, 0.25f); };
    const int before = host->getMeterUpdateCounter();
    const auto out = run (host, 20000, 20000, signal);
    // The counter advances once per sub-block, so one 20000-sample host block splits into three:
    // two of 8192 and one of 3616.
    EXPECT_EQ (host->getMeterUpdateCounter() - before, 3); // 8192 + 8192 + 3616

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 20000; ++i)
            ASSERT_NEAR (out[(size_t) ch][(size_t) i], signal (i, ch), 1.0e-6f) << i;
}

struct MidCase
{
    float midDb;
    float gain;
};

void PrintTo (const MidCase& c, std::ostream* os) { *os << "mid " << c.midDb << " dB, gain " << c.gain; }

class MidVolumeTest : public ::testing::TestWithParam<MidCase> {};

// A signal with equal channels is all mid.
TEST_P (MidVolumeTest, MutesAtOrBelowMinus60Point5)
{
    const auto c = GetParam();
    HostedProcessor host;
    makeTransparent (host);
    host.set ("MidVolume", c.midDb);
    host.prepare (48000.0, 512);

    const auto signal = [] (int i, int) { return sine (i, 500.0, 48000.0, 0.5f); };
    const auto out = run (host, 960, 480, signal);
    for (int i = 0; i < 960; ++i)
        ASSERT_NEAR (out[0][(size_t) i], signal (i, 0) * c.gain, 1.0e-6f) << i;
}

INSTANTIATE_TEST_SUITE_P (Levels, MidVolumeTest,
                          ::testing::Values (MidCase { 0.0f, 1.0f }, MidCase { -60.0f, 0.001f },
                                             MidCase { -60.5f, 0.0f }, MidCase { -61.0f, 0.0f }));

struct FilterCase
{
    double rate;
    float hpfHz, lpfHz;
    bool transparent;
};

void PrintTo (const FilterCase& c, std::ostream* os) { *os << c.rate << " Hz, HPF " << c.hpfHz << ", LPF " << c.lpfHz; }

class OutputFilterSwitchTest : public ::testing::TestWithParam<FilterCase> {};

// The filters leave the signal at the ends of their ranges: HPF below 4.999 Hz, LPF at or above
// min(20000, 0.45 x rate) - 0.5 Hz.
TEST_P (OutputFilterSwitchTest, FiltersLeaveTheSignalAtTheEndsOfTheirRanges)
{
    const auto c = GetParam();
    HostedProcessor host;
    makeTransparent (host);
    host.set ("OutputHPF", c.hpfHz);
    host.set ("OutputLPF", c.lpfHz);
    host.prepare (c.rate, 512);

    // The 1 kHz and 15 kHz tones give both filters something to remove.
    const auto signal = [&c] (int i, int) { return sine (i, 1000.0, c.rate, 0.3f) + sine (i, 15000.0, c.rate, 0.3f); };
    const auto out = run (host, 4096, 512, signal);
    float largestDifference = 0.0f;
    for (int i = 0; i < 4096; ++i)
        largestDifference = std::max (largestDifference, std::abs (out[0][(size_t) i] - signal (i, 0)));

    if (c.transparent)
        EXPECT_LT (largestDifference, 1.0e-6f);
    else
        EXPECT_GT (largestDifference, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (RangeEnds, OutputFilterSwitchTest,
                          ::testing::Values (FilterCase { 44100.0, 0.0f, 20000.0f, true },
                                             FilterCase { 44100.0, 4.99f, 20000.0f, true },
                                             FilterCase { 44100.0, 5.0f, 20000.0f, false },
                                             FilterCase { 44100.0, 0.0f, 19000.0f, false },
                                             FilterCase { 48000.0, 0.0f, 20000.0f, true },
                                             FilterCase { 48000.0, 0.0f, 19900.0f, false }));

//==============================================================================
// An fs/4 sine at 45 degrees: every sample is at 0.707 of the peak, so only the inter-sample peak
// exceeds a -1 dB ceiling. Consecutive samples of an fs/4 sine are in quadrature, so the peak of the
// output is sqrt(y[n]^2 + y[n+1]^2).
float interSamplePeakOfQuarterRateSine (HostedProcessor& host, int choice)
{
    // Drive is at 0 and the safety limiter is off, so only the ceiling limiter can act. Every
    // sample is ±sin(π/4) ≈ 0.707, below a ceiling of about 0.891, while the true peak is 1.0.
    host.set ("Oversampling", static_cast<float> (choice));
    host.set ("Ceiling", -1.0f);
    host.set ("Drive", 0.0f);
    host.set ("SafeLimiterMode", 0.0f);
    host.prepare (48000.0, 512);

    const auto out = run (host, 9600, 512, [] (int i, int) {
        return static_cast<float> (std::sin (juce::MathConstants<double>::halfPi * i + juce::MathConstants<double>::pi / 4.0));
    });

    float peak = 0.0f;
    // Measures only the second 100 ms, after the first 4800 samples have let the limiter settle.
    for (size_t i = 4800; i + 1 < out[0].size(); ++i)
        peak = std::max (peak, std::sqrt (out[0][i] * out[0][i] + out[0][i + 1] * out[0][i + 1]));
    return peak;
}

TEST (CeilingLimiter, HoldsInterSamplePeaksOnHqAndUltra)
{
    const float ceiling = dbToGain (-1.0001);
    {
        HostedProcessor zero;
        // Without oversampling the inter-sample peak stays near 1.0, above 1.1 × 0.891 ≈ 0.98.
        EXPECT_GT (interSamplePeakOfQuarterRateSine (zero, 0), ceiling * 1.1f);
    }
    for (int choice : { 1, 2 })
    {
        HostedProcessor host;
        // HQ and Ultra must hold the reconstructed peak within 1% of the ceiling and report gain
        // reduction while doing so.
        EXPECT_LE (interSamplePeakOfQuarterRateSine (host, choice), ceiling * 1.01f) << choice;
        EXPECT_LT (host->getGainReductionDb (0), 0.0f);
    }
}

TEST (CeilingLimiter, LoudSignalsNeverExceedTheCeilingInAnyMode)
{
    const float ceiling = dbToGain (-3.0001);
    // Every clip mode on both oversampled choices, driven hard with +18 dB input and drive at 100;
    // no sample may pass the ceiling by more than one part in a million.
    for (int choice : { 1, 2 })
        for (int mode = 0; mode < 10; ++mode)
        {
            HostedProcessor host;
            host.set ("Oversampling", static_cast<float> (choice));
            host.set ("ClipMode", static_cast<float> (mode));
            host.set ("Ceiling", -3.0f);
            host.set ("Drive", 100.0f);
            host.set ("Input", 18.0f);
            host.set ("SafeLimiterMode", 0.0f);
            host.prepare (48000.0, 512);

            const auto out = run (host, 4800, 480, [] (int i, int ch) { return sine (i, 97.0 + 3000.0 * ch, 48000.0, 0.9f); });
            for (const auto& channel : out)
                for (float y : channel)
                    ASSERT_LE (std::abs (y), ceiling * (1.0f + 1.0e-6f)) << "choice " << choice << " mode " << mode;
        }
}

//==============================================================================
struct SafetyCase
{
    int mode;
    bool bounded;
};

void PrintTo (const SafetyCase& c, std::ostream* os) { *os << "limiter mode " << c.mode << (c.bounded ? ", bounded" : ", unbounded"); }

class SafetyLimiterTest : public ::testing::TestWithParam<SafetyCase> {};

TEST_P (SafetyLimiterTest, BoundsTheOutputUnlessOff)
{
    const auto c = GetParam();
    HostedProcessor host;
    makeTransparent (host);
    host.set ("Output", 12.0f);
    host.set ("SafeLimiterMode", static_cast<float> (c.mode));
    host.prepare (48000.0, 512);

    // A +12 dB output gain on a 0.9 sine gives about 3.58. Off mode must let that through (above
    // 3), and both other modes must keep it under the bound.
    const auto out = run (host, 9600, 512, [] (int i, int) { return sine (i, 200.0, 48000.0, 0.9f); });
    float peak = 0.0f;
    for (const auto& channel : out)
        for (float y : channel)
            peak = std::max (peak, std::abs (y));

    if (c.bounded)
        EXPECT_LE (peak, 0.9996546f);
    else
        EXPECT_GT (peak, 3.0f);
}

INSTANTIATE_TEST_SUITE_P (Modes, SafetyLimiterTest,
                          ::testing::Values (SafetyCase { 0, false }, SafetyCase { 1, true }, SafetyCase { 2, true }));

//==============================================================================
struct BypassCase
{
    double rate;
    int choice;
    int channels;
};

void PrintTo (const BypassCase& c, std::ostream* os) { *os << c.rate << " Hz, choice " << c.choice << ", " << c.channels << " ch"; }

class BypassTest : public ::testing::TestWithParam<BypassCase> {};

TEST_P (BypassTest, OutputIsTheInputDelayedByTheReportedLatency)
{
    const auto c = GetParam();
    HostedProcessor host (c.channels);
    host.set ("Oversampling", static_cast<float> (c.choice));
    // Heavy drive makes any processed sample differ, so exact equality proves the bypass.
    host.set ("Drive", 80.0f);
    host.set ("Bypass", 1.0f);
    host.prepare (c.rate, 480);

    const int latency = host->getLatencySamples();
    // A fixed seed keeps the noise, and so any failing sample, reproducible.
    juce::Random random (1234);
    std::vector<float> noise (8000);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    const auto out = run (host, 8000, 480, [&noise] (int i, int ch) { return noise[(size_t) i] * (ch == 0 ? 1.0f : -0.5f); });
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < 8000; ++i)
        {
            const float expected = i < latency ? 0.0f : noise[(size_t) (i - latency)] * (ch == 0 ? 1.0f : -0.5f);
            // Bit-exact comparison: zeros during the latency, then the input shifted by it.
            // Channel 1 is scaled by -0.5 so that swapped channels would fail.
            ASSERT_EQ (out[(size_t) ch][(size_t) i], expected) << "sample " << i << " latency " << latency;
        }
}

INSTANTIATE_TEST_SUITE_P (Configurations, BypassTest,
                          ::testing::Values (BypassCase { 48000.0, 1, 2 }, BypassCase { 48000.0, 2, 2 },
                                             BypassCase { 48000.0, 0, 2 }, BypassCase { 44100.0, 2, 1 },
                                             BypassCase { 96000.0, 1, 2 }, BypassCase { 192000.0, 2, 2 }));

TEST (HostBypass, ContinuesTheProcessedStreamDelayedByTheLatency)
{
    HostedProcessor host;
    host.set ("Oversampling", 1.0f);
    host.prepare (48000.0, 256);
    const int latency = host->getLatencySamples();
    ASSERT_GT (latency, 0);

    // A ramp makes every sample distinct, so an off-by-one in the delay shows up.
    const auto signal = [] (int i, int ch) { return static_cast<float> (i + 1) * (ch == 0 ? 1.0f : -1.0f); };
    run (host, 1024, 256, signal);

    juce::AudioBuffer<float> buffer (2, 256);
    fill (buffer, 1024, signal);
    juce::MidiBuffer midi;
    host->processBlockBypassed (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), signal (1024 + i - latency, ch)) << i;
}

TEST (DeltaListen, TransparentChainGivesSilence)
{
    HostedProcessor host;
    makeTransparent (host);
    // Delta listening outputs what the chain changes; a transparent chain changes nothing.
    host->getDspTuning().setDeltaEnabled (true);
    host.prepare (48000.0, 512);

    const auto out = run (host, 4800, 512, [] (int i, int ch) { return sine (i, 1000.0 + ch, 48000.0, 0.3f); });
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_LT (std::abs (y), 1.0e-6f);
}

//==============================================================================
// With Bypass on and a constant input the output shows the switch fade gain directly.
class OversamplingSwitchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host->addListener (&listener);
        host.set ("Bypass", 1.0f);
        host.prepare (48000.0, 512);
        // 960 samples of warm-up, then the listener count is cleared so each test sees only its
        // own latency changes.
        run (host, 960, 480, constant);
        listener.latencyChanges = 0;
    }

    void TearDown() override { host->removeListener (&listener); }

    // Processes n samples as one block and returns the left channel.
    std::vector<float> processLeft (int n) { return run (host, n, n, constant)[0]; }

    static float constant (int, int) { return 0.5f; }

    HostedProcessor host;
    LatencyListener listener;
};

TEST_F (OversamplingSwitchTest, ZeroToHqFadesOutSwitchesWhileSilentFadesInAndReportsOnce)
{
    auto& chain = host.chain();
    // 0.015 × 48000 = 720 samples.
    const int fade = 720; // 15 ms at 48 kHz
    ASSERT_EQ (chain.getSwitchFadeLength(), fade);

    host.set ("Oversampling", 1.0f);
    const auto out = processLeft (2000);

    const int latency = chain.getReportedLatency();
    EXPECT_EQ (latency, chain.getMaxOversamplerLatency() + chain.getLookahead());
    EXPECT_EQ (chain.getActiveOversamplingFactor(), 2);
    EXPECT_EQ (chain.getSwitchState(), SwitchFadeState::Idle);

    for (int k = 0; k < fade; ++k)
        ASSERT_NEAR (out[(size_t) k], 0.5f * (1.0f - static_cast<float> (k + 1) / fade), 1.0e-4f) << "fade-out " << k;
    for (int k = 0; k < fade; ++k)
    {
        // the delay lines were cleared at the switch, so the dry signal arrives after the latency
        const float expected = k < latency ? 0.0f : 0.5f * static_cast<float> (k + 1) / fade;
        ASSERT_NEAR (out[(size_t) (fade + k)], expected, 1.0e-4f) << "fade-in " << k;
    }
    // After both fades, 1440 samples in all, every sample is exactly 0.5.
    for (int k = 2 * fade; k < 2000; ++k)
        ASSERT_EQ (out[(size_t) k], 0.5f) << k;

    EXPECT_EQ (host->getLatencySamples(), 0); // the audio thread never sets it
    // The first poll hands the published latency to the host; the second poll must not report it
    // again.
    host->handleMessageThreadPoll();
    EXPECT_EQ (host->getLatencySamples(), latency);
    host->handleMessageThreadPoll();
    EXPECT_EQ (listener.latencyChanges, 1);
}

TEST_F (OversamplingSwitchTest, HqToUltraKeepsTheLatencyButStillFades)
{
    auto& chain = host.chain();
    host.set ("Oversampling", 1.0f);
    processLeft (2000);
    host->handleMessageThreadPoll();
    const int latency = host->getLatencySamples();
    const int matchOnHq = chain.getLatencyMatchSamples();
    // On HQ the chain pads by the latency difference between Ultra and HQ, so both choices report
    // the same total.
    EXPECT_EQ (matchOnHq, oversamplerLatency (chain, 4) - oversamplerLatency (chain, 2));

    host.set ("Oversampling", 2.0f);
    const auto out = processLeft (2000);
    host->handleMessageThreadPoll();

    EXPECT_EQ (chain.getActiveOversamplingFactor(), 4);
    EXPECT_EQ (chain.getLatencyMatchSamples(), 0);
    EXPECT_EQ (host->getLatencySamples(), latency);
    EXPECT_EQ (listener.latencyChanges, 1);
    // The output still dips to silence, even though the reported latency is unchanged.
    EXPECT_EQ (*std::min_element (out.begin(), out.end()), 0.0f);
}

TEST_F (OversamplingSwitchTest, ReversalDuringTheFadeOutNeverAppliesTheOtherChoice)
{
    auto& chain = host.chain();
    host.set ("Oversampling", 1.0f);
    // The reversal arrives 100 samples into the fade-out; first.back() below 0.5 shows the fade
    // had begun.
    const auto first = processLeft (100);
    host.set ("Oversampling", 0.0f);
    const auto second = processLeft (2000);
    host->handleMessageThreadPoll();

    EXPECT_EQ (chain.getActiveOversamplingChoice(), 0);
    EXPECT_EQ (chain.getActiveOversamplingFactor(), 1);
    EXPECT_EQ (listener.latencyChanges, 0);
    EXPECT_EQ (chain.getSwitchState(), SwitchFadeState::Idle);
    EXPECT_FALSE (chain.isOversamplingSwitchBusy());
    // The chain fades back in without completing the switch, so the level never drops below 0.4
    // and no latency is reported.
    EXPECT_GT (*std::min_element (second.begin(), second.end()), 0.4f); // never went silent
    EXPECT_EQ (second.back(), 0.5f);
    EXPECT_LT (first.back(), 0.5f);
}

// A switch that runs out of time restores the previous choice and writes it back into the
// parameter on the message thread, so that the host shows what the chain runs.
TEST_F (OversamplingSwitchTest, AbandonedSwitchRestoresAndWritesBackThePreviousChoice)
{
    auto& chain = host.chain();
    host.set ("Oversampling", 2.0f);
    processLeft (100);
    ASSERT_EQ (chain.getSwitchState(), SwitchFadeState::FadingOut);

    // Forced during the fade-out, completion falls back to the previous choice and starts fading
    // in.
    chain.completeOversamplingSwitch();
    EXPECT_EQ (chain.getActiveOversamplingChoice(), 0);
    EXPECT_EQ (chain.getSwitchState(), SwitchFadeState::FadingIn);
    EXPECT_TRUE (host->getPoller().isPending());

    host->handleMessageThreadPoll();
    // The poll writes the restored choice back into the parameter.
    EXPECT_EQ (host->parameters.getRawParameterValue ("Oversampling")->load(), 0.0f);

    const auto out = processLeft (2000);
    EXPECT_EQ (out.back(), 0.5f);
    EXPECT_EQ (chain.getActiveOversamplingChoice(), 0);
    EXPECT_EQ (listener.latencyChanges, 0);
}

// A latency published before a new preparation belongs to a chain that no longer exists.
TEST_F (OversamplingSwitchTest, LatencyFromAnEarlierPreparationIsIgnored)
{
    host.set ("Oversampling", 1.0f);
    host.prepare (48000.0, 512);
    const int hqLatency = host->getLatencySamples();
    ASSERT_GT (hqLatency, 0);
    listener.latencyChanges = 0;

    host.set ("Oversampling", 0.0f);
    // This latency is published by the old preparation, so the poll after re-preparing must
    // discard it.
    processLeft (2000); // publishes 0 for ZERO, not yet handed to the host
    EXPECT_EQ (host.chain().getActiveOversamplingChoice(), 0);

    host.set ("Oversampling", 1.0f);
    host.prepare (48000.0, 512);
    host->handleMessageThreadPoll();
    EXPECT_EQ (host->getLatencySamples(), hqLatency);
    EXPECT_EQ (listener.latencyChanges, 0);
}

TEST_F (OversamplingSwitchTest, AtNinetySixKilohertzHqToUltraIsImmediate)
{
    host.set ("Oversampling", 1.0f);
    host.prepare (96000.0, 512);
    run (host, 960, 480, constant);
    listener.latencyChanges = 0;

    host.set ("Oversampling", 2.0f);
    const auto out = processLeft (1000);
    EXPECT_EQ (host.chain().getActiveOversamplingChoice(), 2);
    for (float y : out)
        ASSERT_EQ (y, 0.5f);
}

//==============================================================================
TEST (FaultRecovery, FadeOutNeverExceedsTheBlock)
{
    HostedProcessor host;
    host.prepare (48000.0, 512);
    juce::AudioBuffer<float> block (2, 10);
    fill (block, 0, [] (int, int) { return 1.0f; });
    // The fade spans the block's own length: 1 - k/10 over 10 samples, with the last sample at
    // 0.1.
    host.chain().fadeOutBlock (block);
    for (int k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ (block.getSample (1, k), 1.0f - static_cast<float> (k) / 10.0f);
}

TEST (FaultRecovery, FaultFadesOutOverFiveMsAndTheNextAudioFadesInOverEight)
{
    HostedProcessor host;
    host.prepare (48000.0, 512);
    auto& chain = host.chain();

    juce::AudioBuffer<float> block (2, 512);
    fill (block, 0, [] (int, int) { return 1.0f; });
    chain.applyRecoveryFade (block, true);
    // 240 samples is 5 ms at 48 kHz, falling linearly from 1 and then staying at 0.
    for (int k = 0; k < 512; ++k)
        ASSERT_FLOAT_EQ (block.getSample (0, k), k < 240 ? 1.0f - static_cast<float> (k) / 240.0f : 0.0f) << k;

    fill (block, 0, [] (int, int) { return 1.0f; });
    chain.applyRecoveryFade (block, false);
    for (int k = 0; k < 512; ++k)
        ASSERT_NEAR (block.getSample (1, k), std::min (1.0f, static_cast<float> (k + 1) / 384.0f), 1.0e-5f) << k;
}

TEST (Watchdog, OutputStuckOverSilenceFiresAfterHalfASecond)
{
    for (bool offline : { false, true })
    {
        HostedProcessor host;
        host.prepare (48000.0, 512);
        auto& chain = host.chain();
        // The offline flag decides whether the watchdog may fire at all.
        chain.setHostContext (48000.0, offline);

        juce::AudioBuffer<float> stuck (2, 512);
        fill (stuck, 0, [] (int, int) { return 0.1f; });

        int firedAt = -1;
        // At most one second of 0.1 offset is fed; firedAt is the end of the block that fired.
        for (int start = 0; start < 48000 && firedAt < 0; start += 512)
            if (chain.checkStuckOutput (stuck))
                firedAt = start + 512;

        if (offline)
            EXPECT_EQ (firedAt, -1);
        else
        {
            // half a second of stuck samples, counted once the 40 ms mean has settled on the offset
            EXPECT_GT (firedAt, 24000);
            EXPECT_LE (firedAt, 36000);
        }
    }
}

TEST (Watchdog, ConstantInputGivingConstantOutputIsLeftAlone)
{
    HostedProcessor host;
    makeTransparent (host);
    host.prepare (48000.0, 512);
    // 1.5 s of constant input: the output matches the input, so the watchdog must not mute it.
    const auto out = run (host, 72000, 512, [] (int, int) { return 0.1f; });
    for (const auto& channel : out)
        for (float y : channel)
            ASSERT_NEAR (y, 0.1f, 1.0e-6f);
}

//==============================================================================
struct FakePlayHead : juce::AudioPlayHead
{
    bool hasPosition = true;
    bool playing = false;

    juce::Optional<PositionInfo> getPosition() const override
    {
        // With hasPosition false the play head returns an empty position.
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        return info;
    }
};

// Bypass on HQ: the dry delay lines hold the latency's worth of signal, and a chain reset empties
// them, so a reset shows as silence at the start of the block.
TEST (Transport, FirstPlayingBlockAfterAStopResetsTheChainOnce)
{
    HostedProcessor host;
    FakePlayHead head;
    host->setPlayHead (&head);
    host.set ("Oversampling", 1.0f);
    host.set ("Bypass", 1.0f);
    host.prepare (48000.0, 512);
    const int latency = host->getLatencySamples();
    const auto constant = [] (int, int) { return 0.5f; };

    const auto countSilent = [] (const std::vector<float>& v) {
        return static_cast<int> (std::count (v.begin(), v.end(), 0.0f));
    };

    // Play state reads 1 while stopped with a position, 2 while playing, and 0 with no position or
    // no play head.
    run (host, 1024, 512, constant);
    EXPECT_EQ (host->getHostPlayState(), 1);
    EXPECT_EQ (countSilent (run (host, 512, 512, constant)[0]), 0);

    head.playing = true;
    // Only the first playing block after a stop resets the chain, emptying the dry delay lines,
    // which shows as exactly latency zeros.
    EXPECT_EQ (countSilent (run (host, 512, 512, constant)[0]), latency);
    EXPECT_EQ (host->getHostPlayState(), 2);
    EXPECT_TRUE (host->isHostTransportRunning());
    EXPECT_EQ (countSilent (run (host, 512, 512, constant)[0]), 0);

    head.hasPosition = false;
    // Losing the position or the play head causes no reset.
    EXPECT_EQ (countSilent (run (host, 512, 512, constant)[0]), 0);
    EXPECT_EQ (host->getHostPlayState(), 0);
    EXPECT_FALSE (host->hasHostPosition());

    host->setPlayHead (nullptr);
    EXPECT_EQ (countSilent (run (host, 512, 512, constant)[0]), 0);
    EXPECT_EQ (host->getHostPlayState(), 0);
}

TEST (Transport, UnpreparedOrMismatchedBlocksPassUntouched)
{
    HostedProcessor host;
    const auto signal = [] (int i, int) { return static_cast<float> (i) * 0.001f; };
    // Before any preparation the block passes through unchanged.
    auto out = run (host, 256, 256, signal);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (out[0][(size_t) i], signal (i, 0));

    host.prepare (48000.0, 256);
    juce::AudioBuffer<float> mono (1, 256);
    fill (mono, 0, signal);
    // A mono block reaching a chain prepared for stereo also passes through untouched.
    host.process (mono);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), signal (i, 0));
}
} // namespace
