/*
 * Finishes each processed sub-block: a safety limiter driven by enable and release ramps, a
 * latency-match delay, delta listening that subtracts an aligned dry signal, the processed/bypass
 * mix with sanitising and peak meters, and the fault handlers that fade out, reset and fade back
 * in. runStereoSafetyAndLatencyMatch and runFusedOutputStages fold several of these stages into
 * one per-sample pass. They use compile-time flags so that each combination of stages gets its own
 * loop with the same arithmetic as the separate stages. The stages share the safety gains, the
 * ramps, the stuck-output detectors and delayedDry, which the delta and bypass delay lines each
 * overwrite just before their own reader uses it. Meter values leave through relaxed atomics in
 * outlets together with a counter bumped on every publish.
 */
#include "dsp/SignalChain.h"

#include "dsp/ChainMath.h"
#include "dsp/SafetyLimiter.h"

#include <cmath>

// The last stages of a processed sub-block (safety limiter, latency matching, delta listening,
// bypass mix and meters) and the chain's defences against its own faults.
namespace vantorelli
{
namespace
{
// A ramp whose current and target values are both at or below this counts as switched off, so
// residues just above zero do not keep the limiter running.
constexpr float kRampOff = 0.000001f;

// Reads a ramp either sample by sample or, when it is at rest, as a constant that is skipped by the
// block length afterwards.
struct RampReader
{
    juce::SmoothedValue<float>& ramp;
    // Sampled once at construction: a ramp at rest stays read as a constant for the whole block.
    bool moving = ramp.isSmoothing();

