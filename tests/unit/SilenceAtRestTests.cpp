#include "AllocationCounter.h"
#include "ChainTestSupport.h"

#include <cstring>
#include <functional>
#include <limits>
#include <random>

// A silent track at rest is answered without running the stages; these tests render long silences
// with bursts between them through two processors, one with the shortcut and one without, and
// require the same bits from both, sample for sample, with the same meters.
namespace vantorelli::test
{
namespace
{
// One step of a script: a stretch of audio, optionally preceded by changes made to both processors.
struct Step
{
    double seconds;
    bool noise;
    std::function<void (HostedProcessor&)> change = {};
    float level = 0.8f; // noise in [-level, level] ...
    int every = 1;      // ... on every n-th sample, exact zeros between
};

class Pair
{
public:
    Pair (int channels, double rate, std::vector<int> blockSizesToUse, const std::function<void (HostedProcessor&)>& setUp)
        : reference (channels), shortcut (channels), blockSizes (std::move (blockSizesToUse)), sampleRate (rate)
    {
        for (auto* host : { &reference, &shortcut })
        {
            setUp (*host);
            host->prepare (rate, 512);
        }
        reference.chain().setSilenceShortcutEnabled (false);
    }

    // Runs the script; returns the number of sub-blocks the shortcut answered at rest.
    std::int64_t run (const std::vector<Step>& script, const std::string& label)
    {
        const int c = reference.channels();
        std::mt19937 random (99);
        std::uniform_real_distribution<float> level (-0.8f, 0.8f);
        juce::AudioBuffer<float> a (c, 16384), b (c, 16384);
        size_t nextSize = 0;

        for (const auto& step : script)
        {
            if (step.change)
                for (auto* host : { &reference, &shortcut })
                    step.change (*host);

            auto left = static_cast<int> (step.seconds * sampleRate);
            while (left > 0)
            {
                const int n = std::min (left, blockSizes[nextSize++ % blockSizes.size()]);
                left -= n;
                a.setSize (c, n, false, false, true);
                b.setSize (c, n, false, false, true);
                for (int ch = 0; ch < c; ++ch)
                    for (int i = 0; i < n; ++i)
                        a.setSample (ch, i, step.noise && i % step.every == 0 ? step.level * level (random) / 0.8f : 0.0f);
                b.makeCopyOf (a, true);

                reference.process (a);
                shortcut.process (b);
                ++block;

                for (int ch = 0; ch < c; ++ch)
                    if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n) != 0)
                    {
                        int i = 0;
                        while (std::memcmp (a.getReadPointer (ch) + i, b.getReadPointer (ch) + i, sizeof (float)) == 0)
                            ++i;
                        ADD_FAILURE() << label << ": block " << block << " channel " << ch << " sample " << i << ": "
                                      << a.getSample (ch, i) << " without the shortcut, " << b.getSample (ch, i) << " with it";
                        return -1;
                    }

                for (int ch = 0; ch < 2; ++ch)
                {
                    EXPECT_EQ (reference->getPeakDb (ch), shortcut->getPeakDb (ch)) << label << " block " << block;
                    EXPECT_EQ (reference->getGainReductionDb (ch), shortcut->getGainReductionDb (ch)) << label << " block " << block;
                }
                EXPECT_EQ (reference->getMeterUpdateCounter(), shortcut->getMeterUpdateCounter()) << label;
                if (::testing::Test::HasFailure())
                    return -1;
            }
        }
        EXPECT_EQ (reference.chain().getBlocksAnsweredAtRest(), 0);
        return shortcut.chain().getBlocksAnsweredAtRest();
    }

    HostedProcessor reference, shortcut;

private:
    std::vector<int> blockSizes;
    double sampleRate;
    int block = 0;
};

std::function<void (HostedProcessor&)> setting (const char* id, float value)
{
    return [id, value] (HostedProcessor& host) { host.set (id, value); };
}

// Long enough a silence for every stage to settle: the clip stage's level detector releases with an
// 80 ms time constant and reaches exact zero after about seven seconds.
constexpr double longSilence = 10.0;

