#include "dsp/StereoOversampler.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vantorelli
{
namespace
{
#if VANTORELLI_FAST_MATH_SSE
using Lanes = __m128;
inline Lanes load (const float* p) noexcept { return _mm_load_ps (p); }
inline Lanes loadMask (const std::uint32_t* p) noexcept { return _mm_castsi128_ps (_mm_load_si128 (reinterpret_cast<const __m128i*> (p))); }
inline void store (float* p, Lanes v) noexcept { _mm_store_ps (p, v); }
inline Lanes mul (Lanes a, Lanes b) noexcept { return _mm_mul_ps (a, b); }
inline Lanes add (Lanes a, Lanes b) noexcept { return _mm_add_ps (a, b); }
inline Lanes sub (Lanes a, Lanes b) noexcept { return _mm_sub_ps (a, b); }
inline Lanes select (Lanes mask, Lanes a, Lanes b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
inline Lanes zero() noexcept { return _mm_setzero_ps(); }
inline Lanes set (float a, float b, float c, float d) noexcept { return _mm_setr_ps (a, b, c, d); }
// [x0, x1, y0, y1] from two adjacent pairs.
inline Lanes loadPairs (const float* x, const float* y) noexcept
{
    return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (x)), reinterpret_cast<const __m64*> (y));
}
inline void storePairs (float* x, float* y, Lanes v) noexcept
{
    _mm_storel_pi (reinterpret_cast<__m64*> (x), v);
    _mm_storeh_pi (reinterpret_cast<__m64*> (y), v);
}
template <int a, int b, int c, int d>
inline Lanes shuffle (Lanes x, Lanes y) noexcept { return _mm_shuffle_ps (x, y, _MM_SHUFFLE (d, c, b, a)); }
// JUCE's snap: anything not beyond +-1e-8 (NaN included) becomes zero.
inline Lanes snap (Lanes v) noexcept
{
    const Lanes beyond = _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps (-1.0e-8f)), _mm_cmpgt_ps (v, _mm_set1_ps (1.0e-8f)));
    return _mm_and_ps (beyond, v);
}
#else
struct Lanes { float v[4]; };
inline Lanes load (const float* p) noexcept { Lanes r; std::memcpy (r.v, p, sizeof (r.v)); return r; }
inline Lanes loadMask (const std::uint32_t* p) noexcept { Lanes r; std::memcpy (r.v, p, sizeof (r.v)); return r; }
inline void store (float* p, Lanes v) noexcept { std::memcpy (p, v.v, sizeof (v.v)); }
template <typename Op>
inline Lanes each (Lanes a, Lanes b, Op op) noexcept { Lanes r; for (int i = 0; i < 4; ++i) r.v[i] = op (a.v[i], b.v[i]); return r; }
inline Lanes mul (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x * y; }); }
inline Lanes add (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x + y; }); }
inline Lanes sub (Lanes a, Lanes b) noexcept { return each (a, b, [] (float x, float y) { return x - y; }); }
inline Lanes select (Lanes mask, Lanes a, Lanes b) noexcept
{
    Lanes r;
    for (int i = 0; i < 4; ++i) r.v[i] = mask.v[i] != 0.0f || std::signbit (mask.v[i]) || std::isnan (mask.v[i]) ? a.v[i] : b.v[i];
    return r;
}
inline Lanes zero() noexcept { return { { 0.0f, 0.0f, 0.0f, 0.0f } }; }
inline Lanes set (float a, float b, float c, float d) noexcept { return { { a, b, c, d } }; }
inline Lanes loadPairs (const float* x, const float* y) noexcept { return { { x[0], x[1], y[0], y[1] } }; }
inline void storePairs (float* x, float* y, Lanes v) noexcept { x[0] = v.v[0]; x[1] = v.v[1]; y[0] = v.v[2]; y[1] = v.v[3]; }
template <int a, int b, int c, int d>
inline Lanes shuffle (Lanes x, Lanes y) noexcept { return { { x.v[a], x.v[b], y.v[c], y.v[d] } }; }
inline Lanes snap (Lanes v) noexcept
{
    for (auto& x : v.v)
        if (! (x < -1.0e-8f || x > 1.0e-8f))
            x = 0.0f;
    return v;
}
#endif

