/*
 * Runs the audio chain one sub-block at a time. Each sub-block reads the parameters into ramps,
 * then runs a pre-stage (input gain, pre-clip mid/side, output high- and low-pass). The clip stage
 * follows, either at the host rate or inside a 2x or 4x stereo oversampler, then a true-peak
 * ceiling limiter or the ZERO clamp, then the safety limiter, latency matching, the output stages
 * and the meters. The pre-stage fills per-sample ceiling, drive, mid/side and output-gain arrays
 * that the later stages of the same sub-block read, so it always runs first. Preparation is split
 * into steps: beginPreparation clears chainPrepared, and finishPreparation sets it again.
 */
#include "dsp/SignalChain.h"

#include "dsp/ChainMath.h"
#include "dsp/SafetyLimiter.h"

#include <cmath>
#include <limits>

namespace vantorelli
{
using chain::applyMidSide;
using chain::kMidSideScale;

namespace
{
// NaN compares unequal to every value, so a slot marked with it recomputes on its next use
// whatever the value is.
constexpr float kNotCached = std::numeric_limits<float>::quiet_NaN();

constexpr double rampSeconds = 0.03;
constexpr double deltaRampSeconds = 0.01;
constexpr double recoveryFadeSeconds = 0.008;

template <typename Vector>
bool holdsAtLeast (const Vector& v, int n) noexcept
{
    return static_cast<int> (v.size()) >= n;
}

#if VANTORELLI_FAST_MATH_SSE
// The pre-stage's gain, mid/side and output filters for a stereo block whose controls are at rest,
// with left and right in the two low lanes of one register. Each lane performs the scalar frame's
// operations in the same order (l - r is computed as l + (-r), which IEEE defines as the same).
void processStereoFramesAtRest (float* left, float* right, int n, float gain, float midSideAmount, float midGain,
                                float sideGain, float highPassAmount, float lowPassAmount, TptFilter (&highPass)[2],
                                TptFilter (&lowPass)[2]) noexcept
{
    // The pairs hold both channels' filter states in two lanes. They are stored back at the end,
    // so the scalar path continues from the same state.
    TptFilterPair hp (highPass[0], highPass[1]);
    TptFilterPair lp (lowPass[0], lowPass[1]);
    const __m128 g = _mm_set1_ps (gain);
    const __m128 scale = _mm_set1_ps (kMidSideScale);
    const __m128 midSide = _mm_setr_ps (midGain, sideGain, 0.0f, 0.0f);
    const __m128 amount = _mm_set1_ps (midSideAmount);
    const __m128 hpAmount = _mm_set1_ps (highPassAmount);
    const __m128 lpAmount = _mm_set1_ps (lowPassAmount);
    // XOR with -0.0f flips only lane 1's sign bit; this is how [s, s] becomes [s, -s].
    const __m128 negateSecond = _mm_setr_ps (0.0f, -0.0f, 0.0f, 0.0f);

    for (int i = 0; i < n; ++i)
    {
        // Left goes into lane 0 and right into lane 1, both multiplied by the input gain.
        __m128 x = _mm_mul_ps (g, _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i)));

        // [l + r, l - r] -> [mid, side] -> [mid + side, mid - side]
        const __m128 first = _mm_shuffle_ps (x, x, _MM_SHUFFLE (0, 0, 0, 0));
        const __m128 second = _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1));
        // The sum [l + r, l - r] is multiplied by the scale and then by [midGain, sideGain].
        const __m128 ms = _mm_mul_ps (_mm_mul_ps (_mm_add_ps (first, _mm_xor_ps (second, negateSecond)), scale), midSide);
        const __m128 mid = _mm_shuffle_ps (ms, ms, _MM_SHUFFLE (0, 0, 0, 0));
        const __m128 side = _mm_shuffle_ps (ms, ms, _MM_SHUFFLE (1, 1, 1, 1));
        // [mid + side, mid - side] multiplied by the scale gives the new left and right.
        const __m128 lr = _mm_mul_ps (_mm_add_ps (mid, _mm_xor_ps (side, negateSecond)), scale);
        // The result is blended into the input by midSideAmount; the caller passes 1 - msPost, the
        // same as the scalar processFrame.
        x = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (lr, x), amount));

        // Each filter is mixed in by its enable amount: 0 leaves x as it is, and 1 is fully
        // filtered.
        x = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (hp.process (x), x), hpAmount));
        x = _mm_add_ps (x, _mm_mul_ps (_mm_sub_ps (lp.process (x), x), lpAmount));

        _mm_store_ss (left + i, x);
        _mm_store_ss (right + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    hp.store (highPass[0], highPass[1]);
    lp.store (lowPass[0], lowPass[1]);
}
#endif
} // namespace

SignalChain::SignalChain (ChainOutlets outletsToUse)
    : outlets (outletsToUse)
{
    for (int slot = 0; slot < numGainSlots; ++slot)
        gainCacheDb[slot] = kNotCached;
    lastDrivePercent = kNotCached;
}

SignalChain::~SignalChain() = default;

