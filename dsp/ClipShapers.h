#pragma once

#include "dsp/FastMath.h"
#include "dsp/StereoValue.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

ModeShaperCoefficients computeModeShaperCoefficients (float drive, bool driveShaping, int mode, float rate) noexcept;

inline float clampUnit (float v) noexcept { return std::clamp (v, -1.0f, 1.0f); }
template <typename T>
inline T clampUnit (T v) noexcept { return clampTo (v, -1.0f, 1.0f); }

inline float normalisedTanh (float x, float k) noexcept
{
    const float kk = std::max (k, 0.05f);
    return fastTanh (kk * x) / std::max (0.05f, fastTanh (kk));
}

template <typename T>
inline T asymmetricTanhWithBias (const ModeShaperCoefficients& c, T x, T bias) noexcept
{
    const T a = x + bias;
    const T shaped = signedTanhRatio<false> (a, c.gainPos, c.normPos, c.gainNeg, c.normNeg);
    return shaped - fastTanh (bias * c.gainPos) / c.normPos;
}

// Its four tanh values do not depend on each other and are evaluated together (fastTanh4); each is
// the one the single call would give.
template <typename T>
inline T biasedAsymmetricTanh (T x, T bias, T kPos, T kNeg) noexcept
{
    const T kp = maxOf (kPos, T (0.05f));
    const T kn = maxOf (kNeg, T (0.05f));
    const T a = x + bias;
    const T k = whereNonNegative (a, kp, kn);
    const auto t = fastTanh4 (k * a, k, kp * bias, kp);
    const T shaped = t.a / maxOf (T (0.05f), t.b);
    return shaped - t.c / maxOf (T (0.05f), t.d);
}

// One-pole DC blocker on the mode state's DC slots.
template <typename T>
inline T dcBlockSample (T* modeState, float pole, T x) noexcept
{
    const T v = clampUnit (x);
    const T y = pole * modeState[dcOutputState] + (v - modeState[dcInputState]);
    modeState[dcInputState] = v;
    modeState[dcOutputState] = y;
    return y;
}

// Short one-pole memory: s = (1 - c) v + c s.
template <typename T>
inline T memorySample (T& s, float c, T v) noexcept
{
    s = (1.0f - c) * v + c * s;
    return s;
}

// Every mode but Hard in three steps: a short head with memory (Tape, Iron, Exciter, Crush), the
// costly curve with none, then a short tail with memory (the mode's DC blocker, Tape's slew,
// Console's memory). The middle step may run on many samples at once; head and tail need the
// samples in order. aside carries a head's value past the middle step to the tail (Tape).
constexpr bool hasMemorylessCurve (int mode) noexcept { return mode >= 1 && mode <= 9; }

constexpr bool hasCurveHead (int mode) noexcept { return mode == 3 || mode == 6 || mode == 8 || mode == 9; }

constexpr bool hasCurveTail (int mode) noexcept { return mode != 1 && mode != 6 && mode != 8; }

template <typename T>
inline T ironAmount (T envelope, float U) noexcept { return clampTo ((1.8f * U + 1.4f) * envelope, 0.0f, 1.0f); }

// The factors of the curve heads that depend only on the coefficients and the settings, so that a
// run of samples with one set of them works them out once. Each is the value the head's formula
// gives (the same operations on the same operands).
struct CurveHeadTerms
{
    float U;
    float lowPassCoefficient, memoryCoefficient, memoryKeep; // memoryKeep = 1 - memoryCoefficient
    float lowPassKeep;                                       // 1 - lowPassCoefficient
    bool memory, dynamicBias;
    float tapeEmphasis, tapeMemoryMix;                       // Tape
    float ironSpread;                                        // Iron: 1.8 U + 1.4
    float crushStaticBias, crushDynamicBias, crushRectifier, crushMemoryMix; // Crush