// A cascade held in registers for one block: the allpasses of both branches, lane by lane the
// operations of JUCE's loop (output = alpha * input + state; state = input - alpha * output).
template <int Length>
struct Allpasses
{
    Lanes a[Length], s[Length];
    Lanes lastActive;
    bool lastPartial;

    explicit Allpasses (const StereoOversampler::Cascade& c) noexcept
    {
        for (int k = 0; k < Length; ++k)
        {
            a[k] = load (c.coefficients[k]);
            s[k] = load (c.state[k]);
        }
        lastActive = loadMask (c.activeLanes[Length - 1]);
        lastPartial = c.activeLanes[Length - 1][2] == 0;
    }

    void storeState (StereoOversampler::Cascade& c) const noexcept
    {
        for (int k = 0; k < Length; ++k)
            store (c.state[k], s[k]);
    }

    forcedinline Lanes process (Lanes v) noexcept
    {
        for (int k = 0; k < Length - 1; ++k)
        {
            const Lanes out = add (mul (a[k], v), s[k]);
            s[k] = sub (v, mul (a[k], out));
            v = out;
        }

        constexpr int k = Length - 1;
        const Lanes out = add (mul (a[k], v), s[k]);
        const Lanes next = sub (v, mul (a[k], out));
        if (lastPartial)
        {
            // The delayed branch is one allpass shorter: its lanes pass through unchanged.
            s[k] = select (lastActive, next, zero());
            return select (lastActive, out, v);
        }
        s[k] = next;
        return out;
    }
};

// One host-rate frame as [left, right, left, right] (right 0 for mono): the input of both branches.
inline Lanes hostFrame (const float* left, const float* right, int i) noexcept
{
    const float l = left[i];
    const float r = right != nullptr ? right[i] : 0.0f;
    return set (l, r, l, r);
}

// The two low lanes back to the host-rate channels.
inline void writeHostFrame (float* left, float* right, int i, Lanes y) noexcept
{
    alignas (16) float lanes[4];
    store (lanes, y);
    left[i] = lanes[0];
    if (right != nullptr)
        right[i] = lanes[1];
}

// Calls f with Allpasses<L> for the cascade's length (1..maxAllpassPerPath).
template <typename F>
void withLength (int length, F&& f) noexcept
{
    switch (length)
    {
        case 1: f (std::integral_constant<int, 1>()); break;
        case 2: f (std::integral_constant<int, 2>()); break;
        case 3: f (std::integral_constant<int, 3>()); break;
        case 4: f (std::integral_constant<int, 4>()); break;
        case 5: f (std::integral_constant<int, 5>()); break;
        case 6: f (std::integral_constant<int, 6>()); break;
        case 7: f (std::integral_constant<int, 7>()); break;
        case 8: f (std::integral_constant<int, 8>()); break;
        default: break;
    }
}

void designCascade (StereoOversampler::Cascade& cascade, float transitionWidth, float stopbandDb)
{
    // Exactly JUCE's coefficients: the direct path's allpasses, then the delayed path's after its
    // leading pure delay.
    auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    juce::Array<float> coefficients;
    for (int i = 0; i < structure.directPath.size(); ++i)
        coefficients.add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        coefficients.add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    const int numStages = coefficients.size();
    const int delayedStages = numStages / 2;
    const int directStages = numStages - delayedStages;
    jassert (directStages >= 1 && directStages <= StereoOversampler::maxAllpassPerPath);

    cascade = StereoOversampler::Cascade();
    cascade.length = std::clamp (directStages, 1, StereoOversampler::maxAllpassPerPath);
    constexpr std::uint32_t allOnes = 0xffffffffu;

    for (int k = 0; k < cascade.length; ++k)
    {
        const float direct = k < directStages ? coefficients[k] : 0.0f;
        const bool hasDelayed = k < delayedStages;
        const float delayed = hasDelayed ? coefficients[directStages + k] : 0.0f;
        const float row[4] = { direct, direct, delayed, delayed };
        const std::uint32_t active[4] = { allOnes, allOnes, hasDelayed ? allOnes : 0u, hasDelayed ? allOnes : 0u };
        std::copy (row, row + 4, cascade.coefficients[k]);
        std::copy (active, active + 4, cascade.activeLanes[k]);
    }
}
} // namespace