//==============================================================================
float SignalChain::readOr (const std::atomic<float>* p, float fallback) noexcept
{
    // A relaxed load reads only the value and gives no ordering. A missing parameter gives the
    // fallback.
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

SignalChain::ParameterSnapshot SignalChain::readParameters() const noexcept
{
    ParameterSnapshot p;
    p.ceilingDb = readOr (params.ceiling, 0.0f);
    p.drivePercent = readOr (params.drive, 0.0f);
    p.msPostClip = readOr (params.msPostClip, 0.0f);
    p.bypass = readOr (params.bypass, 0.0f);
    p.safeLimiterMode = readOr (params.safeLimiterMode, 0.0f);
    p.inputDb = readOr (params.input, 0.0f);
    p.outputDb = readOr (params.output, 0.0f);
    p.midDb = readOr (params.midVolume, 0.0f);
    p.sideDb = readOr (params.sideVolume, 0.0f);
    p.hpfHz = readOr (params.outputHPF, 0.0f);
    // The 20000 Hz fallback is never below lowPassOffThreshold, so a missing low-pass parameter
    // leaves the low-pass switched off.
    p.lpfHz = readOr (params.outputLPF, 20000.0f);
    p.dualMono = readOr (params.dualMono, 0.0f) > 0.5f;
    // This is recorded so that a missing clip-mode parameter falls back to mode 0, not to a value
    // read from it.
    p.hasClipMode = params.clipMode != nullptr;
    p.clipMode = readOr (params.clipMode, 0.0f);
    return p;
}

int SignalChain::readOversamplingChoice (int fallback) const noexcept
{
    if (params.oversampling == nullptr)
        return fallback;
    // The float is truncated to an int and then clamped to the three choices 0..2.
    return juce::jlimit (0, 2, static_cast<int> (params.oversampling->load (std::memory_order_relaxed)));
}

double SignalChain::currentHostRate() const noexcept
{
    // 44100 stands in until setHostContext supplies a positive rate.
    return hostSampleRate > 0.0 ? hostSampleRate : 44100.0;
}

void SignalChain::setHostContext (double hostRate, bool isNonRealtime) noexcept
{
    hostSampleRate = hostRate;
    hostIsNonRealtime = isNonRealtime;
}

float SignalChain::nyquistGuard (double rate) noexcept
{
    // For example, 0.45 x 44100 = 19845 Hz. The floor of 20 Hz covers very low rates.
    return static_cast<float> (std::max (20.0, 0.45 * rate));
}

// The low-pass leaves the signal when its frequency is at the top of its range for this rate.
float SignalChain::lowPassOffThreshold (double rate) noexcept
{
    // For example, at 44100 Hz: min(20000, 19845) - 0.5 = 19844.5, so a low-pass at 20000 is off.
    // At 96000 Hz the threshold is 19999.5, so 20000 is off and 19999 is on.
    return std::min (20000.0f, nyquistGuard (rate)) - 0.5f;
}

//==============================================================================
bool SignalChain::isSaneSample (float x) noexcept
{
    return chain::isSaneSample (x);
}

bool SignalChain::sanitiseBuffer (juce::AudioBuffer<float>& block) noexcept
{
    // The whole buffer is scanned without an early exit. Each sample that fails
    // chain::isSaneSample becomes 0, and the return value tells whether any did.
    int replaced = 0;
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
    {
        auto* x = block.getWritePointer (ch);
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const bool sane = chain::isSaneSample (x[i]);
            replaced |= sane ? 0 : 1;
            x[i] = sane ? x[i] : 0.0f;
        }
    }
    return replaced != 0;
}

float SignalChain::dbToGainCached (int slot, float dB, bool muteBelowMinus60_5) noexcept
{
    // A NaN never equals the cache, so it always recomputes.
    if (dB != gainCacheDb[slot])
    {
        gainCacheDb[slot] = dB;
        gainCacheLinear[slot] = chain::decibelsToGain (dB, muteBelowMinus60_5);
    }
    return gainCacheLinear[slot];
}

//==============================================================================
// Preparation

void SignalChain::beginPreparation() noexcept
{
    // The prepared flag is cleared with release ordering before the generation is bumped.
    // fetch_add returns the old count, so chainGeneration holds the new one.
    silence.leave();
    chainPrepared.store (false, std::memory_order_release);
    chainGeneration = preparationGeneration.fetch_add (1, std::memory_order_acq_rel) + 1;
    oversamplingSwitchBusy = true;
    outlets.poller.clearPending();
}