// Every mode, stereo and mono, reaches its rest point and matches the full path bit for bit.
void checkEveryMode (int choice)
{
    for (int channels : { 2, 1 })
        for (int mode = 0; mode < numClipModes; ++mode)
        {
            Pair pair (channels, 48000.0, { 512 }, [&] (HostedProcessor& host) {
                host.set ("Oversampling", static_cast<float> (choice));
                host.set ("ClipMode", static_cast<float> (mode));
                host.set ("Drive", 50.0f);
            });
            const std::vector<Step> script {
                { 0.3, true },
                { longSilence, false },
                { 0.5, false, setting ("Drive", 80.0f) },
                { 1.0, false },
                { 0.2, true },
                { 2.0, false, setting ("Ceiling", -3.0f) },
            };
            const auto label = "choice " + std::to_string (choice) + " mode " + std::to_string (mode) + " channels "
                               + std::to_string (channels);
            const auto answered = pair.run (script, label);
            if (answered < 0)
                return;
            EXPECT_GT (answered, 100) << label;
        }
}
} // namespace

TEST (SilenceAtRest, EveryModeOnZeroMatchesTheFullPath) { checkEveryMode (0); }
TEST (SilenceAtRest, EveryModeOnHQMatchesTheFullPath) { checkEveryMode (1); }
TEST (SilenceAtRest, EveryModeOnUltraMatchesTheFullPath) { checkEveryMode (2); }

// Rates, ragged block sizes (including host blocks longer than a sub-block), parameter moves, an
// oversampling switch, delta listening, bypass and a reset between bursts.
TEST (SilenceAtRest, MovesSwitchesAndRaggedBlocksMatchTheFullPath)
{
    for (double rate : { 44100.0, 96000.0, 192000.0 })
        for (int channels : { 2, 1 })
        {
            Pair pair (channels, rate, { 512, 512, 480, 1024, 33, 512, 512, 20000, 7, 256 }, [] (HostedProcessor& host) {
                host.set ("Oversampling", 1.0f);
                host.set ("ClipMode", 0.0f);
                host.set ("Drive", 60.0f);
                host.set ("SafeLimiterMode", 1.0f);
            });
            const std::vector<Step> script {
                { 0.2, true },
                { longSilence, false },
                { 0.1, true, setting ("Oversampling", 2.0f) },
                { longSilence, false },
                { 2.0, false, setting ("Oversampling", 0.0f) },
                { 0.1, true, setting ("MSPostClip", 1.0f) },
                { 3.0, false, setting ("SideVolume", -12.0f) },
                { 1.0, false, setting ("OutputHPF", 40.0f) },
                { 1.0, false, setting ("OutputLPF", 9000.0f) },
                { 1.0, false, setting ("DualMono", 1.0f) },
                { 0.1, true, setting ("Oversampling", 1.0f) },
                { 3.0, false, setting ("Bypass", 1.0f) },
                { 1.0, false, setting ("Bypass", 0.0f) },
                { 1.0, false, [] (HostedProcessor& host) { host.chain().getTuning().setDeltaEnabled (true); } },
                { 0.1, true },
                { 3.0, false, setting ("ClipMode", 8.0f) },
                { 1.0, false, [] (HostedProcessor& host) { host->reset(); } },
                { 1.0, false, setting ("Output", -6.0f) },
                { 0.1, true, setting ("SafeLimiterMode", 2.0f) },
                { longSilence, false },
            };
            const auto label = "rate " + std::to_string (rate) + " channels " + std::to_string (channels);
            EXPECT_GT (pair.run (script, label), 100) << label;
            if (::testing::Test::HasFailure())
                return;
        }
}

// Switched out and fed silence, the output filters circle near the flush-to-zero threshold (at 44.1
// and 48 kHz) instead of settling; at rest their cycle is only counted. Switching one in during the
// silence, after an odd number of samples, must find its state where running every sample puts it.
TEST (SilenceAtRest, OutputFiltersCirclingAtRestResumeWhereTheFullPathIs)
{
    for (double rate : { 44100.0, 48000.0 })
        for (const char* id : { "OutputLPF", "OutputHPF" })
        {
            Pair pair (2, rate, { 512, 512, 512, 131 }, [] (HostedProcessor& host) { host.set ("ClipMode", 0.0f); });
            const std::vector<Step> script {
                { 0.3, true },
                { 16.0, false },
                { 1.0, false, setting (id, std::strcmp (id, "OutputLPF") == 0 ? 9000.0f : 60.0f) },
                { 0.2, true },
            };
            const auto label = std::string (id) + " at " + std::to_string (rate);
            EXPECT_GT (pair.run (script, label), 500) << label;
            if (::testing::Test::HasFailure())
                return;
        }
}