    static CurveHeadTerms of (const ModeShaperCoefficients& c, const ShaperSettings& s) noexcept
    {
        const float U = c.driveAmount;
        return { U, c.lowPassCoefficient, c.memoryCoefficient, 1.0f - c.memoryCoefficient, 1.0f - c.lowPassCoefficient,
                 s.memory, s.dynamicBias,
                 0.35f * U + 0.12f, 0.12f * U + 0.025f,
                 1.8f * U + 1.4f,
                 s.staticBias ? 0.12f * U + 0.09f : 0.0f, 0.055f * U + 0.02f,
                 0.38f * U + std::clamp (s.rectifierAmount, 0.0f, 0.5f), 0.18f * U + 0.05f };
    }
};

template <typename T>
inline T crushBias (T envelope, const CurveHeadTerms& t) noexcept
{
    return t.crushStaticBias + (t.dynamicBias ? T (t.crushDynamicBias * envelope) : T (0.0f));
}

// The same for the middle step, which works its factors out from the settings itself (no clamp
// there for the wide registers' file).
template <typename T>
inline T crushBias (T envelope, float U, const ShaperSettings& s) noexcept
{
    return (s.staticBias ? 0.12f * U + 0.09f : 0.0f) + (s.dynamicBias ? T ((0.055f * U + 0.02f) * envelope) : T (0.0f));
}

// Crush's head in two steps: its rectified, biased input, which has no memory, then the memory on it.
template <typename T>
inline T crushHeadInput (T q, T envelope, const CurveHeadTerms& t) noexcept
{
    const T R = envelope;
    return absOf (q) * (t.crushRectifier + (t.dynamicBias ? T (0.18f * R * t.U + 0.08f * R) : T (0.0f))) + q + crushBias (R, t);
}

template <typename T>
inline T crushHeadMemory (T a, const CurveHeadTerms& t, T* st) noexcept
{
    if (t.memory)
        a += t.crushMemoryMix * (st[memoryState] = t.memoryKeep * a + t.memoryCoefficient * st[memoryState]);

    return a;
}

// Tape's head from its input q and the low-pass's share of it, keptQ = (1 - c) q (memorySample's
// first product, which has no memory): the low-pass and the memory, in order.
template <typename T>
inline T tapeHeadMemory (T q, T keptQ, const CurveHeadTerms& t, T* st, T& aside) noexcept
{
    const T lp = st[lowPassState] = keptQ + t.lowPassCoefficient * st[lowPassState];
    T u = q + t.tapeEmphasis * (q - lp);

    if (t.memory)
        u += t.tapeMemoryMix * (st[memoryState] = t.memoryKeep * u + t.memoryCoefficient * st[memoryState]);

    aside = q - lp;
    return u;
}

// The head's value (Tape: its emphasised input after the memory; Iron: its memory; Exciter: its
// low-passed input; Crush: its rectified, biased input after the memory), handed to the middle step.
template <int Mode, typename T>
inline T curveHead (T q, T envelope, const CurveHeadTerms& t, T* st, [[maybe_unused]] T& aside) noexcept
{
    if constexpr (Mode == 3)
    {
        return tapeHeadMemory (q, T (t.lowPassKeep * q), t, st, aside);
    }
    else if constexpr (Mode == 6)
    {
        if (t.memory)
            st[memoryState] = (0.25f * clampTo (t.ironSpread * envelope, 0.0f, 1.0f) + q) * t.memoryKeep
                            + t.memoryCoefficient * st[memoryState];

        return st[memoryState];
    }
    else if constexpr (Mode == 8)
    {
        return memorySample (st[lowPassState], t.lowPassCoefficient, q);
    }
    else if constexpr (Mode == 9)
    {
        return crushHeadMemory (crushHeadInput (q, envelope, t), t, st);
    }
    else
    {
        return T (0.0f);
    }
}

// Tape's tail in three steps: the slew from the curve's share (1 - w) m, which needs the samples in
// order, between two steps without memory: that share, and the emphasis taken back out with the clamp.
template <typename T>
inline T tapeSlew (T share, float w, T* st) noexcept
{
    return st[slewState] = share + w * st[slewState];
}

