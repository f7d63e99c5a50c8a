/*
 * Checks the host's built-in test signal over 96000 samples, two seconds at 48 kHz. Its peak must
 * lie between -6 dB and full scale, and its stereo sides must differ. Its mono version must equal
 * the average of the two sides, sample by sample.
 */
#include "tools/render/host/PluginHost.h"
#include "tools/render/host/TestSignal.h"

#include <gtest/gtest.h>

namespace vantorelli::test
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int length = 96000;

    TEST (BuiltInTestSignal, IsHotButBelowFullScale)
    {
        const auto peak = host::peakDecibels (host::makeTestSignal (sampleRate, 2, length));

        EXPECT_LT (peak, 0.0);
        EXPECT_GT (peak, -6.0);
    }

    TEST (BuiltInTestSignal, StereoSidesDifferAndMonoIsTheirAverage)
    {
        const auto stereo = host::makeTestSignal (sampleRate, 2, length);
        const auto mono = host::makeTestSignal (sampleRate, 1, length);

        double sideEnergy = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const auto left = stereo.getSample (0, i);
            const auto right = stereo.getSample (1, i);
            sideEnergy += (left - right) * (left - right);
            ASSERT_NEAR (mono.getSample (0, i), 0.5f * (left + right), 1.0e-6f) << i;
        }

        // The mean squared left-minus-right difference must exceed 1e-4, which is a side RMS above
        // 0.01.
        EXPECT_GT (sideEnergy / length, 1.0e-4);
    }
} // namespace
} // namespace vantorelli::test
