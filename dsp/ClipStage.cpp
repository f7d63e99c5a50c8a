/*
 * Clips stereo or mono oversampled audio against a ceiling that can change for each host sample.
 * Each sample is divided by its ceiling, passed through an optional pre low cut, a level envelope
 * and a slope detector, and a mode-specific curve. Tone filters, the wet/dry mix and the trim
 * follow, then the mode DC block; the result is scaled back by the ceiling, post low cut and
 * clamped. processClipStage checks its inputs, refreshes filters and coefficients, then runs
 * runUnshapedLoop when no host sample shapes, or otherwise runClipLoop for the mode, which works
 * in chunks of two passes. Detector, slope history and mode memories live in state between calls:
 * loaded at the start of each loop and stored at its end. The smallest output/input ratio of
 * over-ceiling samples is reported as gain reduction in dB.
 */
#include "dsp/ClipStage.h"

#include "dsp/ClipCurvesWide.h"
#include "dsp/CpuFeatures.h"
#include "dsp/StereoBiquad.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
namespace
{
// 0.707 is the Butterworth Q of about 1/sqrt(2), used for every pre and post low cut.
constexpr float lowCutQ = 0.707f;
// Cutoff used by prepare, so both low cuts have a valid design before the first tuning is read.
constexpr float preparedLowCutHz = 20.0f;
// A tuned cutoff at or above this turns a low cut on; designs never go below 5 Hz. For example, a
// tuning of 3 Hz is designed at 5 Hz but left off, while 5 Hz is on.
constexpr float lowCutOnHz = 4.999f;
// Floor for the per-sample ceiling, so that dividing by the ceiling stays finite when the host
// sends zero.
constexpr float minimumCeiling = 1.0e-7f;
constexpr int toneUpdateInterval = 32; // host-rate samples between tone-filter updates
// processClipStage returns without touching the audio for any factor above this.
constexpr int maximumFactor = 16;

// One-pole follower that uses the attack coefficient while the level rises above the envelope and
// the release coefficient otherwise. For example, envelope 0, level 1 and attack 0.9 give 0.1.
float envelopeStep (float envelope, float level, float attack, float release) noexcept
{
    const float coefficient = level > envelope ? attack : release;
    return (1.0f - coefficient) * level + coefficient * envelope;
}

#if VANTORELLI_STEREO_BIQUAD
// Both divisions on one register, built without a round trip through memory; also stored to out.
inline __m128 normaliseStereo (float x, float y, float ceiling, float (&out)[2]) noexcept
{
    // The lanes are (x, y, 0, 0) before the division, so lanes 0 and 1 hold x / ceiling and y /
    // ceiling.
    const __m128 pair = _mm_div_ps (_mm_unpacklo_ps (_mm_set_ss (x), _mm_set_ss (y)), _mm_set1_ps (ceiling));
    // Only the low two lanes go to out, in the order left and then right.
    _mm_storel_pi (reinterpret_cast<__m64*> (out), pair);
    return pair;
}
#endif

// Converts the smallest linear ratio into dB, clamped to -60..0. For example, 0.5 gives about
// -6.02 dB and 1 gives 0 dB.
float ratioToGainReductionDb (float ratio) noexcept
{
    // A ratio at or below zero has no logarithm, so it reports the -60 dB floor.
    if (ratio <= 0.0f)
        return -60.0f;

    return std::clamp (20.0f * std::log10 (ratio), -60.0f, 0.0f);
}
} // namespace

// Spacing is the rate in multiples of 44.1 kHz, rounded and held to 1..4. Scale maps a slope over
// that many samples onto one 44.1 kHz sample. For example, 96 kHz gives spacing 2 and scale 96000
// / 88200 ≈ 1.088, and 176.4 kHz gives 4 and 1.
SlewSpacing SlewSpacing::forRate (float rate) noexcept
{
    const int spacing = std::clamp ((int) std::lroundf (rate / 44100.0f), 1, 4);
    return { spacing, rate / ((float) spacing * 44100.0f) };
}

// Per-call parameters shared by both loops and their helpers. minimumRatio and the trim cache are
// written during the call.
struct ClipStage::BlockContext
{
    int mode;
    float* left;
    float* right; // null for a mono block
    // Oversampled samples per host sample; oversampled index i = j * factor + k.
    int factor;
    int numHostSamples;
    // One ceiling per host sample, indexed like drive.
    const float* ceiling;
    const float* drive;
    float rate;
    bool dualMono;
    bool preLowCut;
    bool postLowCut;
    // Samples apart that the slope compares, from SlewSpacing::forRate.
    int slewSpacing;
    float slewScale;
    const ShaperSettings* settings;
    const DspTuning* tuning;
    // Smallest |shaped| / |normalised| seen for each channel on samples beyond the ceiling; it
    // starts at 1, which is 0 dB.
    float minimumRatio[2];
    bool trimKnown; // trimGain is that of trimDrive
    float trimDrive;
    float trimGain;
};

ClipStage::ClipStage() = default;

// Must run before processClipStage; maxHostSamples bounds the numHostSamples it will accept.
void ClipStage::prepare (float oversampledRate, int maxHostSamples, int clipModeIndex)
{
    preparedHostSamples = std::max (1, maxHostSamples);
    // Decided once here, so the wide-curve path stays the same for every later call.
    wideCurves = wideKernelsAvailable();

    // Clears every detector, slope and mode memory and the reported gain reduction.
    state = ClipStageState();
    clipGainReductionDb[0] = clipGainReductionDb[1] = 0.0f;
    resetToneFilters();

    for (int ch = 0; ch < 2; ++ch)
    {
        preClipHighPass[ch].reset();
        postClipHighPass[ch].reset();
        // Both channels are designed alike so the stereo pass can load them as one pair.
        preClipHighPass[ch].designHighPass (oversampledRate, preparedLowCutHz, lowCutQ);
        postClipHighPass[ch].designHighPass (oversampledRate, preparedLowCutHz, lowCutQ);
    }

    // The first clip-stage call designs the low cuts for the tuning values it then sees.
    preClipHighPassHz = postClipHighPassHz = clipFilterRate = -1.0f;

    // The DC block is prepared for the mode's starting index at the oversampled rate.
    prepareModeDcBlock (oversampledRate, clipModeIndex);
}

// Clears the curves' memories, the slope history and the tone filters. It leaves the envelopes,
// the low cuts and the gain reduction alone.
void ClipStage::resetShaperState() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        state.previousSample[ch] = 0.0f;
        std::fill (std::begin (state.slewHistory[ch]), std::end (state.slewHistory[ch]), 0.0f);

        for (auto& modeValues : state.modeState[ch])
            std::fill (std::begin (modeValues), std::end (modeValues), 0.0f);
    }

    // Without this the next slope would read a slot that no longer lines up with the cleared
    // history.
    state.slewHistoryIndex = 0;
    resetToneFilters();
}

// Also clears the envelopes, the gain reduction and the low-cut memories, so the next call starts
// from silence.
void ClipStage::resetClipStage (float oversampledRate, int clipModeIndex) noexcept
{
    resetShaperState();

    for (int ch = 0; ch < 2; ++ch)
    {
        state.envelope[ch] = 0.0f;
        state.lastGainReductionDb[ch] = 0.0f;
        clipGainReductionDb[ch] = 0.0f;
        preClipHighPass[ch].reset();
        postClipHighPass[ch].reset();
    }

    // Forces the low cuts to be designed again on the next call without changing their stored
    // cutoffs.
    clipFilterRate = -1.0f;
    // The rate is held at 1 or more so the DC block is never prepared with a zero or negative
    // rate.
    prepareModeDcBlock (std::max (oversampledRate, 1.0f), clipModeIndex);
}

