/*
 * Drives the whole processor through a HostedProcessor the way a host would, and checks every
 * block for finite output and for staying under the output ceiling. Parameters and block sizes are
 * random, and the input sometimes holds a NaN or a huge sample. RandomRun keeps a per-channel
 * history of the input, with rejected samples stored as zero. Once bypass is on, the output can
 * then be compared sample for sample with that history shifted by the reported latency. Each
 * processBlock call runs inside a ScopedAllocationCounter and the counts are summed; two earlier
 * tests check what that counter sees.
 */
#include "tests/unit/AllocationCounter.h"
#include "tests/unit/ChainTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>

namespace
{
using namespace vantorelli;
using namespace vantorelli::test;

// One point of the test grid: the host rate, the Oversampling choice index (0 to 2 in the grid)
// and the channel count, 1 or 2, which also picks the mono or stereo layout.
struct Configuration
{
    double rate;
    int choice;
    int channels;
};

class RandomRun
{
public:
    // The seed makes a run repeatable; the test gives every configuration its own seed.
    RandomRun (const Configuration& c, juce::int64 seed) : config (c), host (c.channels), random (seed) {}

    void runAndCheck()
    {
        // Drawn between -12 and 0 dB. The linear bound sits 0.0001 dB below it, so -6 dB gives
        // about 0.50118, and checkOutput allows a further relative 1e-5 on top.
        ceilingDb = -12.0f * random.nextFloat();
        ceiling = static_cast<float> (std::pow (10.0, (ceilingDb - 0.0001) / 20.0));

        host.set ("Oversampling", static_cast<float> (config.choice));
        host.set ("Ceiling", ceilingDb);
        host.set ("Output", 0.0f);
        host.set ("Bypass", 0.0f);
        randomiseParameters();
        // The prepared block size is random in 1..2048, while nextBlockSize later sends blocks of
        // up to 8192, so processBlock gets blocks larger than it was prepared for.
        host.prepare (config.rate, 1 + random.nextInt (2048));

        // Processed: random parameters and block sizes, the odd insane input sample.
        const int processedLength = static_cast<int> (config.rate * 1.0);
        // One second at the configured rate; the last block may overrun processedLength, which
        // only lengthens the run.
        for (int done = 0; done < processedLength;)
        {
            const int n = nextBlockSize();
            // About one block in four gets new parameters and one in forty a random oversampling
            // choice, so both change mid-stream.
            if (random.nextInt (4) == 0)
                randomiseParameters();
            if (random.nextInt (40) == 0)
                host.set ("Oversampling", static_cast<float> (random.nextInt (3)));
            process (n, true);
            checkOutput (n, true);
            done += n;
        }

        // Bypassed: after the 30 ms crossfade and any oversampling switch, the output is the input
        // delayed by the latency that the host has been told.
        host.set ("Bypass", 1.0f);
        // Puts back the configured choice after the random switches; the 50 ms run below covers
        // this switch and the bypass crossfade, checked for finite output only.
        host.set ("Oversampling", static_cast<float> (config.choice));
        for (int done = 0; done < static_cast<int> (config.rate * 0.05);)
        {
            const int n = nextBlockSize();
            process (n, false);
            checkOutput (n, false);
            done += n;
        }

        // The alignment check below uses this latency, so it must equal the signal chain's own
        // figure.
        const int latency = host->getLatencySamples();
        ASSERT_EQ (latency, host.chain().getReportedLatency()) << describe();
        const int n = 4096;
        process (n, false);
        // Index of this block's first input in the history. Output sample i must equal the input
        // latency samples earlier: with latency 64 and i = 0, history[historyStart - 64].
        const int historyStart = static_cast<int> (history[0].size()) - n;
        for (int ch = 0; ch < config.channels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), history[(size_t) ch][(size_t) (historyStart + i - latency)])
                    << describe() << " bypass sample " << i;

        // Sums every processBlock call of both phases, so a single allocation anywhere fails the
        // run.
        EXPECT_EQ (allocations, 0u) << describe();
    }

private:
    std::string describe() const
    {
        return std::to_string (config.rate) + " Hz, choice " + std::to_string (config.choice) + ", "
             + std::to_string (config.channels) + " ch";
    }

    // Equal odds of a tiny block (1..16), a typical one (1..512), any size up to 8192, or exactly
    // 8192.
    int nextBlockSize()
    {
        switch (random.nextInt (4))
        {
            case 0: return 1 + random.nextInt (16);
            case 1: return 1 + random.nextInt (512);
            case 2: return 1 + random.nextInt (8192);
            default: return 8192;
        }
    }

