#pragma once

#include "dsp/BiquadSection.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
        lastInput[channel] = x;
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

    // A bank fed +0 whose state is negligible (see BiquadSection) is at rest whatever that state is:
    // its ±0 output leaves the mix x + (a - x) * e as +0 for any amount, and its first non-zero input
    // makes it forget the state. Fed silence, the state would otherwise circle for ever near the
    // underflow threshold; at rest it is neither compared nor moved on.
    static bool isNegligible (const BiquadSection& bank) noexcept
    {
        return bank.hasNegligibleState() && bank.forgetsNegligibleState();
    }

    // Switched out (its amount exactly 0) and fed exact zeros, the active bank's output never reaches
    // the signal: until its state is negligible it is moved on at rest instead of required to stand
    // still. numChannels: the channels the clip stage runs; factor: samples per host sample.
    template <typename Visitor>
    void visitRestState (Visitor& v, int numChannels, int factor) noexcept
    {
        bool free[2] {};
        bool negligible[2][2] {};
        for (int ch = 0; ch < std::min (2, numChannels); ++ch)
        {
            std::uint32_t inputBits;
            std::memcpy (&inputBits, &lastInput[ch], sizeof inputBits);
            const bool silent = inputBits == 0 && ! dcBankCrossfading;
            for (int bank = 0; bank < 2; ++bank)
                negligible[ch][bank] = silent && isNegligible (modeDcBlock[ch][bank]);
            free[ch] = silent && ! dcBlockEnableRamp[ch].isSmoothing() && dcBlockEnableRamp[ch].getCurrentValue() == 0.0f
                       && ! negligible[ch][activeDcBank];
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            v (free[ch]), v (lastInput[ch]);
            for (int bank = 0; bank < 2; ++bank)
            {
                v (negligible[ch][bank]);
                modeDcBlock[ch][bank].visitRestState (v, ! negligible[ch][bank] && ! (free[ch] && bank == activeDcBank));
            }
            if (free[ch])
                v.evolve ([this, ch, factor] (int n) { modeDcBlock[ch][activeDcBank].runOnSilence (n * factor); });
        }
        for (int ch = 0; ch < 2; ++ch)
            for (auto* ramp : { &dcBlockEnableRamp[ch], &dcBankCrossfadeRamp[ch] })
                v (ramp->getCurrentValue()), v (ramp->getTargetValue()), v (ramp->isSmoothing());
        v (modeDcBlockRate), v (modeDcBlockLastMode), v (activeDcBank), v (targetDcBank);
        v (dcBankCrossfading), v (dcBankCrossfadeSamplesLeft);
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
    float lastInput[2] {}; // the last sample each channel fed in

private:
    void finishCrossfade() noexcept;
    void finishCrossfadeAndSilenceRamps() noexcept;
};
} // namespace vantorelli