void ClipStage::prepareModeDcBlock (float rate, int clipModeIndex) noexcept
{
    dcBlock.prepareModeDcBlock (rate, clipModeIndex);
}

// A single-entry cache that is recomputed only when drive, driveShaping, mode or rate differ from
// the cached inputs. The returned reference is to that one member, so the next call with other
// inputs changes what it holds.
const ModeShaperCoefficients& ClipStage::getModeShaperCoefficients (float drive, bool driveShaping, int mode, float rate) noexcept
{
    if (! shaperCoefficients.matches (drive, driveShaping, mode, rate))
        shaperCoefficients = computeModeShaperCoefficients (drive, driveShaping, mode, rate);

    return shaperCoefficients;
}

// The whole chain for one sample outside the block loops. When nothing shapes, only the DC block
// runs and its output is returned unclamped.
template <int Mode>
float ClipStage::shapeSampleFor (float x, float drive, float envelope, float slew, float trimGain,
                                 int channel, const ShaperSettings& settings) noexcept
{
    const float d = std::clamp (drive, 0.0f, 1.0f);
    // Keeps the channel a valid index into the two-element per-channel arrays.
    const int ch = std::clamp (channel, 0, 1);
    const auto& c = getModeShaperCoefficients (d, settings.driveShaping, Mode, settings.rate);

    if (! isShaping (c))
        return dcBlock.applyModeDcBlock (ch, x);

    const float y = shapeCurve<Mode> (x, c, envelope, slew, ch, settings);
    return clampUnit (dcBlock.applyModeDcBlock (ch, toneAndMix<Mode> (x, y, c.wetMix, d, trimGain, ch)));
}

// Host sample j's ceiling, drive, wet mix and trim into the chunk's slot h, the coefficients
// following the drive; returns the ceiling.
forcedinline float ClipStage::takeHostControls (BlockContext& ctx, ChunkBuffers& chunk, int h, int j, const ShaperSettings& settings,
                                                ModeShaperCoefficients& c, float& coefficientDrive) noexcept
{
    // The same floor the loops use, so the chunk and the later pass divide and multiply by equal
    // ceilings.
    const float ceiling = std::max (ctx.ceiling[j], minimumCeiling);
    const float drive = std::clamp (ctx.drive[j], 0.0f, 1.0f);

    // The comparison is exact on the clamped drive, so any change, however small, fetches new
    // coefficients.
    if (drive != coefficientDrive)
    {
        c = getModeShaperCoefficients (drive, settings.driveShaping, ctx.mode, settings.rate);
        coefficientDrive = drive;
    }

    // The slot remembers this host sample's controls for the second pass, which no longer reads
    // ctx.
    chunk.setHost (h, ceiling, drive, c.wetMix, isShaping (c), trimGainFor (ctx, drive));
    return ceiling;
}

// Trim: none at zero drive, the mode's whole trim at full drive; worked out again only when the
// drive moves.
float ClipStage::trimGainFor (BlockContext& ctx, float drive) noexcept
{
    if (! ctx.trimKnown || drive != ctx.trimDrive)
    {
        // Without driveShaping D is 0, so trimDb is 0 dB and the gain is exactly 1.
        const float D = ctx.settings->driveShaping ? driveMixCurve (drive) : 0.0f;
        const float trimDb = D * ctx.settings->trimDb;
        // For example, D * trimDb = -6 gives 10^(-0.3) ≈ 0.501. At or below -100 dB the gain is
        // exactly 0 rather than a tiny power.
        ctx.trimGain = trimDb <= -100.0f ? 0.0f : std::pow (10.0f, trimDb / 20.0f);
        ctx.trimDrive = drive;
        ctx.trimKnown = true;
    }

    return ctx.trimGain;
}

// Either a non-negligible wet mix or a non-negligible drive amount counts as shaping.
bool ClipStage::isShaping (const ModeShaperCoefficients& c) noexcept
{
    return c.wetMix > 1.0e-8f || c.driveAmount > 1.0e-8f;
}

// The mode's curve on the pushed sample; touches only the mode's own state.
template <int Mode>
forcedinline float ClipStage::shapeCurve (float x, const ModeShaperCoefficients& c, float envelope, float slew,
                                          int ch, const ShaperSettings& settings) noexcept
{
    // The envelope handed to the curve stays within 0..1 even if the detector overshoots.
    const float R = std::clamp (envelope, 0.0f, 1.0f);
    const float U = c.driveAmount;
    // Up to ±5% mismatch: the left input is scaled by 1 + m and the right by 1 - m. For example, m
    // = 0.02 gives 1.02 and 0.98.
    const float mismatch = std::clamp (settings.stereoMismatch, -0.05f, 0.05f);
    // The push grows with the drive amount, and the result is bounded to ±3 before the curve.
    const float q = std::clamp (x * (1.0f + mismatch * (ch == 0 ? 1.0f : -1.0f)) * (1.0f + U * settings.saturationPush), -3.0f, 3.0f);
    // The curve receives both the ±3 value and its ±1 clamp, plus only this channel's memory slots
    // for this mode.
    return modeCurve<Mode> (q, clampUnit (q), R, slew, c, settings, state.modeState[ch][Mode]);
}

#if VANTORELLI_FAST_MATH_SSE
// shapeCurve for left and right at once; st holds the mode's state of both channels.
template <int Mode>
forcedinline StereoValue ClipStage::shapeCurveStereo (StereoValue x, const ModeShaperCoefficients& c, StereoValue envelope,
                                                      StereoValue slew, StereoValue mismatchFactor,
                                                      const ShaperSettings& settings, StereoValue* st) noexcept
{
    // mismatchFactor is worked out once per call, so each lane already carries its own 1 ± m.
    const StereoValue R = clampTo (envelope, 0.0f, 1.0f);
    const float U = c.driveAmount;
    const StereoValue q = clampTo (x * mismatchFactor * (1.0f + U * settings.saturationPush), -3.0f, 3.0f);
    return modeCurve<Mode> (q, clampUnit (q), R, slew, c, settings, st);
}
#endif

// The mode's tone filters after the curve, the wet/dry mix and the trim.
template <int Mode>
forcedinline float ClipStage::toneAndMix (float x, float y, float wet, float drive, float trimGain, int ch) noexcept
{
    // A flat bell at rest stays exactly at rest: skipping it changes no bit of the result.
    const float y1 = bellAPassThrough ? y : toneFilters.modeBellA[(size_t) ch].processSample (y);
    // Bell B is skipped on its own flag, independent of bell A.
    float y2 = bellBPassThrough ? y1 : toneFilters.modeBellB[(size_t) ch].processSample (y1);

    // The tape low-pass runs only above this drive, so at zero drive its state is not advanced.
    if constexpr (Mode == (int) ClipModeChoice::Tape)
        if (drive > 0.000001f)
            y2 = toneFilters.tapeLowPass[(size_t) ch].processSample (y2);

    // Linear wet/dry blend, then trim. For example, x = 0.5, y2 = 0.8 and wet = 0.25 give 0.575
    // before the trim.
    return (x + (y2 - x) * wet) * trimGain;
}

