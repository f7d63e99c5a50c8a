/*
 * A base for two-column LED meters, driven by a 16 ms timer. Each tick calls the subclass's
 * advance, which reads the source through readValues and moves each LED's brightness with
 * updateLedLevels. timerCallback then asks for a repaint of only the LEDs whose drawn alpha
 * changed, and it can stop the timer while the meter is at rest. lastCounter and lastValueMs
 * record when the audio thread last delivered values and decide idleness. requestedAlpha tracks
 * what each LED was last asked to paint.
 */
#include "editor/LedMeter.h"

#include "platform/Platform.h"
#include "ui/Animation.h"

#include <cmath>

LedMeter::LedMeter (std::unique_ptr<MeterSource> source, const std::array<float, numLeds>& ledThresholds,
                    Direction columnDirection, float restLevelDb)
    : meterSource (std::move (source)),
      thresholds (ledThresholds),
      direction (columnDirection),
      restDb (restLevelDb)
{
    // resetMeter reads the counter at once, so the source must exist before it runs.
    jassert (meterSource != nullptr);
    resetMeter();
    startTimer (tickMs);
}

LedMeter::~LedMeter()
{
    stopTimer();
}

void LedMeter::resetMeter()
{
    displayed.fill (restDb);

    for (auto& column : ledLevels)
        column.fill (0.0f);

    // Taking the time now makes the meter count as active until a full idle window has passed
    // after the reset.
    lastCounter = meterSource->getMeterUpdateCounter();
    lastValueMs = norvix::platform::getMillisecondCounterHiRes();

    // A reset meter reads the held values again for a few ticks, as a running one would.
    if (asleep)
    {
        asleep = false;
        startTimer (tickMs);
    }
}

void LedMeter::computeLayout()
{
    // One pixel of border on each side. Fifteen 17 px LEDs and fourteen 1.5 px gaps fill 276 px,
    // so k scales that column down and never above full size. A height of 140 gives k = 0.5: 8.5
    // px LEDs with 0.75 px gaps.
    const auto h = (float) juce::jmax (getHeight() - 2, 0);
    const auto k = juce::jmin (h / 276.0f, 1.0f);
    const auto led = 17.0f * k;
    const auto gap = 1.5f * k;
    // Centres the two columns, each one LED wide plus the gap between them, horizontally.
    const auto leftX = ((float) juce::jmax (getWidth() - 2, 0) - (2.0f * led + gap)) / 2.0f + 1.0f;
    const auto top = (h - (14.0f * gap + 15.0f * led)) / 2.0f + 1.0f;
    const auto pitch = led + gap;

    for (int i = 0; i < numLeds; ++i)
    {
        // For a bottom-up meter LED 0 sits in the bottom row.
        const auto row = direction == Direction::topDown ? i : numLeds - 1 - i;
        const auto y = top + (float) row * pitch;
        ledRects[0][(size_t) i] = { leftX, y, led, led };
        ledRects[1][(size_t) i] = { leftX + led + gap, y, led, led };
    }

    layoutValid = true;
}

void LedMeter::resized()
{
    computeLayout();
    resetMeter();

    // After the reset every level is 0, so zeroing the requested alphas keeps them matched to what
    // the full repaint will draw.
    for (auto& column : requestedAlpha)
        column.fill (0);
    repaint();
}

void LedMeter::paint (juce::Graphics& g)
{
    // Covers a paint that arrives before the first resize.
    if (! layoutValid)
        computeLayout();

    for (int i = 0; i < numLeds; ++i)
        for (int channel = 0; channel < numChannels; ++channel)
            drawLed (g, ledRects[(size_t) channel][(size_t) i], getLitColour (i), ledLevels[(size_t) channel][(size_t) i]);
}

void LedMeter::timerCallback()
{
    if (advance())
        repaintChangedLeds();

    // Sleeping needs both the owner's permission and a meter at rest, checked after this tick's
    // repaint.
    if (sleepWhenIdle && isAtRest())
    {
        stopTimer();
        asleep = true;
    }
}

bool LedMeter::isAtRest() const noexcept
{
    // The exact comparisons below require advance to set the displayed value to exactly restDb and
    // each level to exactly 0, which the snap in updateLedLevels provides.
    if (! isAudioIdle())
        return false;

    for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
    {
        if (displayed[channel] != restDb)
            return false;

        for (size_t i = 0; i < (size_t) numLeds; ++i)
            if (ledLevels[channel][i] != 0.0f)
                return false;
    }

    return true;
}

void LedMeter::setSleepWhenIdle (bool shouldSleep)
{
    sleepWhenIdle = shouldSleep;

    // Turning sleep off wakes a sleeping meter straight away.
    if (! shouldSleep && asleep)
    {
        asleep = false;
        startTimer (tickMs);
    }
}

void LedMeter::wakeIfCounterMoved()
{
    // A sleeping meter stays asleep until the audio thread has processed a new block.
    if (! asleep || meterSource->getMeterUpdateCounter() == lastCounter)
        return;

    asleep = false;
    startTimer (tickMs);
    // Running the tick now keeps the ballistics at one tick per 16 ms despite the timer having
    // been stopped.
    timerCallback();
}

