/*
 * Runs the oversampling switch as a state machine. updateOversamplingSwitch, called before each
 * sub-block, compares the requested choice with the target and moves switchState from Idle to
 * FadingOut. getNextSwitchFadeGain, called per sample by the bypass mix, steps the gain down to
 * Silent. The next update then applies the pending choice while silent and fades back in to Idle.
 * Latency changes go to latencyRecord with a request id and are flagged through outlets.poller.
 * processBlock cuts host blocks at fade ends, counts down a timeout that reverts an unfinished
 * switch, and re-reads the request between sub-blocks.
 */
#include "dsp/SignalChain.h"

#include <cmath>

// The oversampling switch (fade out, change factor while silent, fade in), the latency hand-off to
// the message thread and the host-block driver that keeps fades on sub-block boundaries.
namespace vantorelli
{
namespace
{
constexpr float kFullGain = 0.999999f;
constexpr int zeroChoice = static_cast<int> (OversamplingChoice::ZERO);
} // namespace

//==============================================================================
// Factor and latency rules

int SignalChain::factorForChoice (int choice) noexcept
{
    // A choice of 1 gives 2x, any choice of 2 or more gives 4x, and anything else gives 1x.
    if (choice == 1)
        return 2;
    return choice >= 2 ? 4 : 1;
}

int SignalChain::limitFactorForRate (int factor, double rate) noexcept
{
    // A non-positive rate or a factor below 2 means no oversampling.
    if (rate <= 0.0 || factor < 2)
        return 1;
    // Halves the factor until the oversampled rate is at most 192000. Example: 4x at 96000 Hz is
    // 384000, so it drops to 2x at 192000.
    while (factor > 1 && factor * rate > 192000.0)
        factor /= 2;
    return factor;
}

int SignalChain::getFactorForChoice (int choice) const noexcept
{
    return limitFactorForRate (factorForChoice (choice), chainSampleRate);
}

int SignalChain::getOversamplerLatency (int factor) const noexcept
{
    // The oversampler's latency is rounded to whole samples; a factor with no oversampler reports
    // 0.
    if (auto* os = getOversampler (factor))
        return juce::roundToInt (os->getLatencyInSamples());
    return 0;
}

StereoOversampler* SignalChain::getStereoOversampler (int factor) noexcept
{
    // Returned only when the matching oversampler exists.
    if (factor == 2 && oversampler2x != nullptr)
        return &stereoOversampler2x;
    if (factor == 4 && oversampler4x != nullptr)
        return &stereoOversampler4x;
    return nullptr;
}

juce::dsp::Oversampling<float>* SignalChain::getOversampler (int factor) const noexcept
{
    if (factor == 2)
        return oversampler2x.get();
    if (factor == 4)
        return oversampler4x.get();
    return nullptr;
}

int SignalChain::getReportedLatencyForChoice (int choice) const noexcept
{
    // Every non-ZERO choice reports the same latency, the largest oversampler latency plus the
    // lookahead, so switching between factors does not change the host latency; ZERO reports 0.
    return choice == zeroChoice ? 0 : maxOversamplerLatency + truePeakLimiter.getLookahead();
}

int SignalChain::getLatencyMatchForChoice (int choice) const noexcept
{
    const int lookahead = choice == zeroChoice ? 0 : truePeakLimiter.getLookahead();
    // The match delay fills the gap up to the reported latency. Example: max latency 40 and
    // lookahead 64 give 104 reported; 2x with latency 20 then needs 104 - 20 - 64 = 20 samples.
    return std::max (0, getReportedLatencyForChoice (choice) - getOversamplerLatency (getFactorForChoice (choice)) - lookahead);
}

int SignalChain::getLatencyMatchSamples() const noexcept
{
    const int lookahead = activeOversamplingChoice == zeroChoice ? 0 : truePeakLimiter.getLookahead();
    return std::max (0, reportedLatency - activeOversamplerLatency - lookahead);
}

//==============================================================================
// Latency publishing

void SignalChain::publishLatency (std::int64_t requestId, int latency) noexcept
{
    const int value = std::max (0, latency);
    // Negative latencies are published as 0; the record is tagged with the chain generation and
    // the request id.
    latestPublishedLatency.store (value, std::memory_order_relaxed);
    latencyRecord.write (chainGeneration, requestId, value);
    outlets.poller.setPending();
}

std::int64_t SignalChain::publishReportedLatency() noexcept
{
    // After the increment, ids start at 1; 0 is left for the cleared record and the reset request
    // fields.
    const auto id = latencyRequestCounter.fetch_add (1, std::memory_order_relaxed) + 1;
    publishLatency (id, reportedLatency);
    return id;
}

void SignalChain::clearPublishedLatency() noexcept
{
    latencyRecord.write (chainGeneration, 0, 0);
}

//==============================================================================
// Switch

int SignalChain::getRequestedOversamplingChoice() noexcept
{
    const int requested = readOversamplingChoice (activeOversamplingChoice);
    // The busy flag clears only when no fade or pending choice is in flight and the request
    // matches the active choice.
    if (switchState == SwitchFadeState::Idle && ! switchPending && requested == activeOversamplingChoice)
        oversamplingSwitchBusy = false;
    return requested;
}

void SignalChain::armSwitchTimeout() noexcept
{
    const double rate = chainSampleRate > 0.0 ? chainSampleRate : 44100.0;
    // Half a second of samples, for example 24000 at 48000 Hz.
    switchTimeoutSamples = std::max (1, juce::roundToInt (rate * 0.5));
}

// Order matters: the factor depends on the choice, and the oversampler latency depends on the
// factor.
void SignalChain::setOversamplingChoice (int choice) noexcept
{
    activeOversamplingChoice = choice;
    activeOversamplingFactor = getFactorForChoice (choice);
    activeOversamplerLatency = getOversamplerLatency (activeOversamplingFactor);
    reportedLatency = getReportedLatencyForChoice (choice);
}

void SignalChain::updateOversamplingSwitch() noexcept
{
    // The exchange consumes the request, so a resync runs once per request.
    if (oversamplingResyncRequested.exchange (false, std::memory_order_acquire))
        resyncOversamplingState (true);

    // A running fade always has a timeout armed.
    if (switchState != SwitchFadeState::Idle && switchTimeoutSamples < 1)
        armSwitchTimeout();

    const int requested = getRequestedOversamplingChoice();
    // Where the chain is heading: the pending choice if one is queued, otherwise the active one.
    const int target = switchPending ? pendingOversamplingChoice : activeOversamplingChoice;

    // Same factor, same reported latency and same match delay mean the audio path would not
    // change.
    const bool sameConfiguration =
        activeOversamplingFactor == getFactorForChoice (requested)
        && getReportedLatencyForChoice (activeOversamplingChoice) == getReportedLatencyForChoice (requested)
        && getLatencyMatchSamples() == getLatencyMatchForChoice (requested);

    if (sameConfiguration && requested != target)
    {
        // Nothing audible changes: adopt the choice without a fade of its own.
        const bool fadeRunning = switchState != SwitchFadeState::Idle;
        // Latency is republished when a switch was in flight or the host has not yet applied the
        // current value.
        if (switchPending || fadeRunning || switchFadeGain < kFullGain
            || latencyAppliedToHost.load (std::memory_order_relaxed) != reportedLatency)
            publishReportedLatency();

        activeOversamplingChoice = pendingOversamplingChoice = previousOversamplingChoice = requested;
        switchPending = false;
        switchRequestId = publishedRequestId = 0;
        switchTimeoutSamples = 0;

        // An interrupted fade resumes fading in from its current gain instead of jumping to full.
        if (fadeRunning || switchFadeGain < kFullGain)
        {
            beginSwitchFadeIn();
        }
        else
        {
            switchState = SwitchFadeState::Idle;
            switchFadeSamplesLeft = 0;
            oversamplingSwitchBusy = false;
        }
        return;
    }

    if (requested != target)
    {
        // Only the first of a run of requests records the previous choice, so a timeout reverts to
        // the choice that was active before all of them.
        if (! switchPending)
            previousOversamplingChoice = activeOversamplingChoice;

        pendingOversamplingChoice = requested;
        switchPending = true;
        switchRequestId = latencyRequestCounter.fetch_add (1, std::memory_order_relaxed) + 1;
        oversamplingSwitchBusy = true;
        armSwitchTimeout();

        if (switchState == SwitchFadeState::Idle || switchState == SwitchFadeState::FadingIn)
        {
            switchState = SwitchFadeState::FadingOut;
            const float gain = juce::jlimit (0.0f, 1.0f, switchFadeGain);
            // A fade-out that starts from a partial gain gets proportionally fewer samples.
            // Example: length 256 and gain 0.5 give 128 samples, reaching zero at the normal step.
            switchFadeSamplesLeft = std::max (1, static_cast<int> (std::ceil (static_cast<float> (switchFadeLength) * gain)));
        }
    }

    if (switchState == SwitchFadeState::Silent && switchPending)
    {
        // Latency is published once per request, and only when the new choice changes it.
        if (switchRequestId != publishedRequestId)
        {
            const int pendingLatency = getReportedLatencyForChoice (juce::jlimit (0, 2, pendingOversamplingChoice));
            if (pendingLatency != getReportedLatencyForChoice (activeOversamplingChoice))
                publishLatency (switchRequestId, pendingLatency);
            publishedRequestId = switchRequestId;
        }

        // Applied while silent; the fade-in then starts from 0 over the full length.
        applyPendingOversamplingChoice();
        switchFadeSamplesLeft = switchFadeLength;
        switchState = SwitchFadeState::FadingIn;
        switchFadeGain = 0.0f;
    }

    if (switchState == SwitchFadeState::Idle && ! switchPending
        && readOversamplingChoice (activeOversamplingChoice) == activeOversamplingChoice)
        oversamplingSwitchBusy = false;
}

void SignalChain::applyPendingOversamplingChoice() noexcept
{
    if (! switchPending)
        return;

    const int choice = juce::jlimit (0, 2, pendingOversamplingChoice);
    const int factor = getFactorForChoice (choice);
    const int latency = getReportedLatencyForChoice (choice);
    // When the factor and latency are unchanged, the stages keep their state; otherwise the
    // oversamplers, the clip stage at the new rate and the delay lines are reset while the output
    // is silent.
    const bool sameShape = factor == activeOversamplingFactor && latency == reportedLatency;

    setOversamplingChoice (choice);

    if (! sameShape)
    {
        resetOversamplers();
        resetClipStage (static_cast<float> (factor * chainSampleRate));
        resetDelayLines();
    }

    switchPending = false;
}

float SignalChain::getNextSwitchFadeGain() noexcept
{
    // Example: a length of 256 gives steps of about 0.0039 per sample.
    const float step = 1.0f / static_cast<float> (std::max (1, switchFadeLength));

    switch (switchState)
    {
        case SwitchFadeState::Idle:
            switchFadeGain = 1.0f;
            return 1.0f;

        case SwitchFadeState::FadingOut:
            --switchFadeSamplesLeft;
            switchFadeGain = std::max (0.0f, switchFadeGain - step);
            // Either the sample count or the gain ends the fade-out, whichever runs out first.
            if (switchFadeSamplesLeft <= 0 || switchFadeGain <= 0.0f)
            {
                switchState = SwitchFadeState::Silent;
                switchFadeGain = 0.0f;
                return 0.0f;
            }
            return switchFadeGain;

        case SwitchFadeState::Silent:
            switchFadeGain = 0.0f;
            return 0.0f;

        case SwitchFadeState::FadingIn:
            --switchFadeSamplesLeft;
            switchFadeGain = std::min (1.0f, switchFadeGain + step);
            if (switchFadeSamplesLeft <= 0 || switchFadeGain >= 1.0f)
            {
                switchFadeGain = 1.0f;
                switchState = SwitchFadeState::Idle;
                switchFadeSamplesLeft = 0;
                // The busy flag clears only when no new request arrived during the fade.
                if (! switchPending && readOversamplingChoice (activeOversamplingChoice) == activeOversamplingChoice)
                    oversamplingSwitchBusy = false;
            }
            return switchFadeGain;
    }
    // For any value outside the four states the gain is unity.
    return 1.0f;
}

void SignalChain::beginSwitchFadeIn() noexcept
{
    switchFadeGain = juce::jlimit (0.0f, 1.0f, switchFadeGain);
    // Already at full gain: settle straight to Idle.
    if (switchFadeGain >= kFullGain)
    {
        switchFadeGain = 1.0f;
        switchState = SwitchFadeState::Idle;
        switchFadeSamplesLeft = 0;
        switchTimeoutSamples = 0;
        oversamplingSwitchBusy = false;
        return;
    }

    switchState = SwitchFadeState::FadingIn;
    // The fade-in length covers the remaining distance. Example: gain 0.25 and length 256 give 192
    // samples.
    switchFadeSamplesLeft = std::max (1, static_cast<int> (std::ceil ((1.0f - switchFadeGain) * static_cast<float> (switchFadeLength))));
    armSwitchTimeout();
    oversamplingSwitchBusy = true;
}

void SignalChain::completeOversamplingSwitch() noexcept
{
    // Timed out: the previous choice becomes pending again and is applied right away.
    const int previous = juce::jlimit (0, 2, previousOversamplingChoice);
    pendingOversamplingChoice = previous;
    switchPending = true;

    if (getReportedLatencyForChoice (previous) != getReportedLatencyForChoice (activeOversamplingChoice))
        publishLatency (latencyRequestCounter.fetch_add (1, std::memory_order_relaxed) + 1,
                        getReportedLatencyForChoice (previous));

    applyPendingOversamplingChoice();
    switchFadeSamplesLeft = switchTimeoutSamples = 0;
    beginSwitchFadeIn();

    // The choice is stored before the release store of the flag, so a reader that acquires the
    // flag sees the choice.
    outlets.oversamplingWriteBackChoice.store (previous, std::memory_order_relaxed);
    outlets.oversamplingWriteBackRequested.store (true, std::memory_order_release);
    outlets.poller.setPending();
}

void SignalChain::resyncOversamplingState (bool publish) noexcept
{
    oversamplingResyncRequested.store (false, std::memory_order_relaxed);
    pendingOversamplingChoice = previousOversamplingChoice = activeOversamplingChoice;
    switchPending = false;
    switchRequestId = publishedRequestId = 0;
    switchFadeSamplesLeft = switchTimeoutSamples = 0;

    // Publishing and fading in happen only on a prepared chain; otherwise the published latency is
    // cleared and the switch is left idle at full gain.
    if (publish && chainPrepared.load (std::memory_order_relaxed))
    {
        publishReportedLatency();
        beginSwitchFadeIn();
    }
    else
    {
        clearPublishedLatency();
        switchState = SwitchFadeState::Idle;
        switchFadeGain = 1.0f;
        oversamplingSwitchBusy = false;
    }
}

//==============================================================================
// Host-block driver

bool SignalChain::canProcess (const juce::AudioBuffer<float>& buffer) const noexcept
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    // The buffer must match the prepared channel count, and the dry buffer must hold at least one
    // sub-block of that many channels.
    return n > 0 && c > 0 && chainPrepared.load (std::memory_order_acquire) && maxSubBlockSamples > 0
        && chainChannels > 0 && c == chainChannels && dryBuffer.getNumChannels() >= c
        && dryBuffer.getNumSamples() >= std::min (maxSubBlockSamples, n);
}