float ClipStage::shapeSample (float x, int mode, float drive, float envelope, float slew, float trimGain,
                              int channel, const ShaperSettings& settings) noexcept
{
    // The runtime mode becomes a compile-time constant, so each mode gets its own specialised
    // chain.
    return dispatchClipMode (mode, [&] (auto m)
    {
        return shapeSampleFor<decltype (m)::value> (x, drive, envelope, slew, trimGain, channel, settings);
    });
}

float ClipStage::shapeSampleClamped (float x, int mode, float drive, float envelope, float slew, float trimGain,
                                     int channel, const ShaperSettings& settings) noexcept
{
    return clampUnit (shapeSample (x, mode, drive, envelope, slew, trimGain, channel, settings));
}

// Without driveShaping this reports no shaping, so the whole block takes the unshaped loop.
// Otherwise it stops at the first host sample that shapes.
bool ClipStage::isShapingAnySample (const BlockContext& ctx, const ShaperSettings& settings) noexcept
{
    if (! settings.driveShaping)
        return false;

    for (int j = 0; j < ctx.numHostSamples; ++j)
    {
        // Goes through the single-entry cache, so a drive that moves within the block recomputes
        // at each change.
        const auto& c = getModeShaperCoefficients (std::clamp (ctx.drive[j], 0.0f, 1.0f), true, ctx.mode, settings.rate);

        if (isShaping (c))
            return true;
    }

    return false;
}

// Cutoffs are held to 0..500 Hz and designed at no less than 5 Hz. The returned switches say which
// low cuts run this call.
ClipStage::LowCutSwitches ClipStage::updateClipFilters (const DspTuning& tuning, float rate) noexcept
{
    const float fPre = std::clamp (tuning.getPreClipHighPassHz(), 0.0f, 500.0f);
    const float fPost = std::clamp (tuning.getPostClipHighPassHz(), 0.0f, 500.0f);

    // Redesign only when a cutoff moves by more than 0.01 Hz or the rate by more than 0.5 Hz. The
    // filters' state is not reset here, so audio continues through a redesign.
    if (std::abs (fPre - preClipHighPassHz) > 0.01f || std::abs (fPost - postClipHighPassHz) > 0.01f
        || std::abs (rate - clipFilterRate) > 0.5f)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            preClipHighPass[ch].designHighPass (rate, std::max (fPre, 5.0f), lowCutQ);
            postClipHighPass[ch].designHighPass (rate, std::max (fPost, 5.0f), lowCutQ);
        }

        preClipHighPassHz = fPre;
        postClipHighPassHz = fPost;
        clipFilterRate = rate;
    }

    // The switch follows the tuned value, not the designed one, so a 5 Hz design at a tuning below
    // 4.999 stays off.
    return { fPre >= lowCutOnHz, fPost >= lowCutOnHz };
}

void ClipStage::resetToneFilters() noexcept
{
    toneFilters.reset();
    // The flags go false so the bells run until updateToneFilters proves them flat.
    bellAPassThrough = bellBPassThrough = false;
}

// A bell is skipped only when both channels are flat with zero state, so the two lanes of the
// stereo pass always agree on it.
void ClipStage::updateToneFilters (int mode, float drive, float rate, const DspTuning& tuning) noexcept
{
    toneFilters.updateModeEqFilters (mode, driveEqCurve (drive), rate, tuning);
    bellAPassThrough = toneFilters.modeBellA[0].isIdentityWithZeroState() && toneFilters.modeBellA[1].isIdentityWithZeroState();
    bellBPassThrough = toneFilters.modeBellB[0].isIdentityWithZeroState() && toneFilters.modeBellB[1].isIdentityWithZeroState();
}

// One-pole coefficients exp(-1 / (rate * T)) with T of 4.5 ms for the DC blocker, 2 ms for attack
// and 80 ms for release. For example, at 48 kHz the attack is exp(-1/96) ≈ 0.990.
void ClipStage::updateRateCoefficients (float rate) noexcept
{
    // An unchanged rate keeps all three coefficients, which avoids three exp calls per block.
    if (rate == clipCoefficientRate)
        return;

    clipCoefficientRate = rate;
    // Keeps the divisor positive for a zero or negative rate.
    const float g = std::max (rate, 1.0f);
    dcBlockerPole = std::exp (-1.0f / (g * 0.0045f));
    envelopeAttack = std::exp (-1.0f / (g * 0.002f));
    envelopeRelease = std::exp (-1.0f / (g * 0.08f));
}

// The block holds factor * numHostSamples oversampled samples per channel. The ceilings and drives
// hold one value per host sample, and only the first two channels are processed.
void ClipStage::processClipStage (const juce::dsp::AudioBlock<float>& block, float rate, int factor, int numHostSamples,
                                  const std::vector<float>& ceilingPerSample, const std::vector<float>& drivePerSample,
                                  int clipModeIndex, bool dualMono, const DspTuning& tuning,
                                  float* gainReductionLeftDb, float* gainReductionRightDb) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto hostSamples = (size_t) std::max (numHostSamples, 0);

    // Any failed check returns at once, leaving the audio, the state and both gain-reduction
    // outputs untouched.
    if (numChannels < 1 || block.getNumSamples() < 1 || numHostSamples < 1 || factor < 1 || factor > maximumFactor
        || ceilingPerSample.size() < hostSamples || drivePerSample.size() < hostSamples
        || (size_t) preparedHostSamples < hostSamples
        || block.getNumSamples() < (size_t) factor * hostSamples)
        return;

    // An out-of-range mode index falls back to the nearest valid mode.
    const int mode = std::clamp (clipModeIndex, 0, numClipModes - 1);

    const auto lowCuts = updateClipFilters (tuning, rate);

    // The DC block is prepared again only when the rate moves by more than 0.5 Hz from the one it
    // was built for.
    if (std::abs (rate - dcBlock.getRate()) > 0.5f)
        prepareModeDcBlock (rate, mode);

    // Must come before fromTuning, which takes dcBlockerPole for this rate.
    updateRateCoefficients (rate);

    const auto settings = ShaperSettings::fromTuning (tuning, mode, rate, dcBlockerPole);

    const bool stereo = numChannels >= 2;

    // The tone filters start from the first host sample's drive; the loops refresh them every 32
    // host samples.
    updateToneFilters (mode, std::clamp (drivePerSample[0], 0.0f, 1.0f), rate, tuning);

    const auto slew = SlewSpacing::forRate (rate);

    // A rate change can shrink the spacing, for example from 4 to 2 with the index at 3;
    // restarting at 0 keeps the ring-buffer slot valid.
    if (state.slewHistoryIndex >= slew.spacing)
        state.slewHistoryIndex = 0;

    dcBlock.updateForMode (mode, rate);

    // minimumRatio starts at 1 (0 dB), and trimKnown starts false so the first trimGainFor always
    // computes.
    BlockContext context { mode, block.getChannelPointer (0), stereo ? block.getChannelPointer (1) : nullptr,
                           factor, numHostSamples, ceilingPerSample.data(), drivePerSample.data(), rate, dualMono,
                           lowCuts.pre, lowCuts.post, slew.spacing, slew.scale,
                           &settings, &tuning, { 1.0f, 1.0f }, false, 0.0f, 1.0f };

    if (isShapingAnySample (context, settings))
        dispatchClipMode (mode, [&] (auto m) { runClipLoop<decltype (m)::value> (context); });
    else
        runUnshapedLoop (context);

    // A mono block reports the left value for both sides.
    const float left = ratioToGainReductionDb (context.minimumRatio[0]);
    const float right = stereo ? ratioToGainReductionDb (context.minimumRatio[1]) : left;

    // The same values go to state, to the member read by other methods, and to the caller's
    // pointers.
    state.lastGainReductionDb[0] = clipGainReductionDb[0] = left;
    state.lastGainReductionDb[1] = clipGainReductionDb[1] = right;

    if (gainReductionLeftDb != nullptr)
        *gainReductionLeftDb = left;

    if (gainReductionRightDb != nullptr)
        *gainReductionRightDb = right;
}