template <typename T>
inline T tapeTailOutput (T t, T aside, float U) noexcept
{
    return clampUnit (t - (0.12f * U + 0.05f) * aside);
}

template <int Mode, typename T>
inline T curveTail (T m, [[maybe_unused]] T aside, const ModeShaperCoefficients& c, const ShaperSettings& s, T* st) noexcept
{
    if constexpr (! hasCurveTail (Mode))
    {
        return m;
    }
    else if constexpr (Mode == 3)
    {
        T t = m;

        if (s.slew)
            t = tapeSlew (T ((1.0f - c.tapeSlewCoefficient) * t), c.tapeSlewCoefficient, st);

        return tapeTailOutput (t, aside, c.driveAmount);
    }
    else if constexpr (Mode == 7)
    {
        const float U = c.driveAmount;
        T G = m;

        if (s.memory)
            G += (1.0f - absOf (G)) * (0.045f * U + 0.012f) * memorySample (st[memoryState], c.memoryCoefficient, G);

        return clampUnit (G);
    }
    else
    {
        return dcBlockSample (st, s.dcBlockerPole, m);
    }
}

// Exciter's curve on the pushed input q and its low-passed copy lp; K is the amount in [0, 1].
template <typename T>
inline T exciterCurve (T q, T lp, float K, const ModeShaperCoefficients& c) noexcept
{
    const float U = c.driveAmount;
    const T H = fastTanh (((0.45f * K + 0.15f + 0.65f * U) * (q - lp) + q) * c.gainPos) / c.normPos
              - (0.31f * K + 0.08f + 0.28f * U) * (q - lp);
    return clampUnit (H);
}

template <int Mode, typename T>
inline T memorylessCurve (T q, T z, T envelope, T slew, [[maybe_unused]] T carry, const ModeShaperCoefficients& c,
                          const ShaperSettings& s) noexcept
{
    static_assert (hasMemorylessCurve (Mode));
    const float U = c.driveAmount;
    const T R = envelope;

    if constexpr (Mode == 1) // Soft
    {
        const T h = fastTanh (c.gainPos * q) / c.normPos;
        return 0.25f * fastTanh ((0.75f * U + 1.05f) * h) + 0.75f * h;
    }
    else if constexpr (Mode == 2) // Tube
    {
        const T o = s.dynamicBias ? T ((0.25f * U + 0.12f) * R) : T (0.0f);
        const T bias = (s.dynamicBias ? T ((0.075f * U + 0.025f) * R) : T (0.0f)) + (s.staticBias ? 0.045f : 0.0f);
        return biasedAsymmetricTanh (q, bias, 2.4f * U + 2.0f + o, 3.6f * U + 2.8f + 1.35f * o);
    }
    else if constexpr (Mode == 4) // Diode
    {
        const T bias = (s.dynamicBias ? T ((0.045f * U + 0.015f) * R) : T (0.0f))
                     + (s.staticBias ? 0.035f * U + 0.018f : 0.0f);
        const T a = asymmetricTanhWithBias (c, q, bias);
        const float w = 0.22f * U + 0.18f;
        return (1.0f - w) * a + w * z;
    }
    else if constexpr (Mode == 5) // FET
    {
        const T P = s.transient ? clampTo ((5.0f * U + 3.0f) * slew * s.transientAmount, 0.0f, 1.0f) : T (0.0f);
        const T kp = 5.0f * P + 3.0f + 4.0f * U + (s.dynamicBias ? T ((0.35f * U + 0.35f) * R) : T (0.0f));
        const T bias = (s.dynamicBias ? T ((0.035f * U + 0.01f) * R) : T (0.0f))
                     + (s.staticBias ? 0.045f * U + 0.025f : 0.0f);
        return biasedAsymmetricTanh (q, bias, kp, (0.25f * U + 1.0f) * kp);
    }
    else if constexpr (Mode == 3) // Tape
    {
        return fastAtan (c.gainPos * carry) / c.normPos;
    }
    else if constexpr (Mode == 6) // Iron
    {
        const T n = ironAmount (R, U);
        const T D = carry;
        const T W = maxOf (T (0.05f), 2.5f * U + 2.1f + 0.35f * n);
        const auto t = fastTanh2 (((0.18f * U + 0.08f) * D + q) * W, W);
        T B = t.first / maxOf (T (0.05f), t.second);
        B += (1.0f - absOf (B)) * (0.1f * U + 0.025f) * D;
        return clampUnit (B);
    }
    else if constexpr (Mode == 8) // Exciter: exciterAmount within [0, 1], as fromTuning gives it
    {
        return exciterCurve (q, carry, s.exciterAmount, c);
    }
    else if constexpr (Mode == 7) // Console
    {
        const T a = fastTanh (c.gainPos * q) / c.normPos;
        const T M = s.transient ? clampTo ((4.0f * U + 2.0f) * slew * s.transientAmount, 0.0f, 1.0f) : T (0.0f);
        const T L = clampTo (0.28f * U + 0.42f + 0.18f * M, 0.0f, 1.0f);
        return (1.0f - L) * a + L * z;
    }
    else // Crush
    {
        const T g = signedTanhRatio<true> (carry, c.gainPos, c.normPos, c.gainNeg, c.normNeg);
        const float w = 0.35f * U + 0.2f;
        return (1.0f - w) * (g - fastTanh (c.gainPos * crushBias (R, U, s)) / c.normPos) + w * z;
    }
}