int SignalChain::prepareOversampling (double sampleRate, int maximumExpectedSamplesPerBlock, int totalOutputChannels)
{
    // The rate is rounded through float, so it matches the float rates stored elsewhere, such as
    // safetyRateSeen. A non-positive rate becomes 44100.
    chainSampleRate = static_cast<double> (static_cast<float> (sampleRate > 0.0 ? sampleRate : 44100.0));
    chainChannels = std::max (1, totalOutputChannels);
    // Sub-blocks up to 8192 samples are always allowed, even when the host announces a smaller
    // maximum.
    maxSubBlockSamples = std::max (8192, maximumExpectedSamplesPerBlock);

    // JUCE's oversamplers give the latency figures; the stereo ones, with the same filters and
    // arithmetic, do the processing.
    using Oversampling = juce::dsp::Oversampling<float>;
    constexpr auto iir = Oversampling::filterHalfBandPolyphaseIIR;
    const auto addStage = [iir] (Oversampling& os, const HalfBandDesign& d) {
        os.addOversamplingStage (iir, d.normalisedTransitionWidthUp, d.stopbandAmplitudeDbUp,
                                 d.normalisedTransitionWidthDown, d.stopbandAmplitudeDbDown);
    };

    auto twoTimes = std::make_unique<Oversampling> (static_cast<size_t> (chainChannels));
    addStage (*twoTimes, halfBandDesigns[0]);

    auto fourTimes = std::make_unique<Oversampling> (static_cast<size_t> (chainChannels));
    addStage (*fourTimes, halfBandDesigns[0]);
    addStage (*fourTimes, halfBandDesigns[1]);

    oversampler2x = std::move (twoTimes);
    oversampler4x = std::move (fourTimes);
    // The last argument is the number of half-band stages: one for 2x, two for 4x, the same as the
    // JUCE oversamplers above.
    stereoOversampler2x.prepare (chainChannels, maxSubBlockSamples, halfBandDesigns, 1);
    stereoOversampler4x.prepare (chainChannels, maxSubBlockSamples, halfBandDesigns, 2);

    activeOversamplingChoice = readOversamplingChoice (0);
    activeOversamplingFactor = getFactorForChoice (activeOversamplingChoice);

    // This latency sizes the dry delay lines in prepareState, so prepareOversampling must come
    // before prepareState.
    maxOversamplerLatency = getOversamplerLatency (limitFactorForRate (4, chainSampleRate));

    truePeakLimiter.prepare (chainSampleRate);

    activeOversamplerLatency = getActiveOversamplerLatency();
    reportedLatency = getReportedLatencyForChoice (activeOversamplingChoice);
    // The latency returned here is also published for other threads.
    latestPublishedLatency.store (reportedLatency, std::memory_order_relaxed);
    return reportedLatency;
}

void SignalChain::prepareState (int totalOutputChannels)
{
    const double rate = chainSampleRate;
    // The lookahead is read from the limiter that prepareOversampling has already prepared at this
    // rate.
    const int lookahead = truePeakLimiter.getLookahead();

    // Switch state: nothing pending, nothing fading.
    switchPending = false;
    pendingOversamplingChoice = previousOversamplingChoice = activeOversamplingChoice;
    switchRequestId = publishedRequestId = 0;
    switchState = SwitchFadeState::Idle;
    // The oversampling switch fade is 15 ms: 720 samples at 48000 Hz, and never fewer than 1.
    switchFadeLength = std::max (1, juce::roundToInt (rate * 0.015));
    switchFadeSamplesLeft = 0;
    switchTimeoutSamples = 0;
    switchFadeGain = 1.0f;
    outlets.oversamplingWriteBackRequested.store (false, std::memory_order_relaxed);

    // Dry paths: long enough for the largest latency this rate can report.
    maxDryDelay = std::max (0, maxOversamplerLatency + lookahead + 8);
    for (auto* line : { &latencyMatchDelay[0], &latencyMatchDelay[1], &bypassDryDelay[0], &bypassDryDelay[1],
                        &deltaDryDelay[0], &deltaDryDelay[1] })
    {
        line->setMaximumDelayInSamples (std::max (1, maxOversamplerLatency + lookahead + 8));
        line->reset();
    }

    deltaAmountRamp.reset (rate, deltaRampSeconds);
    // The delta amount starts at its final value, with no fade after a prepare.
    deltaAmountRamp.setCurrentAndTargetValue (tuning.isDeltaEnabled() ? 1.0f : 0.0f);

    initialiseRamps (rate);

    // Safety limiter.
    const auto p = readParameters();
    safetyLimiterMode = static_cast<int> (p.safeLimiterMode);
    safetyEnableRamp.reset (rate, rampSeconds);
    safetyEnableRamp.setCurrentAndTargetValue (safetyLimiterMode != 0 ? 1.0f : 0.0f);
    safetyReleaseCoefficient = safety::releaseCoefficient (rate, safetyLimiterMode);
    safetyReleaseRamp.reset (rate, rampSeconds);
    safetyReleaseRamp.setCurrentAndTargetValue (safetyReleaseCoefficient);
    safetyRateSeen = static_cast<float> (rate);
    // There is one safety gain per output channel, and at least one. Unity means no reduction.
    safetyChannelGains.assign (static_cast<size_t> (std::max (1, totalOutputChannels)), 1.0f);
    safetyLinkedGain = 1.0f;

    // Output filters.
    outputFilterOrbit.forget();
    const float guard = nyquistGuard (rate);
    // The high-pass is clamped to 0..500 Hz and then raised to at least 5 Hz, because the filter
    // needs a positive cutoff; hpfEnableRamp decides whether it is heard.
    const float hpfHz = std::max (juce::jlimit (0.0f, 500.0f, p.hpfHz), 5.0f);
    // The low-pass is kept within 5 Hz..min(20000, guard). For example, a 20000 Hz setting becomes
    // 19845 Hz at 44100.
    const float lpfHz = juce::jlimit (5.0f, std::max (5.0f, std::min (20000.0f, guard)), juce::jlimit (5.0f, 20000.0f, p.lpfHz));
    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[ch].setType (TptFilter::Type::highpass);
        outputLowPass[ch].setType (TptFilter::Type::lowpass);
        for (auto* f : { &outputHighPass[ch], &outputLowPass[ch] })
        {
            f->setResonance (0.707f);
            f->prepare (rate);
        }
        outputHighPass[ch].setCutoffFrequency (hpfHz);
        outputLowPass[ch].setCutoffFrequency (lpfHz);
    }

    // Clip stage: state cleared, fixed filters designed, mode DC block at the oversampled rate.
    clipStage.prepare (static_cast<float> (activeOversamplingFactor * rate), maxSubBlockSamples, clipModeIndex);

    // Resizing happens only when the shape changes, so a repeated prepare with the same sizes
    // keeps the allocation.
    if (dryBuffer.getNumChannels() != chainChannels || dryBuffer.getNumSamples() != maxSubBlockSamples)
        dryBuffer.setSize (chainChannels, maxSubBlockSamples);
    dryBuffer.clear();
    // The trailing true asks JUCE to avoid reallocating when the existing storage is large enough.
    delayedDry.setSize (std::min (2, chainChannels), maxSubBlockSamples, false, false, true);
    // processSubBlock returns early when any of these arrays is shorter than the sub-block, so
    // they are sized to the largest sub-block.
    for (auto* v : { &ceilingPerSample, &drivePerSample, &msPostPerSample, &midGainPerSample, &sideGainPerSample,
                     &outputGainPerSample })
        v->resize (static_cast<size_t> (maxSubBlockSamples));

    for (int ch = 0; ch < 2; ++ch)
    {
        outlets.gainReductionDb[(size_t) ch].store (0.0f, std::memory_order_relaxed);
        outlets.peakDb[(size_t) ch].store (-100.0f, std::memory_order_relaxed);
    }
    resetStuckOutputDetectors();

    recoveryFadeRamp.reset (rate, recoveryFadeSeconds);
    recoveryFadeRamp.setCurrentAndTargetValue (1.0f);

    measureRestState();
    blocksAnsweredAtRest = 0;
}

