#pragma once

#include <algorithm>
#include <cmath>

namespace vantorelli
{
class DspTuning;

// The voicing switches and amounts, read once per clip-stage call and handed to every shaper.
struct ShaperSettings
{
    bool memory = true;
    bool slew = true;
    bool driveShaping = true;
    bool staticBias = true;
    bool dynamicBias = true;
    bool transient = true;
    float exciterAmount = 0.45f;   // [0, 1]
    float rectifierAmount = 0.18f; // [0, 0.5]
    float transientAmount = 1.0f;  // [0, 4]
    float stereoMismatch = 0.0f;   // [0, 0.05]
    float saturationPush = 2.5f;   // [0, 8]
    float trimDb = 0.0f;           // trim offset + trim of the current mode
    float rate = 44100.0f;         // rate the shaper runs at
    float dcBlockerPole = 0.0f;

    static ShaperSettings fromTuning (const DspTuning& tuning, int mode, float rate, float dcBlockerPole) noexcept;
};

// Per-drive, per-mode, per-rate constants of the shapers; recomputed only when a key changes.
struct ModeShaperCoefficients
{
    float driveKey = -1.0f;
    float wetMix = 0.0f;
    float driveAmount = 0.0f;
    int mode = -1;
    float rate = -1.0f;
    bool driveShaping = false;
    float gainPos = 0.05f, gainNeg = 0.05f;
    float normPos = 0.05f, normNeg = 0.05f;
    float lowPassCoefficient = 0.0f;
    float memoryCoefficient = 0.0f;
    float tapeSlewCoefficient = 0.0f;

    bool matches (float drive, bool shaping, int clipMode, float sampleRate) const noexcept
    {
        return drive == driveKey && shaping == driveShaping && clipMode == mode && sampleRate == rate;
    }
};

// Five state values per channel and mode: slew, memory, low-pass, DC-blocker input, DC-blocker output.
enum ModeStateSlot : int { slewState = 0, memoryState, lowPassState, dcInputState, dcOutputState, numModeStateSlots };

//==============================================================================
// Curve functions.

// Rises linearly to the knee at x = 0.5, then with the given power to 1 at x = 1.
float driveCurve (float x, float knee, float power) noexcept;
inline float driveMixCurve (float x) noexcept   { return driveCurve (x, 0.45f, 1.35f); }
inline float driveAmountCurve (float x) noexcept { return driveCurve (x, 0.28f, 1.85f); }
inline float driveEqCurve (float x) noexcept    { return driveCurve (x, 0.38f, 1.45f); }

// One-pole coefficients are voiced at 44.1 kHz and raised to 44100 / rate elsewhere.
float rateAdjustCoefficient (float c, float rate) noexcept;

float normalisedTanh (float x, float k) noexcept;
float asymmetricTanhWithBias (const ModeShaperCoefficients& c, float x, float bias) noexcept;
float biasedAsymmetricTanh (float x, float bias, float kPos, float kNeg) noexcept;
float dcBlockSample (float* modeState, float pole, float x) noexcept;

ModeShaperCoefficients computeModeShaperCoefficients (float drive, bool driveShaping, int mode, float rate) noexcept;

// The static curve and short memories of one mode, before the tone filters. q is the pushed input
// in [-3, 3], z the same clamped to [-1, 1], envelope in [0, 1].
float applyModeCurve (int mode, float q, float z, float envelope, float slew,
                      const ModeShaperCoefficients& c, const ShaperSettings& s, float* modeState) noexcept;
} // namespace vantorelli
