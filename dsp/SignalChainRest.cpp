#include "dsp/SignalChain.h"

// Silence at rest for the chain: what its state is, and how a silent sub-block at the rest point is
// answered. The rest point is proven by running a silent sub-block in full and finding every piece
// of state as it was before (SilenceAtRest::watch / confirm in processSubBlock); from then on a
// silent sub-block whose length the proof covers, under unchanged controls, gets the same constant
// output and moves the rings and counters on as the stages would have.
namespace vantorelli
{
template <typename Visitor>
void SignalChain::visitRestState (Visitor& v) noexcept
{
    visitControlState (v);
    visitStageState (v);
}

// What the frame reads from outside each sub-block, and what it keeps of those reads. Visited first,
// so that it is the leading part of a recorded state.
template <typename Visitor>
void SignalChain::visitControlState (Visitor& v) noexcept
{
    v (hostSampleRate), v (hostIsNonRealtime);
    v (tuning.isMemoryEnabled()), v (tuning.isSlewEnabled()), v (tuning.isDriveShapingEnabled());
    v (tuning.isStaticBiasEnabled()), v (tuning.isDynamicBiasEnabled()), v (tuning.isTransientEnabled());
    v (tuning.isDeltaEnabled()), v (tuning.getExciterAmount()), v (tuning.getRectifierAmount());
    v (tuning.getTransientAmount()), v (tuning.getPreClipHighPassHz()), v (tuning.getPostClipHighPassHz());
    v (tuning.getStereoMismatch()), v (tuning.getSaturationPush());

    // Oversampling and its switch.
    v (activeOversamplingChoice), v (activeOversamplingFactor), v (activeOversamplerLatency), v (reportedLatency);
    v (switchState), v (switchPending), v (pendingOversamplingChoice), v (switchFadeSamplesLeft);
    v (switchTimeoutSamples), v (switchFadeGain), v (oversamplingSwitchBusy);

    for (auto* ramp : { &inputGainRamp, &outputGainRamp, &ceilingGainRamp, &driveRamp, &midGainRamp, &sideGainRamp,
                        &msPostAmountRamp, &hpfFrequencyRamp, &lpfFrequencyRamp, &hpfEnableRamp, &lpfEnableRamp,
                        &processedAmountRamp, &safetyEnableRamp, &safetyReleaseRamp, &deltaAmountRamp,
                        &recoveryFadeRamp })
        v (ramp->getCurrentValue()), v (ramp->getTargetValue()), v (ramp->isSmoothing());

    for (int slot = 0; slot < numGainSlots; ++slot)
        v (gainCacheDb[slot]), v (gainCacheLinear[slot]);
    v (lastDrivePercent), v (lastDriveAmount), v (clipModeIndex), v (safetyLimiterMode);
    v (safetyReleaseCoefficient), v (safetyRateSeen), v (dualMonoOn), v (bypassOn);
}

// What only the stages (and the resets, which leave the rest point) write.
template <typename Visitor>
void SignalChain::visitStageState (Visitor& v) noexcept
{
    // The output filters run on every sample, also while both are switched out; fed silence then,
    // their state can circle for ever (near the flush-to-zero threshold) without reaching the
    // output, so at rest it is moved on, not required to stand still.
    const bool filtersFree = outputFiltersAreOut();
    v (filtersFree);
    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[ch].visitRestState (v, ! filtersFree);
        outputLowPass[ch].visitRestState (v, ! filtersFree);
    }
    if (filtersFree)
        v.evolve ([this] (int numSamples) { runOutputFiltersOnSilence (numSamples); });
    auto* oversampler = getStereoOversampler (activeOversamplingFactor);
    (oversampler != nullptr ? *oversampler : stereoOversampler4x).visitRestState (v, oversampler != nullptr);
    clipStage.visitRestState (v, chainChannels, std::max (1, activeOversamplingFactor));
    truePeakLimiter.visitRestState (v);
    for (float gain : safetyChannelGains)
        v (gain);
    v (safetyLinkedGain);
    for (auto& detector : stuckOutputDetectors)
        detector.visitRestState (v);
    for (int ch = 0; ch < 2; ++ch)
    {
        latencyMatchDelay[ch].visitRestState (v);
        bypassDryDelay[ch].visitRestState (v);
        deltaDryDelay[ch].visitRestState (v);
    }
}