void SignalChain::finishPreparation() noexcept
{
    // The release store makes the state written during preparation visible to a thread that
    // acquires chainPrepared as true.
    chainPrepared.store (true, std::memory_order_release);
    oversamplingSwitchBusy = false;
}

void SignalChain::initialiseRamps (double rate) noexcept
{
    for (auto* ramp : { &inputGainRamp, &ceilingGainRamp, &outputGainRamp, &driveRamp, &midGainRamp, &sideGainRamp,
                        &msPostAmountRamp, &hpfFrequencyRamp, &lpfFrequencyRamp, &hpfEnableRamp, &lpfEnableRamp,
                        &processedAmountRamp })
        ramp->reset (rate, rampSeconds);

    // The caches are cleared so that setRampTargets recomputes every gain and the drive law from
    // the current parameters.
    for (int slot = 0; slot < numGainSlots; ++slot)
        gainCacheDb[slot] = kNotCached;
    lastDrivePercent = kNotCached;

    const auto p = readParameters();
    setRampTargets (p, rate);
    // The clip mode is rounded and clamped to 0..9, the same rule readFrameControls uses.
    clipModeIndex = p.hasClipMode ? juce::jlimit (0, 9, juce::roundToInt (p.clipMode)) : 0;

    // Each ramp jumps to its target, so the first block after a prepare does not fade in from the
    // reset values.
    for (auto* ramp : { &inputGainRamp, &ceilingGainRamp, &outputGainRamp, &driveRamp, &midGainRamp, &sideGainRamp,
                        &msPostAmountRamp, &hpfFrequencyRamp, &lpfFrequencyRamp, &hpfEnableRamp, &lpfEnableRamp,
                        &processedAmountRamp })
        ramp->setCurrentAndTargetValue (ramp->getTargetValue());
}

void SignalChain::release() noexcept
{
    silence.leave();
    chainPrepared.store (false, std::memory_order_release);
    // The generation is bumped without updating chainGeneration, so work tagged with the old
    // generation no longer matches it.
    preparationGeneration.fetch_add (1, std::memory_order_acq_rel);
    oversamplingResyncRequested.store (false, std::memory_order_relaxed);

    pendingOversamplingChoice = previousOversamplingChoice = activeOversamplingChoice;
    switchPending = false;
    switchRequestId = publishedRequestId = 0;
    switchFadeSamplesLeft = switchTimeoutSamples = 0;
    switchState = SwitchFadeState::Idle;
    switchFadeGain = 1.0f;

    clearPublishedLatency();

    oversamplingSwitchBusy = false;
    outlets.poller.clearPending();
}

//==============================================================================
// Resets

void SignalChain::resetShaperState() noexcept
{
    silence.leave();
    clipStage.resetShaperState();
}

void SignalChain::resetClipStage (float oversampledRate) noexcept
{
    silence.leave();
    clipStage.resetClipStage (oversampledRate, clipModeIndex);
    truePeakLimiter.reset();
    resetStuckOutputDetectors();
    // All safety gains return to unity, so no old reduction is carried into the next signal.
    std::fill (safetyChannelGains.begin(), safetyChannelGains.end(), 1.0f);
    safetyLinkedGain = 1.0f;
}

void SignalChain::resetDelayLines() noexcept
{
    silence.leave();
    for (int ch = 0; ch < 2; ++ch)
    {
        latencyMatchDelay[ch].reset();
        bypassDryDelay[ch].reset();
        deltaDryDelay[ch].reset();
    }
}

void SignalChain::resetOutputFilters() noexcept
{
    silence.leave();
    outputFilterOrbit.forget();
    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[ch].reset();
        outputLowPass[ch].reset();
    }
}

