/*
 * Tests EphemeralOverlay: its hidden, click-through start, the linear fades of show and hide, how
 * a second show keeps or restarts a fade, pulses with repeat counts, and panel drawing. The tests
 * call timerCallback directly, so each call stands for one 1/60 s step, with no clock behind it.
 * Alphas are compared as bytes, the form setAlpha keeps, so float rounding inside the overlay
 * cannot break the checks. Expected values are rebuilt from the same float sums of 1/60 s steps,
 * so both sides land on the same tick counts.
 */
#include "ui/EphemeralOverlay.h"

#include "ui/PanelStyle.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The component alpha as a byte, as setAlpha keeps it.
int alphaByte (float alpha) { return juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0)); }
int alphaByte (const juce::Component& c) { return alphaByte (c.getAlpha()); }

// The pulse of the A/B flash: 60 ms in, 260 ms out, peak 0.4.
void startFlash (EphemeralOverlay& overlay, int repeats)
{
    overlay.fadeInMs = 60;
    overlay.fadeOutMs = 260;
    overlay.peakAlpha = 0.4f;
    overlay.repeats = repeats;
    // All four fields are set before startPulse, which the test expects to use them for the pulse
    // it starts.
    overlay.startPulse();
}

// Independent tick-by-tick model of one pulse: returns the alpha bytes per tick.
std::vector<int> expectedPulseBytes (int fadeInMs, int fadeOutMs, float peak)
{
    std::vector<int> bytes;
    // Copies the overlay's time accounting, a float sum of 1/60 s steps, so rounding picks the
    // same tick on which t reaches 1.
    float elapsed = 0.0f;
    for (;;)
    {
        elapsed += 1.0f / 60.0f;
        // With fadeInMs 60, t is about 0.28, 0.56 and 0.83 on the first three ticks and clamps to
        // 1 on the fourth (4/60 s passes 0.06 s), giving bytes 28, 57, 85 and 102 at peak 0.4.
        const auto t = std::min (elapsed / (static_cast<float> (fadeInMs) / 1000.0f), 1.0f);
        bytes.push_back (alphaByte (peak * t));
        if (t >= 1.0f) break;
    }
    elapsed = 0.0f;
    // The fall counts its own elapsed time from zero and starts at the peak; 260 ms takes 16 ticks
    // and ends on byte 0.
    for (;;)
    {
        elapsed += 1.0f / 60.0f;
        const auto t = std::min (elapsed / (static_cast<float> (fadeOutMs) / 1000.0f), 1.0f);
        bytes.push_back (alphaByte ((1.0f - t) * peak));
        if (t >= 1.0f) break;
    }
    return bytes;
}
} // namespace

TEST (UiEphemeralOverlay, StartsHiddenTransparentAndClickThrough)
{
    EphemeralOverlay overlay;
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (alphaByte (overlay), 0);
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (overlay.colour.getARGB(), 0x33FFFFFFu);
}

TEST (UiEphemeralOverlay, ShowFadesLinearlyPerTickAndCompletesOnTheSixteenthTick)
{
    EphemeralOverlay overlay;
    overlay.show (0.8f);
    ASSERT_TRUE (overlay.isTimerRunning());
    EXPECT_TRUE (overlay.isVisible());

    // 250 ms of 1/60 s ticks: t = n / 15, clamped; float accumulation reaches 1 at tick 15 or 16.
    float elapsed = 0.0f;
    int ticks = 0;
    while (overlay.isTimerRunning() && ticks < 40)
    {
        overlay.timerCallback();
        ++ticks;
        elapsed += 1.0f / 60.0f;
        const auto t = std::min (elapsed / 0.25f, 1.0f);
        // The expected byte comes from the same float sum, so both sides round alike on every
        // tick.
        ASSERT_EQ (alphaByte (overlay), alphaByte (0.8f * t)) << "tick " << ticks;
    }

    EXPECT_TRUE (ticks == 15 || ticks == 16) << ticks;
    EXPECT_EQ (alphaByte (overlay), alphaByte (0.8f));
    EXPECT_TRUE (overlay.isVisible());
}

TEST (UiEphemeralOverlay, SecondShowWithSameOpacityKeepsTheFadeAndADifferentOneRestartsFromTheCurrentAlpha)
{
    EphemeralOverlay overlay;
    overlay.show (0.8f);
    for (int i = 0; i < 5; ++i) overlay.timerCallback();
    const auto elapsedBefore = overlay.elapsedSeconds;

    // elapsedSeconds is the fade's clock: the same opacity must leave it running, while a new
    // opacity resets it to zero and fades from the alpha already shown.
    overlay.show (0.8f);
    EXPECT_FLOAT_EQ (overlay.elapsedSeconds, elapsedBefore);

    const auto current = overlay.getAlpha();
    overlay.show (0.3f);
    EXPECT_FLOAT_EQ (overlay.elapsedSeconds, 0.0f);
    EXPECT_FLOAT_EQ (overlay.fromAlpha, current);
    EXPECT_FLOAT_EQ (overlay.peakAlpha, 0.3f);
}