// Ceiling clamp, gain reduction and post low cut of one shaped sample u of the normalised input.
forcedinline float ClipStage::finishSample (float normalised, float u, int channel, float ceiling, BlockContext& ctx) noexcept
{
    // Only samples beyond the ceiling count. The 1e-9 terms keep a silent output defined. For
    // example, normalised 2 and u 1 give 0.5, which is about -6 dB.
    if (std::abs (normalised) > 1.0f)
        ctx.minimumRatio[channel] = std::min (ctx.minimumRatio[channel],
                                              (std::abs (u) + 1.0e-9f) / (std::abs (normalised) + 1.0e-9f));

    // u is in ceiling units, so this returns it to the input's scale.
    float out = u * ceiling;

    if (ctx.postLowCut)
        out = postClipHighPass[channel].processSample (out);

    // The final clamp keeps any overshoot from the post low cut within ±ceiling.
    return std::clamp (out, -ceiling, ceiling);
}

// Pre low cut, level detector and slope of one sample (x left, y right or 0); returns the slope that
// each channel's shaper sees.
forcedinline ClipStage::SlopePair ClipStage::detectSample (const BlockContext& ctx, Detector& d, float& x, float& y) noexcept
{
    // A null right pointer means mono; y then stays 0 and only the left filters and envelope
    // advance.
    const bool stereo = ctx.right != nullptr;

    if (ctx.preLowCut)
    {
        x = preClipHighPass[0].processSample (x);

        if (stereo)
            y = preClipHighPass[1].processSample (y);
    }

    // Level detection: linked stereo shares one RMS-like level, dual mono follows each side.
    if (stereo)
    {
        // Linked level is the RMS of both sides. For example, x = 0.6 and y = 0.8 give sqrt(0.5) ≈
        // 0.707.
        const float linked = std::sqrt ((x * x + y * y) / 2.0f);
        d.envelopeL = envelopeStep (d.envelopeL, ctx.dualMono ? std::abs (x) : linked, envelopeAttack, envelopeRelease);
        d.envelopeR = envelopeStep (d.envelopeR, ctx.dualMono ? std::abs (y) : linked, envelopeAttack, envelopeRelease);
    }
    else
    {
        d.envelopeL = envelopeStep (d.envelopeL, std::abs (x), envelopeAttack, envelopeRelease);
    }

    // Slope per 44.1 kHz sample: compare samples that far apart at high rates.
    float xOld = d.previousL;
    float yOld = d.previousR;

    // With spacing above 1 the history is a ring of spacing slots, so the slot read holds the
    // sample spacing steps back before it is overwritten by the current one.
    if (ctx.slewSpacing > 1)
    {
        xOld = state.slewHistory[0][d.slot];
        yOld = state.slewHistory[1][d.slot];
        state.slewHistory[0][d.slot] = x;
        state.slewHistory[1][d.slot] = y;
        d.slot = d.slot + 1 == ctx.slewSpacing ? 0 : d.slot + 1;
    }

    const float slewL = std::abs (x - xOld) * ctx.slewScale;
    // In mono the right slope copies the left, so linking never mixes in the zero right input.
    const float slewR = stereo ? std::abs (y - yOld) * ctx.slewScale : slewL;
    d.previousL = x;
    d.previousR = y;

    // Linked stereo gives both shapers the steeper of the two slopes.
    const float linkedSlew = std::max (slewL, slewR);
    return { ctx.dualMono ? slewL : linkedSlew, ctx.dualMono ? slewR : linkedSlew };
}

#if VANTORELLI_STEREO_BIQUAD
// Lane 0 carries left and lane 1 right. Both attack and release and their complements are
// broadcast so the stereo envelope step needs no subtraction.
ClipStage::StereoDetector ClipStage::toStereoDetector (const Detector& d) const noexcept
{
    StereoDetector stereo { _mm_setr_ps (d.envelopeL, d.envelopeR, 0.0f, 0.0f), _mm_setr_ps (d.previousL, d.previousR, 0.0f, 0.0f),
                            {}, d.slot,
                            _mm_set1_ps (envelopeAttack), _mm_set1_ps (envelopeRelease),
                            _mm_set1_ps (1.0f - envelopeAttack), _mm_set1_ps (1.0f - envelopeRelease) };

    // All four slots are copied whatever the spacing, so no slot is lost across the round trip.
    for (int slot = 0; slot < 4; ++slot)
        stereo.history[slot] = _mm_setr_ps (state.slewHistory[0][slot], state.slewHistory[1][slot], 0.0f, 0.0f);

    return stereo;
}

// Writes the slope history back into state and returns the rest as a Detector for storeDetector.
ClipStage::Detector ClipStage::fromStereoDetector (const StereoDetector& stereo) noexcept
{
    alignas (16) float lanes[4];
    const auto split = [&lanes] (__m128 v, float& left, float& right) {
        _mm_store_ps (lanes, v);
        left = lanes[0];
        right = lanes[1];
    };

    for (int slot = 0; slot < 4; ++slot)
        split (stereo.history[slot], state.slewHistory[0][slot], state.slewHistory[1][slot]);

    Detector d {};
    split (stereo.envelope, d.envelopeL, d.envelopeR);
    split (stereo.previous, d.previousL, d.previousR);
    d.slot = stereo.slot;
    return d;
}

