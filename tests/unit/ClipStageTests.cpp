/*
 * Drives ClipStage the way the signal chain does, through ClipRig. The rig holds the stage with
 * its DspTuning and per-host-sample ceiling and drive vectors, and hands them to processClipStage
 * with the oversampled rate and factor. Most tests build the expected output by hand and compare
 * sample by sample, often bit for bit. The pieces are BiquadSection high-passes at the same
 * frequencies, the envelope's attack and release constants, and the drive, wet and trim law.
 * Others check the state reported back and what each of the two resets clears. The last tests
 * sweep every mode, drive, rate and layout, and compare the AVX2 kernels with the sample-by-sample
 * path.
 */
#include "dsp/ClipStage.h"
#include "dsp/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using namespace vantorelli;

// The host block limit the rig prepares for: the ceiling and drive vectors are this long, and a
// call for more host samples is refused.
constexpr int maxHostSamples = 8192;

// Modes whose mode DC block is active; the other six have it faded out, which the zero-drive test
// relies on.
bool isDcBlocked (int mode) { return mode == 4 || mode == 5 || mode == 6 || mode == 9; }

// A clip stage with its tuning and per-sample controls, driven the way the chain drives it.
struct ClipRig
{
    // The stage runs at the oversampled rate, host rate × factor: 48 kHz at factor 2 prepares it
    // for 96 kHz. Ceiling and drive default to 1 for every host sample.
    ClipRig (float hostRate, int oversampling, int clipMode)
        : rate (hostRate * (float) oversampling), factor (oversampling), mode (clipMode)
    {
        stage.prepare (rate, maxHostSamples, mode);
        ceiling.assign (maxHostSamples, 1.0f);
        drive.assign (maxHostSamples, 1.0f);
    }

    void setDrive (float d) { std::fill (drive.begin(), drive.end(), d); }
    void setCeiling (float c) { std::fill (ceiling.begin(), ceiling.end(), c); }

    // Clears the shaper state as the chain does on a mode change; the next process call passes the
    // new mode to processClipStage.
    void changeMode (int newMode)
    {
        mode = newMode;
        stage.resetShaperState();
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        // The host sample count is the buffer length divided by the factor, so a buffer must hold
        // a whole number of host samples. Each side's gain reduction in dB is written into
        // reductionDb.
        stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), rate, factor, buffer.getNumSamples() / factor,
                                ceiling, drive, mode, dualMono, tuning, &reductionDb[0], &reductionDb[1]);
    }

    ClipStage stage;
    DspTuning tuning;
    std::vector<float> ceiling, drive;
    float rate;
    int factor;
    int mode;
    bool dualMono = false;
    // 1 dB lies outside the -60..0 range the tests expect after a call, so a value left unwritten
    // fails them.
    float reductionDb[2] { 1.0f, 1.0f };
};

// A sine at cyclesPerSample cycles per sample plus a DC offset, with each channel's phase advanced
// by ch radians so channels differ. Amplitude 0 with cyclesPerSample 0 gives a constant.
juce::AudioBuffer<float> makeSignal (int channels, int samples, float amplitude, float offset, float cyclesPerSample)
{
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, offset + amplitude * std::sin (2.0f * juce::MathConstants<float>::pi * cyclesPerSample * (float) i + (float) ch));

    return buffer;
}

// Bit-exact equality of the first count samples of every channel.
::testing::AssertionResult sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int count)
{
    // Takes its channel count from a; b must have at least as many channels.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < count; ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return ::testing::AssertionFailure() << "channel " << ch << " sample " << i << ": "
                                                     << a.getSample (ch, i) << " vs " << b.getSample (ch, i);

    return ::testing::AssertionSuccess();
}

