#include "editor/GRLedBar.h"
#include "editor/PeakLedBar.h"
#include "processor/PluginProcessor.h"

#include "tests/unit/ChainTestSupport.h"
#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace
{
// Meter values as the audio thread would leave them; the test sets them per tick.
struct FakeMeterSource final : MeterSource
{
    float peak[2] { -100.0f, -100.0f };
    float gainReduction[2] { 0.0f, 0.0f };
    int counter = 0;
    int playState = 2;
    int outputChannels = 2;
    float blockMs = 512.0f / 48.0f;

    float getPeakDb (int channel) const noexcept override { return peak[channel]; }
    float getGainReductionDb (int channel) const noexcept override { return gainReduction[channel]; }
    int getMeterUpdateCounter() const noexcept override { return counter; }
    int getHostPlayState() const noexcept override { return playState; }
    int getNumOutputChannels() const noexcept override { return outputChannels; }
    float getLastBlockDurationMs() const noexcept override { return blockMs; }
};

// The project clock, stepped by hand; every rig alive at once shares the one installed, and
// rigs ticked in step move it on once per tick.
std::shared_ptr<vantorelli::test::ManualClock> sharedClock()
{
    static std::weak_ptr<vantorelli::test::ManualClock> current;
    auto clock = current.lock();
    if (clock == nullptr)
    {
        clock = std::make_shared<vantorelli::test::ManualClock>();
        current = clock;
    }
    return clock;
}

template <typename Meter>
struct MeterRig
{
    std::shared_ptr<vantorelli::test::ManualClock> clock = sharedClock();
    double ownTimeMs = clock->now();
    FakeMeterSource* source;
    Meter meter;

    MeterRig() : MeterRig (std::make_unique<FakeMeterSource>()) {}

    explicit MeterRig (std::unique_ptr<FakeMeterSource> fake) : source (fake.get()), meter (std::move (fake))
    {
        meter.stopTimer(); // the test ticks by hand
        meter.setSize (48, 272);
    }

    // One 16 ms tick with the audio thread running (the counter moves); returns whether it
    // repainted.
    bool tick() { ++source->counter; return idleTick(); }
    bool idleTick()
    {
        ownTimeMs += LedMeter::tickMs;
        if (ownTimeMs > clock->now())
            clock->advance (ownTimeMs - clock->now());
        return meter.advance();
    }

    void settle (int ticks = 120) { for (int i = 0; i < ticks; ++i) tick(); }

    void setBoth (float (FakeMeterSource::*field)[2], float value) { (source->*field)[0] = (source->*field)[1] = value; }
};

float level (const LedMeter& m, int channel, int led) { return m.getLedLevel (channel, led); }

TEST (EditorMeters, GainReductionLightsFromTheTopWithAPartialLed)
{
    MeterRig<GRLedBar> rig;
    rig.setBoth (&FakeMeterSource::gainReduction, -3.5f);
    rig.settle();

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i <= 3; ++i)
            EXPECT_FLOAT_EQ (level (rig.meter, channel, i), 1.0f) << i;
        EXPECT_NEAR (level (rig.meter, channel, 4), 0.4743f, 0.001f); // half way from -3 to -4 dB
        for (int i = 5; i < LedMeter::numLeds; ++i)
            EXPECT_FLOAT_EQ (level (rig.meter, channel, i), 0.0f) << i;
    }
}

TEST (EditorMeters, PeakLightsFromTheBottomWithAPartialLed)
{
    MeterRig<PeakLedBar> rig;
    rig.source->peak[0] = -20.0f;
    rig.source->peak[1] = -0.2f;
    rig.settle();

    for (int i = 0; i <= 7; ++i)
        EXPECT_FLOAT_EQ (level (rig.meter, 0, i), 1.0f) << i;
    EXPECT_NEAR (level (rig.meter, 0, 8), 0.4743f, 0.001f); // half way from -22 to -18 dB
    EXPECT_FLOAT_EQ (level (rig.meter, 0, 9), 0.0f);

    for (int i = 0; i < LedMeter::numLeds; ++i)
        EXPECT_FLOAT_EQ (level (rig.meter, 1, i), 1.0f) << i;
}