// detectSample for a stereo sample on one register: pair holds (x, y) on entry and after the low
// cut on return; returns the slopes. The same operations lane by lane; the envelope picks attack
// or release without a branch, which on noise would go either way at random.
forcedinline __m128 ClipStage::detectStereoSample (const BlockContext& ctx, StereoDetector& d, __m128& pair) noexcept
{
    const __m128 signMask = _mm_set1_ps (-0.0f);

    if (ctx.preLowCut)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, pair);
        // The low cuts stay scalar per channel; the pair is rebuilt with the upper lanes zero.
        pair = _mm_setr_ps (preClipHighPass[0].processSample (lanes[0]), preClipHighPass[1].processSample (lanes[1]), 0.0f, 0.0f);
    }

    // Level: linked stereo shares sqrt ((x * x + y * y) / 2), dual mono follows each side.
    __m128 level;

    if (ctx.dualMono)
    {
        // Clearing the sign bit gives |x| and |y| in their own lanes.
        level = _mm_andnot_ps (signMask, pair);
    }
    else
    {
        const __m128 squares = _mm_mul_ps (pair, pair);
        // Lane 0 becomes x² + y²; only lane 0 is used further.
        const __m128 sum = _mm_add_ss (squares, _mm_shuffle_ps (squares, squares, _MM_SHUFFLE (1, 1, 1, 1)));
        const __m128 linked = _mm_sqrt_ss (_mm_div_ss (sum, _mm_set_ss (2.0f)));
        // The linked level goes to every lane, so both envelopes follow the same value.
        level = _mm_shuffle_ps (linked, linked, _MM_SHUFFLE (0, 0, 0, 0));
    }

    // 1 - coefficient is picked, not worked out after the pick: one step less on the recursion.
    const __m128 rising = _mm_cmpgt_ps (level, d.envelope);
    const auto pick = [rising] (__m128 attack, __m128 release) {
        return _mm_or_ps (_mm_and_ps (rising, attack), _mm_andnot_ps (rising, release));
    };
    // Lane by lane this is (1 - coefficient) * level + coefficient * envelope, the same formula as
    // envelopeStep.
    d.envelope = _mm_add_ps (_mm_mul_ps (pick (d.attackKeep, d.releaseKeep), level), _mm_mul_ps (pick (d.attack, d.release), d.envelope));

    // Slope per 44.1 kHz sample: compare samples that far apart at high rates.
    __m128 old = d.previous;

    if (ctx.slewSpacing > 1)
    {
        old = d.history[d.slot];
        d.history[d.slot] = pair;
        d.slot = d.slot + 1 == ctx.slewSpacing ? 0 : d.slot + 1;
    }

    // Absolute difference per lane, scaled to a 44.1 kHz step as in the scalar path.
    const __m128 slew = _mm_mul_ps (_mm_andnot_ps (signMask, _mm_sub_ps (pair, old)), _mm_set1_ps (ctx.slewScale));
    d.previous = pair;

    if (ctx.dualMono)
        return slew;

    // std::max (left, right): (left < right) ? right : left.
    const __m128 linkedSlew = _mm_max_ps (_mm_shuffle_ps (slew, slew, _MM_SHUFFLE (0, 0, 0, 1)), slew);
    // The linked slope from lane 0 is broadcast so both channels see it.
    return _mm_shuffle_ps (linkedSlew, linkedSlew, _MM_SHUFFLE (0, 0, 0, 0));
}
#endif

#if VANTORELLI_STEREO_BIQUAD
// Stereo sample i through the detector, divided by the ceiling and stored to normalised; returns
// the normalised pair and the slopes to slope.
forcedinline __m128 ClipStage::detectAndNormalise (const BlockContext& ctx, StereoDetector& d, int i, __m128 ceilings,
                                                   float (&normalised)[2], __m128& slope) noexcept
{
    // Left sample in lane 0, right in lane 1, upper lanes zero.
    __m128 input = _mm_unpacklo_ps (_mm_load_ss (ctx.left + i), _mm_load_ss (ctx.right + i));
    slope = detectStereoSample (ctx, d, input);
    const __m128 pair = _mm_div_ps (input, ceilings);
    _mm_storel_pi (reinterpret_cast<__m64*> (normalised), pair);
    return pair;
}
#endif

// The loops work on this local copy and hand it back through storeDetector once at the end.
ClipStage::Detector ClipStage::loadDetector() const noexcept
{
    return { state.envelope[0], state.envelope[1], state.previousSample[0], state.previousSample[1], state.slewHistoryIndex };
}

void ClipStage::storeDetector (const Detector& d) noexcept
{
    state.envelope[0] = d.envelopeL;
    state.envelope[1] = d.envelopeR;
    state.previousSample[0] = d.previousL;
    state.previousSample[1] = d.previousR;
    state.slewHistoryIndex = d.slot;
}

// With the countdown starting at 32, the first update is due at host sample 32 and then every 32
// host samples. Host sample 0 is covered by processClipStage; the countdown restarts each call.
forcedinline bool ClipStage::isToneUpdateDue (int& countdown) noexcept
{
    if (countdown-- != 0)
        return false;

    countdown = toneUpdateInterval - 1;
    return true;
}

// Without drive every shaper is the mode DC block alone.
void ClipStage::runUnshapedLoop (BlockContext& ctx) noexcept
{
    const bool stereo = ctx.right != nullptr;
    auto detector = loadDetector();
    int toneUpdateCountdown = toneUpdateInterval;

    for (int j = 0; j < ctx.numHostSamples; ++j)
    {
        // Same floor as the shaped path, so the division stays finite.
        const float ceiling = std::max (ctx.ceiling[j], minimumCeiling);

        if (isToneUpdateDue (toneUpdateCountdown))
            updateToneFilters (ctx.mode, std::clamp (ctx.drive[j], 0.0f, 1.0f), ctx.rate, *ctx.tuning);

        for (int k = 0; k < ctx.factor; ++k)
        {
            const int i = j * ctx.factor + k;
            float x = ctx.left[i];
            float y = stereo ? ctx.right[i] : 0.0f;
            // The detector keeps running so the envelope, slope and history stay continuous when
            // shaping resumes.
            detectSample (ctx, detector, x, y);

            const float normalisedL = x / ceiling;
            // The DC block output is clamped to ±1 before finishSample scales it back by the
            // ceiling.
            ctx.left[i] = finishSample (normalisedL, clampUnit (dcBlock.applyModeDcBlock (0, normalisedL)), 0, ceiling, ctx);

            if (stereo)
            {
                const float normalisedR = y / ceiling;
                ctx.right[i] = finishSample (normalisedR, clampUnit (dcBlock.applyModeDcBlock (1, normalisedR)), 1, ceiling, ctx);
            }

            // Advanced once per oversampled sample after both channels, so both see the same
            // crossfade position.
            dcBlock.advanceCrossfade();
        }
    }

    storeDetector (detector);
}

