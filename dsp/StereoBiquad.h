#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/FastMath.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define VANTORELLI_STEREO_BIQUAD 1

namespace vantorelli
{
// A left/right pair of BiquadSections run side by side in the two double lanes of an SSE2
// register (left in the low lane). Each lane performs BiquadSection::processSample's operations in
// the same order, so the results are the same bit for bit; the pair is loaded from the two sections
// and its state written back when done.
struct StereoBiquad
{
    __m128d b0, b1, b2, a1, a2, s1, s2;

    void load (const BiquadSection& left, const BiquadSection& right) noexcept
    {
        b0 = _mm_set_pd (right.b0, left.b0);
        b1 = _mm_set_pd (right.b1, left.b1);
        b2 = _mm_set_pd (right.b2, left.b2);
        a1 = _mm_set_pd (right.a1, left.a1);
        a2 = _mm_set_pd (right.a2, left.a2);
        s1 = _mm_set_pd (right.s1, left.s1);
        s2 = _mm_set_pd (right.s2, left.s2);
    }

    void storeState (BiquadSection& left, BiquadSection& right) const noexcept
    {
        _mm_storel_pd (&left.s1, s1);
        _mm_storeh_pd (&right.s1, s1);
        _mm_storel_pd (&left.s2, s2);
        _mm_storeh_pd (&right.s2, s2);
    }

    // x: left and right in the two low float lanes; the result likewise (upper lanes zero).
    __m128 process (__m128 x) noexcept
    {
        const __m128d in = _mm_cvtps_pd (x);
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, in), s1);
        s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, in), _mm_mul_pd (a1, y)), s2);
        s2 = _mm_sub_pd (_mm_mul_pd (b2, in), _mm_mul_pd (a2, y));
        return _mm_cvtpd_ps (y);
    }
};
} // namespace vantorelli
#endif