void SignalChain::resetActiveOversampler() noexcept
{
    silence.leave();
    if (auto* os = getStereoOversampler (activeOversamplingFactor))
        os->reset();
}

void SignalChain::resetOversamplers() noexcept
{
    stereoOversampler2x.reset();
    stereoOversampler4x.reset();
}

void SignalChain::resetDsp() noexcept
{
    silence.leave();
    // The factor is raised to at least 1, so the clip stage never gets a zero rate.
    resetClipStage (static_cast<float> (std::max (1, activeOversamplingFactor) * chainSampleRate));
    resetOutputFilters();
    resetOversamplers();
    resetDelayLines();
    recoveryFadeRamp.setCurrentAndTargetValue (1.0f);
}

//==============================================================================
// Sub-block frame

void SignalChain::setRampTargets (const ParameterSnapshot& p, double rate) noexcept
{
    inputGainRamp.setTargetValue (dbToGainCached (inputSlot, p.inputDb, false));
    outputGainRamp.setTargetValue (dbToGainCached (outputSlot, p.outputDb, false));
    // Only mid and side pass true, so a level below -60.5 dB mutes them; input and output gains
    // never mute.
    midGainRamp.setTargetValue (dbToGainCached (midSlot, p.midDb, true));
    sideGainRamp.setTargetValue (dbToGainCached (sideSlot, p.sideDb, true));
    msPostAmountRamp.setTargetValue (p.msPostClip > 0.5f ? 1.0f : 0.0f);

    const float hpfHz = juce::jlimit (0.0f, 500.0f, p.hpfHz);
    const float lpfHz = juce::jlimit (5.0f, 20000.0f, p.lpfHz);
    hpfFrequencyRamp.setTargetValue (hpfHz);
    lpfFrequencyRamp.setTargetValue (lpfHz);
    // Settings below 4.999 Hz, including 0, switch the high-pass off.
    hpfEnableRamp.setTargetValue (hpfHz >= 4.999f ? 1.0f : 0.0f);
    lpfEnableRamp.setTargetValue (lpfHz < lowPassOffThreshold (rate) ? 1.0f : 0.0f);

    // The 0.0001 dB offset puts the gain for a 0 dB ceiling just below 1.
    ceilingGainRamp.setTargetValue (dbToGainCached (ceilingSlot, p.ceilingDb - 0.0001f, false));

    // The drive law is evaluated only when the percentage changes; the initial NaN forces the
    // first evaluation.
    if (p.drivePercent != lastDrivePercent)
    {
        lastDrivePercent = p.drivePercent;
        lastDriveAmount = chain::driveLaw (p.drivePercent / 100.0f);
    }
    driveRamp.setTargetValue (lastDriveAmount);

    // Bypass sends the processed amount to 0, and the ramp then fades the processed signal out.
    processedAmountRamp.setTargetValue (p.bypass > 0.5f ? 0.0f : 1.0f);
}

// The frame's reads of the parameters, once per sub-block: ramp targets, flags, clip mode, safety mode.
void SignalChain::readFrameControls() noexcept
{
    const auto p = readParameters();
    const double rate = currentHostRate();
    setRampTargets (p, rate);
    dualMonoOn = p.dualMono;
    bypassOn = p.bypass > 0.5f;

    const int mode = p.hasClipMode ? juce::jlimit (0, 9, juce::roundToInt (p.clipMode)) : 0;
    // A change of clip mode clears the shaper state, so the old mode's state never feeds the new
    // shaper.
    if (mode != clipModeIndex)
    {
        clipModeIndex = mode;
        resetShaperState();
    }

    updateSafetyLimiterMode (p, rate);
}

void SignalChain::updateSafetyLimiterMode (const ParameterSnapshot& p, double rate) noexcept
{
    const int mode = static_cast<int> (p.safeLimiterMode);
    // Nothing changes when the mode is the same and the rate is within 0.5 Hz of the one last
    // seen.
    if (mode == safetyLimiterMode && std::abs (rate - static_cast<double> (safetyRateSeen)) <= 0.5)
        return;

    safetyLimiterMode = mode;
    // For example, at 48000 Hz: mode 2 gives exp(-1 / 480) ≈ 0.99792, and any other mode gives
    // exp(-1 / 7200) ≈ 0.99986. The release ramp moves toward the new value, so the change is
    // gradual.
    safetyReleaseCoefficient = safety::releaseCoefficient (rate, mode);
    safetyReleaseRamp.setTargetValue (safetyReleaseCoefficient);
    safetyEnableRamp.setTargetValue (mode != 0 ? 1.0f : 0.0f);
    safetyRateSeen = static_cast<float> (rate);
}

