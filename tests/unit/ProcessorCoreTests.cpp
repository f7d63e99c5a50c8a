/*
 * Tests the processor's fixed host-facing answers, bus layouts, resting meters, and the poller
 * that merges pending work into one callback per timer tick. The fixture drives that poller by
 * hand to check two things: the oversampling write-back, which runs only when the pending flag is
 * set, and the quiet window, whose end is kept on a wrapping 32-bit millisecond clock read through
 * an override.
 */
#include "tests/unit/ProcessorTestAccess.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// Builds a layout of exactly one input bus and one output bus, the shape each layout check below
// uses.
Layout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

TEST (ProcessorCore, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    VantorelliAudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (mono, mono)));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (makeLayout (stereo, stereo)));

    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (mono, stereo)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (stereo, mono)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (juce::AudioChannelSet::disabled(), stereo)));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (makeLayout (juce::AudioChannelSet::create5point1(),
                                                                   juce::AudioChannelSet::create5point1())));
}

TEST (ProcessorCore, FixedAnswers)
{
    VantorelliAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "VANTORELLI");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);

    // Program changes and renames are ignored: there is one program, index 0, and every name, in
    // range or not, is empty.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int index : { -1, 0, 1, 100 })
        EXPECT_EQ (processor.getProgramName (index), "");

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorCore, FreshProcessorReportsRestingMeters)
{
    VantorelliAudioProcessor processor;

    // Channels 2 and -1 lie outside a stereo layout yet still report the resting values, -100 dB
    // peak and no gain reduction.
    for (int channel : { 0, 1, 2, -1 })
    {
        EXPECT_EQ (processor.getPeakDb (channel), -100.0f);
        EXPECT_EQ (processor.getGainReductionDb (channel), 0.0f);
    }
    EXPECT_EQ (processor.getMeterUpdateCounter(), 0);
    EXPECT_EQ (processor.getHostPlayState(), 0);
    EXPECT_FALSE (processor.isHostTransportRunning());
    EXPECT_FALSE (processor.hasHostPosition());
    EXPECT_TRUE (processor.getPoller().isTimerRunning());
}

//==============================================================================
TEST (MessageThreadPoller, RunsOnceForAnyNumberOfFlagsBetweenTicks)
{
    int calls = 0;
    norvix::rt::MessageThreadPoller poller ([&calls] { ++calls; });

    poller.timerCallback();
    EXPECT_EQ (calls, 0);

    // Three flags before one tick give one call, and the second tick finds nothing pending.
    poller.setPending();
    poller.setPending();
    poller.setPending();
    poller.timerCallback();
    poller.timerCallback();
    EXPECT_EQ (calls, 1);

    poller.setPending();
    // Clearing withdraws a set flag, so the tick runs nothing.
    poller.clearPending();
    poller.timerCallback();
    EXPECT_EQ (calls, 1);
}

TEST (MessageThreadPoller, AFlagSetDuringTheCallbackIsSeenByTheNextTick)
{
    int calls = 0;
    norvix::rt::MessageThreadPoller* self = nullptr;
    // self is read only when the callback runs, after it is assigned on the next line; the first
    // call sets the flag again.
    norvix::rt::MessageThreadPoller poller ([&] { if (++calls == 1) self->setPending(); });
    self = &poller;

    poller.setPending();
    poller.timerCallback();
    poller.timerCallback();
    poller.timerCallback();
    // The flag set inside the first callback makes the second tick run again; the third tick finds
    // it clear, giving two calls.
    EXPECT_EQ (calls, 2);
}

//==============================================================================
class ProcessorPollTest : public ::testing::Test
{
protected:
    // Resets the clock override so a faked clock cannot leak into later tests.
    void TearDown() override { norvix::platform::setClockOverride ({}); }

    void poll() { processor.getPoller().timerCallback(); }

    // Normalised parameter value: choices 0, 1 and 2 read as 0, 0.5 and 1.
    float oversamplingValue() { return processor.parameters.getParameter ("Oversampling")->getValue(); }

