/*
 * Sets up and steers the per-channel DC-block high-pass banks. prepareModeDcBlock designs both
 * banks of each channel at the given rate and snaps the enable ramps to the current mode.
 * updateForMode reacts to a change of mode: between two blocked modes it arms a crossfade to the
 * zeroed spare bank, and otherwise it leaves the crossfade ramps at 0 and lets the enable ramp
 * fade the filter in or out. finishCrossfade makes the faded-in bank active and turns the old one
 * into the spare.
 */
#include "dsp/ModeDcBlock.h"

#include <algorithm>
#include <cmath>

namespace vantorelli
{
namespace
{
constexpr float dcBlockHz = 15.0f;
constexpr double enableRampSeconds = 0.03;
constexpr double crossfadeSeconds = 0.004;
} // namespace

void ModeDcBlock::prepareModeDcBlock (float rate, int currentMode) noexcept
{
    // Rates below 1 are raised to 1, so the filter design and the ramp lengths never see a zero or
    // negative rate.
    const float r = std::max (rate, 1.0f);
    modeDcBlockRate = r;
    // Bank 0 starts active and bank 1 is the spare that the first crossfade will fade to.
    activeDcBank = 0;
    targetDcBank = 1;
    dcBankCrossfading = false;
    dcBankCrossfadeSamplesLeft = 0;
    modeDcBlockLastMode = currentMode;

    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto& bank : modeDcBlock[ch])
        {
            bank.reset();
            // A Q of 0.707 gives the Butterworth (maximally flat) high-pass response.
            bank.designHighPass (r, dcBlockHz, 0.707f);
        }

        dcBlockEnableRamp[ch].reset ((double) r, enableRampSeconds);
        // Setting current and target together starts the enable amount at its final value, with no
        // fade after a prepare.
        dcBlockEnableRamp[ch].setCurrentAndTargetValue (isDcBlockedMode (currentMode) ? 1.0f : 0.0f);
        dcBankCrossfadeRamp[ch].reset ((double) r, crossfadeSeconds);
        dcBankCrossfadeRamp[ch].setCurrentAndTargetValue (0.0f);
    }
}

void ModeDcBlock::updateForMode (int mode, float rate) noexcept
{
    if (mode != modeDcBlockLastMode)
    {
        // A running crossfade is ended first, so its target becomes the active bank before the
        // other bank is chosen as the new target.
        if (dcBankCrossfading)
            finishCrossfade();

        const int previousMode = modeDcBlockLastMode;
        modeDcBlockLastMode = mode;

        if (isDcBlockedMode (previousMode) && isDcBlockedMode (mode))
        {
            // From one blocked mode to another: fade over to a filter that starts from rest.
            targetDcBank = 1 - activeDcBank;
            const double r = std::max ((double) rate, 1.0);
            // For example, at 192000 Hz, 0.004 s gives 768 samples. The floor of 1 makes every
            // crossfade end.
            dcBankCrossfadeSamplesLeft = std::max (1, (int) std::lround (r * crossfadeSeconds));
            dcBankCrossfading = true;

            for (int ch = 0; ch < 2; ++ch)
            {
                // The target bank starts from rest, so none of the old mode's settling carries
                // over; its ramp then rises from 0 to 1 over the crossfade time.
                modeDcBlock[ch][targetDcBank].zeroState();
                dcBankCrossfadeRamp[ch].reset (r, crossfadeSeconds);
                dcBankCrossfadeRamp[ch].setCurrentAndTargetValue (0.0f);
                dcBankCrossfadeRamp[ch].setTargetValue (1.0f);
            }
        }
        else
        {
            // Into or out of an unblocked mode there is no bank crossfade; the enable ramp alone
            // fades the filter.
            for (auto& ramp : dcBankCrossfadeRamp)
                ramp.setCurrentAndTargetValue (0.0f);
        }
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        dcBlockEnableRamp[ch].setTargetValue (isDcBlockedMode (mode) ? 1.0f : 0.0f);

        // Outside a crossfade, the crossfade ramp's target is kept at 0 on every call.
        if (! dcBankCrossfading)
            dcBankCrossfadeRamp[ch].setTargetValue (0.0f);
    }
}

void ModeDcBlock::finishCrossfade() noexcept
{
    // The clamp keeps the active bank index within 0..1.
    activeDcBank = std::clamp (targetDcBank, 0, 1);
    targetDcBank = 1 - activeDcBank;
    dcBankCrossfading = false;
    dcBankCrossfadeSamplesLeft = 0;
}

void ModeDcBlock::finishCrossfadeAndSilenceRamps() noexcept
{
    finishCrossfade();

    for (auto& ramp : dcBankCrossfadeRamp)
        ramp.setCurrentAndTargetValue (0.0f);
}
} // namespace vantorelli
