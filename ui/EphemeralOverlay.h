#pragma once

#include "ui/CornerOutline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// A click-through layer that fades in and out over other controls: a flat rounded fill in one
// colour, or the default glass panel. Its timings count timer ticks of exactly 1/60 s, not real
// time. Owners start a pulse by setting the pulse fields directly.
class EphemeralOverlay : public juce::Component,
                         public juce::Timer
{
public:
    enum Mode : std::int32_t { pulseMode = 0, showMode = 1, hideMode = 2 };
    enum Phase : std::int32_t { rising = 0, falling = 2 };

    EphemeralOverlay();
    ~EphemeralOverlay() override;

    void setColour (juce::Colour newColour);
    void setCornerRadius (float r);
    void setCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight);

    // A one-shot fade (250 ms) from the current alpha to `opacity`; the overlay then stays.
    void show (float opacity);

    // A one-shot fade (250 ms) from the current alpha to nothing, then hidden.
    void hide();

    // Starts a pulse with the timing fields as the owner set them.
    void startPulse();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::int32_t mode = pulseMode;
    std::int32_t fadeInMs = 50;
    std::int32_t fadeOutMs = 300;
    float peakAlpha = 0.2f;
    float fromAlpha = 0.0f;
    float elapsedSeconds = 0.0f;
    std::int32_t phase = rising;
    std::int32_t repeats = 0;
    norvix::ui::CornerRadii cornerRadii { 8.0f, 8.0f, 8.0f, 8.0f };
    juce::Colour colour { 0x33FFFFFF };
    bool panelMode = false;
    // Whether show, hide and a pulse bring the overlay to the front. An owner that keeps the
    // overlay at a place of its own in the stacking order (under panels and dialogs) clears it.
    bool raiseWhenAnimating = true;

    juce::Path outline;
    std::array<float, 4> cachedBounds {};
    norvix::ui::CornerRadii cachedRadii {};
    bool outlineValid = false;

    static constexpr float tickSeconds = 1.0f / 60.0f;
    static constexpr std::int32_t oneShotFadeMs = 250;

private:
    void beginAnimation();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EphemeralOverlay)
};
