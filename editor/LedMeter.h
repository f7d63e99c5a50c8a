#pragma once

#include "editor/MeterSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// Two columns (left, right) of fifteen square LEDs that poll a MeterSource every 16 ms, apply
// the meter's ballistics and fade each LED between off, partly lit and lit. A paint only
// happens when an LED's brightness moved visibly.
class LedMeter : public juce::Component,
                 public juce::Timer
{
public:
    static constexpr int numLeds = 15;
    static constexpr int numChannels = 2;
    static constexpr int tickMs = 16;

    ~LedMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // One tick of the ballistics and LED fades; true when an LED moved enough to repaint.
    // timerCallback runs it and, when it says so, repaints the LEDs whose drawn brightness
    // changed since they were last asked for.
    virtual bool advance() = 0;

    // Asks for a repaint of just the LEDs whose drawn brightness differs from what was last
    // asked for. The gaps and unchanged LEDs would paint the same pixels again, so the result
    // equals a repaint of the whole meter at a fraction of the area.
    // Returns the area asked for.
    juce::RectangleList<int> repaintChangedLeds();

    // Displayed values to their rest, LEDs off, counter and stale count taken afresh.
    void resetMeter();

    // With sleeping allowed, a meter at rest (audio thread idle, display at its rest, every LED
    // off) stops its timer: its ticks would change nothing until the counter moves again. The
    // owner then calls wakeIfCounterMoved on a 16 ms tick of its own; the meter runs that tick
    // at once and resumes its timer, so the ticks seen by the ballistics stay the same.
    void setSleepWhenIdle (bool shouldSleep);
    void wakeIfCounterMoved();
    bool isAsleep() const noexcept { return asleep; }

    float getDisplayedDb (int channel) const noexcept { return displayed[(size_t) channel]; }
    float getLedLevel (int channel, int led) const noexcept { return ledLevels[(size_t) channel][(size_t) led]; }
    juce::Rectangle<float> getLedBounds (int channel, int led) const noexcept { return ledRects[(size_t) channel][(size_t) led]; }
    float getThreshold (int led) const noexcept { return thresholds[(size_t) led]; }
    // Whether the audio thread counts as idle: no new values for two of its blocks, and for
    // at least staleTickLimit ticks.
    bool isAudioIdle() const noexcept;
    double getIdleAfterMs() const noexcept;

    // One LED: the unlit square, then the lit colour over it at the LED's brightness.
    static void drawLed (juce::Graphics&, juce::Rectangle<float> square, juce::Colour litColour, float level);

    // The alpha drawLed gives the lit colour at level (0 when it draws no lit colour).
    static int litAlpha (float level) noexcept;

    static constexpr float riseCoeff = 0.45f;
    static constexpr float fallCoeff = 0.15f;
    static constexpr float curveFloor = 0.08f;
    static constexpr float minGlow = 0.1f;
    static constexpr float maxGlow = 0.92f;
    static constexpr float snapEpsilon = 0.002f;
    static constexpr float repaintEpsilon = 0.003f;
    static constexpr int staleTickLimit = 6;

    static constexpr juce::uint32 unlitColour = 0xE6231F20;
    static constexpr juce::uint32 creamColour = 0xFFE8E4D6;
    static constexpr juce::uint32 amberColour = 0xFFE5AC15;
    static constexpr juce::uint32 redColour = 0xFF8E232F;

protected:
    enum class Direction { topDown, bottomUp };

    LedMeter (std::unique_ptr<MeterSource> source, const std::array<float, numLeds>& thresholds,
              Direction direction, float restDb);

    // Reads both channels (right mirrors left on a mono output) and the counter, noting when it
    // last moved. Returns true when the audio thread has gone quiet.
    bool readValues (float (&values)[numChannels], float (MeterSource::*getter) (int) const noexcept);

    // Moves channel's LED brightnesses towards the displayed value; true when one moved by more
    // than repaintEpsilon.
    bool updateLedLevels (int channel, float valueDb);

    // Whether LED i is fully lit at valueDb.
    virtual bool isLit (int led, float valueDb) const noexcept = 0;
    virtual juce::Colour getLitColour (int led) const noexcept = 0;

    std::unique_ptr<MeterSource> meterSource;
    std::array<float, numLeds> thresholds {};
    std::array<float, numChannels> displayed {};
    std::array<std::array<juce::Rectangle<float>, numLeds>, numChannels> ledRects {};
    bool layoutValid = false;
    std::array<std::array<float, numLeds>, numChannels> ledLevels {};
    int lastCounter = 0;
    double lastValueMs = 0.0; // project clock at the last counter change
    float step = 0.0f;

private:
    Direction direction;
    float restDb;

    bool sleepWhenIdle = false;
    bool asleep = false;

    bool isAtRest() const noexcept;

    // Lit alpha of each LED as last asked to be painted.
    std::array<std::array<int, numLeds>, numChannels> requestedAlpha {};

    void computeLayout();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedMeter)
};