void SignalChain::processSubBlock (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();

    // A block that does not fit the prepared buffers is left exactly as it came in.
    if (n <= 0 || c <= 0 || dryBuffer.getNumChannels() < c || dryBuffer.getNumSamples() < n)
        return;
    for (const auto* v : { &ceilingPerSample, &drivePerSample, &msPostPerSample, &midGainPerSample, &sideGainPerSample,
                           &outputGainPerSample })
        if (! holdsAtLeast (*v, n))
            return;

    const bool silent = silence.isEnabled() && SilenceAtRest::isExactlySilent (block);
    // answerFromRest fills the block from the stored rest state when it can; otherwise the block
    // is processed in full.
    if (silent && answerFromRest (block))
        return;
    resumeOutputFilters();
    if (! silent)
        silence.leave();
    else if (silence.isDueForWatching())
        silence.watch (*this);

    // Bad input samples are zeroed before the dry copy and before processing, and they restart the
    // stuck-output detectors.
    const bool inputWasBad = sanitiseBuffer (block);
    if (inputWasBad)
        resetStuckOutputDetectors();

    for (int ch = 0; ch < c; ++ch)
    {
        // A cleared block is copied as zeros without reading its samples.
        if (block.hasBeenCleared())
            dryBuffer.clear (ch, 0, n);
        else
            dryBuffer.copyFrom (ch, 0, block, ch, 0, n);
    }

    // The controls are read once per sub-block, after the dry copy and before any stage runs.
    readFrameControls();

    // A stereo block's ZERO output stage joins the safety limiter's pass.
    const bool stereo = c == 2;
    // Only a stereo block at host rate with the ZERO choice defers its clamp and output gain to
    // the safety pass.
    const bool zeroOutput = stereo && activeOversamplingFactor <= 1
                            && activeOversamplingChoice == static_cast<int> (OversamplingChoice::ZERO);
    const bool processed = activeOversamplingFactor > 1 ? processOversampled (block, activeOversamplingFactor)
                                                         : processAtHostRate (block, zeroOutput);
    // When processing fails, the block is replaced by the dry signal, faded and metered in
    // finishUnprocessedSubBlock.
    if (! processed)
    {
        silence.leave();
        finishUnprocessedSubBlock (block);
        return;
    }

    bool outputWasBad = false;
    if (stereo)
    {
        outputWasBad = runStereoSafetyAndLatencyMatch (block, zeroOutput);
    }
    else
    {
        // On the mono path the buffer is sanitised after the limiter and again after latency
        // matching; either result marks the output as bad.
        applySafetyLimiter (block);
        outputWasBad = sanitiseBuffer (block);
        applyLatencyMatch (block);
        outputWasBad = sanitiseBuffer (block) || outputWasBad;
    }

    bool silenced = false;
    // The separate stages below run only when the output was bad or the fused stages do not handle
    // the block.
    if (outputWasBad || ! runFusedOutputStages (block, inputWasBad, silenced))
    {
        // The stuck-output watchdog is checked only when both input and output were clean.
        const bool watchdogFired = (! inputWasBad && ! outputWasBad) && checkStuckOutput (block);

        applyDeltaListen (block);

        if (outputWasBad)
            resetAfterFault();
        applyRecoveryFade (block, watchdogFired || outputWasBad);

        silenced = mixBypassAndUpdateMeters (block, clipStage.clipGainReductionDb[0], clipStage.clipGainReductionDb[1]);
    }

    // Any fault or silencing takes the chain out of silence tracking; only a clean, unsilenced
    // block confirms it.
    if (outputWasBad || silenced)
        silence.leave();
    else
        silence.confirm (*this, block);

    if (silenced)
    {
        // A silenced block is faded out, the chain state is reset and the meters are written again
        // from the faded block.
        fadeOutBlock (block);
        resetAfterFault();
        writePeakMeters (block);
        outlets.meterUpdateCounter.fetch_add (1, std::memory_order_relaxed);
    }
}

void SignalChain::finishUnprocessedSubBlock (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();

    // The dry copy taken before processing replaces whatever the failed path left in the block.
    for (int ch = 0; ch < c; ++ch)
        block.copyFrom (ch, 0, dryBuffer, ch, 0, n);

    fadeOutBlock (block);
    resetAfterFault();

    // The switch fade gain advances once per sample, and the same gain is applied to every
    // channel.
    for (int i = 0; i < n; ++i)
    {
        const float gain = getNextSwitchFadeGain();
        for (int ch = 0; ch < c; ++ch)
            block.getWritePointer (ch)[i] *= gain;
    }

    writePeakMeters (block);
    for (auto& gr : outlets.gainReductionDb)
        gr.store (0.0f, std::memory_order_relaxed);
    outlets.meterUpdateCounter.fetch_add (1, std::memory_order_relaxed);
}

void SignalChain::writePeakMeters (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int c = block.getNumChannels();
    for (int k = 0; k < 2; ++k)
    {
        // A mono block feeds both meters from channel 0.
        const int source = (k == 1 && c > 1) ? 1 : 0;
        const float peak = block.getMagnitude (source, 0, n);
        // The peak is converted to decibels with a floor of -100 dB, the same value a prepare
        // resets the meters to.
        outlets.peakDb[(size_t) k].store (chain::magnitudeToDb (peak, -100.0f), std::memory_order_relaxed);
    }
}

//==============================================================================
// Pre-stage and the two paths