TEST (EditorMeters, PartialLedBelowTheCurveFloorStaysOff)
{
    MeterRig<GRLedBar> rig;
    rig.setBoth (&FakeMeterSource::gainReduction, -3.1f); // f = 0.1: smoothstep 0.028 < 0.08
    rig.settle();
    EXPECT_FLOAT_EQ (level (rig.meter, 0, 3), 1.0f);
    EXPECT_FLOAT_EQ (level (rig.meter, 0, 4), 0.0f);
}

TEST (EditorMeters, LedsFadeUpFasterThanDown)
{
    MeterRig<GRLedBar> rig;
    rig.meter.setReleaseDbPerTick (3.0f); // the display returns to 0 dB in one tick
    rig.setBoth (&FakeMeterSource::gainReduction, -1.0f);
    EXPECT_TRUE (rig.tick());
    EXPECT_NEAR (level (rig.meter, 0, 0), 0.45f, 1.0e-6f);
    EXPECT_NEAR (level (rig.meter, 1, 1), 0.45f, 1.0e-6f);
    rig.settle();

    rig.setBoth (&FakeMeterSource::gainReduction, 0.0f);
    EXPECT_TRUE (rig.tick());
    EXPECT_NEAR (level (rig.meter, 0, 0), 0.85f, 1.0e-6f);
    EXPECT_NEAR (level (rig.meter, 1, 1), 0.85f, 1.0e-6f);
}

TEST (EditorMeters, GainReductionReleasesAtItsRateAndPeakFalls)
{
    MeterRig<GRLedBar> gr;
    gr.setBoth (&FakeMeterSource::gainReduction, -12.0f);
    gr.tick();
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (0), -12.0f); // reduction shows at once

    gr.setBoth (&FakeMeterSource::gainReduction, 0.0f);
    int ticks = 0;
    while (gr.meter.getDisplayedDb (0) < 0.0f && ticks < 100)
    {
        gr.tick();
        ++ticks;
    }
    EXPECT_EQ (ticks, 30);

    gr.meter.setReleaseDbPerTick (2.0f);
    gr.setBoth (&FakeMeterSource::gainReduction, -12.0f);
    gr.tick();
    gr.setBoth (&FakeMeterSource::gainReduction, 0.0f);
    gr.tick();
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (1), -10.0f);

    MeterRig<PeakLedBar> peak;
    peak.setBoth (&FakeMeterSource::peak, -6.0f);
    peak.tick();
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -6.0f); // peaks show at once
    peak.setBoth (&FakeMeterSource::peak, -60.0f);
    peak.tick();
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -7.3125f);
    peak.setBoth (&FakeMeterSource::peak, 12.0f);
    peak.tick();
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), 6.0f); // clamped to +6
}

TEST (EditorMeters, AnIdleAudioThreadClearsBothMeters)
{
    MeterRig<GRLedBar> gr;
    MeterRig<PeakLedBar> peak;
    gr.setBoth (&FakeMeterSource::gainReduction, -12.0f);
    peak.setBoth (&FakeMeterSource::peak, -3.0f);
    gr.tick();
    peak.tick();

    // Five ticks without a counter change still show the held values.
    for (int i = 0; i < 5; ++i)
    {
        gr.idleTick();
        peak.idleTick();
    }
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (0), -12.0f);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -3.0f);

    // The sixth takes them as silence: release and fall at their rates, down to rest.
    gr.idleTick();
    peak.idleTick();
    EXPECT_NEAR (gr.meter.getDisplayedDb (0), -11.6f, 1.0e-5f);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (1), -3.0f - 1.3125f);

    for (int i = 0; i < 100; ++i)
    {
        gr.idleTick();
        peak.idleTick();
    }
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (0), 0.0f);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -100.0f);

    // The audio thread comes back: the values show again at once.
    gr.tick();
    peak.tick();
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (0), -12.0f);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -3.0f);
}

