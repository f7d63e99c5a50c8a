/*
 * Tests DspTuning on its own. It checks the default flags and amounts, the per-mode defaults for
 * modes 0 to 9, and neutral values for modes outside that range. Each amount setter must clamp to
 * its range and ignore non-finite values. The mode setters must clamp, return what they stored (0
 * when the mode or value is rejected), and leave other modes alone.
 */
#include "dsp/DspTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using namespace vantorelli;

TEST (DspTuning, Defaults)
{
    const DspTuning t;
    EXPECT_TRUE (t.isMemoryEnabled() && t.isSlewEnabled() && t.isDriveShapingEnabled() && t.isStaticBiasEnabled()
                 && t.isDynamicBiasEnabled() && t.isTransientEnabled());
    EXPECT_FALSE (t.isDeltaEnabled());
    EXPECT_EQ (t.getExciterAmount(), 0.45f);
    EXPECT_EQ (t.getRectifierAmount(), 0.18f);
    EXPECT_EQ (t.getTransientAmount(), 1.0f);
    EXPECT_EQ (t.getPreClipHighPassHz(), 0.0f);
    EXPECT_EQ (t.getPostClipHighPassHz(), 0.0f);
    EXPECT_EQ (t.getStereoMismatch(), 0.0f);
    EXPECT_EQ (t.getSaturationPush(), 2.5f);

    // Default trims for modes 0 to 9, in order. Modes 0 and 7 share -4.7.
    const float trims[] = { -4.7f, -4.9f, -3.6f, -6.8f, -2.3f, 0.7f, -5.1f, -4.7f, -8.55f, -0.3f };

    for (int mode = 0; mode < 10; ++mode)
    {
        EXPECT_EQ (t.getModeTrimOffsetDb (mode), 0.0f);
        EXPECT_EQ (t.getModeTrimDb (mode), trims[mode]);
        EXPECT_EQ (t.getModeEqScale (mode), 2.0f);
    }

    // Modes outside 0 to 9 read as 0 trim, 0 offset and an EQ scale of 1. That differs from the
    // in-range EQ default of 2.
    for (int mode : { -1, 10, 12 })
    {
        EXPECT_EQ (t.getModeTrimOffsetDb (mode), 0.0f);
        EXPECT_EQ (t.getModeTrimDb (mode), 0.0f);
        EXPECT_EQ (t.getModeEqScale (mode), 1.0f);
    }
}

TEST (DspTuning, AmountSettersClampAndIgnoreNonFiniteValues)
{
    using Setter = void (DspTuning::*) (float);
    using Getter = float (DspTuning::*)() const;
    // Each row pairs a setter with its getter and the range it should clamp to. Every row starts
    // from a fresh DspTuning.
    const struct { Setter set; Getter get; float low, high; } amounts[] = {
        { &DspTuning::setExciterAmount, &DspTuning::getExciterAmount, 0.0f, 1.0f },
        { &DspTuning::setRectifierAmount, &DspTuning::getRectifierAmount, 0.0f, 0.5f },
        { &DspTuning::setTransientAmount, &DspTuning::getTransientAmount, 0.0f, 4.0f },
        { &DspTuning::setPreClipHighPassHz, &DspTuning::getPreClipHighPassHz, 0.0f, 500.0f },
        { &DspTuning::setPostClipHighPassHz, &DspTuning::getPostClipHighPassHz, 0.0f, 500.0f },
        { &DspTuning::setStereoMismatch, &DspTuning::getStereoMismatch, 0.0f, 0.05f },
        { &DspTuning::setSaturationPush, &DspTuning::getSaturationPush, 0.0f, 8.0f },
    };

    for (const auto& a : amounts)
    {
        DspTuning t;
        (t.*a.set) (a.high * 10.0f + 1.0f);
        EXPECT_EQ ((t.*a.get)(), a.high);
        (t.*a.set) (-1.0f);
        EXPECT_EQ ((t.*a.get)(), a.low);
        // The midpoint of the range, such as 0.25 for the rectifier's 0 to 0.5. It is stored
        // unchanged and must survive the non-finite writes that follow.
        const float inside = 0.5f * (a.low + a.high);
        (t.*a.set) (inside);
        EXPECT_EQ ((t.*a.get)(), inside);

        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() })
        {
            (t.*a.set) (bad);
            EXPECT_EQ ((t.*a.get)(), inside);
        }
    }

    DspTuning t;
    t.setSaturationPush (10.0f);
    EXPECT_EQ (t.getSaturationPush(), 8.0f);
}

TEST (DspTuning, ModeSettersClampReturnTheStoredValueAndRejectBadModes)
{
    DspTuning t;
    // The setter returns the stored, clamped value: -20 becomes -12 for mode 3. Mode 10 is
    // rejected and returns 0.
    EXPECT_EQ (t.setModeTrimDb (3, -20.0f), -12.0f);
    EXPECT_EQ (t.getModeTrimDb (3), -12.0f);
    EXPECT_EQ (t.setModeTrimDb (10, 0.0f), 0.0f);
    // A NaN trim returns 0 and leaves mode 2 at its default of -3.6.
    EXPECT_EQ (t.setModeTrimDb (2, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (t.getModeTrimDb (2), -3.6f);
    EXPECT_EQ (t.setModeTrimDb (5, 9.0f), 6.0f);

    // Trim offsets clamp to ±6. Mode 9 is valid and keeps 1.5, while mode -1 is rejected with 0.
    EXPECT_EQ (t.setModeTrimOffsetDb (0, 7.0f), 6.0f);
    EXPECT_EQ (t.setModeTrimOffsetDb (0, -7.0f), -6.0f);
    EXPECT_EQ (t.setModeTrimOffsetDb (9, 1.5f), 1.5f);
    EXPECT_EQ (t.setModeTrimOffsetDb (-1, 1.5f), 0.0f);

    // EQ scales clamp to 1 through 5. Infinity returns 0 and leaves the previous 5 in place.
    EXPECT_EQ (t.setModeEqScale (8, 0.0f), 1.0f);
    EXPECT_EQ (t.setModeEqScale (8, 9.0f), 5.0f);
    EXPECT_EQ (t.setModeEqScale (8, std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (t.getModeEqScale (8), 5.0f);

    // Other modes are untouched.
    EXPECT_EQ (t.getModeEqScale (7), 2.0f);
    EXPECT_EQ (t.getModeTrimDb (4), -2.3f);
}
} // namespace