TEST (ClipStage, SlewSpacingFollowsTheRate)
{
    // Spacing doubles at 88.2 and again at 176.4 kHz and stops at 4. The scale is rate / (spacing
    // × 44100): 96 kHz gives 96000 / 88200 ≈ 1.088. A rate of 0 gives spacing 1 and scale 0.
    const struct { float rate; int spacing; } cases[] = {
        { 44100.0f, 1 }, { 48000.0f, 1 }, { 88200.0f, 2 }, { 96000.0f, 2 }, { 176400.0f, 4 }, { 192000.0f, 4 },
        { 384000.0f, 4 }, { 10000.0f, 1 }, { 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        const auto s = SlewSpacing::forRate (c.rate);
        EXPECT_EQ (s.spacing, c.spacing) << c.rate;
        EXPECT_FLOAT_EQ (s.scale, c.rate / ((float) c.spacing * 44100.0f)) << c.rate;
    }

    // A full-scale step at 48 kHz has a slope of 2 x 48000 / 44100 per sample.
    EXPECT_FLOAT_EQ (2.0f * SlewSpacing::forRate (48000.0f).scale, 2.0f * 48000.0f / 44100.0f);
}

TEST (ClipStage, SlewRingHoldsTheLastSpacingSamplesAtHighRates)
{
    // At 96 kHz and factor 1 the spacing is 2, so the slope ring holds two samples per channel.
    ClipRig rig (96000.0f, 1, 0);
    juce::AudioBuffer<float> buffer (2, 5);

    for (int i = 0; i < 5; ++i)
    {
        buffer.setSample (0, i, 0.1f * (float) (i + 1));
        buffer.setSample (1, i, -0.1f * (float) (i + 1));
    }

    // Drive shaping is off so that only the slope bookkeeping is exercised.
    rig.tuning.setDriveShapingEnabled (false);
    rig.process (buffer);
    const auto& st = rig.stage.getState();
    // Writes go to slots 0, 1, 0, 1, 0, so the next index is 1; slot 0 holds the fifth input, 0.5,
    // and slot 1 the fourth, 0.4.
    EXPECT_EQ (st.slewHistoryIndex, 1); // five samples into a ring of two
    EXPECT_FLOAT_EQ (st.slewHistory[0][0], 0.5f);
    EXPECT_FLOAT_EQ (st.slewHistory[0][1], 0.4f);
    EXPECT_FLOAT_EQ (st.slewHistory[1][0], -0.5f);
    EXPECT_FLOAT_EQ (st.previousSample[0], 0.5f);
}

// Without drive, or with DRIVE off, every mode is the input through the mode DC block, clamped to the
// ceiling: untouched for the modes whose block is faded out, through the 15 Hz high-pass for the others.
TEST (ClipStage, ZeroDriveAndDriveOffLeaveOnlyTheModeDcBlockAndTheCeiling)
{
    for (int mode = 0; mode < 10; ++mode)
        for (bool driveOff : { false, true })
        {
            ClipRig rig (48000.0f, 1, mode);
            rig.setDrive (driveOff ? 1.0f : 0.0f);
            rig.tuning.setDriveShapingEnabled (! driveOff);
            // At zero drive a 0.7 sine on a 0.1 offset peaks at 0.8, under the ceiling; with DRIVE
            // off the peak of 1.7 makes the clamp act.
            const float amplitude = driveOff ? 1.6f : 0.7f;
            auto buffer = makeSignal (1, 2048, amplitude, 0.1f, 0.003f);
            const auto input = buffer;
            rig.process (buffer);

            BiquadSection dcBlock;
            dcBlock.designHighPass (48000.0f, 15.0f, 0.707f);

            double smallestRatio = 1.0;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = input.getSample (0, i);
                const float blocked = isDcBlocked (mode) ? dcBlock.processSample (x) : x;

                // The worst clamp ratio sets the expected reduction: a peak of 1.7 held at 1 gives
                // 20 log10(1 / 1.7) ≈ -4.6 dB. With no clamping the ratio stays 1, which is 0 dB.
                if (std::abs (x) > 1.0f)
                    smallestRatio = std::min (smallestRatio, std::abs (std::clamp (blocked, -1.0f, 1.0f)) / (double) std::abs (x));

                // Modes without the block must match bit for bit; the blocked ones are allowed
                // filter rounding of 1e-7.
                ASSERT_NEAR (buffer.getSample (0, i), std::clamp (blocked, -1.0f, 1.0f), isDcBlocked (mode) ? 1e-7 : 0.0)
                    << "mode " << mode << " sample " << i;
            }

            EXPECT_NEAR (rig.reductionDb[0], 20.0 * std::log10 (smallestRatio), 1e-4) << mode;
            // The rig is mono, and a mono block copies the left figure into the right.
            EXPECT_EQ (rig.reductionDb[1], rig.reductionDb[0]);
        }
}

