#pragma once

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
// The shapers' formulas are written once for a value type T: float for one channel, StereoValue for
// left and right side by side. Every helper below performs, lane by lane, exactly the operation of
// its float form (std::clamp, std::max, std::abs, a ternary on the sign), so both forms give the
// same bits.
inline float clampTo (float v, float lo, float hi) noexcept { return std::clamp (v, lo, hi); }
inline float maxOf (float a, float b) noexcept { return std::max (a, b); }
inline float absOf (float v) noexcept { return std::abs (v); }
inline float whereNonNegative (float a, float x, float y) noexcept { return a >= 0.0f ? x : y; }

struct TanhPair
{
    float first, second;
};

inline TanhPair fastTanh2 (float a, float b) noexcept { return { fastTanh (a), fastTanh (b) }; }

// a >= 0 ? tanh (a * gainPos) / normPos : tanh (a * gainNeg) / normNeg, the product taken in the
// order given (gainFirst: gain * a).
template <bool gainFirst>
inline float signedTanhRatio (float a, float gainPos, float normPos, float gainNeg, float normNeg) noexcept
{
    const auto product = [a] (float g) { return gainFirst ? g * a : a * g; };
    return a >= 0.0f ? fastTanh (product (gainPos)) / normPos : fastTanh (product (gainNeg)) / normNeg;
}


#if VANTORELLI_FAST_MATH_SSE
// Left and right of one quantity in the two low lanes of a register (the upper two carry no
// meaning). A float converts to both lanes, so the formulas' constants mix in as they are.
struct StereoValue
{
    __m128 v;

    StereoValue() noexcept = default;
    explicit StereoValue (__m128 lanes) noexcept : v (lanes) {}
    StereoValue (float both) noexcept : v (_mm_set1_ps (both)) {}

    static StereoValue of (float left, float right) noexcept { return StereoValue (_mm_setr_ps (left, right, 0.0f, 0.0f)); }
    float left() const noexcept { return _mm_cvtss_f32 (v); }
    float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
};

inline StereoValue operator+ (StereoValue a, StereoValue b) noexcept { return StereoValue (_mm_add_ps (a.v, b.v)); }
inline StereoValue operator- (StereoValue a, StereoValue b) noexcept { return StereoValue (_mm_sub_ps (a.v, b.v)); }
inline StereoValue operator* (StereoValue a, StereoValue b) noexcept { return StereoValue (_mm_mul_ps (a.v, b.v)); }
inline StereoValue operator/ (StereoValue a, StereoValue b) noexcept { return StereoValue (_mm_div_ps (a.v, b.v)); }
inline StereoValue& operator+= (StereoValue& a, StereoValue b) noexcept { return a = a + b; }
inline StereoValue& operator-= (StereoValue& a, StereoValue b) noexcept { return a = a - b; }

inline StereoValue clampTo (StereoValue v, float lo, float hi) noexcept
{
    return StereoValue (clampLanes (v.v, _mm_set1_ps (lo), _mm_set1_ps (hi)));
}

// std::max (a, b) is (a < b) ? b : a; maxps (b, a) is (b > a) ? b : a.
inline StereoValue maxOf (StereoValue a, StereoValue b) noexcept { return StereoValue (_mm_max_ps (b.v, a.v)); }
inline StereoValue absOf (StereoValue v) noexcept { return StereoValue (_mm_andnot_ps (_mm_set1_ps (-0.0f), v.v)); }

inline StereoValue whereNonNegative (StereoValue a, StereoValue x, StereoValue y) noexcept
{
    const __m128 mask = _mm_cmpge_ps (a.v, _mm_setzero_ps());
    return StereoValue (_mm_or_ps (_mm_and_ps (mask, x.v), _mm_andnot_ps (mask, y.v)));
}

inline StereoValue fastTanh (StereoValue x) noexcept { return StereoValue (fastTanh (x.v)); }

struct FourStereoTanh
{
    StereoValue a, b, c, d;
};

// Eight tanh values on two registers.
inline FourStereoTanh fastTanh4 (StereoValue a, StereoValue b, StereoValue c, StereoValue d) noexcept
{
    const __m128 ab = fastTanh (_mm_movelh_ps (a.v, b.v));
    const __m128 cd = fastTanh (_mm_movelh_ps (c.v, d.v));
    return { StereoValue (ab), StereoValue (_mm_movehl_ps (ab, ab)), StereoValue (cd), StereoValue (_mm_movehl_ps (cd, cd)) };
}

struct StereoTanhPair
{
    StereoValue first, second;
};

// Two tanh of each channel on one register.
inline StereoTanhPair fastTanh2 (StereoValue a, StereoValue b) noexcept
{
    const __m128 t = fastTanh (_mm_movelh_ps (a.v, b.v));
    return { StereoValue (t), StereoValue (_mm_movehl_ps (t, t)) };
}

// Both branches of both channels on one register, then the sign's choice.
template <bool gainFirst>
inline StereoValue signedTanhRatio (StereoValue a, float gainPos, float normPos, float gainNeg, float normNeg) noexcept
{
    const __m128 gains = _mm_setr_ps (gainPos, gainPos, gainNeg, gainNeg);
    const __m128 both = _mm_movelh_ps (a.v, a.v);
    const __m128 product = gainFirst ? _mm_mul_ps (gains, both) : _mm_mul_ps (both, gains);
    const __m128 ratio = _mm_div_ps (fastTanh (product), _mm_setr_ps (normPos, normPos, normNeg, normNeg));
    return whereNonNegative (a, StereoValue (ratio), StereoValue (_mm_movehl_ps (ratio, ratio)));
}

// fastAtan lane by lane.
inline StereoValue fastAtan (StereoValue x) noexcept { return StereoValue (fastAtanLanes<SseLanes> (x.v)); }
#endif
} // namespace vantorelli