    // At rest the current value is returned without advancing the ramp; finish then advances it by
    // the whole block in a single skip.
    float next() noexcept { return moving ? ramp.getNextValue() : ramp.getCurrentValue(); }
    void finish (int numSamples) noexcept
    {
        // A moving ramp has already been advanced once per next() call, so skipping it here as
        // well would move it on twice.
        if (! moving)
            ramp.skip (numSamples);
    }
};

} // namespace

//==============================================================================
void SignalChain::applySafetyLimiter (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();

    // Off now and staying off for this block: the ramps still advance by the block length, and the
    // held gains return to unity so a later switch-on starts from no reduction.
    if (safetyEnableRamp.getCurrentValue() <= kRampOff && safetyEnableRamp.getTargetValue() <= kRampOff)
    {
        safetyEnableRamp.skip (n);
        safetyReleaseRamp.skip (n);
        std::fill (safetyChannelGains.begin(), safetyChannelGains.end(), 1.0f);
        safetyLinkedGain = 1.0f;
        return;
    }

    // Per sample, the enable ramp feeds the last argument of safety::apply and the release ramp
    // the last argument of safety::nextGain.
    RampReader wet { safetyEnableRamp };
    RampReader release { safetyReleaseRamp };
    float* left = block.getWritePointer (0);

    // Stereo: one gain, driven by the larger of the two absolute samples, scales both channels;
    // channels beyond the second are left untouched.
    if (block.getNumChannels() >= 2)
    {
        float* right = block.getWritePointer (1);
        // The gain carries over between blocks through safetyLinkedGain, so the limiter's release
        // continues across block boundaries.
        float gain = safetyLinkedGain;
        for (int i = 0; i < n; ++i)
        {
            const float w = wet.next();
            const float r = release.next();
            gain = safety::nextGain (gain, std::max (std::abs (left[i]), std::abs (right[i])), r);
            left[i] = safety::apply (left[i], gain, w);
            right[i] = safety::apply (right[i], gain, w);
        }
        safetyLinkedGain = gain;
    }
    else if (! safetyChannelGains.empty())
    {
        // Mono uses the first per-channel gain; with an empty gain vector the block passes through
        // unchanged.
        float gain = safetyChannelGains[0];
        for (int i = 0; i < n; ++i)
        {
            const float w = wet.next();
            const float r = release.next();
            gain = safety::nextGain (gain, std::abs (left[i]), r);
            left[i] = safety::apply (left[i], gain, w);
        }
        safetyChannelGains[0] = gain;
    }

    // Called after the loops so that resting ramps are skipped once by the full block length.
    wet.finish (n);
    release.finish (n);
}

// For a stereo block: ZERO's output stage (when asked), the safety limiter, the sanitising, the
// latency match and the second sanitising in one pass, each sample through the same arithmetic
// as in the separate stages. Returns true when a sample had to be replaced.
bool SignalChain::runStereoSafetyAndLatencyMatch (juce::AudioBuffer<float>& block, bool zeroOutput) noexcept
{
    const int n = block.getNumSamples();
    // The same off test as in applySafetyLimiter; when off, the ramps are skipped and the gains
    // reset here, and the limiter is compiled out of the loop.
    const bool safetyOn = ! (safetyEnableRamp.getCurrentValue() <= kRampOff && safetyEnableRamp.getTargetValue() <= kRampOff);
    if (! safetyOn)
    {
        safetyEnableRamp.skip (n);
        safetyReleaseRamp.skip (n);
        std::fill (safetyChannelGains.begin(), safetyChannelGains.end(), 1.0f);
        safetyLinkedGain = 1.0f;
    }

    // The delay is clamped to [0, maxDryDelay]; for example a match of 70 with maxDryDelay 64
    // gives 64, and a negative match gives 0, which drops the stage.
    const int d = std::min (std::max (0, getLatencyMatchSamples()), std::max (0, maxDryDelay));
    // Cursors into both delay lines at delay d; the finish calls below write their positions back.
    auto matchLeft = latencyMatchDelay[0].begin (d), matchRight = latencyMatchDelay[1].begin (d);
    RampReader wet { safetyEnableRamp };
    RampReader release { safetyReleaseRamp };
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    float gain = safetyLinkedGain;
    // An int OR-accumulator, so the sanity check adds no branch to the loop.
    int bad = 0;

    const auto sanitise = [&bad] (float& x) {
        const bool sane = chain::isSaneSample (x);
        bad |= sane ? 0 : 1;
        x = sane ? x : 0.0f;
    };

    // Generic over std::true_type/std::false_type, so if constexpr removes the unused stages and
    // each of the eight combinations gets its own loop.
    const auto run = [&] (auto zero, auto limit, auto match) {
        for (int i = 0; i < n; ++i)
        {
            float l = left[i], r = right[i];
            // ZERO's output stage comes first, so the limiter sees its result.
            if constexpr (decltype (zero)::value)
                applyZeroOutput (i, l, r);
            if constexpr (decltype (limit)::value)
            {
                const float w = wet.next();
                const float k = release.next();
                gain = safety::nextGain (gain, std::max (std::abs (l), std::abs (r)), k);
                l = safety::apply (l, gain, w);
                r = safety::apply (r, gain, w);
            }
            // Sanitised before the delay so a non-finite sample never enters the latency-match
            // line.
            sanitise (l);
            sanitise (r);
            if constexpr (decltype (match)::value)
            {
                l = matchLeft.next (l);
                r = matchRight.next (r);
                // The delayed sample is checked again, because what comes out of the line was
                // written by an earlier block.
                sanitise (l);
                sanitise (r);
            }
            left[i] = l;
            right[i] = r;
        }
    };
    const auto withMatch = [&] (auto zero, auto limit) {
        if (d > 0)
            run (zero, limit, std::true_type {});
        else
            run (zero, limit, std::false_type {});
    };
    const auto withLimit = [&] (auto zero) {
        if (safetyOn)
            withMatch (zero, std::true_type {});
        else
            withMatch (zero, std::false_type {});
    };
    // The nested dispatch turns the three runtime flags into template arguments, one branch each.
    if (zeroOutput)
        withLimit (std::true_type {});
    else
        withLimit (std::false_type {});

    // The cursors were only advanced when the match stage ran.
    if (d > 0)
    {
        latencyMatchDelay[0].finish (matchLeft);
        latencyMatchDelay[1].finish (matchRight);
    }
    // When the limiter was off the ramps were already skipped above, so finishing here would
    // advance them a second time.
    if (safetyOn)
    {
        safetyLinkedGain = gain;
        wet.finish (n);
        release.finish (n);
    }
    return bad != 0;
}

void SignalChain::applyLatencyMatch (juce::AudioBuffer<float>& block) noexcept
{
    const int d = std::min (std::max (0, getLatencyMatchSamples()), std::max (0, maxDryDelay));
    // With no delay the lines are not touched, so their contents stay as they were.
    if (d == 0)
        return;

    const int n = block.getNumSamples();
    // Only the first two channels have match lines.
    for (int ch = 0; ch < std::min (2, block.getNumChannels()); ++ch)
        latencyMatchDelay[ch].process (block.getReadPointer (ch), block.getWritePointer (ch), n, d);
}

int SignalChain::getDryAlignmentDelay() const noexcept
{
    // The dry path is aligned to the reported latency, clamped to the same [0, maxDryDelay] range
    // as the match delay.
    return std::min (std::max (0, reportedLatency), std::max (0, maxDryDelay));
}

void SignalChain::applyDeltaListen (juce::AudioBuffer<float>& block) noexcept
{
    // Retargeted on every call, so a toggle starts a ramp on the next block.
    deltaAmountRamp.setTargetValue (tuning.isDeltaEnabled() ? 1.0f : 0.0f);

    // The dry signal enters its delay lines on every sample, also while delta listening is off.
    const int n = block.getNumSamples();
    // Keeping the lines fed while delta is off means they already hold aligned dry history when it
    // is switched on.
    const int channels = std::min (2, block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
        deltaDryDelay[ch].process (dryBuffer.getReadPointer (ch), delayedDry.getWritePointer (ch), n, getDryAlignmentDelay());

    // Returns only once the ramp has settled at zero, so a fade-out still runs to the end.
    if (! deltaAmountRamp.isSmoothing() && deltaAmountRamp.getCurrentValue() <= 0.0f)
        return;

    float* left = block.getWritePointer (0);
    float* right = channels > 1 ? block.getWritePointer (1) : nullptr;
    const float* dryLeft = delayedDry.getReadPointer (0);
    const float* dryRight = channels > 1 ? delayedDry.getReadPointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        const float a = deltaAmountRamp.getNextValue();
        // Example: a = 0.5, processed 0.8 and dry 0.6 give 0.8 - 0.3 = 0.5; at a = 1 only the
        // difference from the dry signal remains.
        if (a > 0.0f)
        {
            left[i] -= dryLeft[i] * a;
            if (right != nullptr)
                right[i] -= dryRight[i] * a;
        }
    }
}

bool SignalChain::mixBypassAndUpdateMeters (juce::AudioBuffer<float>& block, float gainReductionLeftDb,
                                            float gainReductionRightDb) noexcept
{
    const int n = block.getNumSamples();
    const int channels = std::min (2, block.getNumChannels());
    for (int ch = 0; ch < channels; ++ch)
        bypassDryDelay[ch].process (dryBuffer.getReadPointer (ch), delayedDry.getWritePointer (ch), n, getDryAlignmentDelay());

    RampReader processed { processedAmountRamp };
    bool silenced = false;
    float peak[2] = { 0.0f, 0.0f };

    // At rest the switch fade is a constant 1; only a running switch needs the per-sample gain.
    const bool switchIdle = switchState == SwitchFadeState::Idle;
    // While idle, the fade gain is pinned at unity and not read per sample.
    if (switchIdle)
        switchFadeGain = 1.0f;

    float* out[2] = { block.getWritePointer (0), channels > 1 ? block.getWritePointer (1) : nullptr };
    const float* dry[2] = { delayedDry.getReadPointer (0), channels > 1 ? delayedDry.getReadPointer (1) : nullptr };

    if (switchIdle && ! processed.moving)
    {
        // Fully processed or fully bypassed at rest: the common case, one pass per channel.
        const float p = processed.next();
        int bad = 0;
        for (int ch = 0; ch < channels; ++ch)
        {
            // At or below 1e-6 the output is the dry signal, and at or above 0.999999 it is the
            // processed signal. In both cases w = -1 marks a plain copy; otherwise the two are
            // crossfaded.
            const float* source = p <= 0.000001f ? dry[ch] : out[ch];
            const float w = (p <= 0.000001f || p >= 0.999999f) ? -1.0f : p;
            float channelPeak = 0.0f;
            for (int j = 0; j < n; ++j)
            {
                // Example: p = 0.25 gives 0.75 * dry + 0.25 * processed.
                float mixed = w < 0.0f ? source[j] : (1.0f - w) * dry[ch][j] + w * out[ch][j];
                const bool sane = chain::isSaneSample (mixed);
                bad |= sane ? 0 : 1;
                mixed = sane ? mixed : 0.0f;
                out[ch][j] = mixed;
                channelPeak = std::max (channelPeak, std::abs (mixed));
            }
            peak[ch] = channelPeak;
        }
        silenced = bad != 0;
    }
    else for (int j = 0; j < n; ++j)
    {
        const float p = processed.next();
        // Read once per sample, not per channel, because each call steps the switch state machine
        // one sample.
        const float f = switchIdle ? 1.0f : getNextSwitchFadeGain();

        for (int ch = 0; ch < channels; ++ch)
        {
            const float x0 = dry[ch][j];
            const float y = out[ch][j];
            float mixed = p <= 0.000001f ? x0 : (p < 0.999999f ? (1.0f - p) * x0 + p * y : y);
            if (! chain::isSaneSample (mixed))
            {
                mixed = 0.0f;
                silenced = true;
            }
            // The fade applies after sanitising, and the peak is taken from the faded output.
            out[ch][j] = mixed * f;
            peak[ch] = std::max (peak[ch], std::abs (out[ch][j]));
        }
    }
    processed.finish (n);

    // Mono: both meters show the single channel.
    if (channels < 2)
        peak[1] = peak[0];

    publishMeters (peak, gainReductionLeftDb, gainReductionRightDb);
    return silenced;
}

void SignalChain::publishMeters (const float (&peak)[2], float gainReductionLeftDb, float gainReductionRightDb) noexcept
{
    for (size_t k = 0; k < 2; ++k)
        outlets.peakDb[k].store (chain::magnitudeToDb (peak[k], -100.0f), std::memory_order_relaxed);
    // Gain reduction is clamped to [-60, 0] dB before it is stored.
    outlets.gainReductionDb[0].store (juce::jlimit (-60.0f, 0.0f, gainReductionLeftDb), std::memory_order_relaxed);
    outlets.gainReductionDb[1].store (juce::jlimit (-60.0f, 0.0f, gainReductionRightDb), std::memory_order_relaxed);
    // Bumped once per publish, so readers can tell that a new set was stored.
    outlets.meterUpdateCounter.fetch_add (1, std::memory_order_relaxed);
}

// The watchdog, delta listening's dry line, the recovery fade and the bypass mix with the meters in
// one pass over a stereo block whose output is sane, in the common case where none of them can
// change course inside the block: the watchdog cannot reach its trigger length, delta listening,
// the recovery fade, the bypass amount and the oversampling switch are at rest. Each sample sees
// the same arithmetic as in the separate stages. Returns false, having changed nothing, when the
// block needs the separate stages.
bool SignalChain::runFusedOutputStages (juce::AudioBuffer<float>& block, bool inputWasBad, bool& silenced) noexcept
{
#if VANTORELLI_STUCK_OUTPUT_SSE
    const int n = block.getNumSamples();
    // Anything outside plain stereo, an idle switch and a resting processed amount needs the
    // separate stages.
    if (block.getNumChannels() != 2 || delayedDry.getNumChannels() < 2 || dryBuffer.getNumChannels() < 2
        || switchState != SwitchFadeState::Idle || processedAmountRamp.isSmoothing())
        return false;
    // The recovery fade must be settled at full gain.
    if (recoveryFadeRamp.isSmoothing() || recoveryFadeRamp.getCurrentValue() < 0.999999f)
        return false;

    // Idempotent: the separate delta stage sets the same target again.
    deltaAmountRamp.setTargetValue (tuning.isDeltaEnabled() ? 1.0f : 0.0f);
    // Delta must be off and settled, so its subtraction cannot affect this block.
    if (deltaAmountRamp.isSmoothing() || deltaAmountRamp.getCurrentValue() > 0.0f)
        return false;

    const bool switchRunning = switchState != SwitchFadeState::Idle || oversamplingSwitchBusy;
    // The same conditions under which checkStuckOutput resets the detectors instead of scanning.
    const bool watchdogIdle = hostIsNonRealtime || bypassOn || switchRunning;
    const auto settings = StuckOutputDetector::Settings::forHostRate (currentHostRate());
    // If any detector could reach its trigger within this block, the separate path is taken so the
    // trigger can be acted on. Example: count 900, n 128 and trigger 1000 give 1028 ≥ 1000.
    if (! inputWasBad && ! watchdogIdle)
        for (const auto& detector : stuckOutputDetectors)
            if (detector.getStuckCount() + n >= settings.triggerLength)
                return false;

    // From here on the block takes this path.
    if (! inputWasBad && watchdogIdle)
        resetStuckOutputDetectors();

    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);
    const float* dryLeft = dryBuffer.getReadPointer (0);
    const float* dryRight = dryBuffer.getReadPointer (1);
    // Delta listening's dry line takes the dry signal though its output is not used; the bypass
    // line's output is the dry signal the mix reads.
    for (int ch = 0; ch < 2; ++ch)
    {
        deltaDryDelay[ch].process (dryBuffer.getReadPointer (ch), delayedDry.getWritePointer (ch), n, getDryAlignmentDelay());
        // The bypass line runs second, so its output is what delayedDry holds for the mix below.
        bypassDryDelay[ch].process (dryBuffer.getReadPointer (ch), delayedDry.getWritePointer (ch), n, getDryAlignmentDelay());
    }
    const float* delayedLeft = delayedDry.getReadPointer (0);
    const float* delayedRight = delayedDry.getReadPointer (1);