// Undriven samples come out the same whether or not other samples of the call are driven.
TEST (ClipStage, UndrivenSamplesDoNotDependOnTheRestOfTheCall)
{
    // Two of the blocked modes and two of the unblocked ones.
    for (int mode : { 0, 3, 4, 9 })
    {
        ClipRig idle (48000.0f, 2, mode), mixed (48000.0f, 2, mode);
        idle.setDrive (0.0f);
        mixed.setDrive (0.0f);
        // Drive starts at host sample 100, which is oversampled sample 200 at factor 2, so the
        // first 200 samples of each channel must be identical.
        std::fill (mixed.drive.begin() + 100, mixed.drive.end(), 0.9f);

        auto a = makeSignal (2, 400, 1.4f, 0.05f, 0.004f);
        auto b = a;
        idle.process (a);
        mixed.process (b);
        EXPECT_TRUE (sameSamples (a, b, 200)) << "mode " << mode;

        // The last sample must differ, showing the later drive did take effect.
        EXPECT_NE (a.getSample (0, 399), b.getSample (0, 399));
    }
}

TEST (ClipStage, FullDriveSettlesToPushedCurveWetMixAndTrim)
{
    // Hard on a constant input: the tone bells pass DC, so the output settles to
    // (x + (Y - x) wet) x 10^(D x trim / 20) with Y = clamp(x (1 + U push)).
    const struct { float drive, wet, U; float offsetDb; float input; } cases[] = {
        { 1.0f, 1.0f, 1.0f, 0.0f, 0.5f },      // pushed into the clamp: Y = 1
        { 0.25f, 0.225f, 0.14f, 0.0f, 0.5f },  // Drive 50 %
        { 1.0f, 1.0f, 1.0f, 2.0f, 0.1f },      // with a trim offset, below the clamp
    };

    for (const auto& c : cases)
    {
        ClipRig rig (44100.0f, 1, 0);
        rig.setDrive (c.drive);
        rig.tuning.setModeTrimOffsetDb (0, c.offsetDb);
        // 8192 constant samples give the tone bells and any smoothing time to settle before the
        // last sample is read.
        auto buffer = makeSignal (2, 8192, 0.0f, c.input, 0.0f);
        rig.process (buffer);

        // The push is 2.5 at U 1: a 0.5 input becomes 1.75 and is held at 1. With wet 1 and trim
        // -4.7 dB the output settles near 0.582. The offset case gives 0.35 × 10^(-2.7 / 20) ≈
        // 0.256.
        const double Y = std::min (1.0, (double) c.input * (1.0 + c.U * 2.5));
        const double trimDb = (double) c.wet * (-4.7 + c.offsetDb);
        const double expected = (c.input + (Y - c.input) * c.wet) * std::pow (10.0, trimDb / 20.0);
        EXPECT_NEAR (buffer.getSample (0, 8191), expected, 1e-5) << c.drive;
        EXPECT_NEAR (buffer.getSample (1, 8191), expected, 1e-5) << c.drive;
    }
}

TEST (ClipStage, StereoMismatchDrivesLeftHarderAndRightSofter)
{
    ClipRig rig (44100.0f, 1, 0);
    rig.tuning.setStereoMismatch (0.05f);
    auto buffer = makeSignal (2, 8192, 0.0f, 0.1f, 0.0f);
    rig.process (buffer);
    const double trim = std::pow (10.0, -4.7 / 20.0);
    // A mismatch of 0.05 scales left by 1.05 and right by 0.95 before the 3.5× push: 0.1 × 1.05 ×
    // 3.5 = 0.3675, below the clamp.
    EXPECT_NEAR (buffer.getSample (0, 8191), 0.1 * 1.05 * 3.5 * trim, 1e-5);
    EXPECT_NEAR (buffer.getSample (1, 8191), 0.1 * 0.95 * 3.5 * trim, 1e-5);
}