// Fed silence, tone filters and DC blocks circle for ever near the underflow threshold; at rest
// their negligible state is left as it is, so after a long silence the two processors hold different
// such states. Nothing of it may reach the output: not through the quietest signals (normal floats
// down to the smallest, sparse between exact zeros), nor when a move during the silence redesigns
// the tone filters, fades the DC block in or switches its bank.
TEST (SilenceAtRest, NegligibleFilterStatesLeaveNoTraceInTheOutput)
{
    const float smallest = std::numeric_limits<float>::min();
    for (int mode = 0; mode < numClipModes; ++mode)
    {
        const int choice = mode % 3;
        Pair pair (2, 48000.0, { 512 }, [&] (HostedProcessor& host) {
            host.set ("Oversampling", static_cast<float> (choice));
            host.set ("ClipMode", static_cast<float> (mode));
            host.set ("Drive", 50.0f);
        });
        const std::vector<Step> script {
            { 0.3, true },
            { 12.0, false },
            { 0.05, true, {}, smallest, 7 },
            { 12.0, false },
            { 0.05, true, {}, 1.0e-30f, 3 },
            { 12.0, false },
            { 2.0, false, setting ("Drive", 20.0f) },
            { 0.05, true, {}, 1.0e-20f, 5 },
            { 12.0, false },
            { 2.0, false, setting ("ClipMode", static_cast<float> ((mode + 4) % numClipModes)) },
            { 0.05, true, {}, smallest, 2 },
            { 12.0, false },
            { 2.0, false, setting ("ClipMode", static_cast<float> (mode)) },
            { 0.2, true },
        };
        const auto label = "mode " + std::to_string (mode) + " choice " + std::to_string (choice);
        EXPECT_GT (pair.run (script, label), 2000) << label;
        if (::testing::Test::HasFailure())
            return;
    }
}

// Random sessions: long silences (each long enough to reach the rest point) between bursts of noise
// from full scale down to the smallest normal float, sparse or dense, with random moves of every
// control during the silences, in random modes, choices, rates and block sizes.
TEST (SilenceAtRest, RandomSessionsMatchTheFullPath)
{
    struct Move
    {
        const char* id;
        float low, high;
        bool whole;
    };
    const Move moves[] = { { "Drive", 0.0f, 100.0f, false },      { "ClipMode", 0.0f, 9.0f, true },
                           { "Ceiling", -12.0f, 0.0f, false },    { "Input", -12.0f, 12.0f, false },
                           { "Output", -12.0f, 6.0f, false },     { "OutputHPF", 0.0f, 200.0f, false },
                           { "OutputLPF", 3000.0f, 20000.0f, false }, { "MSPostClip", 0.0f, 1.0f, true },
                           { "DualMono", 0.0f, 1.0f, true },      { "SafeLimiterMode", 0.0f, 2.0f, true },
                           { "Oversampling", 0.0f, 2.0f, true },  { "Bypass", 0.0f, 1.0f, true } };
    const float levels[] = { 0.8f, 1.0e-3f, 1.0e-20f, 1.0e-36f, std::numeric_limits<float>::min() };

    for (std::uint32_t seed = 1; seed <= 6; ++seed)
    {
        std::mt19937 random (seed);
        const auto pick = [&random] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (random); };
        const double rate = seed % 3 == 0 ? 44100.0 : (seed % 3 == 1 ? 48000.0 : 96000.0);
        std::vector<int> blockSizes;
        for (int i = 0; i < 5; ++i)
            blockSizes.push_back (pick (3) == 0 ? 1 + pick (1024) : 512);

        Pair pair (seed % 4 == 0 ? 1 : 2, rate, blockSizes, [&] (HostedProcessor& host) {
            host.set ("ClipMode", static_cast<float> (seed % numClipModes));
            host.set ("Oversampling", static_cast<float> (seed % 3));
            host.set ("Drive", 50.0f);
        });

        std::vector<Step> script { { 0.3, true } };
        for (int burst = 0; burst < 4; ++burst)
        {
            script.push_back ({ 8.0 + pick (3), false });
            const auto& move = moves[pick (static_cast<int> (std::size (moves)))];
            const float t = std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
            const float value = move.whole ? std::round (move.low + t * (move.high - move.low)) : move.low + t * (move.high - move.low);
            script.push_back ({ 0.5 + 0.1 * pick (10), false, setting (move.id, value) });
            script.push_back ({ 0.02 * (1 + pick (10)), true, {}, levels[pick (static_cast<int> (std::size (levels)))], 1 + pick (9) });
        }
        script.push_back ({ 2.0, false });

        const auto label = "seed " + std::to_string (seed);
        EXPECT_GT (pair.run (script, label), 0) << label;
        if (::testing::Test::HasFailure())
            return;
    }
}