juce::RectangleList<int> LedMeter::repaintChangedLeds()
{
    juce::RectangleList<int> area;

    // Without a layout the LED rectangles are unknown, so the whole meter is repainted.
    if (! layoutValid)
    {
        repaint();
        area.add (getLocalBounds());
        return area;
    }

    for (size_t channel = 0; channel < (size_t) numChannels; ++channel)
    {
        for (size_t i = 0; i < (size_t) numLeds; ++i)
        {
            const auto alpha = litAlpha (ledLevels[channel][i]);

            // Comparing whole alphas means level changes below 1/255 cause no repaint.
            if (alpha != requestedAlpha[channel][i])
            {
                requestedAlpha[channel][i] = alpha;
                const auto led = ledRects[channel][i].getSmallestIntegerContainer();
                repaint (led);
                area.add (led);
            }
        }
    }

    return area;
}

int LedMeter::litAlpha (float level) noexcept
{
    const auto amount = juce::jlimit (0.0f, 1.0f, level);
    // Levels up to 0.001 draw no lit colour; 0.5 gives 128.
    return amount > 0.001f ? juce::roundToInt (amount * 255.0f) : 0;
}

void LedMeter::drawLed (juce::Graphics& g, juce::Rectangle<float> square, juce::Colour litColour, float level)
{
    const auto r = square.reduced (0.08f);
    g.setColour (juce::Colour (unlitColour));
    g.fillRect (r);

    if (const auto alpha = litAlpha (level); alpha > 0)
    {
        g.setColour (litColour.withAlpha ((juce::uint8) alpha));
        g.fillRect (r);
    }
}

bool LedMeter::readValues (float (&values)[numChannels], float (MeterSource::*getter) (int) const noexcept)
{
    const auto& source = *meterSource;
    values[0] = (source.*getter) (0);
    // On a mono output the right column mirrors the left.
    values[1] = source.getNumOutputChannels() > 1 ? (source.*getter) (1) : values[0];

    const auto counter = source.getMeterUpdateCounter();

    // Only a moved counter refreshes the time, so values that stop changing age towards idle.
    if (counter != lastCounter)
    {
        lastCounter = counter;
        lastValueMs = norvix::platform::getMillisecondCounterHiRes();
    }

    return isAudioIdle();
}

double LedMeter::getIdleAfterMs() const noexcept
{
    // A host running long blocks delivers values less often than the ticks come: waiting two of
    // its blocks keeps the meters lit between them.
    return juce::jmax ((double) (staleTickLimit * tickMs), 2.0 * (double) meterSource->getLastBlockDurationMs());
}

bool LedMeter::isAudioIdle() const noexcept
{
    return norvix::platform::getMillisecondCounterHiRes() - lastValueMs >= getIdleAfterMs();
}

bool LedMeter::updateLedLevels (int channel, float valueDb)
{
    auto& levels = ledLevels[(size_t) channel];
    bool changed = false;

    for (int i = 0; i < numLeds; ++i)
    {
        float target = 0.0f;

        if (isLit (i, valueDb))
        {
            target = 1.0f;
        }
        else if (i > 0)
        {
            // Partly lit between the previous LED's threshold and this one's, on a smoothstep.
            const auto from = thresholds[(size_t) i - 1], to = thresholds[(size_t) i];

            // The thresholds may rise or fall from LED to LED, so the span is tested in either
            // order.
            if (valueDb > juce::jmin (from, to) && valueDb < juce::jmax (from, to))
            {
                // The fraction of the way from the previous threshold. The 0.001 floor avoids
                // dividing by zero when two thresholds are equal.
                const auto f = juce::jlimit (0.0f, 1.0f, std::abs (valueDb - from) / juce::jmax (std::abs (to - from), 0.001f));
                const auto s = norvix::ui::smoothstep (f);

                // Curve values below curveFloor leave the LED dark; the rest map onto
                // minGlow..maxGlow. For s = 0.54, (0.54 - 0.08) / 0.92 = 0.5, giving 0.1 + 0.5 ×
                // 0.82 = 0.51.
                if (s >= curveFloor)
                    target = juce::jmin (maxGlow, minGlow + (s - curveFloor) / (1.0f - curveFloor) * (maxGlow - minGlow));
            }
        }

        const auto before = levels[(size_t) i];
        // A one-pole step towards the target: from 0 towards 1 the level reaches 0.45 in one tick,
        // and from 1 towards 0 it reaches 0.85.
        auto level = before + (target - before) * (target > before ? riseCoeff : fallCoeff);

        // Without the snap the level would only approach its target, and a meter would never read
        // exactly at rest.
        if (std::abs (level - target) < snapEpsilon)
            level = target;

        level = juce::jlimit (0.0f, 1.0f, level);
        levels[(size_t) i] = level;

        if (std::abs (level - before) > repaintEpsilon)
            changed = true;
    }

    return changed;
}