// A host running 8,192-sample blocks at 44.1 kHz delivers values every 186 ms, about twelve
// ticks apart: the meters hold them in between and only clear two blocks after the last one.
TEST (EditorMeters, LongHostBlocksKeepTheMetersLitBetweenValues)
{
    MeterRig<GRLedBar> gr;
    MeterRig<PeakLedBar> peak;
    const double blockMs = 8192.0 * 1000.0 / 44100.0;
    for (auto* source : { gr.source, peak.source })
        source->blockMs = (float) blockMs;
    gr.setBoth (&FakeMeterSource::gainReduction, -12.0f);
    peak.setBoth (&FakeMeterSource::peak, -3.0f);

    // Ten seconds of playing: a block's values land whenever its time has come.
    double nextBlockMs = 0.0, elapsedMs = 0.0;
    for (int n = 0; n < 625; ++n, elapsedMs += LedMeter::tickMs)
    {
        if (elapsedMs >= nextBlockMs)
        {
            ++gr.source->counter;
            ++peak.source->counter;
            nextBlockMs += blockMs;
        }

        gr.idleTick();
        peak.idleTick();
        ASSERT_FLOAT_EQ (gr.meter.getDisplayedDb (0), -12.0f) << "tick " << n;
        ASSERT_FLOAT_EQ (peak.meter.getDisplayedDb (1), -3.0f) << "tick " << n;
    }

    // The audio thread stops: nothing changes until two blocks have passed without values.
    const auto lastValueMs = nextBlockMs - blockMs;
    while (elapsedMs + LedMeter::tickMs < lastValueMs + 2.0 * blockMs)
    {
        gr.idleTick();
        peak.idleTick();
        elapsedMs += LedMeter::tickMs;
        ASSERT_FLOAT_EQ (gr.meter.getDisplayedDb (0), -12.0f) << elapsedMs - lastValueMs << " ms after the last block";
    }

    for (int n = 0; n < 3; ++n)
    {
        gr.idleTick();
        peak.idleTick();
    }
    EXPECT_GT (gr.meter.getDisplayedDb (0), -12.0f) << "releasing";
    EXPECT_LT (peak.meter.getDisplayedDb (0), -3.0f) << "falling";
}

TEST (EditorMeters, StoppedTransportHidesGainReductionOnly)
{
    MeterRig<GRLedBar> gr;
    MeterRig<PeakLedBar> peak;
    for (auto* source : { gr.source, peak.source })
    {
        source->playState = 1;
        source->gainReduction[0] = source->gainReduction[1] = -6.0f;
        source->peak[0] = source->peak[1] = -3.0f;
    }
    gr.settle();
    peak.settle();
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (0), 0.0f);
    EXPECT_FLOAT_EQ (level (gr.meter, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -3.0f);

    gr.source->playState = 0; // no position at all: the value is shown
    gr.tick();
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (0), -6.0f);
}

TEST (EditorMeters, MonoOutputShowsTheLeftValueInBothColumns)
{
    MeterRig<GRLedBar> gr;
    MeterRig<PeakLedBar> peak;
    for (auto* source : { gr.source, peak.source })
    {
        source->outputChannels = 1;
        source->gainReduction[0] = -6.0f;
        source->gainReduction[1] = -20.0f;
        source->peak[0] = -10.0f;
        source->peak[1] = -1.0f;
    }
    gr.tick();
    peak.tick();
    EXPECT_FLOAT_EQ (gr.meter.getDisplayedDb (1), -6.0f);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (1), -10.0f);
}

TEST (EditorMeters, NoRepaintOnceSettled)
{
    MeterRig<GRLedBar> rig;
    rig.setBoth (&FakeMeterSource::gainReduction, -7.0f);
    EXPECT_TRUE (rig.tick());
    rig.settle (60);

    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (rig.tick()) << i;

    rig.source->gainReduction[1] = -9.0f; // one column moves
    EXPECT_TRUE (rig.tick());
}