// Driven calls run in chunks, each in two passes: first the detector, the slope and the mode curves
// (little state, so consecutive samples overlap well), then the tone filters, the DC block and the
// ceiling. Every filter and memory still sees its samples in order, so the result is the same as
// running each sample through all steps at once.
template <int Mode>
void ClipStage::runClipLoop (BlockContext& ctx) noexcept
{
    const ShaperSettings settings = *ctx.settings; // a local copy: no store to the audio can alter it
    const bool stereo = ctx.right != nullptr;
    const int factor = ctx.factor;
    // At least one host sample per chunk, even when factor exceeds chunkSamples.
    const int hostPerChunk = std::max (1, chunkSamples / factor);
    auto detector = loadDetector();
    int toneUpdateCountdown = toneUpdateInterval;

    // The drive holds for a whole host-rate sample and mostly for the whole call; the shaper's
    // coefficients are fetched again only when it moves.
    float coefficientDrive = std::clamp (ctx.drive[0], 0.0f, 1.0f);
    // A copy of the cache, so later cache lookups cannot change it mid-chunk.
    ModeShaperCoefficients c = getModeShaperCoefficients (coefficientDrive, settings.driveShaping, Mode, settings.rate);

    ChunkBuffers chunk;
#if VANTORELLI_STEREO_BIQUAD
    // finishChunkStereo never advances the DC crossfade, so it is chosen only when the DC block is
    // at rest at the start of the call.
    const bool stereoPassAllowed = stereo && dcBlock.isAtRest();

    // Stereo curves run both channels on one register, with the mode's state of both in locals.
    const float mismatch = std::clamp (settings.stereoMismatch, -0.05f, 0.05f);
    // Lane 0 scales the left input by 1 + m, lane 1 the right by 1 - m, matching shapeCurve.
    const StereoValue mismatchFactor = StereoValue::of (1.0f + mismatch * 1.0f, 1.0f + mismatch * -1.0f);
    StereoValue stereoState[numModeStateSlots];
    // Both channels' memories of this mode are packed into lanes and written back after the last
    // chunk.
    for (int slot = 0; slot < numModeStateSlots; ++slot)
        stereoState[slot] = StereoValue::of (state.modeState[0][Mode][slot], state.modeState[1][Mode][slot]);

    // A stereo call keeps its detector on registers throughout.
    auto stereoDetector = toStereoDetector (detector);
#endif

    for (int j0 = 0; j0 < ctx.numHostSamples; j0 += hostPerChunk)
    {
        // The last chunk may hold fewer host samples than hostPerChunk.
        const int hostCount = std::min (hostPerChunk, ctx.numHostSamples - j0);

#if VANTORELLI_STEREO_BIQUAD
        // The wide path needs a memoryless-curve mode, stereo, available wide kernels, and a drive
        // equal to coefficientDrive throughout the chunk so that c holds for all of it.
        if constexpr (hasMemorylessCurve (Mode))
            if (stereo && wideCurves && isDriveSteady (ctx, j0, hostCount, coefficientDrive))
            {
                runWideCurves<Mode> (ctx, chunk, c, settings, stereoDetector, j0, hostCount, mismatchFactor, stereoState);

                if (stereoPassAllowed)
                    finishChunkStereo<Mode> (ctx, chunk, j0, hostCount, toneUpdateCountdown);
                else
                    finishChunk<Mode> (ctx, chunk, j0, hostCount, toneUpdateCountdown);

                continue;
            }
#endif

        // Pass 1: low cut, detector, slope, normalisation and curve.
#if VANTORELLI_STEREO_BIQUAD
        if (stereo)
            runStereoCurves<Mode> (ctx, chunk, c, coefficientDrive, settings, stereoDetector, j0, hostCount, mismatchFactor, stereoState);
        else
#endif
        for (int h = 0; h < hostCount; ++h)
        {
            const int j = j0 + h;
            const float ceiling = takeHostControls (ctx, chunk, h, j, settings, c, coefficientDrive);
            // Per host sample: without shaping, the curve slots stay unwritten and the second pass
            // does not read them.
            const bool shaped = chunk.hostShaped[h];

            for (int k = 0; k < factor; ++k)
            {
                const int i = j * factor + k;
                const int n = h * factor + k;
                float x = ctx.left[i];
                float y = stereo ? ctx.right[i] : 0.0f;
                const auto slope = detectSample (ctx, detector, x, y);
#if VANTORELLI_STEREO_BIQUAD
                // The pair is divided once and stored to the chunk; the two lanes are then split
                // for the scalar curves.
                const __m128 pair = normaliseStereo (x, y, ceiling, chunk.normalised[n]);
                const float normalisedL = _mm_cvtss_f32 (pair);
                const float normalisedR = _mm_cvtss_f32 (_mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 1)));
#else
                const float normalisedL = x / ceiling;
                const float normalisedR = y / ceiling;
                chunk.normalised[n][0] = normalisedL;
                chunk.normalised[n][1] = normalisedR;
#endif

                // Unshaped host samples skip the curve and so leave this mode's memory unchanged.
                if (shaped)
                {
                    chunk.curve[n][0] = shapeCurve<Mode> (normalisedL, c, detector.envelopeL, slope.left, 0, settings);

                    if (stereo)
                        chunk.curve[n][1] = shapeCurve<Mode> (normalisedR, c, detector.envelopeR, slope.right, 1, settings);
                }
            }
        }

        // Pass 2: tone filters, mix, trim, DC block, ceiling.
#if VANTORELLI_STEREO_BIQUAD
        if (stereoPassAllowed)
            finishChunkStereo<Mode> (ctx, chunk, j0, hostCount, toneUpdateCountdown);
        else
#endif
            finishChunk<Mode> (ctx, chunk, j0, hostCount, toneUpdateCountdown);
    }

#if VANTORELLI_STEREO_BIQUAD
    // Only the stereo path works on packed copies; mono wrote state directly through shapeCurve.
    if (stereo)
    {
        for (int slot = 0; slot < numModeStateSlots; ++slot)
        {
            state.modeState[0][Mode][slot] = stereoState[slot].left();
            state.modeState[1][Mode][slot] = stereoState[slot].right();
        }

        // The stereo detector replaces the scalar one, which stereo calls never advanced.
        detector = fromStereoDetector (stereoDetector);
    }
#endif
    storeDetector (detector);
}
#if VANTORELLI_STEREO_BIQUAD
// Exact comparison on the clamped drive, matching how takeHostControls decides to refetch
// coefficients.
bool ClipStage::isDriveSteady (const BlockContext& ctx, int j0, int hostCount, float drive) noexcept
{
    for (int h = 0; h < hostCount; ++h)
        if (std::clamp (ctx.drive[j0 + h], 0.0f, 1.0f) != drive)
            return false;

    return true;
}

