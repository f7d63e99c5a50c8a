#pragma once

#include "dsp/FastMath.h"

#include <cmath>
#include <cstring>

namespace vantorelli
{
// One channel of a topology-preserving-transform state-variable filter (low-pass or high-pass),
// computing exactly what juce::dsp::StateVariableTPTFilter<float> computes, sample for sample,
// but inline: the output filters run on every sample of both channels.
class TptFilter
{
public:
    enum class Type { lowpass, highpass };

    void setType (Type newType) noexcept { type = newType; }
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        reset();
        update();
    }
    void setResonance (float newResonance) noexcept
    {
        resonance = newResonance;
        update();
    }
    void setCutoffFrequency (float hz) noexcept
    {
        cutoffFrequency = hz;
        update();
    }
    float getCutoffFrequency() const noexcept { return cutoffFrequency; }
    void reset() noexcept { s1 = s2 = 0.0f; }

    // The two integrators, for an owner that moves a silent filter on without running it.
    struct State
    {
        float s1, s2;
    };
    State getState() const noexcept { return { s1, s2 }; }
    void setState (State state) noexcept
    {
        s1 = state.s1;
        s2 = state.s2;
    }

    // withState false: the state is free to move at rest (its owner moves it when skipping).
    template <typename Visitor>
    void visitRestState (Visitor& v, bool withState) noexcept
    {
        if (withState)
            v (s1), v (s2);
        v (g), v (h), v (R2), v (cutoffFrequency);
    }

    bool isRestingOnSilence() const noexcept
    {
        TptFilter next = *this;
        next.processSample (0.0f);
        return std::memcmp (&next.s1, &s1, sizeof (float)) == 0 && std::memcmp (&next.s2, &s2, sizeof (float)) == 0;
    }

    float processSample (float x) noexcept
    {
        const float yHP = h * (x - s1 * (g + R2) - s2);
        const float yBP = yHP * g + s1;
        s1 = yHP * g + yBP;
        const float yLP = yBP * g + s2;
        s2 = yBP * g + yLP;
        return type == Type::highpass ? yHP : yLP;
    }

private:
    friend struct TptFilterPair;

    void update() noexcept
    {
        constexpr double pi = 3.141592653589793238;
        g = static_cast<float> (std::tan (pi * cutoffFrequency / sampleRate));
        R2 = static_cast<float> (1.0 / resonance);
        h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
    }

    Type type = Type::lowpass;
    double sampleRate = 44100.0;
    float cutoffFrequency = 1000.0f;
    float resonance = 0.70710678f;
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;
};

#if VANTORELLI_FAST_MATH_SSE
// Two filters of the same type and settings (left, right) in the two low lanes of an SSE register,
// each lane with TptFilter::processSample's operations in the same order. Loaded from the filters,
// their state written back with store.
struct TptFilterPair
{
    __m128 g, h, gPlusR2, s1, s2;
    bool highPass;

    TptFilterPair (const TptFilter& left, const TptFilter& right) noexcept
        : g (_mm_setr_ps (left.g, right.g, 0.0f, 0.0f)),
          h (_mm_setr_ps (left.h, right.h, 0.0f, 0.0f)),
          gPlusR2 (_mm_setr_ps (left.g + left.R2, right.g + right.R2, 0.0f, 0.0f)),
          s1 (_mm_setr_ps (left.s1, right.s1, 0.0f, 0.0f)),
          s2 (_mm_setr_ps (left.s2, right.s2, 0.0f, 0.0f)),
          highPass (left.type == TptFilter::Type::highpass)
    {
    }

    void store (TptFilter& left, TptFilter& right) const noexcept
    {
        alignas (16) float lanes[2][4];
        _mm_store_ps (lanes[0], s1);
        _mm_store_ps (lanes[1], s2);
        left.s1 = lanes[0][0];
        right.s1 = lanes[0][1];
        left.s2 = lanes[1][0];
        right.s2 = lanes[1][1];
    }

    __m128 process (__m128 x) noexcept
    {
        const __m128 yHP = _mm_mul_ps (h, _mm_sub_ps (_mm_sub_ps (x, _mm_mul_ps (s1, gPlusR2)), s2));
        const __m128 yBP = _mm_add_ps (_mm_mul_ps (yHP, g), s1);
        s1 = _mm_add_ps (_mm_mul_ps (yHP, g), yBP);
        const __m128 yLP = _mm_add_ps (_mm_mul_ps (yBP, g), s2);
        s2 = _mm_add_ps (_mm_mul_ps (yBP, g), yLP);
        return highPass ? yHP : yLP;
    }
};
#endif
} // namespace vantorelli
