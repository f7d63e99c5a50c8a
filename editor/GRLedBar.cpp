/*
 * Drives a two-channel LED bar for gain reduction. Each tick it reads reduction in dB per channel
 * and shows none when the readings are stale or the transport is stopped. Deeper reduction shows
 * at once, while recovery toward 0 dB is limited to a set dB per tick. An LED lights when the
 * displayed value is at or below its threshold, which runs from -0.5 dB to -24 dB.
 */
#include "editor/GRLedBar.h"

namespace
{
constexpr std::array<float, LedMeter::numLeds> grThresholds { -0.5f, -1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f, -8.0f,
                                                              -10.0f, -12.0f, -14.0f, -16.0f, -18.0f, -20.0f, -24.0f };
constexpr int playStateStopped = 1;
} // namespace

GRLedBar::GRLedBar (const VantorelliAudioProcessor& processor)
    : GRLedBar (std::make_unique<ProcessorMeterSource> (processor))
{
}

GRLedBar::GRLedBar (std::unique_ptr<MeterSource> source)
    : LedMeter (std::move (source), grThresholds, Direction::topDown, 0.0f)
{
    step = defaultReleaseDbPerTick;
}

void GRLedBar::setReleaseDbPerTick (float value) noexcept
{
    // The release rate is clamped to 0.01..3 dB per tick.
    step = juce::jlimit (0.01f, 3.0f, value);
}

bool GRLedBar::advance()
{
    float values[numChannels];
    const auto stale = readValues (values, &MeterSource::getGainReductionDb);

    // A stopped transport or an idle audio thread leaves the last reduction behind: show none.
    if (stale || meterSource->getHostPlayState() == playStateStopped)
        values[0] = values[1] = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto v = juce::jlimit (-60.0f, 0.0f, values[channel]);
        auto& shown = displayed[(size_t) channel];

        // Reduction shows at once; its release is paced.
        shown = v > shown ? juce::jmin (shown + step, v) : v;

        // Values within 0.01 dB of zero snap to exactly 0 dB.
        if (shown > -0.01f)
            shown = 0.0f;
    }

    const auto leftMoved = updateLedLevels (0, displayed[0]);
    const auto rightMoved = updateLedLevels (1, displayed[1]);
    return leftMoved || rightMoved;
}

bool GRLedBar::isLit (int led, float valueDb) const noexcept
{
    return valueDb <= thresholds[(size_t) led];
}

juce::Colour GRLedBar::getLitColour (int) const noexcept
{
    return juce::Colour (creamColour);
}