TEST (ClipStage, GainReductionMeasuresOnlyPeaksAboveTheCeiling)
{
    for (int mode = 0; mode < 10; ++mode)
    {
        ClipRig rig (48000.0f, 2, mode);
        // A 0.9 sine at the default full drive, under a ceiling of 1, must report exactly 0 dB in
        // every mode.
        auto buffer = makeSignal (2, 4096, 0.9f, 0.0f, 0.01f);
        rig.process (buffer);
        EXPECT_EQ (rig.reductionDb[0], 0.0f) << mode;
        EXPECT_EQ (rig.reductionDb[1], 0.0f) << mode;
    }

    // DRIVE off, Hard: a constant 2 under a ceiling of 1 (or 1 under 0.5) is halved: -6.02 dB.
    for (float ceiling : { 1.0f, 0.5f })
    {
        ClipRig rig (48000.0f, 1, 0);
        rig.tuning.setDriveShapingEnabled (false);
        rig.setCeiling (ceiling);
        auto buffer = makeSignal (1, 64, 0.0f, 2.0f * ceiling, 0.0f);
        rig.process (buffer);
        EXPECT_NEAR (rig.reductionDb[0], 20.0 * std::log10 (0.5), 1e-5);
        EXPECT_EQ (rig.reductionDb[1], rig.reductionDb[0]); // a mono block copies left into right
        // The same figure appears in the stage's clipGainReductionDb and in its state's
        // lastGainReductionDb, including the right slot of a mono block.
        EXPECT_EQ (rig.stage.clipGainReductionDb[0], rig.reductionDb[0]);
        EXPECT_EQ (rig.stage.getState().lastGainReductionDb[1], rig.reductionDb[0]);
        EXPECT_EQ (buffer.getSample (0, 63), ceiling);
    }
}

TEST (ClipStage, CeilingAtMinusInfinityIsHeldAtATenMillionth)
{
    ClipRig rig (48000.0f, 1, 3);
    // A linear ceiling of 0 is raised to 1e-7, so the output stays finite and tiny.
    rig.setCeiling (0.0f);
    auto buffer = makeSignal (2, 512, 1.0f, 0.0f, 0.01f);
    rig.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            ASSERT_LE (std::abs (buffer.getSample (ch, i)), 1.0e-7f);
        }

    // A unit peak held at 1e-7 would be -140 dB; the report stops at -60.
    EXPECT_EQ (rig.reductionDb[0], -60.0f);
    EXPECT_EQ (rig.reductionDb[1], -60.0f);
}

TEST (ClipStage, LinkedStereoSharesOneEnvelopeAndDualMonoSplitsIt)
{
    // A 2 ms attack at 48 kHz: exp(-1/96) ≈ 0.9896.
    const float attack = std::exp (-1.0f / (48000.0f * 0.002f));
    const int n = 200;

    for (bool dualMono : { false, true })
    {
        ClipRig rig (48000.0f, 1, 0);
        rig.dualMono = dualMono;
        juce::AudioBuffer<float> buffer (2, n);
        buffer.clear();

        for (int i = 0; i < n; ++i)
            buffer.setSample (0, i, 1.0f);

        rig.process (buffer);
        // After n samples of a constant level the envelope reaches level × (1 - attack^n).
        const double rise = 1.0 - std::pow ((double) attack, n);
        const auto& st = rig.stage.getState();
        // Linked, one level drawn from both channels is shared: left 1 and right 0 give sqrt((1 +
        // 0) / 2) ≈ 0.707 on each. Dual mono follows each channel alone, so left rises toward 1
        // and right stays 0.
        EXPECT_NEAR (st.envelope[0], (dualMono ? 1.0 : std::sqrt (0.5)) * rise, 1e-5);
        EXPECT_NEAR (st.envelope[1], (dualMono ? 0.0 : std::sqrt (0.5)) * rise, 1e-5);
    }

    // The envelope falls with the 80 ms release.
    ClipRig rig (48000.0f, 1, 0);
    juce::AudioBuffer<float> mono (1, 1);
    mono.setSample (0, 0, 1.0f);
    rig.process (mono);
    const float peak = rig.stage.getState().envelope[0];
    // One unit sample from rest gives 1 - attack ≈ 0.0104.
    EXPECT_FLOAT_EQ (peak, 1.0f - attack);
    mono.setSample (0, 0, 0.0f);
    rig.process (mono);
    // One silent sample multiplies the envelope by the 80 ms release coefficient, exp(-1/3840).
    EXPECT_FLOAT_EQ (rig.stage.getState().envelope[0], std::exp (-1.0f / (48000.0f * 0.08f)) * peak);
    EXPECT_EQ (rig.stage.getState().envelope[1], 0.0f); // a mono block leaves the right envelope alone
}

// The mode DC block on its own: DRIVE off makes the shaper the block itself.
struct DcBlockTransition
{
    int from, to;
    // A fade-in goes from a mode without the block to one with it, a fade-out the other way. A
    // crossfade moves between two blocked modes, onto a second bank that starts from rest.
    enum Kind { fadeIn, crossfade, fadeOut } kind;
};

