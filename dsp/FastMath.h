#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VANTORELLI_FAST_MATH_SSE 1
#endif

namespace vantorelli
{
// tanh as a 13/6 odd rational function, within 4e-7 of the exact value for every float input (the
// library call costs several times more and the shapers call it once or twice per sample).
// Beyond |x| = 7.9053 the result is +-1 to float precision anyway.
inline float fastTanh (float x) noexcept
{
    constexpr float limit = 7.90531110763549805f;
    const float v = std::clamp (x, -limit, limit);
    const float v2 = v * v;

    // Estrin's scheme: shorter dependency chains than Horner's rule at the same accuracy.
    const float v4 = v2 * v2;
    const float v8 = v4 * v4;
    const float p01 = 4.89352455891786e-03f + 6.37261928875436e-04f * v2;
    const float p23 = 1.48572235717979e-05f + 5.12229709037114e-08f * v2;
    const float p45 = -8.60467152213735e-11f + 2.00018790482477e-13f * v2;
    const float p = (p01 + p23 * v4) + (p45 - 2.76076847742355e-16f * v4) * v8;
    const float q = (4.89352518554385e-03f + 2.26843463243900e-03f * v2)
                  + (1.18534705686654e-04f + 1.19825839466702e-06f * v2) * v4;

    // Tiny inputs: tanh x = x to float precision.
    return std::abs (x) < 0.0004f ? x : v * p / q;
}

#if VANTORELLI_FAST_MATH_SSE
// std::clamp (v, lo, hi) lane by lane, NaN passing through as it does there.
inline __m128 clampLanes (__m128 v, __m128 lo, __m128 hi) noexcept
{
    return _mm_max_ps (lo, _mm_min_ps (hi, v));
}

// Two adjacent floats into the low lanes, the upper two zero. __m64 may alias any object, so this
// is the well-defined form of a 64-bit load from a float pair.
inline __m128 loadFloatPair (const float* p) noexcept
{
    return _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (p));
}

// fastTanh and fastAtan lane by lane, written once for a register type: L supplies Reg and its
// operations (constant, add, sub, mul, div, clamp, abs, less, greater, select, copySign), each the
// scalar operation lane by lane, so every lane gives the scalar function's bits.
template <typename L>
inline typename L::Reg fastTanhLanes (typename L::Reg x) noexcept
{
    using Reg = typename L::Reg;
    const Reg v = L::clamp (x, L::constant (-7.90531110763549805f), L::constant (7.90531110763549805f));
    const auto constant = [] (float c) { return L::constant (c); };
    const auto mul = [] (Reg a, Reg b) { return L::mul (a, b); };
    const auto add = [] (Reg a, Reg b) { return L::add (a, b); };
    const Reg v2 = mul (v, v);
    const Reg v4 = mul (v2, v2);
    const Reg v8 = mul (v4, v4);
    const Reg p01 = add (constant (4.89352455891786e-03f), mul (constant (6.37261928875436e-04f), v2));
    const Reg p23 = add (constant (1.48572235717979e-05f), mul (constant (5.12229709037114e-08f), v2));
    const Reg p45 = add (constant (-8.60467152213735e-11f), mul (constant (2.00018790482477e-13f), v2));
    const Reg p = add (add (p01, mul (p23, v4)), mul (L::sub (p45, mul (constant (2.76076847742355e-16f), v4)), v8));
    const Reg q = add (add (constant (4.89352518554385e-03f), mul (constant (2.26843463243900e-03f), v2)),
                       mul (add (constant (1.18534705686654e-04f), mul (constant (1.19825839466702e-06f), v2)), v4));
    return L::select (L::less (L::abs (x), constant (0.0004f)), x, L::div (mul (v, p), q));
}

