// Compiled with -mavx2 (see cmake/Plugin.cmake). Everything this file defines besides its entry
// points has internal linkage, so no AVX2 copy of a shared inline function can stand in for the
// baseline one elsewhere.
#include "dsp/ClipCurvesWide.h"

#include <immintrin.h>

#include <cstring>

namespace vantorelli
{
namespace
{
// Eight lanes: four stereo samples, left and right alternating. The same lane-by-lane forms as
// StereoValue's helpers, so every lane gives the scalar path's bits.
struct Wide
{
    __m256 v;

    Wide() noexcept = default;
    explicit Wide (__m256 lanes) noexcept : v (lanes) {}
    Wide (float all) noexcept : v (_mm256_set1_ps (all)) {}
};

inline Wide operator+ (Wide a, Wide b) noexcept { return Wide (_mm256_add_ps (a.v, b.v)); }
inline Wide operator- (Wide a, Wide b) noexcept { return Wide (_mm256_sub_ps (a.v, b.v)); }
inline Wide operator* (Wide a, Wide b) noexcept { return Wide (_mm256_mul_ps (a.v, b.v)); }
inline Wide operator/ (Wide a, Wide b) noexcept { return Wide (_mm256_div_ps (a.v, b.v)); }
inline Wide& operator+= (Wide& a, Wide b) noexcept { return a = a + b; }

inline __m256 clampLanes8 (__m256 v, __m256 lo, __m256 hi) noexcept
{
    return _mm256_max_ps (lo, _mm256_min_ps (hi, v));
}

inline Wide clampTo (Wide v, float lo, float hi) noexcept
{
    return Wide (clampLanes8 (v.v, _mm256_set1_ps (lo), _mm256_set1_ps (hi)));
}

inline Wide clampUnit (Wide v) noexcept { return clampTo (v, -1.0f, 1.0f); }

// std::max (a, b) is (a < b) ? b : a; maxps (b, a) is (b > a) ? b : a.
inline Wide absOf (Wide v) noexcept { return Wide (_mm256_andnot_ps (_mm256_set1_ps (-0.0f), v.v)); }

inline Wide maxOf (Wide a, Wide b) noexcept { return Wide (_mm256_max_ps (b.v, a.v)); }

inline Wide whereNonNegative (Wide a, Wide x, Wide y) noexcept
{
    return Wide (_mm256_blendv_ps (y.v, x.v, _mm256_cmp_ps (a.v, _mm256_setzero_ps(), _CMP_GE_OS)));
}

// The eight-lane AVX operations for fastTanhLanes and fastAtanLanes.
struct AvxLanes
{
    using Reg = __m256;
    static Reg constant (float c) noexcept { return _mm256_set1_ps (c); }
    static Reg add (Reg a, Reg b) noexcept { return _mm256_add_ps (a, b); }
    static Reg sub (Reg a, Reg b) noexcept { return _mm256_sub_ps (a, b); }
    static Reg mul (Reg a, Reg b) noexcept { return _mm256_mul_ps (a, b); }
    static Reg div (Reg a, Reg b) noexcept { return _mm256_div_ps (a, b); }
    static Reg clamp (Reg v, Reg lo, Reg hi) noexcept { return clampLanes8 (v, lo, hi); }
    static Reg abs (Reg v) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v); }
    static Reg less (Reg a, Reg b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static Reg greater (Reg a, Reg b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OS); }
    static Reg select (Reg mask, Reg yes, Reg no) noexcept { return _mm256_blendv_ps (no, yes, mask); }
    static Reg copySign (Reg magnitude, Reg sign) noexcept
    {
        const Reg signMask = _mm256_set1_ps (-0.0f);
        return _mm256_or_ps (_mm256_andnot_ps (signMask, magnitude), _mm256_and_ps (signMask, sign));
    }
};

inline Wide fastTanh (Wide x) noexcept { return Wide (fastTanhLanes<AvxLanes> (x.v)); }
inline Wide fastAtan (Wide x) noexcept { return Wide (fastAtanLanes<AvxLanes> (x.v)); }

struct FourWideTanh
{
    Wide a, b, c, d;
};

inline FourWideTanh fastTanh4 (Wide a, Wide b, Wide c, Wide d) noexcept
{
    return { fastTanh (a), fastTanh (b), fastTanh (c), fastTanh (d) };
}

struct WideTanhPair
{
    Wide first, second;
};

inline WideTanhPair fastTanh2 (Wide a, Wide b) noexcept { return { fastTanh (a), fastTanh (b) }; }

// The sign picks the gain and the norm before the one tanh: each lane gets the value that picking
// between both branches' results would give, for half the work.
template <bool gainFirst>
inline Wide signedTanhRatio (Wide a, float gainPos, float normPos, float gainNeg, float normNeg) noexcept
{
    const Wide g = whereNonNegative (a, Wide (gainPos), Wide (gainNeg));
    const Wide norm = whereNonNegative (a, Wide (normPos), Wide (normNeg));
    return fastTanh (gainFirst ? g * a : a * g) / norm;
}

