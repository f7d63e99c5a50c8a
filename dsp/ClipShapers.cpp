/*
 * Builds the shaper settings and the per-drive, per-mode coefficients that the curve code reads,
 * and runs one mode's curve on a single sample. applyModeCurve chooses the modeCurve compiled for
 * the clamped mode, which reads and updates that mode's state slots in modeState.
 */
#include "dsp/ClipShapers.h"

#include "dsp/DspTuning.h"

namespace vantorelli
{
ShaperSettings ShaperSettings::fromTuning (const DspTuning& tuning, int mode, float rate, float pole) noexcept
{
    ShaperSettings s;
    s.memory = tuning.isMemoryEnabled();
    s.slew = tuning.isSlewEnabled();
    s.driveShaping = tuning.isDriveShapingEnabled();
    s.staticBias = tuning.isStaticBiasEnabled();
    s.dynamicBias = tuning.isDynamicBiasEnabled();
    s.transient = tuning.isTransientEnabled();
    // The amounts are clamped here to the ranges the shapers assume, so the wide kernels can leave
    // the clamps out.
    s.exciterAmount = std::clamp (tuning.getExciterAmount(), 0.0f, 1.0f);
    s.rectifierAmount = std::clamp (tuning.getRectifierAmount(), 0.0f, 0.5f);
    s.transientAmount = std::clamp (tuning.getTransientAmount(), 0.0f, 4.0f);
    s.stereoMismatch = std::clamp (tuning.getStereoMismatch(), 0.0f, 0.05f);
    s.saturationPush = std::clamp (tuning.getSaturationPush(), 0.0f, 8.0f);
    s.trimDb = tuning.getModeTrimOffsetDb (mode) + tuning.getModeTrimDb (mode);
    s.rate = rate;
    s.dcBlockerPole = pole;
    return s;
}

float driveCurve (float x, float knee, float power) noexcept
{
    const float v = std::clamp (x, 0.0f, 1.0f);
    const float k = std::clamp (knee, 0.0f, 1.0f);

    // Both pieces meet at k when v = 0.5. Example with the amount curve (knee 0.28, power 1.85): v
    // = 0.25 gives 0.14, and v = 0.75 gives 0.28 + 0.72 x 0.5^1.85, about 0.48.
    if (v <= 0.5f)
        return 2.0f * v * k;

    return k + (1.0f - k) * std::pow ((v - 0.5f) * 2.0f, std::max (power, 0.05f));
}

float rateAdjustCoefficient (float c, float rate) noexcept
{
    // At 44.1 kHz the voiced value is returned bit for bit; at 88.2 kHz 0.9975 becomes 0.9975^0.5,
    // about 0.99875, so the decay per second stays the same.
    if (rate == 44100.0f)
        return c;

    return std::pow (c, 44100.0f / std::max (rate, 1.0f));
}

ModeShaperCoefficients computeModeShaperCoefficients (float drive, bool driveShaping, int mode, float rate) noexcept
{
    ModeShaperCoefficients c;
    c.driveKey = drive;
    c.driveShaping = driveShaping;
    c.mode = mode;
    c.rate = rate;
    c.wetMix = driveShaping ? driveMixCurve (drive) : 0.0f;
    // Without drive shaping both are 0, so every U term below takes its zero-drive value.
    c.driveAmount = driveShaping ? driveAmountCurve (drive) : 0.0f;

    const float U = c.driveAmount;
    const float f = -((1.0f - U) * 0.5f + 0.18f);
    const auto adj = [rate] (float coefficient) { return rateAdjustCoefficient (coefficient, rate); };
    float k = 0.0f;
    float kNeg = 0.0f;

    switch (mode)
    {
        case 1: k = 2.35f * U + 1.15f; break;
        case 3:
            c.lowPassCoefficient = adj (0.965f - 0.045f * U);
            c.memoryCoefficient = adj (0.9975f - 0.006f * U);
            c.tapeSlewCoefficient = adj (std::exp (f) * (0.35f * U + 0.1f));
            k = 4.0f * U + 2.15f;
            break;
        case 4: k = 5.5f * U + 5.0f; kNeg = 7.0f * U + 7.5f; break;
        case 6: c.memoryCoefficient = adj (0.998f - 0.006f * U); break;
        case 7: c.memoryCoefficient = adj (0.992f - 0.01f * U); k = 3.2f * U + 3.6f; break;
        case 8: c.lowPassCoefficient = adj (0.985f - 0.04f * U); k = 4.0f * U + 4.5f; break;
        case 9: c.memoryCoefficient = adj (0.99f - 0.03f * U); k = 7.0f * U + 5.0f; kNeg = 9.0f * U + 8.0f; break;
        default: break; // Hard, Tube and FET compute their gains per sample
    }

    // Tape normalises by atan instead of tanh and skips the 0.05 floors, to match its fastAtan
    // curve.
    if (mode == 3)
    {
        c.gainPos = k;
        c.normPos = std::atan (k);
        return c;
    }

    // Example for Soft at U = 0: k = 1.15 gives a normPos of tanh 1.15, about 0.818. Modes that
    // set no k here end with gainPos and normPos both at 0.05.
    c.gainPos = std::max (k, 0.05f);
    c.normPos = std::max (0.05f, std::tanh (c.gainPos));

    if (mode == 4 || mode == 9)
    {
        c.gainNeg = std::max (kNeg, 0.05f);
        const float tanhNeg = std::tanh (c.gainNeg);
        c.normNeg = tanhNeg > 0.05f ? tanhNeg : 0.05f;
    }

    return c;
}

float applyModeCurve (int mode, float q, float z, float envelope, float slew,
                      const ModeShaperCoefficients& c, const ShaperSettings& s, float* modeState) noexcept
{
    return dispatchClipMode (mode, [&] (auto m) { return modeCurve<decltype (m)::value> (q, z, envelope, slew, c, s, modeState); });
}
} // namespace vantorelli
