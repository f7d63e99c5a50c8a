#pragma once

#include "editor/LedMeter.h"

class VantorelliAudioProcessor;

// Output peak: the columns fill from the bottom up, show a new peak at once and fall at
// 1.3125 dB per tick; an idle audio thread lets them fall to the floor.
class PeakLedBar final : public LedMeter
{
public:
    explicit PeakLedBar (const VantorelliAudioProcessor& processor);
    explicit PeakLedBar (std::unique_ptr<MeterSource> source);

    bool advance() override;

    static constexpr float fallDbPerTick = 1.3125f;

private:
    bool isLit (int led, float valueDb) const noexcept override;
    juce::Colour getLitColour (int led) const noexcept override;
};