// Calls four (x, e, sl, o) for count stereo samples, four at a time, each pointer at four samples'
// values; the last one to three go through zero-padded copies, out's read back only when readsOut.
template <bool readsOut, typename Four>
void inFours (const float (*normalised)[2], const float (*envelope)[2], const float (*slope)[2], int count,
              float (*out)[2], Four&& four) noexcept
{
    int n = 0;

    for (; n + 4 <= count; n += 4)
        four (normalised[n], envelope[n], slope[n], out[n]);

    if (n < count)
    {
        alignas (32) float x[8] {}, e[8] {}, sl[8] {}, o[8] {};
        // memcpy, not a std:: template: an unoptimised build would emit that template here, for AVX2,
        // as a shared copy the linker may pick for the whole program.
        const auto bytes = static_cast<std::size_t> (count - n) * 2 * sizeof (float);
        std::memcpy (x, normalised[n], bytes);
        std::memcpy (e, envelope[n], bytes);
        std::memcpy (sl, slope[n], bytes);

        if constexpr (readsOut)
            std::memcpy (o, out[n], bytes);

        four (x, e, sl, o);
        std::memcpy (out[n], o, bytes);
    }
}

template <int Mode>
void runCurves (const float (*normalised)[2], const float (*envelope)[2], const float (*slope)[2], int count,
                const ModeShaperCoefficients& c, const ShaperSettings& s, float mismatchLeft, float mismatchRight,
                float (*out)[2]) noexcept
{
    const Wide mismatchFactor (_mm256_setr_ps (mismatchLeft, mismatchRight, mismatchLeft, mismatchRight,
                                               mismatchLeft, mismatchRight, mismatchLeft, mismatchRight));
    const float push = 1.0f + c.driveAmount * s.saturationPush;

    inFours<hasCurveHead (Mode)> (normalised, envelope, slope, count, out, [&] (const float* x, const float* e, const float* sl, float* o) {
        const Wide q = clampTo (Wide (_mm256_loadu_ps (x)) * mismatchFactor * push, -3.0f, 3.0f);
        const Wide R = clampTo (Wide (_mm256_loadu_ps (e)), 0.0f, 1.0f);
        const Wide carry = hasCurveHead (Mode) ? Wide (_mm256_loadu_ps (o)) : Wide (0.0f);
        Wide m = memorylessCurve<Mode> (q, clampUnit (q), R, Wide (_mm256_loadu_ps (sl)), carry, c, s);

        if constexpr (Mode == 3)
            if (s.slew)
                m = (1.0f - c.tapeSlewCoefficient) * m;

        _mm256_storeu_ps (o, m.v);
    });
}
} // namespace

void computeMemorylessCurvesWide (int mode, const float (*normalised)[2], const float (*envelope)[2],
                                  const float (*slope)[2], int count, const ModeShaperCoefficients& c,
                                  const ShaperSettings& settings, float mismatchLeft, float mismatchRight,
                                  float (*out)[2]) noexcept
{
    switch (mode)
    {
        case 1: runCurves<1> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 2: runCurves<2> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 3: runCurves<3> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 4: runCurves<4> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 5: runCurves<5> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 6: runCurves<6> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 7: runCurves<7> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 8: runCurves<8> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        case 9: runCurves<9> (normalised, envelope, slope, count, c, settings, mismatchLeft, mismatchRight, out); break;
        default: break;
    }
}

void computeCrushHeadInputsWide (const float (*normalised)[2], const float (*envelope)[2], int count,
                                 const CurveHeadTerms& terms, float push, float mismatchLeft, float mismatchRight,
                                 float (*out)[2]) noexcept
{
    const Wide mismatchFactor (_mm256_setr_ps (mismatchLeft, mismatchRight, mismatchLeft, mismatchRight,
                                               mismatchLeft, mismatchRight, mismatchLeft, mismatchRight));

    // No slope here: the inputs stand in for it, unread.
    inFours<false> (normalised, envelope, normalised, count, out, [&] (const float* x, const float* e, const float*, float* o) {
        const Wide q = clampTo (Wide (_mm256_loadu_ps (x)) * mismatchFactor * push, -3.0f, 3.0f);
        const Wide R = clampTo (Wide (_mm256_loadu_ps (e)), 0.0f, 1.0f);
        _mm256_storeu_ps (o, crushHeadInput (q, R, terms).v);
    });
}

void computeTapeHeadInputsWide (const float (*normalised)[2], int count, float lowPassKeep, float push,
                                float mismatchLeft, float mismatchRight, float (*pushed)[2], float (*kept)[2]) noexcept
{
    const Wide mismatchFactor (_mm256_setr_ps (mismatchLeft, mismatchRight, mismatchLeft, mismatchRight,
                                               mismatchLeft, mismatchRight, mismatchLeft, mismatchRight));

    inFours<false> (normalised, normalised, normalised, count, pushed, [&] (const float* x, const float*, const float*, float* o) {
        _mm256_storeu_ps (o, clampTo (Wide (_mm256_loadu_ps (x)) * mismatchFactor * push, -3.0f, 3.0f).v);
    });

    const float (*q)[2] = pushed;
    inFours<false> (q, q, q, count, kept, [&] (const float* x, const float*, const float*, float* o) {
        _mm256_storeu_ps (o, (lowPassKeep * Wide (_mm256_loadu_ps (x))).v);
    });
}

void finishTapeTailsWide (float (*curve)[2], const float (*aside)[2], int count, float driveAmount) noexcept
{
    inFours<false> (curve, aside, curve, count, curve, [&] (const float* t, const float* a, const float*, float* o) {
        _mm256_storeu_ps (o, tapeTailOutput (Wide (_mm256_loadu_ps (t)), Wide (_mm256_loadu_ps (a)), driveAmount).v);
    });
}
} // namespace vantorelli
