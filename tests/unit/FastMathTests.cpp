#include "dsp/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
using namespace vantorelli;

// Floats of every binade, visited through their bit patterns with a stride that lands on thousands
// of values in each, plus the edges: the approximation stays within 1e-6 of tanh.
TEST (FastTanh, StaysWithinOneMillionthOfTanhOverTheWholeFloatRange)
{
    double worst = 0.0;
    float worstAt = 0.0f;

    for (std::uint64_t bits = 0; bits < 0x7f800000u; bits += 1021)
    {
        float x;
        const auto pattern = (std::uint32_t) bits;
        std::memcpy (&x, &pattern, sizeof (x));

        for (float v : { x, -x })
        {
            const double error = std::abs ((double) fastTanh (v) - std::tanh ((double) v));

            if (error > worst)
            {
                worst = error;
                worstAt = v;
            }
        }
    }

    EXPECT_LE (worst, 1.0e-6) << "at " << worstAt;

    for (float v : { 0.0f, 0.0004f, -0.0004f, 0.00039999f, 7.9053f, 7.9054f, 1.0e30f, -1.0e30f, std::numeric_limits<float>::max() })
        EXPECT_NEAR (fastTanh (v), std::tanh ((double) v), 1.0e-6) << v;

    EXPECT_NEAR (fastTanh (std::numeric_limits<float>::infinity()), 1.0f, 1.0e-6);
    EXPECT_NEAR (fastTanh (-std::numeric_limits<float>::infinity()), -1.0f, 1.0e-6);
    EXPECT_TRUE (std::isnan (fastTanh (std::numeric_limits<float>::quiet_NaN())));

    // Exactly odd, and rising on a fine grid across the curved part (up to its few-ulp ripple).
    float previous = fastTanh (-9.0f);

    for (int i = -90000; i <= 90000; ++i)
    {
        const float v = (float) i * 1.0e-4f;
        const float y = fastTanh (v);
        ASSERT_EQ (y, -fastTanh (-v));
        ASSERT_GE (y, previous - 1.0e-6f) << v;
        previous = y;
    }
}
} // namespace

namespace
{
TEST (FastAtan, StaysWithinOneMillionthOfAtanOverTheWholeFloatRange)
{
    double worst = 0.0;
    float worstAt = 0.0f;
    auto check = [&] (float v)
    {
        const double error = std::abs ((double) vantorelli::fastAtan (v) - std::atan ((double) v));

        if (error > worst)
        {
            worst = error;
            worstAt = v;
        }
    };

    for (std::uint64_t bits = 0; bits < 0x7f800000u; bits += 1021)
    {
        float x;
        const auto pattern = (std::uint32_t) bits;
        std::memcpy (&x, &pattern, sizeof (x));
        check (x);
        check (-x);
    }

    // Densely around the fold points tan(pi/8) and tan(3 pi/8).
    for (int i = -200000; i <= 200000; ++i)
        check ((float) i * 5.0e-5f);

    EXPECT_LE (worst, 1.0e-6) << "at " << worstAt;
    EXPECT_NEAR (vantorelli::fastAtan (std::numeric_limits<float>::infinity()), M_PI / 2.0, 1.0e-6);
    EXPECT_NEAR (vantorelli::fastAtan (-std::numeric_limits<float>::infinity()), -M_PI / 2.0, 1.0e-6);
    EXPECT_EQ (vantorelli::fastAtan (0.0f), 0.0f);
    EXPECT_TRUE (std::isnan (vantorelli::fastAtan (std::numeric_limits<float>::quiet_NaN())));
}
} // namespace