    switchFadeGain = 1.0f;
    // The ramp is at rest, so one value serves the whole block; it is skipped by n afterwards.
    const float p = processedAmountRamp.getCurrentValue();
    const bool useDry = p <= 0.000001f;
    const float w = (p <= 0.000001f || p >= 0.999999f) ? -1.0f : p;
    float peakLeft = 0.0f, peakRight = 0.0f;
    int bad = 0;

    // Works on both detectors together; store writes their updated state back.
    StuckOutputDetector::StereoScan scan (stuckOutputDetectors[0], stuckOutputDetectors[1], settings);
    const auto run = [&] (auto watch) {
        for (int j = 0; j < n; ++j)
        {
            const float yl = left[j], yr = right[j];
            const float xl = dryLeft[j], xr = dryRight[j];
            // Both are sane (finite), so every lane updates; the trigger is out of reach.
            if constexpr (decltype (watch)::value)
                scan.step<true> (yl, xl, yr, xr);
            const float dl = delayedLeft[j], dr = delayedRight[j];

            float ml = w < 0.0f ? (useDry ? dl : yl) : (1.0f - w) * dl + w * yl;
            float mr = w < 0.0f ? (useDry ? dr : yr) : (1.0f - w) * dr + w * yr;
            const bool saneLeft = chain::isSaneSample (ml), saneRight = chain::isSaneSample (mr);
            bad |= (saneLeft ? 0 : 1) | (saneRight ? 0 : 1);
            ml = saneLeft ? ml : 0.0f;
            mr = saneRight ? mr : 0.0f;
            left[j] = ml;
            right[j] = mr;
            peakLeft = std::max (peakLeft, std::abs (ml));
            peakRight = std::max (peakRight, std::abs (mr));
        }
    };
    // The watchdog scan runs only when checkStuckOutput would have scanned.
    if (! inputWasBad && ! watchdogIdle)
    {
        run (std::true_type {});
        scan.store();
    }
    else
        run (std::false_type {});