void StereoOversampler::prepare (int numChannels, int maxHostSamples, const HalfBandDesign* designs, int stageCount)
{
    numStages = std::clamp (stageCount, 1, 2);
    channels = std::clamp (numChannels, 1, 2);
    maxSamples = std::max (1, maxHostSamples);

    for (int i = 0; i < numStages; ++i)
    {
        const auto& d = designs[i];
        designCascade (stages[i].up, d.normalisedTransitionWidthUp, d.stopbandAmplitudeDbUp);
        designCascade (stages[i].down, d.normalisedTransitionWidthDown, d.stopbandAmplitudeDbDown);
    }

    upBuffer.setSize (channels, maxSamples * getFactor(), false, true, false);
    upPointers[0] = upBuffer.getWritePointer (0);
    upPointers[1] = channels > 1 ? upBuffer.getWritePointer (1) : nullptr;
    reset();
}

void StereoOversampler::reset() noexcept
{
    upBuffer.clear();
    for (auto& stage : stages)
    {
        for (auto* cascade : { &stage.up, &stage.down })
            for (auto& row : cascade->state)
                std::fill (std::begin (row), std::end (row), 0.0f);
        std::fill (std::begin (stage.delayDown), std::end (stage.delayDown), 0.0f);
    }
}

void StereoOversampler::snapUpState() noexcept
{
    for (int i = 0; i < numStages; ++i)
        for (auto& row : stages[i].up.state)
            store (row, snap (load (row)));
}

void StereoOversampler::snapDownState() noexcept
{
    for (int i = 0; i < numStages; ++i)
        for (auto& row : stages[i].down.state)
            store (row, snap (load (row)));
}

juce::dsp::AudioBlock<float> StereoOversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept
{
    const int n = static_cast<int> (input.getNumSamples());
    jassert (n <= maxSamples && static_cast<int> (input.getNumChannels()) >= channels);

    const float* inL = input.getChannelPointer (0);
    const float* inR = channels > 1 ? input.getChannelPointer (1) : nullptr;
    float* outL = upBuffer.getWritePointer (0);
    float* outR = channels > 1 ? upBuffer.getWritePointer (1) : nullptr;

    if (numStages == 1)
    {
        withLength (stages[0].up.length, [&] (auto length) {
            Allpasses<decltype (length)::value> first (stages[0].up);
            float unusedRight[2];
            for (int i = 0; i < n; ++i)
            {
                // [left even, right even, left odd, right odd] -> left pair, right pair
                const Lanes out = first.process (hostFrame (inL, inR, i));
                storePairs (outL + 2 * i, outR != nullptr ? outR + 2 * i : unusedRight, shuffle<0, 2, 1, 3> (out, out));
            }
            first.storeState (stages[0].up);
        });
    }
    else
    {
        withLength (stages[0].up.length, [&] (auto firstLength) {
            withLength (stages[1].up.length, [&] (auto secondLength) {
                Allpasses<decltype (firstLength)::value> first (stages[0].up);
                Allpasses<decltype (secondLength)::value> second (stages[1].up);
                float unusedRight[4];
                for (int i = 0; i < n; ++i)
                {
                    const Lanes half = first.process (hostFrame (inL, inR, i));
                    const Lanes a = second.process (shuffle<0, 1, 0, 1> (half, half));
                    const Lanes b = second.process (shuffle<2, 3, 2, 3> (half, half));
                    const Lanes left = shuffle<0, 2, 0, 2> (a, b);
                    const Lanes right = shuffle<1, 3, 1, 3> (a, b);
                    storePairs (outL + 4 * i, outL + 4 * i + 2, left);
                    if (outR != nullptr)
                        storePairs (outR + 4 * i, outR + 4 * i + 2, right);
                    else
                        storePairs (unusedRight, unusedRight + 2, right);
                }
                first.storeState (stages[0].up);
                second.storeState (stages[1].up);
            });
        });
    }

    snapUpState();

    return juce::dsp::AudioBlock<float> (upPointers, static_cast<size_t> (channels), static_cast<size_t> (n * getFactor()));
}

void StereoOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    const int n = static_cast<int> (output.getNumSamples());
    jassert (n <= maxSamples && static_cast<int> (output.getNumChannels()) >= channels);

    float* outL = output.getChannelPointer (0);
    float* outR = channels > 1 ? output.getChannelPointer (1) : nullptr;
    const float* upL = upBuffer.getReadPointer (0);
    const float* upR = channels > 1 ? upBuffer.getReadPointer (1) : nullptr;
    const float silentPairs[4] = {};
    const Lanes half = set (0.5f, 0.5f, 0.5f, 0.5f);

    // One stage down from [left even, right even, left odd, right odd]: (previous delayed output +
    // direct output) * 0.5 for left and right in the two low lanes.
    const auto stepDown = [&half] (auto& cascade, Lanes& delay, Lanes frames) {
        const Lanes out = cascade.process (frames);
        const Lanes y = mul (add (delay, out), half);
        delay = shuffle<2, 3, 2, 3> (out, out);
        return y;
    };

    if (numStages == 1)
    {
        withLength (stages[0].down.length, [&] (auto length) {
            Allpasses<decltype (length)::value> first (stages[0].down);
            Lanes delay = load (stages[0].delayDown);
            for (int i = 0; i < n; ++i)
            {
                const Lanes pairs = loadPairs (upL + 2 * i, upR != nullptr ? upR + 2 * i : silentPairs);
                writeHostFrame (outL, outR, i, stepDown (first, delay, shuffle<0, 2, 1, 3> (pairs, pairs)));
            }
            first.storeState (stages[0].down);
            store (stages[0].delayDown, delay);
        });
    }
    else
    {
        withLength (stages[0].down.length, [&] (auto firstLength) {
            withLength (stages[1].down.length, [&] (auto secondLength) {
                Allpasses<decltype (firstLength)::value> first (stages[0].down);
                Allpasses<decltype (secondLength)::value> second (stages[1].down);
                Lanes firstDelay = load (stages[0].delayDown);
                Lanes secondDelay = load (stages[1].delayDown);
                for (int i = 0; i < n; ++i)
                {
                    const Lanes pairs0 = loadPairs (upL + 4 * i, upR != nullptr ? upR + 4 * i : silentPairs);
                    const Lanes pairs1 = loadPairs (upL + 4 * i + 2, upR != nullptr ? upR + 4 * i + 2 : silentPairs);
                    const Lanes c0 = stepDown (second, secondDelay, shuffle<0, 2, 1, 3> (pairs0, pairs0));
                    const Lanes c1 = stepDown (second, secondDelay, shuffle<0, 2, 1, 3> (pairs1, pairs1));
                    writeHostFrame (outL, outR, i, stepDown (first, firstDelay, shuffle<0, 1, 0, 1> (c0, c1)));
                }
                first.storeState (stages[0].down);
                second.storeState (stages[1].down);
                store (stages[0].delayDown, firstDelay);
                store (stages[1].delayDown, secondDelay);
            });
        });
    }

    snapDownState();
}
} // namespace vantorelli