    VantorelliAudioProcessor processor;
};

TEST_F (ProcessorPollTest, WriteBackClampsTheChoiceAndNeedsThePendingFlag)
{
    // Out-of-range choices are clamped: 7 becomes 2 (1.0) and -3 becomes 0 (0.0).
    const std::pair<int, float> cases[] = { { 1, 0.5f }, { 7, 1.0f }, { -3, 0.0f }, { 2, 1.0f } };

    for (const auto& [choice, expected] : cases)
    {
        VantorelliProcessorTestAccess::requestOversamplingWriteBack (processor, choice);
        poll();
        EXPECT_FLOAT_EQ (oversamplingValue(), expected) << "choice " << choice;
    }

    // A request without the pending flag waits.
    VantorelliProcessorTestAccess::requestOversamplingWriteBack (processor, 1);
    processor.getPoller().clearPending();
    poll();
    // Still 1.0 from the last case, choice 2, until the flag is set again.
    EXPECT_FLOAT_EQ (oversamplingValue(), 1.0f);

    processor.getPoller().setPending();
    poll();
    EXPECT_FLOAT_EQ (oversamplingValue(), 0.5f);
}

TEST_F (ProcessorPollTest, QuietWindowSurvivesTheCounterWrap)
{
    std::uint32_t now = 0xFFFFFFFFu - 295u; // 2^32 - 296
    norvix::platform::setClockOverride ({ [&now] { return now; }, [&now] { return static_cast<double> (now); } });

    EXPECT_FALSE (processor.isInQuietWindow());
    // 296 ms reach the wrap and 4 more pass it: the end is 4, and every time from the start up to
    // 3 is inside.
    EXPECT_EQ (processor.startQuietWindow (300), 4u);
    EXPECT_EQ (VantorelliProcessorTestAccess::quietUntil (processor), 4u);

    for (std::uint32_t t : { 0xFFFFFFFFu - 295u, 0xFFFFFFFFu, 0u, 3u })
    {
        now = t;
        EXPECT_TRUE (processor.isInQuietWindow()) << t;
    }
    now = 4;
    EXPECT_FALSE (processor.isInQuietWindow());

    // After clearing, no time on the clock, early, late or halfway round, is inside a window.
    processor.clearQuietWindow();
    for (std::uint32_t t : { 0u, 1u, 0x80000000u, 0xFFFFFFFFu })
    {
        now = t;
        EXPECT_FALSE (processor.isInQuietWindow()) << t;
    }

    now = 1000;
    // A zero or negative length returns the current time as the end, and the window is not open.
    EXPECT_EQ (processor.startQuietWindow (0), 1000u);
    EXPECT_EQ (processor.startQuietWindow (-5), 1000u);
    EXPECT_FALSE (processor.isInQuietWindow());
}

TEST_F (ProcessorPollTest, StateChangeCounterOnlyGrowsAndFlagsThePoller)
{
    const auto before = processor.getStateChangeCounter();
    processor.getPoller().clearPending();

    // One bump adds exactly one and sets the poller's pending flag.
    processor.bumpStateChangeCounter();
    EXPECT_EQ (processor.getStateChangeCounter(), before + 1);
    EXPECT_TRUE (processor.getPoller().isPending());
}

TEST (TimeComparison, SurvivesTheWrap)
{
    EXPECT_TRUE (VantorelliAudioProcessor::isTimeBefore (1, 2));
    EXPECT_FALSE (VantorelliAudioProcessor::isTimeBefore (2, 2));
    // 0xFFFFFFF0 lies 21 ticks before 5 across the wrap, so it counts as earlier despite its
    // larger value.
    EXPECT_TRUE (VantorelliAudioProcessor::isTimeBefore (0xFFFFFFF0u, 5));
    EXPECT_FALSE (VantorelliAudioProcessor::isTimeBefore (5, 0xFFFFFFF0u));
}
} // namespace