void SignalChain::runPreStage (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const bool stereo = block.getNumChannels() >= 2;
    const int filterChannels = stereo ? 2 : 1;

    const double rate = currentHostRate();
    const float guard = nyquistGuard (rate);
    // The high-pass limit is the lower of 500 Hz and the guard, so it always stays below the
    // low-pass range's top.
    const float hpfTop = std::min (500.0f, guard);
    const auto limitHighPass = [hpfTop] (float f) { return juce::jlimit (5.0f, hpfTop, f); };
    const auto limitLowPass = [guard] (float f) { return juce::jlimit (5.0f, guard, f); };

    // Local copies: the compiler then keeps the filter state in registers instead of reloading it
    // around every store to the audio.
    TptFilter highPass[2] = { outputHighPass[0], outputHighPass[1] };
    TptFilter lowPass[2] = { outputLowPass[0], outputLowPass[1] };

    // setCutoffFrequency is called only when the value differs, so an unchanged cutoff is left as
    // it is.
    const auto setCutoffs = [filterChannels] (TptFilter* filters, float hz) {
        for (int ch = 0; ch < filterChannels; ++ch)
            if (filters[ch].getCutoffFrequency() != hz)
                filters[ch].setCutoffFrequency (hz);
    };

    // A still frequency ramp sets the cutoff once here; a moving one is set per sample inside the
    // loop.
    if (! hpfFrequencyRamp.isSmoothing())
        setCutoffs (highPass, limitHighPass (hpfFrequencyRamp.getCurrentValue()));
    if (! lpfFrequencyRamp.isSmoothing())
        setCutoffs (lowPass, limitLowPass (lpfFrequencyRamp.getCurrentValue()));

    float* left = block.getWritePointer (0);
    float* right = stereo ? block.getWritePointer (1) : nullptr;

    // The per-frame controls, either advanced or read at rest.
    struct FrameControls { float g, m, s, a, highPassAmount, lowPassAmount; };
    // advance = true steps every ramp by one sample; false reads the current values without moving
    // them.
    const auto readControls = [this, stereo] (bool advance) -> FrameControls {
        const auto value = [advance] (Ramp& ramp) { return advance ? ramp.getNextValue() : ramp.getCurrentValue(); };
        return { value (inputGainRamp), value (midGainRamp), value (sideGainRamp),
                 stereo ? value (msPostAmountRamp) : 0.0f, value (hpfEnableRamp), value (lpfEnableRamp) };
    };

    // Gain, pre-clip mid/side and the two output filters for one frame.
    const auto processFrame = [&] (int i, const FrameControls& k) {
        float l = k.g * left[i];
        if (stereo)
        {
            float r = k.g * right[i];
            // The pre-clip amount is 1 - a; applyPostClipMidSide later applies the amount a, so
            // the mid/side gains act either before or after the clip, split by that ramp.
            applyMidSide (l, r, 1.0f - k.a, k.m, k.s);

            r = r + (highPass[1].processSample (r) - r) * k.highPassAmount;
            r = r + (lowPass[1].processSample (r) - r) * k.lowPassAmount;
            right[i] = r;
        }

        l = l + (highPass[0].processSample (l) - l) * k.highPassAmount;
        l = l + (lowPass[0].processSample (l) - l) * k.lowPassAmount;
        left[i] = l;
    };

    // The ceiling, drive and output ramps count as well, because their per-sample arrays are also
    // filled here.
    const bool anyRampMoving = inputGainRamp.isSmoothing() || midGainRamp.isSmoothing() || sideGainRamp.isSmoothing()
                            || (stereo && msPostAmountRamp.isSmoothing()) || hpfEnableRamp.isSmoothing()
                            || lpfEnableRamp.isSmoothing() || hpfFrequencyRamp.isSmoothing()
                            || lpfFrequencyRamp.isSmoothing() || ceilingGainRamp.isSmoothing()
                            || driveRamp.isSmoothing() || outputGainRamp.isSmoothing();

    if (! anyRampMoving)
    {
        // Every control is at rest: the same values for the whole block.
        const auto controls = readControls (false);
#if VANTORELLI_FAST_MATH_SSE
        if (stereo)
            processStereoFramesAtRest (left, right, n, controls.g, 1.0f - controls.a, controls.m, controls.s,
                                       controls.highPassAmount, controls.lowPassAmount, highPass, lowPass);
        else
#endif
        for (int i = 0; i < n; ++i)
            processFrame (i, controls);

        const auto count = static_cast<std::ptrdiff_t> (n);
        // The ceiling is floored at 1.0e-7, so the per-sample value passed on is always positive.
        std::fill_n (ceilingPerSample.begin(), count, std::max (ceilingGainRamp.getCurrentValue(), 1.0e-7f));
        std::fill_n (drivePerSample.begin(), count, driveRamp.getCurrentValue());
        std::fill_n (msPostPerSample.begin(), count, controls.a);
        std::fill_n (midGainPerSample.begin(), count, stereo ? controls.m : 1.0f);
        std::fill_n (sideGainPerSample.begin(), count, stereo ? controls.s : 1.0f);
        std::fill_n (outputGainPerSample.begin(), count, outputGainRamp.getCurrentValue());
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const auto controls = readControls (true);

            if (hpfFrequencyRamp.isSmoothing())
                setCutoffs (highPass, limitHighPass (hpfFrequencyRamp.getNextValue()));
            if (lpfFrequencyRamp.isSmoothing())
                setCutoffs (lowPass, limitLowPass (lpfFrequencyRamp.getNextValue()));

            processFrame (i, controls);

            ceilingPerSample[(size_t) i] = std::max (ceilingGainRamp.getNextValue(), 1.0e-7f);
            drivePerSample[(size_t) i] = driveRamp.getNextValue();
            msPostPerSample[(size_t) i] = controls.a;
            midGainPerSample[(size_t) i] = stereo ? controls.m : 1.0f;
            sideGainPerSample[(size_t) i] = stereo ? controls.s : 1.0f;
            outputGainPerSample[(size_t) i] = outputGainRamp.getNextValue();
        }
    }

    // The local filters, now advanced, are copied back to the members that the next block reads.
    for (int ch = 0; ch < 2; ++ch)
    {
        outputHighPass[ch] = highPass[ch];
        outputLowPass[ch] = lowPass[ch];
    }
}