    processedAmountRamp.skip (n);

    silenced = bad != 0;
    const float peak[2] = { peakLeft, peakRight };
    // Gain reduction comes from the clip stage's last values.
    publishMeters (peak, clipStage.clipGainReductionDb[0], clipStage.clipGainReductionDb[1]);
    return true;
#else
    // Without the fused build option this path is never taken.
    juce::ignoreUnused (block, inputWasBad, silenced);
    return false;
#endif
}

//==============================================================================
// Fault recovery and watchdog

void SignalChain::fadeOutBlock (juce::AudioBuffer<float>& block) const noexcept
{
    const int n = block.getNumSamples();
    const double rate = chainSampleRate > 0.0 ? chainSampleRate : 44100.0;
    // The fade lasts 5 ms at the chain rate, clamped to [1, n]. Example: 48000 Hz gives 240
    // samples, cut to 128 for a 128-sample block.
    const int fadeLength = std::max (1, std::min (n, juce::roundToInt (rate * 0.005)));

    // A cleared buffer is already silent.
    if (block.hasBeenCleared())
        return;

    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        float* x = block.getWritePointer (ch);
        for (int k = 0; k < n; ++k)
            x[k] = k < fadeLength ? x[k] * (1.0f - static_cast<float> (k) / static_cast<float> (fadeLength)) : 0.0f;
    }
}