void SignalChain::processBlock (juce::AudioBuffer<float>& buffer) noexcept
{
    updateOversamplingSwitch();

    const int total = buffer.getNumSamples();
    // A block that fits in one sub-block with no fade running is processed in place.
    if (total <= maxSubBlockSamples && switchState == SwitchFadeState::Idle)
    {
        processSubBlock (buffer);
        return;
    }

    const int c = buffer.getNumChannels();
    for (int start = 0; start < total;)
    {
        int r = std::min (total - start, maxSubBlockSamples);
        // During a fade, sub-blocks end where the fade ends, so a state change always falls on a
        // sub-block boundary.
        if (switchState == SwitchFadeState::FadingOut || switchState == SwitchFadeState::FadingIn)
            r = std::min (r, std::max (1, switchFadeSamplesLeft));

        // This buffer refers to the host buffer's channel memory at offset start without copying
        // it.
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), c, start, r);
        processSubBlock (part);

        if (switchState != SwitchFadeState::Idle)
        {
            if (switchTimeoutSamples < 1)
                armSwitchTimeout();
            // The timeout counts down by processed samples; when it runs out,
            // completeOversamplingSwitch reverts to the previous choice.
            switchTimeoutSamples -= r;
            if (switchTimeoutSamples <= 0)
                completeOversamplingSwitch();
        }

        start += r;
        // Requests are re-read between sub-blocks, but not after the last one.
        if (start < total)
            updateOversamplingSwitch();
    }
}
} // namespace vantorelli