// Skipping n silent samples of a folding history (as the true-peak detector keeps) leaves the write
// position where writing them one by one leaves it, and the resting value in the slots read next.
TEST (SilenceAtRest, SkippingAFoldingHistoryMatchesWritingIt)
{
    constexpr int length = 64;
    std::mt19937 random (17);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    for (int keep : { 1, 7, 31 })
        for (int fill : { keep, keep + 1, 40, length - 1 })
            for (int n : { 1, 5, length - keep - 1, length - keep, length - keep + 1, 1000, 1 << 20 })
            {
                float skipped[length], written[length];
                for (int i = 0; i < length; ++i)
                    skipped[i] = written[i] = level (random);
                for (int i = fill - keep; i < fill; ++i)
                    skipped[i] = written[i] = 0.25f;

                int skippedFill = fill, writtenFill = fill;
                rest::Skipper (n).history (skipped, length, skippedFill, keep);
                for (int i = 0; i < n; ++i)
                {
                    written[writtenFill] = 0.25f;
                    if (++writtenFill == length)
                    {
                        std::copy (written + length - keep, written + length, written);
                        writtenFill = keep;
                    }
                }
                ASSERT_EQ (skippedFill, writtenFill) << keep << " " << fill << " " << n;
                for (int i = writtenFill - keep; i < writtenFill; ++i)
                    ASSERT_EQ (skipped[i], written[i]) << keep << " " << fill << " " << n << " slot " << i;
            }
}

TEST (SilenceAtRest, AnsweringAtRestAllocatesNothing)
{
    HostedProcessor host;
    host.set ("Oversampling", 1.0f);
    host.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    for (int block = 0; block < 2000 && ! host.chain().isAtRest(); ++block)
    {
        buffer.clear();
        host.process (buffer);
    }
    ASSERT_TRUE (host.chain().isAtRest());

    const auto answered = host.chain().getBlocksAnsweredAtRest();
    ScopedAllocationCounter allocations;
    for (int block = 0; block < 50; ++block)
    {
        buffer.clear();
        host.process (buffer);
    }
    EXPECT_EQ (allocations.getCount(), 0);
    EXPECT_EQ (host.chain().getBlocksAnsweredAtRest(), answered + 50);
}

// A sample that is not exactly +0 ends the rest point at once: -0 and the smallest denormal count.
TEST (SilenceAtRest, AnyNonZeroBitLeavesTheRestPoint)
{
    for (float x : { -0.0f, std::numeric_limits<float>::denorm_min(), 1.0e-30f })
    {
        Pair pair (2, 48000.0, { 512 }, [] (HostedProcessor& host) { host.set ("ClipMode", 0.0f); });
        ASSERT_GT (pair.run ({ { 0.2, true }, { longSilence, false } }, "settle"), 0);

        juce::AudioBuffer<float> a (2, 512), b (2, 512);
        a.clear();
        a.setSample (1, 300, x);
        b.makeCopyOf (a);
        pair.reference.process (a);
        const auto answered = pair.shortcut.chain().getBlocksAnsweredAtRest();
        pair.shortcut.process (b);
        EXPECT_EQ (pair.shortcut.chain().getBlocksAnsweredAtRest(), answered) << x;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * 512), 0) << x;
    }
}
} // namespace vantorelli::test