TEST (ClipStage, ModeDcBlockFadesAndCrossfadesBetweenModes)
{
    const DcBlockTransition transitions[] = {
        { 0, 4, DcBlockTransition::fadeIn }, { 4, 5, DcBlockTransition::crossfade }, { 5, 0, DcBlockTransition::fadeOut },
    };
    const float rate = 48000.0f;
    // At 48 kHz, 30 ms is 1440 samples and 4 ms is 192.
    const int fadeSteps = 1440;     // 30 ms
    const int crossfadeSteps = 192; // 4 ms

    for (const auto& t : transitions)
    {
        ClipRig rig (rate, 1, t.from);
        rig.tuning.setDriveShapingEnabled (false);
        auto before = makeSignal (1, 1000, 0.2f, 0.3f, 0.0005f);
        auto after = makeSignal (1, 2000, 0.2f, 0.3f, 0.0007f);
        const auto input = after;

        // activeBank models the bank already running; freshBank models the second bank, which
        // starts from rest at the mode change.
        BiquadSection activeBank, freshBank;
        activeBank.designHighPass (rate, 15.0f, 0.707f);
        freshBank.designHighPass (rate, 15.0f, 0.707f);

        for (int i = 0; i < before.getNumSamples(); ++i)
            activeBank.processSample (before.getSample (0, i)); // the block runs in every mode

        rig.process (before);
        rig.changeMode (t.to);
        rig.process (after);

        // The ramps are linear smoothed values: a fixed float step added per sample, exact at the end.
        const bool crossfade = t.kind == DcBlockTransition::crossfade;
        const int steps = crossfade ? crossfadeSteps : fadeSteps;
        const float start = t.kind == DcBlockTransition::fadeOut ? 1.0f : 0.0f;
        // A fade-out runs from 1 down to 0 in steps of -1/1440; a fade-in or crossfade runs from 0
        // up to 1.
        const float step = (1.0f - 2.0f * start) / (float) steps;
        float ramp = start;

        for (int i = 0; i < after.getNumSamples(); ++i)
        {
            const float x = input.getSample (0, i);
            float a = activeBank.processSample (x);
            // The ramp adds its step each sample and snaps to its end value at sample steps - 1,
            // as a linear smoothed value does.
            ramp = i + 1 >= steps ? 1.0f - start : ramp + step;
            float enable = 1.0f;

            if (crossfade)
            {
                const float b = freshBank.processSample (x);
                // The crossfade blends from the old bank's output to the fresh bank's, then uses
                // the fresh bank alone.
                a = i < crossfadeSteps ? a + (b - a) * ramp : b;
            }
            else
            {
                // A fade scales how much of the block's effect, a - x, is applied.
                enable = ramp;
            }

            ASSERT_NEAR (after.getSample (0, i), x + (a - x) * enable, 2e-6) << t.from << " -> " << t.to << " at " << i;
        }

        EXPECT_FALSE (rig.stage.getModeDcBlock().dcBankCrossfading);
        // Only a crossfade switches to the other bank.
        EXPECT_EQ (rig.stage.getModeDcBlock().activeDcBank, t.kind == DcBlockTransition::crossfade ? 1 : 0);
    }
}

TEST (ClipStage, PreAndPostLowCutsFollowTheTuningValues)
{
    const float rate = 48000.0f;
    ClipRig rig (rate, 1, 0);
    rig.tuning.setDriveShapingEnabled (false);

    auto check = [&] (float preHz, float postHz)
    {
        rig.tuning.setPreClipHighPassHz (preHz);
        rig.tuning.setPostClipHighPassHz (postHz);
        // The reset forces both low cuts to be designed again from the new tuning values.
        rig.stage.resetClipStage (rate, 0);
        auto buffer = makeSignal (1, 1024, 0.4f, 0.2f, 0.002f);
        const auto input = buffer;
        rig.process (buffer);

        BiquadSection pre, post;
        // Each cut is designed at no less than 5 Hz, and anything below 4.999 Hz counts as off.
        pre.designHighPass (rate, std::max (preHz, 5.0f), 0.707f);
        post.designHighPass (rate, std::max (postHz, 5.0f), 0.707f);

        for (int i = 0; i < 1024; ++i)
        {
            float y = input.getSample (0, i);
            y = preHz >= 4.999f ? pre.processSample (y) : y;
            // The clamp sits between the two cuts, and again after the post cut; the comparison is
            // bit for bit.
            y = std::clamp (y, -1.0f, 1.0f);
            y = postHz >= 4.999f ? post.processSample (y) : y;
            ASSERT_EQ (buffer.getSample (0, i), std::clamp (y, -1.0f, 1.0f)) << preHz << " " << postHz << " at " << i;
        }
    };

    check (0.0f, 0.0f);
    check (120.0f, 0.0f);
    check (4.0f, 300.0f); // 4 Hz is off
    check (5.0f, 500.0f);
}

