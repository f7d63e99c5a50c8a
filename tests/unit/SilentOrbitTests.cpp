#include "dsp/SilentOrbit.h"
#include "dsp/TptFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// A state that circles is moved on by counting its phase once the cycle is known; resuming must give
// the very bits that running every step gives, whatever the lead-in, the cycle length and the
// pattern of steps asked for.
namespace vantorelli::test
{
namespace
{
struct Counter
{
    std::int32_t value;
};

// Counts up to `lead`, then circles through [lead, lead + cycle).
struct CountStep
{
    std::int32_t lead, cycle;
    void operator() (Counter& c) const noexcept
    {
        c.value = c.value + 1 < lead ? c.value + 1 : lead + (c.value + 1 - lead) % cycle;
    }
};

template <typename State, typename Step, int snapshots, int spacing>
void expectSameAsEveryStep (SilentOrbit<State, snapshots, spacing>& orbit, State start, Step step, std::uint32_t seed,
                            bool expectCycle)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> length (1, 3000);
    State skipped = start, full = start;
    for (int call = 0; call < 400; ++call)
    {
        const int n = length (random);
        orbit.advance (skipped, n, step);
        for (int i = 0; i < n; ++i)
            step (full);

        // Now and then the owner needs the state: it resumes, and the search starts again.
        if (call % 97 == 96 && call < 300)
        {
            orbit.resume (skipped, step);
            ASSERT_EQ (std::memcmp (&skipped, &full, sizeof (State)), 0) << "call " << call;
        }
    }
    EXPECT_EQ (orbit.knowsCycle(), expectCycle);
    orbit.resume (skipped, step);
    EXPECT_EQ (std::memcmp (&skipped, &full, sizeof (State)), 0);
    EXPECT_FALSE (orbit.isPending());
}
} // namespace

TEST (SilentOrbit, ResumingGivesTheBitsOfEveryStep)
{
    // Fixed point, short and long cycles with and without a lead-in, the longest cycle it keeps
    // (8 snapshots 512 steps apart), and longer ones (never found: the state runs step by step).
    for (const auto& c : { CountStep { 0, 1 }, CountStep { 5000, 1 }, CountStep { 0, 7 }, CountStep { 3, 4096 },
                           CountStep { 20000, 4096 }, CountStep { 0, 4097 }, CountStep { 12345, 31488 } })
    {
        SilentOrbit<Counter, 8, 512> orbit;
        expectSameAsEveryStep (orbit, Counter { 0 }, c, static_cast<std::uint32_t> (c.cycle), c.cycle <= 4096);
        if (::testing::Test::HasFailure())
            FAIL() << "lead " << c.lead << " cycle " << c.cycle;
    }
}

// The case it exists for: a 20 kHz low-pass at 48 kHz fed zeros circles near the flush-to-zero
// threshold (31,488 samples round) instead of settling.
TEST (SilentOrbit, FollowsALowPassCirclingOnSilence)
{
    juce::ScopedNoDenormals noDenormals;
    TptFilter lowPass;
    lowPass.setType (TptFilter::Type::lowpass);
    lowPass.setResonance (0.707f);
    lowPass.prepare (48000.0);
    lowPass.setCutoffFrequency (20000.0f);
    std::mt19937 random (5);
    std::uniform_real_distribution<float> level (-1.0f, 1.0f);
    for (int i = 0; i < 1000; ++i)
        lowPass.processSample (level (random));

    auto step = [lowPass] (TptFilter::State& s) mutable {
        lowPass.setState (s);
        lowPass.processSample (0.0f);
        s = lowPass.getState();
    };
    SilentOrbit<TptFilter::State> orbit;
    expectSameAsEveryStep (orbit, lowPass.getState(), step, 11u, true);
    EXPECT_EQ (orbit.getCycleLength(), 0); // resumed: forgotten

    // What it learns is a true cycle, not a fixed point: the state comes back after that many steps,
    // and not after one.
    TptFilter::State s = lowPass.getState();
    orbit.advance (s, 400000, step);
    const auto cycle = orbit.getCycleLength();
    ASSERT_GT (cycle, 1);
    orbit.resume (s, step);
    TptFilter::State once = s, around = s;
    step (once);
    for (std::int64_t i = 0; i < cycle; ++i)
        step (around);
    EXPECT_NE (std::memcmp (&once, &s, sizeof s), 0);
    EXPECT_EQ (std::memcmp (&around, &s, sizeof s), 0);
}
} // namespace vantorelli::test