    // ClipMode covers all ten modes, the Mid and Side volumes reach down to -61 dB, and the
    // low-pass stays at 5 Hz or above.
    void randomiseParameters()
    {
        host.set ("Drive", 100.0f * random.nextFloat());
        host.set ("ClipMode", static_cast<float> (random.nextInt (10)));
        host.set ("Input", -24.0f + 48.0f * random.nextFloat());
        host.set ("MidVolume", -61.0f + 73.0f * random.nextFloat());
        host.set ("SideVolume", -61.0f + 73.0f * random.nextFloat());
        host.set ("MSPostClip", static_cast<float> (random.nextInt (2)));
        host.set ("DualMono", static_cast<float> (random.nextInt (2)));
        host.set ("SafeLimiterMode", static_cast<float> (random.nextInt (3)));
        host.set ("OutputHPF", 500.0f * random.nextFloat());
        host.set ("OutputLPF", 5.0f + 19995.0f * random.nextFloat());
    }

    void process (int n, bool allowInsane)
    {
        // Storage is reused when it is large enough; this happens before the counted scope either
        // way.
        buffer.setSize (config.channels, n, false, false, true);
        for (int ch = 0; ch < config.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                // The second channel is scaled by 0.7 so the two channels differ.
                float x = (random.nextFloat() * 2.0f - 1.0f) * (ch == 0 ? 1.0f : 0.7f);
                // About one sample in 20000 of the processed phase is NaN or 1e6; the bypass phase
                // passes false, so its input is always ordinary.
                if (allowInsane && random.nextInt (20000) == 0)
                    x = random.nextBool() ? std::numeric_limits<float>::quiet_NaN() : 1.0e6f;
                buffer.setSample (ch, i, x);
                // Samples that isSaneSample rejects are stored as 0, so the bypass comparison
                // never expects a NaN.
                history[(size_t) ch].push_back (chain::isSaneSample (x) ? x : 0.0f);
            }

        juce::MidiBuffer midi;
        {
            // Only processBlock is counted; filling the buffer and pushing onto history allocate
            // outside this scope.
            ScopedAllocationCounter counter;
            host->processBlock (buffer, midi);
            allocations += static_cast<std::size_t> (counter.getCount());
        }
        host->handleMessageThreadPoll(); // the message thread's side of the latency hand-off
    }

    void checkOutput (int n, bool boundedByCeiling)
    {
        // Finite output is required in both phases; the ceiling only while processing, since
        // bypass passes input peaks up to 1 whatever the ceiling.
        for (int ch = 0; ch < config.channels; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float y = buffer.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y)) << describe();
                if (boundedByCeiling)
                {
                    ASSERT_LE (std::abs (y), ceiling * (1.0f + 1.0e-5f)) << describe() << " ceiling " << ceilingDb;
                }
            }
    }

    Configuration config;
    HostedProcessor host;
    juce::Random random;
    juce::AudioBuffer<float> buffer;
    // Sized for the largest layout; only the first config.channels vectors are filled.
    std::vector<float> history[2];
    float ceilingDb = 0.0f, ceiling = 1.0f;
    std::size_t allocations = 0;
};

// The counter below is what makes the no-allocation check meaningful.
TEST (ChainStress, AllocationCounterSeesThisThreadOnly)
{
    // The other thread waits for go, which is set only after the counter exists, so its allocation
    // happens inside the counter's lifetime and must still not be counted.
    std::atomic<bool> go { false };
    std::thread other ([&go] {
        while (! go.load())
            std::this_thread::yield();
        auto elsewhere = std::make_unique<int> (2);
    });

    ScopedAllocationCounter counter;
    go = true;
    auto own = std::make_unique<int> (1);
    other.join();
    // Only own's allocation on this thread counts, giving 1.
    EXPECT_EQ (counter.getCount(), 1);
}

// JUCE's HeapBlock and C code allocate through the malloc family; those count as well.
TEST (ChainStress, AllocationCounterSeesTheMallocFamily)
{
    ScopedAllocationCounter counter;
    void* p = std::malloc (16);
    p = std::realloc (p, 4096);
    std::free (p);
    juce::HeapBlock<float> block (64);
    block.realloc (1024);
    // Four counted calls: malloc, realloc, the HeapBlock's allocation and its realloc; an expected
    // 4 leaves no count for free.
    EXPECT_EQ (counter.getCount(), 4);
}

// Every rate, oversampling choice and layout with random parameters and block sizes: finite output,
// never above the ceiling (output gain 0 dB), no allocation in processBlock, and a bypass that is
// exactly latency-aligned.
TEST (ChainStress, RandomParametersAndBlockSizes)
{
    juce::int64 seed = 20261214;
    // 4 rates × 3 choices × 2 layouts make 24 runs, each with the next seed.
    for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (int choice = 0; choice < 3; ++choice)
            for (int channels : { 1, 2 })
            {
                RandomRun run ({ rate, choice, channels }, ++seed);
                run.runAndCheck();
                // An ASSERT failure only leaves runAndCheck, so the grid is stopped here to keep
                // one broken setting from reporting 24 times.
                if (HasFatalFailure())
                    return;
            }
}
} // namespace