// What the screen shows of each LED when the meter repaints only the LEDs it asks for, against
// a repaint of the whole meter on every tick that moved: both must show the same at all times.
TEST (EditorMeters, RepaintingChangedLedsShowsWhatAWholeRepaintWould)
{
    MeterRig<PeakLedBar> rig;
    using Screen = std::array<std::array<int, LedMeter::numLeds>, 2>;
    Screen partial {}, whole {};
    const auto shown = [&] (int c, int i) { return juce::roundToInt (juce::jlimit (0.0f, 1.0f, level (rig.meter, c, i)) * 255.0f) * (level (rig.meter, c, i) > 0.001f ? 1 : 0); };

    int partialArea = 0, wholeArea = 0;

    for (int n = 0; n < 400; ++n)
    {
        // A level that swings, jumps and rests, on both channels apart.
        rig.source->peak[0] = n % 97 < 60 ? -40.0f + 38.0f * std::sin ((float) n * 0.21f) : -100.0f;
        rig.source->peak[1] = n % 50 < 25 ? -12.5f : -3.2f;

        if (! rig.tick())
            continue;

        const auto area = rig.meter.repaintChangedLeds();

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < LedMeter::numLeds; ++i)
            {
                whole[(size_t) c][(size_t) i] = shown (c, i);
                if (area.intersects (rig.meter.getLedBounds (c, i).getSmallestIntegerContainer()))
                    partial[(size_t) c][(size_t) i] = shown (c, i);
            }

        for (auto& r : area)
            partialArea += r.getWidth() * r.getHeight();
        wholeArea += rig.meter.getWidth() * rig.meter.getHeight();

        ASSERT_EQ (partial, whole) << n;
    }

    EXPECT_LT (partialArea * 3, wholeArea); // and it paints far less
}

// A meter that sleeps while at rest and is woken by its owner's tick must go through exactly the
// states of one that ticks all the time.
template <typename Meter>
void expectSleepingMeterMatchesTickingOne()
{
    MeterRig<Meter> ticking, sleeping;
    sleeping.meter.setSleepWhenIdle (true);
    int sleptTicks = 0;

    for (int n = 0; n < 600; ++n)
    {
        ticking.clock->advance (LedMeter::tickMs);

        // Bursts of audio with idle stretches between them, then a stopped transport.
        const bool audioRunning = (n % 200) < 70;
        const float value = -30.0f + 25.0f * std::sin ((float) n * 0.3f);

        for (auto* source : { ticking.source, sleeping.source })
        {
            source->peak[0] = source->peak[1] = value;
            source->gainReduction[0] = source->gainReduction[1] = juce::jmin (0.0f, value / 3.0f);
            source->playState = n > 450 ? 1 : 2;
            if (audioRunning)
                ++source->counter;
        }

        ticking.meter.timerCallback();

        if (sleeping.meter.isAsleep())
        {
            ++sleptTicks;
            sleeping.meter.wakeIfCounterMoved();
        }
        else
        {
            sleeping.meter.timerCallback();
        }

        for (int c = 0; c < 2; ++c)
        {
            ASSERT_EQ (ticking.meter.getDisplayedDb (c), sleeping.meter.getDisplayedDb (c)) << n;
            for (int i = 0; i < LedMeter::numLeds; ++i)
                ASSERT_EQ (level (ticking.meter, c, i), level (sleeping.meter, c, i)) << n << " " << i;
        }
    }

    EXPECT_GT (sleptTicks, 100); // it does sleep through the idle stretches
    EXPECT_FALSE (ticking.meter.isAsleep());
}

TEST (EditorMeters, SleepingWhileAtRestKeepsTheBallisticsExact)
{
    expectSleepingMeterMatchesTickingOne<GRLedBar>();
    expectSleepingMeterMatchesTickingOne<PeakLedBar>();
}

TEST (EditorMeters, ReleaseRateIsKeptInRange)
{
    MeterRig<GRLedBar> rig;
    EXPECT_FLOAT_EQ (rig.meter.getReleaseDbPerTick(), 0.4f);

    for (const auto& [set, stored] : { std::pair { 0.0f, 0.01f }, { 10.0f, 3.0f }, { -1.0f, 0.01f }, { 1.5f, 1.5f } })
    {
        rig.meter.setReleaseDbPerTick (set);
        EXPECT_FLOAT_EQ (rig.meter.getReleaseDbPerTick(), stored) << set;
    }
}

