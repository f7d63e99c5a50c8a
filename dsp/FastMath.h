#pragma once

#include <algorithm>
#include <cmath>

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
