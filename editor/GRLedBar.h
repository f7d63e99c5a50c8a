#pragma once

#include "editor/LedMeter.h"

class VantorelliAudioProcessor;

// Gain reduction of the clipper and limiters: the columns fill from the top down, show a new
// reduction at once and release at step dB per tick. A stopped transport or an idle audio
// thread reads as no reduction.
class GRLedBar final : public LedMeter
{
public:
    explicit GRLedBar (const VantorelliAudioProcessor& processor);
    explicit GRLedBar (std::unique_ptr<MeterSource> source);

    bool advance() override;

    // Release in dB per tick, kept to 0.01 .. 3.
    void setReleaseDbPerTick (float value) noexcept;
    float getReleaseDbPerTick() const noexcept { return step; }

    static constexpr float defaultReleaseDbPerTick = 0.4f;

private:
    bool isLit (int led, float valueDb) const noexcept override;
    juce::Colour getLitColour (int led) const noexcept override;
};