// Pass 1 of a stereo chunk whose drive holds (one set of coefficients): the detector sample by
// sample, the memoryless curves of the whole chunk on wide registers, then the mode's DC blocker
// in order. The same operations on the same values as the sample-by-sample pass.
template <int Mode>
forcedinline void ClipStage::runWideCurves (BlockContext& ctx, ChunkBuffers& chunk, const ModeShaperCoefficients& c,
                               const ShaperSettings& settings, StereoDetector& detector, int j0, int hostCount,
                               StereoValue mismatchFactor, StereoValue* stereoState) noexcept
{
    const int factor = ctx.factor;
    const bool shaped = isShaping (c);
    // The saturation push is the same for every sample of the chunk because the drive holds.
    const float push = 1.0f + c.driveAmount * settings.saturationPush;
    const auto headTerms = CurveHeadTerms::of (c, settings);

    // The mode's state and the detector in locals for the chunk, so the short memories and the
    // envelope stay in registers.
    StereoValue st[numModeStateSlots];
    // A local copy of the packed mode state, written back at the end of the chunk.
    std::copy (stereoState, stereoState + numModeStateSlots, st);
    auto stereoDetector = detector;

    // The drive holds for the chunk, and with it the trim.
    const float drive = std::clamp (ctx.drive[j0], 0.0f, 1.0f);
    const float trim = trimGainFor (ctx, drive);

    for (int h = 0; h < hostCount; ++h)
    {
        const int j = j0 + h;
        const float ceiling = std::max (ctx.ceiling[j], minimumCeiling);
        // Every host sample gets the chunk's shared drive, wet mix and trim, with its own ceiling.
        chunk.setHost (h, ceiling, drive, c.wetMix, shaped, trim);

        const __m128 ceilings = _mm_set1_ps (ceiling);

        for (int k = 0; k < factor; ++k)
        {
            const int n = h * factor + k;
            __m128 slope;
            const __m128 pair = detectAndNormalise (ctx, stereoDetector, j * factor + k, ceilings, chunk.normalised[n], slope);
            // The envelope and slope are kept per sample, so the wide curves can run after the
            // detector loop.
            _mm_storel_pi (reinterpret_cast<__m64*> (chunk.envelope[n]), stereoDetector.envelope);
            _mm_storel_pi (reinterpret_cast<__m64*> (chunk.slope[n]), slope);

            // Modes with a head other than Crush and Tape run it here, in order, beside the
            // detector. Crush and Tape instead split their heads into a wide part and an ordered
            // memory part below.
            if constexpr (hasCurveHead (Mode) && Mode != (int) ClipModeChoice::Crush && Mode != (int) ClipModeChoice::Tape)
                if (shaped)
                {
                    const StereoValue q = clampTo (StereoValue (pair) * mismatchFactor * push, -3.0f, 3.0f);
                    const StereoValue R = clampTo (StereoValue (stereoDetector.envelope), 0.0f, 1.0f);
                    // Receives the head's second output, which the mode's tail reads later from
                    // chunk.aside.
                    StereoValue aside (0.0f);
                    _mm_storel_pi (reinterpret_cast<__m64*> (chunk.curve[n]), curveHead<Mode> (q, R, headTerms, st, aside).v);
                    _mm_storel_pi (reinterpret_cast<__m64*> (chunk.aside[n]), aside.v);
                }
        }
    }

    detector = stereoDetector;

    if (shaped)
    {
        // Oversampled samples in this chunk.
        const int count = hostCount * factor;

        // Tape's head: its pushed input and the low-pass's share of it on the wide registers, then
        // its low-pass and memory in order.
        if constexpr (Mode == (int) ClipModeChoice::Tape)
        {
            // The wide step fills curve and aside for every sample; tapeHeadMemory then walks them
            // in order because it carries state from sample to sample.
            computeTapeHeadInputsWide (chunk.normalised, count, headTerms.lowPassKeep, push,
                                       mismatchFactor.left(), mismatchFactor.right(), chunk.curve, chunk.aside);

            for (int n = 0; n < count; ++n)
            {
                StereoValue aside (0.0f);
                const auto u = tapeHeadMemory (StereoValue (loadFloatPair (chunk.curve[n])),
                                               StereoValue (loadFloatPair (chunk.aside[n])), headTerms, st, aside);
                _mm_storel_pi (reinterpret_cast<__m64*> (chunk.curve[n]), u.v);
                _mm_storel_pi (reinterpret_cast<__m64*> (chunk.aside[n]), aside.v);
            }
        }

        // Crush's head: its memoryless input on the wide registers, then its memory in order.
        if constexpr (Mode == (int) ClipModeChoice::Crush)
        {
            computeCrushHeadInputsWide (chunk.normalised, chunk.envelope, count, headTerms, push,
                                        mismatchFactor.left(), mismatchFactor.right(), chunk.curve);

            // The stateful part of Crush's head runs sample by sample over the wide results.
            for (int n = 0; n < count; ++n)
                _mm_storel_pi (reinterpret_cast<__m64*> (chunk.curve[n]),
                               crushHeadMemory (StereoValue (loadFloatPair (chunk.curve[n])), headTerms, st).v);
        }

        // Runs over the whole chunk after the heads have written their values into chunk.curve.
        computeMemorylessCurvesWide (Mode, chunk.normalised, chunk.envelope, chunk.slope, count, c, settings,
                                     mismatchFactor.left(), mismatchFactor.right(), chunk.curve);

        // Copies that no store can reach, so the tail's factors are worked out once, not per sample.
        const ModeShaperCoefficients tailCoefficients = c;
        const ShaperSettings tailSettings = settings;

        // Tape's tail: its slew in order between the wide steps (the curve comes with the slew's share).
        if constexpr (Mode == (int) ClipModeChoice::Tape)
        {
            // The tape slew runs only when settings enable it, and in sample order because it
            // keeps memory in st.
            if (tailSettings.slew)
                for (int n = 0; n < count; ++n)
                    _mm_storel_pi (reinterpret_cast<__m64*> (chunk.curve[n]),
                                   tapeSlew (StereoValue (loadFloatPair (chunk.curve[n])), tailCoefficients.tapeSlewCoefficient, st).v);

            finishTapeTailsWide (chunk.curve, chunk.aside, count, tailCoefficients.driveAmount);
        }
        else if constexpr (hasCurveTail (Mode))
            for (int n = 0; n < count; ++n)
            {
                // Each tail combines the curve with its head's aside value and may update the
                // mode's memory, so it runs in order.
                const auto tail = curveTail<Mode> (StereoValue (loadFloatPair (chunk.curve[n])), StereoValue (loadFloatPair (chunk.aside[n])),
                                                   tailCoefficients, tailSettings, st);
                _mm_storel_pi (reinterpret_cast<__m64*> (chunk.curve[n]), tail.v);
            }
    }

    // The chunk's final memories become the starting state of the next chunk.
    std::copy (st, st + numModeStateSlots, stereoState);
}
#endif

#if VANTORELLI_STEREO_BIQUAD
// Pass 1 of a stereo chunk sample by sample (Hard, a drive that moves, or no AVX2), both channels
// on one register; c and coefficientDrive follow the drive.
template <int Mode>
void ClipStage::runStereoCurves (BlockContext& ctx, ChunkBuffers& chunk, ModeShaperCoefficients& c,
                                              float& coefficientDrive, const ShaperSettings& settings, StereoDetector& detector,
                                              int j0, int hostCount, StereoValue mismatchFactor, StereoValue* stereoState) noexcept
{
    const int factor = ctx.factor;
    // The caller's detector is updated from this copy once the chunk is done.
    auto stereoDetector = detector; // a local: kept in registers

    for (int h = 0; h < hostCount; ++h)
    {
        const int j = j0 + h;
        // takeHostControls also refreshes c and coefficientDrive when this host sample's drive
        // differs.
        const __m128 ceilings = _mm_set1_ps (takeHostControls (ctx, chunk, h, j, settings, c, coefficientDrive));
        const bool shaped = chunk.hostShaped[h];

        for (int k = 0; k < factor; ++k)
        {
            const int n = h * factor + k;
            __m128 slope;
            const __m128 pair = detectAndNormalise (ctx, stereoDetector, j * factor + k, ceilings, chunk.normalised[n], slope);

            // Unshaped host samples still update the detector but leave the mode memories and
            // curve slots untouched.
            if (shaped)
            {
                const auto curve = shapeCurveStereo<Mode> (StereoValue (pair), c, StereoValue (stereoDetector.envelope),
                                                           StereoValue (slope), mismatchFactor, settings, stereoState);
                _mm_storel_pi (reinterpret_cast<__m64*> (chunk.curve[n]), curve.v);
            }
        }
    }

    detector = stereoDetector;
}
#endif

