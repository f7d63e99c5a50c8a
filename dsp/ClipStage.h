#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/ClipShapers.h"
#include "dsp/DspTuning.h"
#include "dsp/ModeDcBlock.h"
#include "dsp/ModeToneFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace vantorelli
{
// Per-channel memory of the clip stage.
struct ClipStageState
{
    float previousSample[2] {};
    float slewHistory[2][4] {};
    int slewHistoryIndex = 0;
    float envelope[2] {};
    float lastGainReductionDb[2] {};
    float modeState[2][numClipModes][numModeStateSlots] {};
};

// Slope measurement: at high rates the slope compares samples 44.1 kHz apart (spacing, 1..4) and is
// scaled to a per-44.1-kHz-sample value.
struct SlewSpacing
{
    int spacing;
    float scale;

    static SlewSpacing forRate (float rate) noexcept;
};

// The clipper: level and slope detection, normalisation to the ceiling, the clip-mode shapers with
// their tone filters and DC blocks, the optional pre/post low cuts, the ceiling clamp and the gain
// reduction it caused. Runs on the oversampled block (or the host-rate block at factor 1).
class ClipStage
{
public:
    ClipStage();

    // Preparation: clears all clip-stage state, zeroes every filter and forgets its design, designs
    // the pre/post low cuts at 20 Hz and prepares the mode DC block. oversampledRate is the active
    // factor x the host rate; maxHostSamples the longest sub-block. Allocates; not on the audio thread.
    void prepare (float oversampledRate, int maxHostSamples, int clipModeIndex);

    // Clears the slew history, previous samples, per-mode state and tone filters. Call when the
    // clip mode changes (before the next processClipStage) and from resetClipStage.
    void resetShaperState() noexcept;

    // The clip stage's share of a chain reset: shaper state, detector envelopes, gain reduction
    // (clipGainReductionDb = 0), pre/post low cuts zeroed and marked for redesign, mode DC block
    // prepared for max(oversampledRate, 1).
    void resetClipStage (float oversampledRate, int clipModeIndex) noexcept;

    // Designs the DC-block banks and their ramps at the rate, for the given current mode.
    void prepareModeDcBlock (float rate, int clipModeIndex) noexcept;

    // Clips channels 0 and 1 of the block in place. block: channels x (factor x numHostSamples)
    // samples, factor 1..16; rate: its (oversampled) rate. ceilingPerSample and drivePerSample hold
    // one value per host-rate sample. Writes the gain reduction in dB per channel (<= 0) to the two
    // pointers (either may be null) and to clipGainReductionDb. A call that does not fit these
    // sizes (or comes before prepare) leaves the block untouched.
    void processClipStage (const juce::dsp::AudioBlock<float>& block, float rate, int factor, int numHostSamples,
                           const std::vector<float>& ceilingPerSample, const std::vector<float>& drivePerSample,
                           int clipModeIndex, bool dualMono, const DspTuning& tuning,
                           float* gainReductionLeftDb, float* gainReductionRightDb) noexcept;

    // One sample normalised to the ceiling through the mode's shaper, tone and DC block.
    float shapeSample (float x, int mode, float drive, float envelope, float slew, float trimGain,
                       int channel, const ShaperSettings& settings) noexcept;
    float shapeSampleClamped (float x, int mode, float drive, float envelope, float slew, float trimGain,
                              int channel, const ShaperSettings& settings) noexcept;

    const ModeShaperCoefficients& getModeShaperCoefficients (float drive, bool driveShaping, int mode, float rate) noexcept;

    // Gain reduction of the last call per channel in dB; the ceiling limiter adds its own to it.
    float clipGainReductionDb[2] {};

    const ClipStageState& getState() const noexcept { return state; }

    // numChannels: the channels of the block; factor: oversampled samples per host sample.
    template <typename Visitor>
    void visitRestState (Visitor& v, int numChannels, int factor) noexcept
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            v (state.previousSample[ch]), v (state.envelope[ch]), v (state.lastGainReductionDb[ch]);
            v (clipGainReductionDb[ch]);
            v.uniform (state.slewHistory[ch], 4);
            for (auto& modeSlots : state.modeState[ch])
                for (float x : modeSlots)
                    v (x);
            preClipHighPass[ch].visitRestState (v);
            postClipHighPass[ch].visitRestState (v);
        }
        v.position (state.slewHistoryIndex, static_cast<std::size_t> (SlewSpacing::forRate (clipCoefficientRate).spacing), factor);
        v (clipCoefficientRate), v (dcBlockerPole), v (envelopeAttack), v (envelopeRelease);
        v (preClipHighPassHz), v (postClipHighPassHz), v (clipFilterRate), v (bellAPassThrough), v (bellBPassThrough);
        dcBlock.visitRestState (v, numChannels, factor);
        toneFilters.visitRestState (v);
    }
    const ModeToneFilters& getToneFilters() const noexcept { return toneFilters; }
    const ModeDcBlock& getModeDcBlock() const noexcept { return dcBlock; }
    const BiquadSection& getPreClipHighPass (int channel) const noexcept { return preClipHighPass[channel]; }
    const BiquadSection& getPostClipHighPass (int channel) const noexcept { return postClipHighPass[channel]; }

