/*
 * Animates the component's own alpha from a timer. Show fades from the current alpha up to a
 * target and stays there. Hide fades down to zero and then hides the component. A pulse rises from
 * zero to peakAlpha, falls back to zero and repeats while repeats allows it. Each tick advances
 * elapsedSeconds by a fixed step, and the phase field picks rising or falling, so all three modes
 * share one tick routine. Painting picks the shared panel look, a plain rectangle, or a rounded
 * outline cached between paints.
 */
#include "ui/EphemeralOverlay.h"

#include "ui/Animation.h"
#include "ui/PanelStyle.h"

#include <algorithm>

EphemeralOverlay::EphemeralOverlay()
{
    // Neither the overlay nor any of its children takes clicks, so the controls under it keep
    // working.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setAlpha (0.0f);
}

EphemeralOverlay::~EphemeralOverlay()
{
    stopTimer();
}

void EphemeralOverlay::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void EphemeralOverlay::setCornerRadius (float r)
{
    setCornerRadii (r, r, r, r);
}

void EphemeralOverlay::setCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight)
{
    cornerRadii = { topLeft, topRight, bottomLeft, bottomRight };
    // Marking the outline invalid makes refreshCornerOutline rebuild the path on the next paint,
    // even if the bounds are unchanged.
    outlineValid = false;
    repaint();
}

void EphemeralOverlay::beginAnimation()
{
    setVisible (true);
    if (raiseWhenAnimating)
        toFront (false);
    startTimer (norvix::ui::animationTickMs);
}

void EphemeralOverlay::show (float opacity)
{
    // A repeat call with the same target while already showing leaves the running fade alone
    // instead of restarting it from zero elapsed time.
    if (isVisible() && mode == showMode && peakAlpha == opacity)
        return;

    mode = showMode;
    fadeInMs = oneShotFadeMs;
    peakAlpha = norvix::ui::clamp01 (opacity);
    elapsedSeconds = 0.0f;
    phase = rising;
    fromAlpha = getAlpha();
    beginAnimation();
}

void EphemeralOverlay::hide()
{
    // The overlay is already gone, so no fade is started; alpha is only pinned at zero.
    if (! isVisible() && getAlpha() <= 0.001f)
    {
        setAlpha (0.0f);
        return;
    }

    mode = hideMode;
    fadeOutMs = oneShotFadeMs;
    elapsedSeconds = 0.0f;
    phase = falling;
    fromAlpha = getAlpha();
    beginAnimation();
}

void EphemeralOverlay::startPulse()
{
    mode = pulseMode;
    // Unlike show and hide, a pulse keeps fadeInMs and fadeOutMs as the owner left them, and a
    // show or hide before it overwrites both with 250. The pulse always starts from zero, whatever
    // alpha the overlay had.
    fromAlpha = 0.0f;
    elapsedSeconds = 0.0f;
    phase = rising;
    setAlpha (0.0f);
    beginAnimation();
}

void EphemeralOverlay::timerCallback()
{
    elapsedSeconds += tickSeconds;

    if (phase == rising)
    {
        // Progress is elapsed time over the fade length in seconds, and max guards a zero length.
        // With fadeInMs 50, each 1/60 s tick adds about a third, so the rise takes about three
        // ticks.
        const auto t = norvix::ui::clamp01 (elapsedSeconds / (static_cast<float> (std::max (fadeInMs, 1)) / 1000.0f));
        // Straight-line blend from fromAlpha toward peakAlpha. Show starts it at the current
        // alpha, so a fade can continue from partway.
        setAlpha (fromAlpha + (peakAlpha - fromAlpha) * t);

        if (t >= 1.0f)
        {
            if (mode != pulseMode)
            {
                stopTimer();
            }
            else
            {
                // A pulse turns at its peak and falls from there, with the clock reset for the
                // fall.
                fromAlpha = peakAlpha;
                phase = falling;
                elapsedSeconds = 0.0f;
            }
        }
    }
    else
    {
        const auto t = norvix::ui::clamp01 (elapsedSeconds / (static_cast<float> (std::max (fadeOutMs, 1)) / 1000.0f));
        // Falling scales fromAlpha down to zero, so a hide begun at alpha 0.6 passes 0.3 halfway
        // through.
        setAlpha ((1.0f - t) * fromAlpha);

        if (t >= 1.0f)
        {
            // repeats is read before it is decremented. With repeats 3 the pulse runs three times,
            // and 0 or 1 gives a single pulse. The count also drops each time a hide finishes.
            const auto remaining = repeats--;

            if (mode != pulseMode || remaining <= 1)
            {
                stopTimer();
                setVisible (false);
            }
            else
            {
                elapsedSeconds = 0.0f;
                phase = rising;
                fromAlpha = 0.0f;
                setAlpha (0.0f);
                setVisible (true);
            }
        }
    }

    repaint();
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto r = cornerRadii[0];
    const auto allEqual = std::all_of (cornerRadii.begin(), cornerRadii.end(), [r] (float v) { return v == r; });

    // The panel style carries one corner radius, so the panel look is used only when all four
    // radii match and are positive. This branch ignores colour.
    if (panelMode && allEqual && r > 0.0f)
    {
        auto style = makeDefaultPanelStyle();
        style.cornerRadius = r;
        drawPanel (g, bounds, style);
        return;
    }

    g.setColour (colour);

    if (std::all_of (cornerRadii.begin(), cornerRadii.end(), [] (float v) { return v <= 0.0f; }))
    {
        g.fillRect (bounds);
        return;
    }

    norvix::ui::refreshCornerOutline (outline, cachedBounds, cachedRadii, outlineValid, bounds, cornerRadii);
    g.fillPath (outline);
}