void SignalChain::applyRecoveryFade (juce::AudioBuffer<float>& block, bool fault) noexcept
{
    const int n = block.getNumSamples();
    if (n == 0)
        return;

    // On a fault this block fades to silence and the next blocks ramp back up from zero.
    if (fault)
    {
        fadeOutBlock (block);
        startRecoveryFadeIn();
        return;
    }

    // Fully faded in and at rest: nothing to do.
    if (! recoveryFadeRamp.isSmoothing() && recoveryFadeRamp.getCurrentValue() >= 0.999999f)
        return;

    const int c = block.getNumChannels();
    for (int i = 0; i < n; ++i)
    {
        // One gain per sample, shared by every channel.
        const float gain = recoveryFadeRamp.getNextValue();
        for (int ch = 0; ch < c; ++ch)
            block.getWritePointer (ch)[i] *= gain;
    }
}

void SignalChain::resetAfterFault() noexcept
{
    // The clip stage is reset at the oversampled rate; for example 2x at 48000 Hz gives 96000.
    resetClipStage (static_cast<float> (std::max (1, activeOversamplingFactor) * chainSampleRate));
    resetOutputFilters();
    resetActiveOversampler();
    resetDelayLines();
    resetStuckOutputDetectors();
    startRecoveryFadeIn();
}