TEST (EditorMeters, LayoutAndResizeReset)
{
    MeterRig<GRLedBar> gr;
    MeterRig<PeakLedBar> peak;

    const auto grTop = gr.meter.getLedBounds (0, 0);
    EXPECT_NEAR (grTop.getWidth(), 17.0f * 270.0f / 276.0f, 1.0e-4f);
    EXPECT_NEAR (grTop.getY(), 1.0f, 1.0e-4f);
    EXPECT_NEAR (gr.meter.getLedBounds (0, 1).getY() - grTop.getBottom(), 1.5f * 270.0f / 276.0f, 1.0e-4f);
    EXPECT_NEAR (gr.meter.getLedBounds (0, 14).getBottom(), 271.0f, 1.0e-3f);
    EXPECT_NEAR (gr.meter.getLedBounds (1, 0).getX() - grTop.getRight(), 1.5f * 270.0f / 276.0f, 1.0e-4f);
    EXPECT_NEAR (grTop.getX() + gr.meter.getLedBounds (1, 0).getRight(), 48.0f, 1.0e-4f); // centred
    EXPECT_FLOAT_EQ (peak.meter.getLedBounds (0, 14).getY(), grTop.getY()); // peak LED 0 is the bottom one
    EXPECT_FLOAT_EQ (peak.meter.getLedBounds (0, 0).getY(), gr.meter.getLedBounds (0, 14).getY());

    peak.setBoth (&FakeMeterSource::peak, 0.0f);
    peak.settle();
    peak.meter.setSize (24, 136);
    EXPECT_FLOAT_EQ (peak.meter.getDisplayedDb (0), -100.0f);
    EXPECT_FLOAT_EQ (level (peak.meter, 0, 0), 0.0f);
    EXPECT_NEAR (peak.meter.getLedBounds (0, 0).getWidth(), 17.0f * 134.0f / 276.0f, 1.0e-4f);
}

TEST (EditorMeters, PaintsLitColoursPerLed)
{
    MeterRig<PeakLedBar> rig;
    rig.setBoth (&FakeMeterSource::peak, 6.0f);
    rig.settle();
    const auto lit = vantorelli::test::renderComponent (rig.meter);

    const std::pair<int, juce::uint32> cases[] = { { 0, 0xFFE8E4D6 }, { 10, 0xFFE8E4D6 }, { 11, 0xFFE5AC15 },
                                                   { 13, 0xFFE5AC15 }, { 14, 0xFF8E232F } };
    for (const auto& [led, colour] : cases)
    {
        const auto centre = rig.meter.getLedBounds (1, led).getCentre().toInt();
        EXPECT_EQ (lit.getPixelAt (centre.x, centre.y).getARGB(), colour) << led;
    }

    MeterRig<GRLedBar> dark;
    const auto unlit = vantorelli::test::renderComponent (dark.meter);
    const auto centre = dark.meter.getLedBounds (0, 7).getCentre().toInt();
    EXPECT_EQ (unlit.getPixelAt (centre.x, centre.y).getAlpha(), 0xE6);
    EXPECT_EQ (unlit.getPixelAt (0, 0).getAlpha(), 0) << "nothing outside the LEDs";
}

TEST (EditorMeters, ReadTheProcessorsMeterValues)
{
    VantorelliAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    PeakLedBar peak (processor);
    peak.stopTimer();
    peak.setSize (48, 272);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                buffer.setSample (channel, n, 0.5f * std::sin (0.05f * (float) n));
        processor.processBlock (buffer, midi);
    }

    peak.advance();
    EXPECT_NEAR (peak.getDisplayedDb (0), processor.getPeakDb (0), 1.0e-4f);
    EXPECT_NEAR (peak.getDisplayedDb (1), processor.getPeakDb (1), 1.0e-4f);
    EXPECT_GT (peak.getDisplayedDb (0), -12.0f);
    processor.releaseResources();
}