// The static curve and short memories of one mode, before the tone filters. q is the pushed input
// in [-3, 3], z the same clamped to [-1, 1], envelope in [0, 1], slew the input's slope. T is float
// for one channel or StereoValue for both at once (the same operations lane by lane).
template <int Mode, typename T>
inline T modeCurve (T q, T z, T envelope, T slew, const ModeShaperCoefficients& c, const ShaperSettings& s, T* st) noexcept
{
    const T R = envelope;

    if constexpr (Mode == 0) // Hard
    {
        return z;
    }
    else if constexpr (Mode == 8) // Exciter, with an amount from anywhere
    {
        const T lp = memorySample (st[lowPassState], c.lowPassCoefficient, q);
        return exciterCurve (q, lp, std::clamp (s.exciterAmount, 0.0f, 1.0f), c);
    }
    else
    {
        T aside = T (0.0f);
        const T carry = curveHead<Mode> (q, R, CurveHeadTerms::of (c, s), st, aside);
        return curveTail<Mode> (memorylessCurve<Mode> (q, z, R, slew, carry, c, s), aside, c, s, st);
    }
}

// The same with the mode chosen at run time (mode clamped to 0..9).
float applyModeCurve (int mode, float q, float z, float envelope, float slew,
                      const ModeShaperCoefficients& c, const ShaperSettings& s, float* modeState) noexcept;

// Calls f (std::integral_constant<int, mode>) so that per-sample work can be compiled once per mode.
template <typename Function>
decltype (auto) dispatchClipMode (int mode, Function&& f)
{
    switch (std::clamp (mode, 0, 9))
    {
        case 0:  return f (std::integral_constant<int, 0>{});
        case 1:  return f (std::integral_constant<int, 1>{});
        case 2:  return f (std::integral_constant<int, 2>{});
        case 3:  return f (std::integral_constant<int, 3>{});
        case 4:  return f (std::integral_constant<int, 4>{});
        case 5:  return f (std::integral_constant<int, 5>{});
        case 6:  return f (std::integral_constant<int, 6>{});
        case 7:  return f (std::integral_constant<int, 7>{});
        case 8:  return f (std::integral_constant<int, 8>{});
        default: return f (std::integral_constant<int, 9>{});
    }
}
} // namespace vantorelli