TEST (UiEphemeralOverlay, HideOnAHiddenTransparentOverlayStartsNothing)
{
    EphemeralOverlay overlay;
    // The overlay is already hidden and at alpha 0, so hide has nothing to fade and must not start
    // the timer.
    overlay.hide();
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_FALSE (overlay.isVisible());
}

TEST (UiEphemeralOverlay, HideFadesOutAndEndsHidden)
{
    EphemeralOverlay overlay;
    overlay.show (0.8f);
    // 20 ticks pass the 15 or 16 the fade-in needs, so hide starts from full opacity.
    for (int i = 0; i < 20; ++i) overlay.timerCallback();

    overlay.hide();
    int ticks = 0;
    while (overlay.isTimerRunning() && ticks < 40)
    {
        overlay.timerCallback();
        ++ticks;
    }
    EXPECT_TRUE (ticks == 15 || ticks == 16) << ticks;
    EXPECT_EQ (alphaByte (overlay), 0);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (UiEphemeralOverlay, PulseAlphaPerTickAndRepeatCounts)
{
    struct Case { int repeats; int pulses; };
    // Repeats 0 and 1 both give one pulse and 2 gives two, played back to back with no idle ticks
    // between them.
    for (const auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 2 } })
    {
        SCOPED_TRACE (c.repeats);
        EphemeralOverlay overlay;
        startFlash (overlay, c.repeats);

        const auto onePulse = expectedPulseBytes (60, 260, 0.4f);
        std::vector<int> expected;
        for (int p = 0; p < c.pulses; ++p)
            expected.insert (expected.end(), onePulse.begin(), onePulse.end());

        std::vector<int> seen;
        // One pulse is 4 + 16 = 20 ticks, two are 40; the cap of 200 only stops a timer that never
        // ends.
        while (overlay.isTimerRunning() && seen.size() < 200)
        {
            overlay.timerCallback();
            seen.push_back (alphaByte (overlay));
        }

        EXPECT_EQ (seen, expected);
        // After the last pulse the overlay must hide itself.
        EXPECT_FALSE (overlay.isVisible());
    }
}

TEST (UiEphemeralOverlay, PanelModeDrawsTheGlassPanelOnlyWithEqualRadii)
{
    EphemeralOverlay overlay;
    overlay.setBounds (0, 0, 80, 40);
    overlay.panelMode = true;
    overlay.setColour (juce::Colour (0xFFFF0000));

    // With one radius for all corners, panel mode paints exactly what drawPanel paints in the
    // default panel style at that radius; the red colour set above does not appear in it.
    overlay.setCornerRadius (8.0f);
    juce::Image panel (juce::Image::ARGB, 80, 40, true);
    {
        juce::Graphics g (panel);
        overlay.paint (g);
    }
    juce::Image reference (juce::Image::ARGB, 80, 40, true);
    {
        juce::Graphics g (reference);
        auto style = makeDefaultPanelStyle();
        style.cornerRadius = 8.0f;
        drawPanel (g, { 0.0f, 0.0f, 80.0f, 40.0f }, style);
    }
    // Every fourth pixel in each direction is compared, a 20 by 10 grid.
    for (int y = 0; y < 40; y += 4)
        for (int x = 0; x < 80; x += 4)
            ASSERT_EQ (vantorelli::test::argbAt (panel, x, y), vantorelli::test::argbAt (reference, x, y));

    // Unequal radii: a flat fill in the colour, rounded on the left corners only.
    overlay.setCornerRadii (8.0f, 0.0f, 8.0f, 0.0f);
    juce::Image flat (juce::Image::ARGB, 80, 40, true);
    {
        juce::Graphics g (flat);
        overlay.paint (g);
    }
    EXPECT_EQ (vantorelli::test::argbAt (flat, 40, 20), 0xFFFF0000u);
    // The rounded left corners stay fully transparent.
    EXPECT_EQ (flat.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (flat.getPixelAt (0, 39).getAlpha(), 0);
    EXPECT_GT (flat.getPixelAt (79, 0).getAlpha(), 0xF0); // square corners on the right
    EXPECT_GT (flat.getPixelAt (79, 39).getAlpha(), 0xF0);
}
