/*
 * Turns each tick's peak readings into two LED columns that light from the bottom up. advance
 * reads both channels through the meter source and clamps them to -100..+6 dB. A new peak shows at
 * once, while a falling one drops by step per tick. The result goes to updateLedLevels, and isLit
 * then compares each LED with the threshold table.
 */
#include "editor/PeakLedBar.h"

namespace
{
constexpr std::array<float, LedMeter::numLeds> peakThresholds { -65.0f, -50.0f, -45.0f, -40.0f, -35.0f, -30.0f, -26.0f, -22.0f,
                                                                -18.0f, -15.0f, -12.0f, -10.0f, -7.0f, -3.0f, -0.5f };
constexpr float floorDb = -100.0f;
} // namespace

PeakLedBar::PeakLedBar (const VantorelliAudioProcessor& processor)
    : PeakLedBar (std::make_unique<ProcessorMeterSource> (processor))
{
}

PeakLedBar::PeakLedBar (std::unique_ptr<MeterSource> source)
    : LedMeter (std::move (source), peakThresholds, Direction::bottomUp, floorDb)
{
    step = fallDbPerTick;
}

bool PeakLedBar::advance()
{
    float values[numChannels];

    // A true result from readValues sets both targets to the floor, so the columns fall at the
    // paced rate rather than holding their last value.
    if (readValues (values, &MeterSource::getPeakDb))
        values[0] = values[1] = floorDb;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto v = juce::jlimit (floorDb, 6.0f, values[channel]);
        auto& shown = displayed[(size_t) channel];

        // Peaks show at once; the fall is paced.
        shown = v < shown ? juce::jmax (shown - step, v) : v;

        // Anything at or below -99 dB snaps to exactly -100, so a near-silent reading settles on
        // the floor.
        if (shown <= -99.0f)
            shown = floorDb;
    }

    const auto leftMoved = updateLedLevels (0, displayed[0]);
    const auto rightMoved = updateLedLevels (1, displayed[1]);
    return leftMoved || rightMoved;
}

bool PeakLedBar::isLit (int led, float valueDb) const noexcept
{
    return valueDb >= thresholds[(size_t) led];
}

juce::Colour PeakLedBar::getLitColour (int led) const noexcept
{
    return juce::Colour (led <= 10 ? creamColour : (led <= 13 ? amberColour : redColour));
}