// The duration the meters wait on is the processor's own measure of the host's last block, in
// milliseconds, whatever the rate and however the block compares with the size announced.
TEST (EditorMeters, TheProcessorReportsTheLastHostBlockInMilliseconds)
{
    struct Case
    {
        const char* name;
        double rate;
        int announced, delivered;
    };
    const Case cases[] = {
        { "8,192 samples at 44.1 kHz", 44100.0, 8192, 8192 },
        { "512 samples at 48 kHz", 48000.0, 512, 512 },
        { "a shorter block than announced", 96000.0, 1024, 100 },
        { "a longer block than announced, split inside", 22050.0, 512, 20000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vantorelli::test::HostedProcessor host;
        host.prepare (c.rate, c.announced);

        juce::AudioBuffer<float> buffer (2, c.delivered);
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < c.delivered; ++n)
                buffer.setSample (channel, n, 0.5f * std::sin (0.05f * (float) n));
        host.process (buffer);

        const auto expectedMs = (float) (1000.0 * c.delivered / c.rate);
        EXPECT_NEAR (host->getLastBlockDurationMs(), expectedMs, expectedMs * 1.0e-6f);
    }
}

// A host running 8,192-sample blocks at 44.1 kHz through the real processor: both meters show
// its values all the way to the next block, and only let go two blocks after the last one.
TEST (EditorMeters, MetersOfARealProcessorHoldBetweenLongBlocks)
{
    vantorelli::test::ManualClock clock;
    constexpr double rate = 44100.0;
    constexpr int blockSize = 8192;
    constexpr double blockMs = 1000.0 * blockSize / rate;

    vantorelli::test::HostedProcessor host;
    host.prepare (rate, blockSize);
    auto& processor = *host;
    GRLedBar gr (processor);
    PeakLedBar peak (processor);
    for (LedMeter* meter : { static_cast<LedMeter*> (&gr), static_cast<LedMeter*> (&peak) })
    {
        meter->stopTimer(); // ticked by hand, with the clock
        meter->setSize (48, 272);
    }

    // A loud sine the clipper reduces: both meters have something to show.
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto playBlock = [&]
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int n = 0; n < blockSize; ++n)
                buffer.setSample (channel, n, 2.0f * std::sin (0.05f * (float) n));
        host.process (buffer);
    };
    const auto tick = [&]
    {
        clock.advance (LedMeter::tickMs);
        gr.advance();
        peak.advance();
    };

    playBlock();
    ASSERT_LT (processor.getGainReductionDb (0), -1.0f);

    // Three seconds: a block whenever its time has come, the meters ticking every 16 ms.
    double elapsedMs = 0.0, lastBlockMs = 0.0;
    for (int n = 0; n < 188; ++n, elapsedMs += LedMeter::tickMs)
    {
        if (elapsedMs >= lastBlockMs + blockMs)
        {
            lastBlockMs += blockMs;
            playBlock();
        }

        tick();
        ASSERT_FLOAT_EQ (peak.getDisplayedDb (0), processor.getPeakDb (0)) << elapsedMs - lastBlockMs << " ms after a block";
        ASSERT_LE (gr.getDisplayedDb (0), processor.getGainReductionDb (0) + GRLedBar::defaultReleaseDbPerTick)
            << elapsedMs - lastBlockMs << " ms after a block";
    }

    // The host stops: the values hold until two blocks have gone by without one, then go.
    const auto heldPeak = peak.getDisplayedDb (0);
    for (; elapsedMs + LedMeter::tickMs < lastBlockMs + 2.0 * blockMs; elapsedMs += LedMeter::tickMs)
    {
        tick();
        ASSERT_FLOAT_EQ (peak.getDisplayedDb (0), heldPeak) << elapsedMs - lastBlockMs << " ms after the last block";
    }

    for (int n = 0; n < 3; ++n)
        tick();
    EXPECT_LT (peak.getDisplayedDb (0), heldPeak) << "falling";
    EXPECT_GT (gr.getDisplayedDb (0), processor.getGainReductionDb (0)) << "releasing";
}
} // namespace