// Scalar second pass. Shaped host samples mix in the curve; unshaped ones send the normalised
// sample straight to the DC block. The tone filters may be refreshed at host-sample boundaries.
template <int Mode>
void ClipStage::finishChunk (BlockContext& ctx, const ChunkBuffers& chunk, int j0, int hostCount, int& toneUpdateCountdown) noexcept
{
    const bool stereo = ctx.right != nullptr;
    const int factor = ctx.factor;

    for (int h = 0; h < hostCount; ++h)
    {
        const int j = j0 + h;
        const float ceiling = chunk.hostCeiling[h];
        const float trimGain = chunk.hostTrim[h];

        if (isToneUpdateDue (toneUpdateCountdown))
            updateToneFilters (ctx.mode, chunk.hostDrive[h], ctx.rate, *ctx.tuning);

        for (int k = 0; k < factor; ++k)
        {
            const int i = j * factor + k;
            const int n = h * factor + k;
            const auto& normalised = chunk.normalised[n];
            float outL = normalised[0];
            float outR = normalised[1];

            if (chunk.hostShaped[h])
            {
                outL = toneAndMix<Mode> (outL, chunk.curve[n][0], chunk.hostWet[h], chunk.hostDrive[h], trimGain, 0);

                if (stereo)
                    outR = toneAndMix<Mode> (outR, chunk.curve[n][1], chunk.hostWet[h], chunk.hostDrive[h], trimGain, 1);
            }

            // finishSample measures the ratio against the normalised input, not the mixed value,
            // so the reported reduction covers the whole chain.
            ctx.left[i] = finishSample (normalised[0], clampUnit (dcBlock.applyModeDcBlock (0, outL)), 0, ceiling, ctx);

            if (stereo)
                ctx.right[i] = finishSample (normalised[1], clampUnit (dcBlock.applyModeDcBlock (1, outR)), 1, ceiling, ctx);

            dcBlock.advanceCrossfade();
        }
    }
}

#if VANTORELLI_STEREO_BIQUAD
// The same as finishChunk for a stereo block whose DC block is at rest (no bank crossfade, both
// enable ramps still), with both channels in the lanes of one register: every lane performs the
// scalar path's operations in the same order.
template <int Mode>
void ClipStage::finishChunkStereo (BlockContext& ctx, const ChunkBuffers& chunk, int j0, int hostCount,
                                   int& toneUpdateCountdown) noexcept
{
    const int factor = ctx.factor;
    auto& tone = toneFilters;
    // The bank is read once, so every sample of the call uses the same DC filters.
    const int bank = dcBlock.activeDcBank;
    // Register copies of the per-channel filters; they are loaded here and their state stored back
    // after the loop.
    StereoBiquad bellA, bellB, tapeLowPass, dc, post;
    const auto loadTone = [&] {
        bellA.load (tone.modeBellA[0], tone.modeBellA[1]);
        bellB.load (tone.modeBellB[0], tone.modeBellB[1]);
        tapeLowPass.load (tone.tapeLowPass[0], tone.tapeLowPass[1]);
    };
    const auto storeTone = [&] {
        bellA.storeState (tone.modeBellA[0], tone.modeBellA[1]);
        bellB.storeState (tone.modeBellB[0], tone.modeBellB[1]);
        tapeLowPass.storeState (tone.tapeLowPass[0], tone.tapeLowPass[1]);
    };
    loadTone();
    dc.load (dcBlock.modeDcBlock[0][bank], dcBlock.modeDcBlock[1][bank]);
    post.load (postClipHighPass[0], postClipHighPass[1]);

    // Not smoothing: getNextValue returns the target on every sample.
    const __m128 enable = _mm_setr_ps (dcBlock.dcBlockEnableRamp[0].getTargetValue(),
                                       dcBlock.dcBlockEnableRamp[1].getTargetValue(), 0.0f, 0.0f);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 minusOne = _mm_set1_ps (-1.0f);
    const __m128 tiny = _mm_set1_ps (1.0e-9f);
    const __m128 signMask = _mm_set1_ps (-0.0f);
    // Lane 0 continues the left minimum and lane 1 the right, from the values earlier chunks left
    // in ctx.
    __m128 minimumRatio = _mm_setr_ps (ctx.minimumRatio[0], ctx.minimumRatio[1], 0.0f, 0.0f);

    for (int h = 0; h < hostCount; ++h)
    {
        const int j = j0 + h;
        const __m128 ceiling = _mm_set1_ps (chunk.hostCeiling[h]);
        const __m128 negativeCeiling = _mm_set1_ps (-chunk.hostCeiling[h]);
        const __m128 trimGain = _mm_set1_ps (chunk.hostTrim[h]);
        const __m128 wet = _mm_set1_ps (chunk.hostWet[h]);
        const bool shaped = chunk.hostShaped[h];
        // Same condition as toneAndMix: the tape low-pass runs only for Tape above the small drive
        // threshold.
        const bool tapeLowPassOn = Mode == (int) ClipModeChoice::Tape && chunk.hostDrive[h] > 0.000001f;

        // The state is stored before the redesign and reloaded after, since updateToneFilters
        // works on the per-channel filters and checks their state.
        if (isToneUpdateDue (toneUpdateCountdown))
        {
            storeTone();
            updateToneFilters (ctx.mode, chunk.hostDrive[h], ctx.rate, *ctx.tuning);
            loadTone();
        }

        for (int k = 0; k < factor; ++k)
        {
            const int i = j * factor + k;
            const int n = h * factor + k;
            const __m128 normalised = loadFloatPair (chunk.normalised[n]);
            __m128 out = normalised;

            if (shaped)
            {
                const __m128 y = loadFloatPair (chunk.curve[n]);
                // The same skip flags as the scalar path, valid for both lanes because they
                // require both channels to be flat.
                const __m128 y1 = bellAPassThrough ? y : bellA.process (y);
                __m128 y2 = bellBPassThrough ? y1 : bellB.process (y1);

                if (tapeLowPassOn)
                    y2 = tapeLowPass.process (y2);

                out = _mm_mul_ps (_mm_add_ps (out, _mm_mul_ps (_mm_sub_ps (y2, out), wet)), trimGain);
            }

            const __m128 blocked = dc.process (out);
            // out + (blocked - out) * enable blends the DC output by each channel's enable (1
            // gives blocked, 0 gives out), then clamps to ±1.
            const __m128 u = clampLanes (_mm_add_ps (out, _mm_mul_ps (_mm_sub_ps (blocked, out), enable)), minusOne, one);

            // Gain reduction where the input was beyond the ceiling (the division only then).
            const __m128 magnitude = _mm_andnot_ps (signMask, normalised);
            const __m128 over = _mm_cmpgt_ps (magnitude, one);
            // Skips the division when neither lane is beyond the ceiling.
            if (_mm_movemask_ps (over) != 0)
            {
                const __m128 ratio = _mm_div_ps (_mm_add_ps (_mm_andnot_ps (signMask, u), tiny), _mm_add_ps (magnitude, tiny));
                // Only the lanes that were over the ceiling take the new minimum; the others keep
                // theirs.
                minimumRatio = _mm_or_ps (_mm_and_ps (over, _mm_min_ps (ratio, minimumRatio)), _mm_andnot_ps (over, minimumRatio));
            }

            __m128 result = _mm_mul_ps (u, ceiling);

            if (ctx.postLowCut)
                result = post.process (result);

            result = clampLanes (result, negativeCeiling, ceiling);
            // Lane 0 goes to the left channel and lane 1 to the right.
            _mm_store_ss (ctx.left + i, result);
            _mm_store_ss (ctx.right + i, _mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));
        }
    }

    // The filter states go back to the per-channel objects so the next call or the scalar path
    // continues from them.
    storeTone();
    dc.storeState (dcBlock.modeDcBlock[0][bank], dcBlock.modeDcBlock[1][bank]);
    post.storeState (postClipHighPass[0], postClipHighPass[1]);

    // The lane minima go back into ctx, where processClipStage turns them into dB.
    alignas (16) float ratios[4];
    _mm_store_ps (ratios, minimumRatio);
    ctx.minimumRatio[0] = ratios[0];
    ctx.minimumRatio[1] = ratios[1];
}
#endif
} // namespace vantorelli