// The audio after a fault comes back from silence over 8 ms.
void SignalChain::startRecoveryFadeIn() noexcept
{
    // Falls back to 44100 Hz before the rate is known; at 48000 Hz, 8 ms is 384 samples.
    const double rate = chainSampleRate > 0.0 ? chainSampleRate : 44100.0;
    recoveryFadeRamp.reset (rate, 0.008);
    // Setting both values to 0 first makes the ramp start from silence rather than from its
    // current value.
    recoveryFadeRamp.setCurrentAndTargetValue (0.0f);
    recoveryFadeRamp.setTargetValue (1.0f);
}

void SignalChain::resetStuckOutputDetectors() noexcept
{
    for (auto& detector : stuckOutputDetectors)
        detector.reset();
}

bool SignalChain::checkStuckOutput (const juce::AudioBuffer<float>& block) noexcept
{
    const bool switchRunning = switchState != SwitchFadeState::Idle || oversamplingSwitchBusy;
    // Paths where the output is not expected to follow the dry input reset the detectors, as does
    // a dry buffer with fewer channels than the block.
    if (hostIsNonRealtime || bypassOn || switchRunning || dryBuffer.getNumChannels() < block.getNumChannels())
    {
        resetStuckOutputDetectors();
        return false;
    }

    const auto settings = StuckOutputDetector::Settings::forHostRate (currentHostRate());
    const int n = block.getNumSamples();
    const bool stuck = block.getNumChannels() >= 2
                         ? StuckOutputDetector::processStereoBlock (stuckOutputDetectors[0], stuckOutputDetectors[1],
                                                                    block.getReadPointer (0), dryBuffer.getReadPointer (0),
                                                                    block.getReadPointer (1), dryBuffer.getReadPointer (1),
                                                                    n, settings)
                         : stuckOutputDetectors[0].processBlock (block.getReadPointer (0), dryBuffer.getReadPointer (0),
                                                                 n, settings);

    if (! stuck)
        return false;

    // A stuck output resets the stages that can hold state. Unlike resetAfterFault, it leaves the
    // delay lines alone and starts no fade-in.
    resetClipStage (static_cast<float> (std::max (1, activeOversamplingFactor) * chainSampleRate));
    resetOutputFilters();
    resetActiveOversampler();
    resetStuckOutputDetectors();
    return true;
}
} // namespace vantorelli
