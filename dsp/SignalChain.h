#pragma once

#include "dsp/ChainMath.h"
#include "dsp/ClipStage.h"
#include "dsp/DryDelayLine.h"
#include "dsp/DspTuning.h"
#include "dsp/LatencyRecord.h"
#include "dsp/SilenceAtRest.h"
#include "dsp/SilentOrbit.h"
#include "dsp/StereoOversampler.h"
#include "dsp/StuckOutputDetector.h"
#include "dsp/TptFilter.h"
#include "dsp/TruePeakLimiter.h"
#include "common/MessageThreadPoller.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vantorelli
{
// Where the chain reads the fourteen parameters: each a pointer to the parameter's current plain
// value (null when the layout lacks it), read without locking.
struct ChainParameters
{
    std::atomic<float>* ceiling = nullptr;
    std::atomic<float>* drive = nullptr;
    std::atomic<float>* clipMode = nullptr;
    std::atomic<float>* oversampling = nullptr;
    std::atomic<float>* dualMono = nullptr;
    std::atomic<float>* msPostClip = nullptr;
    std::atomic<float>* bypass = nullptr;
    std::atomic<float>* safeLimiterMode = nullptr;
    std::atomic<float>* input = nullptr;
    std::atomic<float>* output = nullptr;
    std::atomic<float>* midVolume = nullptr;
    std::atomic<float>* sideVolume = nullptr;
    std::atomic<float>* outputHPF = nullptr;
    std::atomic<float>* outputLPF = nullptr;
};

// What the chain hands to the processor's other threads: the poller it flags, the meter values the
// editor polls and the oversampling write-back that the message thread performs.
struct ChainOutlets
{
    norvix::rt::MessageThreadPoller& poller;
    std::array<std::atomic<float>, 2>& peakDb;
    std::array<std::atomic<float>, 2>& gainReductionDb;
    std::atomic<int>& meterUpdateCounter;
    std::atomic<bool>& oversamplingWriteBackRequested;
    std::atomic<int>& oversamplingWriteBackChoice;
};

enum class SwitchFadeState : int { Idle = 0, FadingOut = 1, Silent = 2, FadingIn = 3 };

// The processor's signal chain: input and mid/side stage, output filters, the clip stage at the
// host rate or oversampled, the ceiling limiter, safety limiter, latency matching, delta listening,
// bypass mix, meters, fault recovery and the oversampling switch with its latency hand-off.
// Everything but prepare and the message-thread reads runs on the audio thread without allocating.
class SignalChain
{
public:
    explicit SignalChain (ChainOutlets outlets);
    ~SignalChain();

    void setParameters (const ChainParameters& p) noexcept { params = p; }

    //==============================================================================
    // Preparation (message thread, under the processor's state lock), in the order the processor
    // calls them: begin, [slots], prepareOversampling -> latency to the host, prepareState, finish.
    void beginPreparation() noexcept;
    // Rate, sizes, oversamplers, active choice, limiter; returns the latency to report.
    int prepareOversampling (double sampleRate, int maximumExpectedSamplesPerBlock, int totalOutputChannels);
    void prepareState (int totalOutputChannels);
    void finishPreparation() noexcept;
    void release() noexcept;

    bool isPrepared() const noexcept { return chainPrepared.load (std::memory_order_acquire); }

    //==============================================================================
    // Audio thread.
    // The host's current rate and offline flag for the coming block.
    void setHostContext (double hostRate, bool isNonRealtime) noexcept;
    // Splits a host block into sub-blocks, running the oversampling switch between them.
    void processBlock (juce::AudioBuffer<float>& buffer) noexcept;
    bool canProcess (const juce::AudioBuffer<float>& buffer) const noexcept;
    void processSubBlock (juce::AudioBuffer<float>& block) noexcept;

    void resetDsp() noexcept;
    void resetClipStage (float oversampledRate) noexcept;
    void resetShaperState() noexcept;
    void resetDelayLines() noexcept;

    // Oversampling switch.
    void updateOversamplingSwitch() noexcept;
    float getNextSwitchFadeGain() noexcept;
    void armSwitchTimeout() noexcept;
    void completeOversamplingSwitch() noexcept;
    void applyPendingOversamplingChoice() noexcept;
    void beginSwitchFadeIn() noexcept;
    void resyncOversamplingState (bool publish) noexcept;
    int getRequestedOversamplingChoice() noexcept;

    // Latency publishing.
    void publishLatency (std::int64_t requestId, int latency) noexcept;
    std::int64_t publishReportedLatency() noexcept;
    void clearPublishedLatency() noexcept;

    // Any thread: ask the audio thread to adopt the parameter state after a whole-state replacement.
    void requestOversamplingResync() noexcept { oversamplingResyncRequested.store (true, std::memory_order_release); }

    //==============================================================================
    // Factor and latency rules.
    static int factorForChoice (int choice) noexcept;
    static int limitFactorForRate (int factor, double rate) noexcept;
    int getFactorForChoice (int choice) const noexcept;
    int getReportedLatencyForChoice (int choice) const noexcept;
    int getLatencyMatchSamples() const noexcept;
    int getReportedLatency() const noexcept { return reportedLatency; }
    int getOversamplerLatency (int factor) const noexcept;
    int getActiveOversamplerLatency() const noexcept { return getOversamplerLatency (activeOversamplingFactor); }
    juce::dsp::Oversampling<float>* getOversampler (int factor) const noexcept;
    StereoOversampler* getStereoOversampler (int factor) noexcept;

    // The half-band stages: the first for 2x, both for 4x.
    static constexpr HalfBandDesign halfBandDesigns[2] = { { 0.05f, -90.0f, 0.06f, -75.0f },
                                                           { 0.1f, -80.0f, 0.12f, -65.0f } };

    //==============================================================================
    // Read by the message thread's latency hand-off.
    const LatencyRecord& getLatencyRecord() const noexcept { return latencyRecord; }
    std::int64_t getPreparationGeneration() const noexcept { return preparationGeneration.load (std::memory_order_acquire); }
    int getLatestPublishedLatency() const noexcept { return latestPublishedLatency.load (std::memory_order_relaxed); }
    int getLatencyAppliedToHost() const noexcept { return latencyAppliedToHost.load (std::memory_order_relaxed); }
    void setLatencyAppliedToHost (int latency) noexcept { latencyAppliedToHost.store (latency, std::memory_order_relaxed); }

    //==============================================================================
    // Inspection (tests, the processor's driver).
    double getChainSampleRate() const noexcept { return chainSampleRate; }
    int getMaxSubBlockSamples() const noexcept { return maxSubBlockSamples; }
    int getChainChannels() const noexcept { return chainChannels; }
    int getMaxOversamplerLatency() const noexcept { return maxOversamplerLatency; }
    int getLookahead() const noexcept { return truePeakLimiter.getLookahead(); }
    int getActiveOversamplingChoice() const noexcept { return activeOversamplingChoice; }
    int getActiveOversamplingFactor() const noexcept { return activeOversamplingFactor; }
    SwitchFadeState getSwitchState() const noexcept { return switchState; }
    int getSwitchFadeLength() const noexcept { return switchFadeLength; }
    float getSwitchFadeGain() const noexcept { return switchFadeGain; }
    bool isOversamplingSwitchBusy() const noexcept { return oversamplingSwitchBusy; }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dryBuffer; }

    DspTuning& getTuning() noexcept { return tuning; }
    const DspTuning& getTuning() const noexcept { return tuning; }

    //==============================================================================
    // Silence at rest: a silent sub-block at a proven fixed point is answered without running the
    // stages (bit for bit what they would give). Off gives the reference path.
    void setSilenceShortcutEnabled (bool shouldBeEnabled) noexcept { silence.setEnabled (shouldBeEnabled); }
    bool isAtRest() const noexcept { return silence.isAtRest(); }
    // Sub-blocks answered from the rest point since preparation.
    std::int64_t getBlocksAnsweredAtRest() const noexcept { return blocksAnsweredAtRest; }

    // Every piece of state that one sample carries to the next (see SilenceAtRest.h): the controls
    // the frame reads, then the stages' state.
    template <typename Visitor>
    void visitRestState (Visitor& v) noexcept;
    template <typename Visitor>
    void visitControlState (Visitor& v) noexcept;
    template <typename Visitor>
    void visitStageState (Visitor& v) noexcept;

    //==============================================================================
    // Stages, public for tests.
    static bool isSaneSample (float x) noexcept;
    static bool sanitiseBuffer (juce::AudioBuffer<float>& block) noexcept;
    float dbToGainCached (int slot, float dB, bool muteBelowMinus60_5) noexcept;

    bool processOversampled (juce::AudioBuffer<float>& block, int factor) noexcept;
    // With deferZeroOutput, ZERO's clamp and output gain are left to the caller (applyZeroOutput).
    bool processAtHostRate (juce::AudioBuffer<float>& block, bool deferZeroOutput = false) noexcept;
    void applyCeilingLimiter (juce::AudioBuffer<float>& block) noexcept;
    void applySafetyLimiter (juce::AudioBuffer<float>& block) noexcept;
    void applyLatencyMatch (juce::AudioBuffer<float>& block) noexcept;
    void applyDeltaListen (juce::AudioBuffer<float>& block) noexcept;
    bool mixBypassAndUpdateMeters (juce::AudioBuffer<float>& block, float gainReductionLeftDb, float gainReductionRightDb) noexcept;
    void fadeOutBlock (juce::AudioBuffer<float>& block) const noexcept;
    void applyRecoveryFade (juce::AudioBuffer<float>& block, bool fault) noexcept;
    void resetAfterFault() noexcept;
    bool checkStuckOutput (const juce::AudioBuffer<float>& block) noexcept;
    void resetStuckOutputDetectors() noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // One read of the parameters per sub-block.
    struct ParameterSnapshot
    {
        float ceilingDb, drivePercent, msPostClip, bypass, safeLimiterMode;
        float inputDb, outputDb, midDb, sideDb, hpfHz, lpfHz;
        bool dualMono;
        bool hasClipMode;
        float clipMode;
    };
    ParameterSnapshot readParameters() const noexcept;
    static float readOr (const std::atomic<float>* p, float fallback) noexcept;
    int readOversamplingChoice (int fallback) const noexcept;
    double currentHostRate() const noexcept;

    void readFrameControls() noexcept;
    bool answerFromRest (juce::AudioBuffer<float>& block) noexcept;
    void measureRestState();
    bool outputFiltersAreOut() const noexcept;
    void runOutputFiltersOnSilence (int numSamples) noexcept;
    void resumeOutputFilters() noexcept;
    void setRampTargets (const ParameterSnapshot& p, double rate) noexcept;
    void updateSafetyLimiterMode (const ParameterSnapshot& p, double rate) noexcept;
    void initialiseRamps (double rate) noexcept;
    void runPreStage (juce::AudioBuffer<float>& block) noexcept;
    void applyPostClipMidSide (float* left, float* right, int numSamples) const noexcept;
    void resetOutputFilters() noexcept;
    void resetActiveOversampler() noexcept;
    void resetOversamplers() noexcept;
    void startRecoveryFadeIn() noexcept;
    int getDryAlignmentDelay() const noexcept;
    void writePeakMeters (const juce::AudioBuffer<float>& block) noexcept;
    void publishMeters (const float (&peak)[2], float gainReductionLeftDb, float gainReductionRightDb) noexcept;
    void applyZeroOutput (int i, float& left, float& right) const noexcept;
    bool runStereoSafetyAndLatencyMatch (juce::AudioBuffer<float>& block, bool zeroOutput) noexcept;
    bool runFusedOutputStages (juce::AudioBuffer<float>& block, bool inputWasBad, bool& silenced) noexcept;
    void finishUnprocessedSubBlock (juce::AudioBuffer<float>& block) noexcept;
    int getLatencyMatchForChoice (int choice) const noexcept;
    void setOversamplingChoice (int choice) noexcept;
    static float nyquistGuard (double rate) noexcept;
    static float lowPassOffThreshold (double rate) noexcept;

    ChainOutlets outlets;
    ChainParameters params;
    DspTuning tuning;

    //==============================================================================
    // Preparation and sizes.
    std::atomic<bool> chainPrepared { false };
    std::atomic<std::int64_t> preparationGeneration { 0 };
    std::int64_t chainGeneration = 0;
    double chainSampleRate = 44100.0;
    int maxSubBlockSamples = 0;
    int chainChannels = 0;
    double hostSampleRate = 0.0;
    bool hostIsNonRealtime = false;

    //==============================================================================
    // Oversampling and latency.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler2x, oversampler4x;
    StereoOversampler stereoOversampler2x, stereoOversampler4x;
    int activeOversamplingChoice = 0;
    int activeOversamplingFactor = 1;
    int activeOversamplerLatency = 0;
    int reportedLatency = 0;
    int maxOversamplerLatency = 0;
    int maxDryDelay = 0;

    SwitchFadeState switchState = SwitchFadeState::Idle;
    bool switchPending = false;
    int pendingOversamplingChoice = 0;
    int previousOversamplingChoice = 0;
    std::int64_t switchRequestId = 0;
    std::int64_t publishedRequestId = 0;
    int switchFadeLength = 1;
    int switchFadeSamplesLeft = 0;
    int switchTimeoutSamples = 0;
    float switchFadeGain = 1.0f;
    bool oversamplingSwitchBusy = false;
    std::atomic<bool> oversamplingResyncRequested { false };

    LatencyRecord latencyRecord;
    std::atomic<std::int64_t> latencyRequestCounter { 0 };
    std::atomic<int> latestPublishedLatency { 0 };
    std::atomic<int> latencyAppliedToHost { 0 };

    //==============================================================================
    // Control ramps.
    Ramp inputGainRamp, outputGainRamp, ceilingGainRamp, driveRamp;
    Ramp midGainRamp, sideGainRamp, msPostAmountRamp;
    Ramp hpfFrequencyRamp, lpfFrequencyRamp, hpfEnableRamp, lpfEnableRamp;
    Ramp processedAmountRamp, safetyEnableRamp, safetyReleaseRamp;
    Ramp deltaAmountRamp, recoveryFadeRamp;

    //==============================================================================
    // Parameter caches.
    enum GainSlot { inputSlot = 0, outputSlot, midSlot, sideSlot, ceilingSlot, numGainSlots };
    float gainCacheDb[numGainSlots] {};
    float gainCacheLinear[numGainSlots] {};
    float lastDrivePercent = 0.0f;
    float lastDriveAmount = 0.0f;
    int clipModeIndex = 0;
    int safetyLimiterMode = 0;
    float safetyReleaseCoefficient = 0.0f;
    float safetyRateSeen = 0.0f;
    bool dualMonoOn = false;
    bool bypassOn = false;

    //==============================================================================
    // Filters and limiters.
    TptFilter outputHighPass[2], outputLowPass[2];
    // Switched out and fed silence at rest, the output filters' state may circle instead of settling:
    // its cycle is learnt once, and skipped silence only counts the phase (see runOutputFiltersOnSilence).
    // In order: high-pass left, low-pass left, high-pass right, low-pass right.
    using OutputFilterStates = std::array<TptFilter::State, 4>;
    SilentOrbit<OutputFilterStates> outputFilterOrbit;
    ClipStage clipStage;
    TruePeakLimiter truePeakLimiter;
    std::vector<float> safetyChannelGains;
    float safetyLinkedGain = 1.0f;
    StuckOutputDetector stuckOutputDetectors[2];

    //==============================================================================
    // Work buffers.
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> delayedDry; // scratch: dryBuffer through a dry delay line
    std::vector<float> ceilingPerSample, drivePerSample, msPostPerSample;
    std::vector<float> midGainPerSample, sideGainPerSample, outputGainPerSample;
    DryDelayLine latencyMatchDelay[2], bypassDryDelay[2], deltaDryDelay[2];

    SilenceAtRest silence;
    std::int64_t blocksAnsweredAtRest = 0;

    JUCE_DECLARE_NON_COPYABLE (SignalChain)
};

// ZERO at the host rate: a plain clamp to the ceiling, the post-clip mid/side and the output gain.
inline void SignalChain::applyZeroOutput (int i, float& left, float& right) const noexcept
{
    const float c = ceilingPerSample[(size_t) i];
    float l = juce::jlimit (-c, c, left);
    float r = juce::jlimit (-c, c, right);
    const float a = msPostPerSample[(size_t) i];
    if (a >= 0.0f)
    {
        const float amount = std::min (a, 1.0f);
        if (amount > 0.000001f)
        {
            chain::applyMidSide (l, r, amount, midGainPerSample[(size_t) i], sideGainPerSample[(size_t) i]);
            l = juce::jlimit (-c, c, l);
            r = juce::jlimit (-c, c, r);
        }
    }
    const float gain = outputGainPerSample[(size_t) i];
    left = l * gain;
    right = r * gain;
}
} // namespace vantorelli