bool SignalChain::processOversampled (juce::AudioBuffer<float>& block, int factor) noexcept
{
    auto* oversampler = getStereoOversampler (factor);
    // Without a stereo oversampler for this factor, the block runs at host rate instead.
    if (oversampler == nullptr)
        return processAtHostRate (block);

    const int n = block.getNumSamples();
    const int c = block.getNumChannels();
    if (n == 0 || c == 0)
        return true;
    // A block larger than prepared, or a channel count that differs from the oversampler's,
    // returns false; processSubBlock then plays the dry signal.
    if (n > maxSubBlockSamples || c != chainChannels || c != oversampler->getNumChannels())
        return false;

    runPreStage (block);

    juce::dsp::AudioBlock<float> hostBlock (block);
    auto upBlock = oversampler->processSamplesUp (hostBlock);
    // When the upsampled block is not c channels of factor x n samples, the oversampler is reset
    // and the block reported as failed.
    if (static_cast<int> (upBlock.getNumChannels()) != c || static_cast<int> (upBlock.getNumSamples()) != factor * n)
    {
        oversampler->reset();
        return false;
    }

    const double rate = currentHostRate();
    // The clip stage runs at factor x host rate, while the per-sample arrays are indexed by the n
    // host samples.
    clipStage.processClipStage (upBlock, static_cast<float> (factor * rate), factor, n, ceilingPerSample, drivePerSample,
                                clipModeIndex, dualMonoOn, tuning, nullptr, nullptr);

    // Downsampling writes back into block, and the ceiling limiter then runs at host rate.
    oversampler->processSamplesDown (hostBlock);
    applyCeilingLimiter (block);
    return true;
}

bool SignalChain::processAtHostRate (juce::AudioBuffer<float>& block, bool deferZeroOutput) noexcept
{
    runPreStage (block);

    const int n = block.getNumSamples();
    const double rate = currentHostRate();
    clipStage.processClipStage (juce::dsp::AudioBlock<float> (block), static_cast<float> (rate), 1, n, ceilingPerSample,
                                drivePerSample, clipModeIndex, dualMonoOn, tuning, nullptr, nullptr);

    // Every choice other than ZERO uses the lookahead true-peak limiter.
    if (activeOversamplingChoice != static_cast<int> (OversamplingChoice::ZERO))
    {
        applyCeilingLimiter (block);
        return true;
    }

    // The deferred ZERO clamp is applied later, in runStereoSafetyAndLatencyMatch.
    if (deferZeroOutput)
        return true;

    // ZERO: a plain clamp to the ceiling, the post-clip mid/side and the output gain; no lookahead.
    float* left = block.getWritePointer (0);
    if (block.getNumChannels() >= 2)
    {
        float* right = block.getWritePointer (1);
        for (int i = 0; i < n; ++i)
            applyZeroOutput (i, left[i], right[i]);
        return true;
    }

    // For example, with a ceiling of 0.5 and an output gain of 2, an input of 0.8 gives 0.5 x 2 =
    // 1.0.
    for (int i = 0; i < n; ++i)
        left[i] = juce::jlimit (-ceilingPerSample[(size_t) i], ceilingPerSample[(size_t) i], left[i])
                  * outputGainPerSample[(size_t) i];
    return true;
}

void SignalChain::applyPostClipMidSide (float* left, float* right, int numSamples) const noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float a = msPostPerSample[(size_t) i];
        // Negative amounts and amounts at or below 0.000001 skip the sample; amounts above 1 count
        // as 1.
        if (a < 0.0f)
            continue;
        const float amount = std::min (a, 1.0f);
        if (amount <= 0.000001f)
            continue;

        applyMidSide (left[i], right[i], amount, midGainPerSample[(size_t) i], sideGainPerSample[(size_t) i]);
    }
}

void SignalChain::applyCeilingLimiter (juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const bool stereo = block.getNumChannels() >= 2;
    float* left = block.getWritePointer (0);
    float* right = stereo ? block.getWritePointer (1) : nullptr;

    if (stereo)
        applyPostClipMidSide (left, right, n);

    // The limiter also takes the per-sample ceiling and output gain, and it returns the gain it
    // applied per side.
    const auto gains = truePeakLimiter.process (left, right, ceilingPerSample.data(), outputGainPerSample.data(),
                                                dualMonoOn, n);

    auto& gr = clipStage.clipGainReductionDb;
    // The clip stage's reduction and the limiter's reduction add up, floored at -60 dB. Mono
    // copies the left figure to the right.
    gr[0] = std::max (-60.0f, gr[0] + TruePeakLimiter::gainToReductionDb (gains.left));
    if (stereo)
        gr[1] = std::max (-60.0f, gr[1] + TruePeakLimiter::gainToReductionDb (gains.right));
    else
        gr[1] = gr[0];
}
} // namespace vantorelli