TEST (ClipStage, ToneFiltersFollowTheDriveEveryThirtyTwoHostSamples)
{
    // Mode 8 at 48 kHz × 2: the tone filters run at 96 kHz, the cache's rate.
    ClipRig rig (48000.0f, 2, 8);

    // Drive ramps from 0 to 0.99 over the first 100 host samples and stays 1 after them.
    for (int j = 0; j < 100; ++j)
        rig.drive[(size_t) j] = (float) j / 100.0f;

    auto buffer = makeSignal (2, 200, 0.5f, 0.0f, 0.01f);
    rig.process (buffer);

    // Updates at host samples 0, 32, 64 and 96: the last one used the drive of sample 96.
    const auto& cache = rig.stage.getToneFilters().cache;
    // The last update, at host sample 96, used drive 0.96.
    EXPECT_FLOAT_EQ (cache.gainA, 2.0f * 3.2f * driveEqCurve (0.96f));
    EXPECT_FLOAT_EQ (cache.gainB, 2.0f * 2.8f * driveEqCurve (0.96f));
    EXPECT_EQ (cache.rate, 96000.0f);
}

TEST (ClipStage, MalformedCallsLeaveTheBlockUntouched)
{
    ClipRig rig (48000.0f, 2, 1);
    auto buffer = makeSignal (2, 256, 2.0f, 0.0f, 0.01f);
    const auto input = buffer;
    auto same = [&] { return sameSamples (buffer, input, 256); };
    const std::vector<float> shortVector (10, 1.0f);

    // Each call is malformed one way, and all of them must leave the buffer as it was. This one
    // has a ceiling vector of 10 values for 128 host samples; the null reduction pointers are
    // accepted.
    rig.stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), 96000.0f, 2, 128, shortVector, rig.drive, 1, false, rig.tuning, nullptr, nullptr);
    EXPECT_TRUE (same());
    // 129 host samples × 2 needs 258 samples, more than the buffer's 256.
    rig.stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), 96000.0f, 2, 129, rig.ceiling, rig.drive, 1, false, rig.tuning, nullptr, nullptr);
    EXPECT_TRUE (same()); // the block is shorter than factor x host samples
    // Zero host samples.
    rig.stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), 96000.0f, 2, 0, rig.ceiling, rig.drive, 1, false, rig.tuning, nullptr, nullptr);
    EXPECT_TRUE (same());
    // One host sample more than the prepared 8192.
    rig.stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), 96000.0f, 2, maxHostSamples + 1, rig.ceiling, rig.drive, 1, false, rig.tuning, nullptr, nullptr);
    EXPECT_TRUE (same());
    // An oversampling factor of 0.
    rig.stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), 96000.0f, 0, 128, rig.ceiling, rig.drive, 1, false, rig.tuning, nullptr, nullptr);
    EXPECT_TRUE (same());
    rig.stage.processClipStage (juce::dsp::AudioBlock<float> (buffer), 96000.0f, 128, 2, rig.ceiling, rig.drive, 1, false, rig.tuning, nullptr, nullptr);
    EXPECT_TRUE (same()); // no oversampling factor beyond 16
}

// After insane input has poisoned every filter and memory, a clip-stage reset gives exactly the
// output of a freshly prepared stage.
TEST (ClipStage, ResetAfterNonFiniteInputRestoresAFreshStage)
{
    for (int mode = 0; mode < 10; ++mode)
    {
        ClipRig poisoned (44100.0f, 2, mode), fresh (44100.0f, 2, mode);
        // Both rigs get identical tuning and drive, so after the reset only the poisoning differs.
        poisoned.tuning.setPreClipHighPassHz (40.0f);
        poisoned.tuning.setPostClipHighPassHz (40.0f);
        fresh.tuning.setPreClipHighPassHz (40.0f);
        fresh.tuning.setPostClipHighPassHz (40.0f);
        poisoned.setDrive (0.8f);
        fresh.setDrive (0.8f);

        auto bad = makeSignal (2, 256, 1.5f, 0.0f, 0.02f);
        bad.setSample (0, 17, std::numeric_limits<float>::quiet_NaN());
        bad.setSample (1, 40, std::numeric_limits<float>::infinity());
        poisoned.process (bad);
        // 88200 is the rig's own rate, 44.1 kHz × 2; the reset also zeroes the reported gain
        // reduction.
        poisoned.stage.resetClipStage (88200.0f, mode);
        EXPECT_EQ (poisoned.stage.clipGainReductionDb[0], 0.0f);

        auto a = makeSignal (2, 512, 1.5f, 0.0f, 0.013f);
        auto b = a;
        poisoned.process (a);
        fresh.process (b);
        // Bit-exact equality shows that no NaN or infinity survived in any filter or memory.
        EXPECT_TRUE (sameSamples (a, b, 512)) << "mode " << mode;
    }
}