private:
    template <int Mode>
    float shapeSampleFor (float x, float drive, float envelope, float slew, float trimGain,
                          int channel, const ShaperSettings& settings) noexcept;

    struct BlockContext;
    template <int Mode>
    void runClipLoop (BlockContext& context) noexcept;

    // One chunk of a driven call between its two passes: per oversampled sample the normalised
    // input and the curve's output (left, right), per host-rate sample its controls.
    static constexpr int chunkSamples = 64; // oversampled samples per chunk
    struct ChunkBuffers
    {
        float normalised[chunkSamples][2];
        float curve[chunkSamples][2];
        float hostCeiling[chunkSamples], hostDrive[chunkSamples], hostWet[chunkSamples], hostTrim[chunkSamples];
        bool hostShaped[chunkSamples];
        float envelope[chunkSamples][2], slope[chunkSamples][2]; // the detector's, for the wide curves
        float aside[chunkSamples][2]; // a curve head's value for its tail

        void setHost (int h, float ceiling, float drive, float wet, bool shaped, float trim) noexcept
        {
            hostCeiling[h] = ceiling;
            hostDrive[h] = drive;
            hostWet[h] = wet;
            hostShaped[h] = shaped;
            hostTrim[h] = trim;
        }
    };
    template <int Mode>
    void finishChunk (BlockContext& context, const ChunkBuffers& chunk, int j0, int hostCount,
                      int& toneUpdateCountdown) noexcept;
    template <int Mode>
    void finishChunkStereo (BlockContext& context, const ChunkBuffers& chunk, int j0, int hostCount,
                            int& toneUpdateCountdown) noexcept;
    void runUnshapedLoop (BlockContext& context) noexcept;

    struct Detector { float envelopeL, envelopeR, previousL, previousR; int slot; };
    struct SlopePair { float left, right; };
    SlopePair detectSample (const BlockContext& context, Detector& detector, float& x, float& y) noexcept;
#if VANTORELLI_FAST_MATH_SSE
    // The detector of a stereo run with left and right in the two low lanes of each register, the
    // slope's earlier samples in order of slot, and the envelope's coefficients and their 1 - c.
    struct StereoDetector
    {
        __m128 envelope, previous, history[4];
        int slot;
        __m128 attack, release, attackKeep, releaseKeep;
    };
    StereoDetector toStereoDetector (const Detector& detector) const noexcept;
    Detector fromStereoDetector (const StereoDetector& detector) noexcept;
    __m128 detectStereoSample (const BlockContext& context, StereoDetector& detector, __m128& pair) noexcept;
    __m128 detectAndNormalise (const BlockContext& context, StereoDetector& detector, int i, __m128 ceilings,
                               float (&normalised)[2], __m128& slope) noexcept;
    template <int Mode>
    void runStereoCurves (BlockContext& context, ChunkBuffers& chunk, ModeShaperCoefficients& c, float& coefficientDrive,
                          const ShaperSettings& settings, StereoDetector& detector, int j0, int hostCount,
                          StereoValue mismatchFactor, StereoValue* stereoState) noexcept;
    static bool isDriveSteady (const BlockContext& context, int j0, int hostCount, float drive) noexcept;
    template <int Mode>
    void runWideCurves (BlockContext& context, ChunkBuffers& chunk, const ModeShaperCoefficients& c,
                        const ShaperSettings& settings, StereoDetector& detector, int j0, int hostCount, StereoValue mismatchFactor,
                        StereoValue* stereoState) noexcept;
#endif
    Detector loadDetector() const noexcept;
    void storeDetector (const Detector& detector) noexcept;
    static bool isToneUpdateDue (int& countdown) noexcept;
    static bool isShaping (const ModeShaperCoefficients& c) noexcept;
    static float trimGainFor (BlockContext& context, float drive) noexcept;
    float takeHostControls (BlockContext& context, ChunkBuffers& chunk, int h, int j, const ShaperSettings& settings,
                            ModeShaperCoefficients& c, float& coefficientDrive) noexcept;
    template <int Mode>
    float shapeCurve (float x, const ModeShaperCoefficients& c, float envelope, float slew, int ch,
                      const ShaperSettings& settings) noexcept;
#if VANTORELLI_FAST_MATH_SSE
    template <int Mode>
    StereoValue shapeCurveStereo (StereoValue x, const ModeShaperCoefficients& c, StereoValue envelope, StereoValue slew,
                                  StereoValue mismatchFactor, const ShaperSettings& settings, StereoValue* st) noexcept;
#endif
    template <int Mode>
    float toneAndMix (float x, float y, float wet, float drive, float trimGain, int ch) noexcept;
    float finishSample (float normalised, float u, int channel, float ceiling, BlockContext& context) noexcept;

    bool isShapingAnySample (const BlockContext& context, const ShaperSettings& settings) noexcept;

    struct LowCutSwitches { bool pre, post; };
    LowCutSwitches updateClipFilters (const DspTuning& tuning, float rate) noexcept;
    void updateRateCoefficients (float rate) noexcept;
    void resetToneFilters() noexcept;
    void updateToneFilters (int mode, float drive, float rate, const DspTuning& tuning) noexcept;

    ClipStageState state;
    ModeShaperCoefficients shaperCoefficients;
    float clipCoefficientRate = -1.0f;
    float dcBlockerPole = 0.0f;
    float envelopeAttack = 0.0f;
    float envelopeRelease = 0.0f;

    BiquadSection preClipHighPass[2];
    BiquadSection postClipHighPass[2];
    float preClipHighPassHz = -1.0f;
    float postClipHighPassHz = -1.0f;
    float clipFilterRate = -1.0f;

    ModeDcBlock dcBlock;
    ModeToneFilters toneFilters;
    bool bellAPassThrough = false;
    bool bellBPassThrough = false;

    int preparedHostSamples = 0; // the longest call prepared for; none before prepare
    bool wideCurves = false; // the AVX2 curves, chosen in prepare from the CPU
};
} // namespace vantorelli
