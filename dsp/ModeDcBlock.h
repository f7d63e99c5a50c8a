#pragma once

#include "dsp/BiquadSection.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantorelli
{
// The 15 Hz high-pass that Diode, FET, Iron and Crush need. It runs for every mode and is faded in
// and out; going from one blocked mode to another crossfades to a fresh filter bank so that the
// old mode's settling does not leak into the new one.
class ModeDcBlock
{
public:
    static bool isDcBlockedMode (int mode) noexcept { return mode == 4 || mode == 5 || mode == 6 || mode == 9; }

    // Designs both banks at the rate, zeroes them and sets the ramps for the current mode.
    void prepareModeDcBlock (float rate, int currentMode) noexcept;

    // Once per clip-stage call: follows a change of mode and sets the ramp targets.
    void updateForMode (int mode, float rate) noexcept;

    float applyModeDcBlock (int channel, float x) noexcept
    {
        float a = modeDcBlock[channel][activeDcBank].processSample (x);

        if (dcBankCrossfading)
        {
            const float b = modeDcBlock[channel][targetDcBank].processSample (x);
            const float w = dcBankCrossfadeRamp[channel].getNextValue();
            a = a + (b - a) * w;
        }

        const float e = dcBlockEnableRamp[channel].getNextValue();
        return x + (a - x) * e;
    }

    // Once per oversampled sample after both channels: counts a running crossfade down.
    void advanceCrossfade() noexcept
    {
        if (dcBankCrossfading && --dcBankCrossfadeSamplesLeft <= 0)
            finishCrossfadeAndSilenceRamps();
    }

    float getRate() const noexcept { return modeDcBlockRate; }

    // No bank crossfade and both enable ramps still: the active bank and a constant enable amount.
    bool isAtRest() const noexcept
    {
        return ! dcBankCrossfading && ! dcBlockEnableRamp[0].isSmoothing() && ! dcBlockEnableRamp[1].isSmoothing();
    }

    BiquadSection modeDcBlock[2][2];
    juce::SmoothedValue<float> dcBlockEnableRamp[2];
    juce::SmoothedValue<float> dcBankCrossfadeRamp[2];
    float modeDcBlockRate = -1.0f;
    int modeDcBlockLastMode = 0;
    int activeDcBank = 0;
    int targetDcBank = 1;
    bool dcBankCrossfading = false;
    int dcBankCrossfadeSamplesLeft = 0;

private:
    void finishCrossfade() noexcept;
    void finishCrossfadeAndSilenceRamps() noexcept;
};
} // namespace vantorelli