bool SignalChain::outputFiltersAreOut() const noexcept
{
    return ! hpfEnableRamp.isSmoothing() && ! lpfEnableRamp.isSmoothing() && ! hpfFrequencyRamp.isSmoothing()
        && ! lpfFrequencyRamp.isSmoothing() && hpfEnableRamp.getCurrentValue() == 0.0f
        && lpfEnableRamp.getCurrentValue() == 0.0f;
}

namespace
{
// One silent sample of the output filters, run on states kept apart from the filters themselves.
// A mono chain runs only the left pair.
struct SilentOutputFilters
{
    SilentOutputFilters (const TptFilter (&highPass)[2], const TptFilter (&lowPass)[2], bool stereo) noexcept
        : filters { highPass[0], lowPass[0], highPass[1], lowPass[1] }, running (stereo ? 4 : 2)
    {
    }

    void operator() (std::array<TptFilter::State, 4>& states) noexcept
    {
        for (int k = 0; k < running; ++k)
        {
            filters[k].setState (states[(size_t) k]);
            filters[k].processSample (0.0f);
            states[(size_t) k] = filters[k].getState();
        }
    }

    TptFilter filters[4];
    int running;
};
} // namespace

// What the pre-stage does to the output filters over n silent samples with both switched out: each
// is fed exact zeros (the gains and mid/side keep silence at +0, and a filter switched out adds
// hp x 0 to +0, which stays +0). Once the filters' cycle on silence is known, the samples are only
// counted; resumeOutputFilters catches the state up.
void SignalChain::runOutputFiltersOnSilence (int n) noexcept
{
    const bool stereo = chainChannels >= 2;
    if (! outputFilterOrbit.isPending() && outputHighPass[0].isRestingOnSilence() && outputLowPass[0].isRestingOnSilence()
        && (! stereo || (outputHighPass[1].isRestingOnSilence() && outputLowPass[1].isRestingOnSilence())))
        return;

    OutputFilterStates states { outputHighPass[0].getState(), outputLowPass[0].getState(), outputHighPass[1].getState(),
                                outputLowPass[1].getState() };
    outputFilterOrbit.advance (states, n, SilentOutputFilters (outputHighPass, outputLowPass, stereo));
    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[ch].setState (states[(size_t) (2 * ch)]);
        outputLowPass[ch].setState (states[(size_t) (2 * ch + 1)]);
    }
}

// Before the pre-stage runs or anything else reads the output filters: the samples skipped at rest
// are owed to their state.
void SignalChain::resumeOutputFilters() noexcept
{
    if (! outputFilterOrbit.isPending())
        return outputFilterOrbit.forget();

    OutputFilterStates states {};
    outputFilterOrbit.resume (states, SilentOutputFilters (outputHighPass, outputLowPass, chainChannels >= 2));
    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[ch].setState (states[(size_t) (2 * ch)]);
        outputLowPass[ch].setState (states[(size_t) (2 * ch + 1)]);
    }
}

void SignalChain::measureRestState()
{
    rest::Recorder controls (rest::Recorder::Mode::measure, nullptr, 0, false);
    visitControlState (controls);
    rest::Recorder measure (rest::Recorder::Mode::measure, nullptr, 0, false);
    visitRestState (measure);
    silence.prepare (measure.size(), controls.size(), chainChannels);
}

// A silent sub-block (checked by the caller): answered from the rest point when the proof covers its
// length and the frame's parameter reads leave the state as it was.
bool SignalChain::answerFromRest (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    if (! silence.coversLength (n) || block.getNumChannels() > 2)
        return false;

    // The frame's own steps, as the full path takes them (repeating them there changes nothing).
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        dryBuffer.clear (ch, 0, n);
    readFrameControls();
    if (! silence.stillAtRest (*this))
        return false;

    silence.answer (*this, block);
    publishMeters (silence.getRestPeaks(), clipStage.clipGainReductionDb[0], clipStage.clipGainReductionDb[1]);
    ++blocksAnsweredAtRest;
    return true;
}
} // namespace vantorelli

namespace vantorelli
{
template void SignalChain::visitRestState<rest::Recorder> (rest::Recorder&) noexcept;
template void SignalChain::visitStageState<rest::Skipper> (rest::Skipper&) noexcept;
template void SignalChain::visitControlState<rest::Recorder> (rest::Recorder&) noexcept;
} // namespace vantorelli