TEST (ClipStage, ShaperResetClearsModeMemoriesButKeepsTheDetector)
{
    ClipRig rig (96000.0f, 1, 3);
    auto buffer = makeSignal (2, 300, 1.3f, 0.2f, 0.01f);
    rig.process (buffer);
    const float envelope = rig.stage.getState().envelope[0];
    // Mode 3's low-pass memory must hold something before the reset for the test to mean anything.
    ASSERT_NE (rig.stage.getState().modeState[0][3][lowPassState], 0.0f);

    rig.stage.resetShaperState();
    const auto& st = rig.stage.getState();

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (st.previousSample[ch], 0.0f);

        for (float v : st.slewHistory[ch])
            EXPECT_EQ (v, 0.0f);

        for (const auto& mode : st.modeState[ch])
            for (float v : mode)
                EXPECT_EQ (v, 0.0f);

        // Tone filter states are zeroed and their designs dropped, so they are designed afresh.
        EXPECT_EQ (rig.stage.getToneFilters().modeBellA[(size_t) ch].s1, 0.0);
        EXPECT_EQ (rig.stage.getToneFilters().tapeLowPass[(size_t) ch].designTag, BiquadSection::none);
    }

    EXPECT_EQ (st.slewHistoryIndex, 0);
    // A cache rate of -1 forces the next call to rebuild the tone filter coefficients.
    EXPECT_EQ (rig.stage.getToneFilters().cache.rate, -1.0f);
    // The envelope survives a shaper reset unchanged.
    EXPECT_EQ (st.envelope[0], envelope);

    // The clip-stage reset also clears the detector and forces the low cuts to be designed again.
    rig.stage.resetClipStage (96000.0f, 3);
    EXPECT_EQ (rig.stage.getState().envelope[0], 0.0f);
    EXPECT_EQ (rig.stage.getPreClipHighPass (1).designTag, BiquadSection::none);
    rig.process (buffer);
    // The next call designs the pre cut again at the rig's rate.
    EXPECT_EQ (rig.stage.getPreClipHighPass (1).designTag, BiquadSection::highPass);
    EXPECT_EQ (rig.stage.getPostClipHighPass (0).designRate, 96000.0f);
}