// Both folds computed, the scalar path's choice selected.
template <typename L>
inline typename L::Reg fastAtanLanes (typename L::Reg x) noexcept
{
    using Reg = typename L::Reg;
    const Reg a = L::abs (x);
    const Reg one = L::constant (1.0f);
    const Reg beyondOuter = L::greater (a, L::constant (2.414213562373095f));
    const Reg beyondInner = L::greater (a, L::constant (0.4142135623730950f));

    const Reg outer = L::div (L::constant (-1.0f), a);
    const Reg inner = L::div (L::sub (a, one), L::add (a, one));
    const Reg v = L::select (beyondOuter, outer, L::select (beyondInner, inner, a));
    const Reg offset = L::select (beyondOuter, L::constant (1.5707963267948966f),
                                  L::select (beyondInner, L::constant (0.7853981633974483f), L::constant (0.0f)));

    const Reg z = L::mul (v, v);
    Reg p = L::sub (L::mul (L::constant (8.05374449538e-2f), z), L::constant (1.38776856032e-1f));
    p = L::add (L::mul (p, z), L::constant (1.99777106478e-1f));
    p = L::sub (L::mul (p, z), L::constant (3.33329491539e-1f));
    const Reg r = L::add (offset, L::add (L::mul (L::mul (p, z), v), v));
    return L::copySign (r, x);
}

// The four-lane SSE2 operations for the forms above.
struct SseLanes
{
    using Reg = __m128;
    static Reg constant (float c) noexcept { return _mm_set1_ps (c); }
    static Reg add (Reg a, Reg b) noexcept { return _mm_add_ps (a, b); }
    static Reg sub (Reg a, Reg b) noexcept { return _mm_sub_ps (a, b); }
    static Reg mul (Reg a, Reg b) noexcept { return _mm_mul_ps (a, b); }
    static Reg div (Reg a, Reg b) noexcept { return _mm_div_ps (a, b); }
    static Reg clamp (Reg v, Reg lo, Reg hi) noexcept { return clampLanes (v, lo, hi); }
    static Reg abs (Reg v) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }
    static Reg less (Reg a, Reg b) noexcept { return _mm_cmplt_ps (a, b); }
    static Reg greater (Reg a, Reg b) noexcept { return _mm_cmpgt_ps (a, b); }
    static Reg select (Reg mask, Reg yes, Reg no) noexcept { return _mm_or_ps (_mm_and_ps (mask, yes), _mm_andnot_ps (mask, no)); }
    static Reg copySign (Reg magnitude, Reg sign) noexcept
    {
        const Reg signMask = _mm_set1_ps (-0.0f);
        return _mm_or_ps (_mm_andnot_ps (signMask, magnitude), _mm_and_ps (signMask, sign));
    }
};

// fastTanh on four lanes.
inline __m128 fastTanh (__m128 x) noexcept { return fastTanhLanes<SseLanes> (x); }
#endif

// fastTanh of four independent arguments at once (on one register where SSE2 is there).
struct FourTanh
{
    float a, b, c, d;
};

inline FourTanh fastTanh4 (float a, float b, float c, float d) noexcept
{
#if VANTORELLI_FAST_MATH_SSE
    alignas (16) float t[4];
    _mm_store_ps (t, fastTanh (_mm_setr_ps (a, b, c, d)));
    return { t[0], t[1], t[2], t[3] };
#else
    return { fastTanh (a), fastTanh (b), fastTanh (c), fastTanh (d) };
#endif
}

// atan with the argument folded into [-tan(pi/8), tan(pi/8)] and a short odd polynomial there;
// within 2e-7 of the exact value for every float input.
inline float fastAtan (float x) noexcept
{
    const float a = std::abs (x);
    float offset = 0.0f;
    float v = a;

    if (a > 2.414213562373095f) // beyond tan(3 pi / 8): pi/2 - atan(1/a)
    {
        offset = 1.5707963267948966f;
        v = -1.0f / a;
    }
    else if (a > 0.4142135623730950f) // beyond tan(pi / 8): pi/4 + atan((a - 1) / (a + 1))
    {
        offset = 0.7853981633974483f;
        v = (a - 1.0f) / (a + 1.0f);
    }

    const float z = v * v;
    const float r = offset + ((((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * v + v);
    return std::copysign (r, x);
}
} // namespace vantorelli