TEST (ClipStage, EveryModeDriveRateAndLayoutStaysFiniteUnderTheCeiling)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-4.0f, 4.0f);
    // Host rate and factor pairs include a 22.05 kHz host and oversampled rates up to 192 kHz.
    const struct { float hostRate; int factor; } rates[] = { { 44100.0f, 1 }, { 48000.0f, 2 }, { 48000.0f, 4 }, { 96000.0f, 2 }, { 192000.0f, 1 }, { 22050.0f, 1 } };

    for (int mode = 0; mode < 10; ++mode)
        for (float drive : { 0.0f, 0.1f, 0.25f, 0.6f, 1.0f })
            for (const auto& r : rates)
                for (int layout = 0; layout < 3; ++layout) // mono, linked stereo, dual mono
                {
                    ClipRig rig (r.hostRate, r.factor, mode);
                    rig.dualMono = layout == 2;
                    rig.setDrive (drive);
                    // Mono, linked and dual mono get ceilings of 1, 0.5 and 0.03.
                    const float ceiling = layout == 0 ? 1.0f : (layout == 1 ? 0.5f : 0.03f);
                    rig.setCeiling (ceiling);

                    if (mode % 2 == 1) // voicing at its extremes
                    {
                        rig.tuning.setSaturationPush (8.0f);
                        rig.tuning.setStereoMismatch (0.05f);
                        rig.tuning.setTransientAmount (4.0f);
                        rig.tuning.setRectifierAmount (0.5f);
                        rig.tuning.setExciterAmount (1.0f);
                        rig.tuning.setPreClipHighPassHz (500.0f);
                        rig.tuning.setPostClipHighPassHz (500.0f);
                        rig.tuning.setModeTrimDb (mode, 6.0f);
                        rig.tuning.setModeTrimOffsetDb (mode, 6.0f);
                        rig.tuning.setModeEqScale (mode, 5.0f);
                    }

                    juce::AudioBuffer<float> buffer (layout == 0 ? 1 : 2, 256 * r.factor);

                    for (int block = 0; block < 3; ++block)
                    {
                        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                            for (int i = 0; i < buffer.getNumSamples(); ++i)
                                buffer.setSample (ch, i, (i / 50) % 2 == 0 ? noise (random) : 4.0f * std::sin (0.3f * (float) i));

                        rig.process (buffer);

                        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                            for (int i = 0; i < buffer.getNumSamples(); ++i)
                            {
                                const float y = buffer.getSample (ch, i);
                                // No tolerance: every sample must be finite and no larger than the
                                // ceiling.
                                ASSERT_TRUE (std::isfinite (y) && std::abs (y) <= ceiling)
                                    << "mode " << mode << " drive " << drive << " rate " << r.hostRate << "x" << r.factor << " layout " << layout;
                            }

                        // Reported reduction must stay between -60 and 0 dB, on both sides.
                        ASSERT_TRUE (rig.reductionDb[0] >= -60.0f && rig.reductionDb[0] <= 0.0f);
                        ASSERT_TRUE (rig.reductionDb[1] >= -60.0f && rig.reductionDb[1] <= 0.0f);
                    }
                }
}

// The wide kernels (AVX2) against the sample-by-sample path, where the render hashes do not reach:
// pre and post low cuts on, each linking, the slope spaced over 1, 2 and 4 samples, the voicing
// switches off and on.
TEST (ClipStage, WideKernelsGiveTheSampleBySampleBitsWithLowCutsAndEitherLinking)
{
    if (! cpuHasAvx2())
        GTEST_SKIP() << "this CPU has no AVX2";

    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.5f, 1.5f);
    juce::AudioBuffer<float> input (2, 300 * 4);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (ch, i, (i / 90) % 3 == 0 ? 0.2f * std::sin (0.05f * (float) i) : noise (random));

    const auto run = [&input] (bool wide, int mode, int factor, bool dualMono, bool voicing) {
        // The flag is off only while the rig is built and prepared, then restored; the comparison
        // relies on the kernel choice being fixed at prepare.
        allowWideKernels (wide);
        ClipRig rig (48000.0f, factor, mode);
        allowWideKernels (true);
        rig.dualMono = dualMono;
        rig.setDrive (0.7f);
        rig.setCeiling (0.8f);
        rig.tuning.setPreClipHighPassHz (120.0f);
        rig.tuning.setPostClipHighPassHz (40.0f);
        rig.tuning.setMemoryEnabled (voicing);
        rig.tuning.setStaticBiasEnabled (voicing);
        rig.tuning.setDynamicBiasEnabled (voicing);
        rig.tuning.setTransientEnabled (voicing);
        rig.tuning.setSlewEnabled (voicing);
        rig.tuning.setExciterAmount (voicing ? 1.0f : 0.0f);
        rig.tuning.setRectifierAmount (voicing ? 0.5f : 0.0f);

        // 300 host samples run as three calls of 100, so state carries across call boundaries on
        // both paths.
        juce::AudioBuffer<float> output (2, 300 * factor);
        juce::AudioBuffer<float> block (2, 100 * factor);

        for (int start = 0; start < output.getNumSamples(); start += block.getNumSamples())
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, block.getNumSamples());

            rig.process (block);

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, start, block, ch, 0, block.getNumSamples());
        }

        return output;
    };

    for (int mode = 0; mode < 10; ++mode)
        for (int factor : { 1, 2, 4 })
            for (bool dualMono : { false, true })
                for (bool voicing : { false, true })
                    EXPECT_TRUE (sameSamples (run (true, mode, factor, dualMono, voicing), run (false, mode, factor, dualMono, voicing),
                                              300 * factor))
                        << "mode " << mode << " x" << factor << (dualMono ? " dual mono" : " linked") << (voicing ? "" : " voicing off");
}
} // namespace
