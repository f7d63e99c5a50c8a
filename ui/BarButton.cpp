/*
 * Paints a button in one of three looks: a plain one, a look driven by component properties, and a
 * display look for disabled property buttons. One 16 ms timer drives both the hover highlight and
 * the cross-fade between old and new text, each timed from its own start stamp on
 * norvix::platform's clock. The body path is cached and rebuilt only when the bounds or radii
 * change or a setter clears outlineValid. Static helpers measure and shorten preset names with the
 * same glyph positions drawText uses. Right-clicks bypass juce::Button so they never click or
 * toggle.
 */
#include "ui/BarButton.h"

#include "platform/Platform.h"
#include "ui/Animation.h"
#include "ui/BarColours.h"

namespace
{
BarButton::Scheme scheme (juce::uint32 body, juce::uint32 highlight, juce::uint32 text)
{
    return { juce::Colour (body), juce::Colour (highlight), juce::Colour (text) };
}

juce::uint8 alphaByte (float amount)
{
    // Maps 0..1 to a rounded, clamped alpha byte: 0.25 gives 64 and 0.75 gives 191.
    return static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (amount * 255.0f)));
}
} // namespace

BarButton::BarButton (juce::String initialText, juce::Font buttonFont)
    : juce::Button (initialText), font (std::move (buttonFont))
{
    setButtonText (initialText);
}

BarButton::~BarButton()
{
    // Stops the shared timer so no tick arrives while the members are being destroyed.
    stopTimer();
}

void BarButton::setText (const juce::String& newText)
{
    // Unchanged text costs nothing; changed text is swapped without a cross-fade.
    if (newText == getButtonText())
        return;

    setButtonText (newText);
    outlineValid = false;
    repaint();
}

void BarButton::setTextImmediately (const juce::String& newText)
{
    setButtonText (newText);
    // Setting previousText to the new text with progress 1 ends any running fade, so the display
    // look draws only the new text. The timer keeps running if a highlight fade still needs it.
    previousText = newText;
    nextText.clear();
    swapProgress = 1.0f;
    swapRunning = false;
    outlineValid = false;
    repaint();
}

void BarButton::setTextAnimated (const juce::String& newText)
{
    // Returns only when the text is unchanged and no fade runs; during a fade even the same text
    // restarts it from the currently shown text.
    if (newText == getButtonText() && ! swapRunning)
        return;

    // Captured before setButtonText, so the fade-out draws the old words.
    previousText = getButtonText();
    nextText = newText;
    swapRunning = true;
    swapProgress = 0.0f;
    setButtonText (newText);
    swapStartMs = norvix::platform::getMillisecondCounter();
    // Restarting the shared timer leaves the highlight fade intact, since that fade keeps its own
    // start time.
    startTimer (norvix::ui::animationTickMs);
    outlineValid = false;
    repaint();
}

void BarButton::setFont (juce::Font newFont)
{
    font = std::move (newFont);
    outlineValid = false;
}

void BarButton::setCornerRadius (float r)
{
    setCornerRadii (r, r, r, r);
}

void BarButton::setCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight)
{
    cornerRadii = { topLeft, topRight, bottomLeft, bottomRight };
    outlineValid = false;
    repaint();
}

void BarButton::setActiveLook (bool shouldBeActive)
{
    if (active == shouldBeActive)
        return;

    active = shouldBeActive;
    repaint();
}

void BarButton::animateHighlightTo (float target)
{
    // Starts from the current value, so reversing mid-fade never jumps: leaving at 0.4 fades from
    // 0.4 down to 0.
    highlightFrom = highlight;
    highlightTo = norvix::ui::clamp01 (target);
    highlightStartMs = norvix::platform::getMillisecondCounter();
    startTimer (norvix::ui::animationTickMs);
}

BarButton::Scheme BarButton::schemeFor (const juce::String& role, int modeIndex, bool toggleOn, bool isActive)
{
    using namespace BarColours;

    // A missing modeIndex arrives as −1 and falls to the dark default; index 1 is red, index 2 has
    // a white body with red text.
    if (role == "clip" || role == "mode" || role == "oversampling")
    {
        switch (modeIndex)
        {
            case 1:  return scheme (redBody, redHighlight, white);
            case 2:  return scheme (white, pinkHighlight, redBody);
            default: return scheme (darkBody, darkHighlight, white);
        }
    }

    if (role == "tube")
    {
        switch (modeIndex)
        {
            // Four tube modes, 0 to 3; any other index is dark.
            case 0:  return scheme (redBody, redHighlight, white);
            case 1:  return scheme (white, pinkHighlight, redBody);
            case 2:  return scheme (orangeBody, orangeHighlight, white);
            case 3:  return scheme (white, lightOrangeHighlight, orangeBody);
            default: return scheme (darkBody, darkHighlight, white);
        }
    }

    // These roles turn magenta when toggled on or marked active.
    if (role == "manual" || role == "website" || role == "shortcut")
        return (toggleOn || isActive) ? scheme (magenta, lightMagentaHighlight, white)
                                      : scheme (darkBody, darkHighlight, white);

    // Any other role, including an empty one, is red only when toggled on.
    return toggleOn ? scheme (redBody, redHighlight, white)
                    : scheme (darkBody, darkHighlight, white);
}

float BarButton::measureTextWidth (const juce::Font& textFont, const juce::String& line)
{
    // The positions Graphics::drawText lays a line out with.
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    textFont.getGlyphPositions (line, glyphs, offsets);
    // The last offset is where the line ends; with no offsets at all the width is 0.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

juce::String BarButton::fitTextToWidth (const juce::String& fullText, const juce::Font& textFont, float maxWidth)
{
    // An unknown width (0 or less) or a text that already fits comes back unchanged.
    if (maxWidth <= 0.0f || measureTextWidth (textFont, fullText) <= maxWidth)
        return fullText;

    auto core = fullText;
    juce::String lead, trail;

    // A single space is peeled off at each end so padding is never cut or counted as part of the
    // name.
    if (core.startsWithChar (' '))
    {
        lead = " ";
        core = core.substring (1);
    }

    if (core.endsWithChar (' '))
    {
        trail = " ";
        core = core.dropLastCharacters (1);
    }

    // Here the trailing space goes first: it is only padding.
    if (measureTextWidth (textFont, lead + "..." + trail) > maxWidth)
        return lead + "...";

    return fitNameToWidth (lead, core, trail, textFont, maxWidth);
}

juce::String BarButton::fitNameToWidth (const juce::String& lead, const juce::String& name, const juce::String& tail,
                                        const juce::Font& textFont, float maxWidth)
{
    const auto fits = [&] (const juce::String& s) { return measureTextWidth (textFont, s) <= maxWidth; };
    const auto whole = lead + name + tail;

    if (maxWidth <= 0.0f || fits (whole))
        return whole;

    // Trailing whitespace is trimmed before "...", so "Kick " becomes "Kick...".
    const auto candidate = [&] (int n) { return lead + name.substring (0, n).trimEnd() + "..." + tail; };

    // Binary search for the longest prefix whose candidate fits. For "Kick Clip", if only
    // "Kick..." fits, the mids 4 (fits), 7 (fails), 5 (fits) and 6 (fails) leave best at 5. When
    // even the zero-length candidate is too wide, best stays 0 and lead + "..." + tail is
    // returned.
    int best = 0;
    int low = 0, high = name.length();

    while (low <= high)
    {
        const auto mid = (low + high) / 2;

        if (fits (candidate (mid)))
        {
            best = mid;
            low = mid + 1;
        }
        else
        {
            high = mid - 1;
        }
    }

    return candidate (best);
}

juce::Rectangle<int> BarButton::getTextArea() const
{
    // The inset is taken from both sides, clamping at zero each time: a width of 30 with an inset
    // of 20 gives 10, then 0.
    const auto width = juce::jmax (juce::jmax (getWidth() - textInset, 0) - textInset, 0);
    return { textInset, 0, width, getHeight() };
}

const juce::Path& BarButton::getOutline()
{
    // Rebuilds the path only when the bounds or radii differ from the cached ones or outlineValid
    // was cleared.
    norvix::ui::refreshCornerOutline (outline, cachedBounds, cachedRadii, outlineValid,
                                      getLocalBounds().toFloat(), cornerRadii);
    return outline;
}

void BarButton::drawText (juce::Graphics& g, const juce::String& line, juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (font);
    // The last argument lets drawText end a line that is too long with its own ellipsis.
    g.drawText (line, getTextArea(), juce::Justification (justification), true);
}

void BarButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Only property-driven buttons change look when disabled; a disabled plain button keeps the
    // plain look.
    if (! propertyLook)
        paintPlainLook (g);
    else if (isEnabled())
        paintPropertyLook (g);
    else
        paintDisplayLook (g);

    // Drawn over whichever look was painted.
    if (focusRingShown)
        paintFocusRing (g);
}

void BarButton::paintFocusRing (juce::Graphics& g)
{
    // White, 2 px, along the body's own corners, as a focused text field of a dialog is outlined;
    // wholly inside the edge, so even at 75 % it covers a full pixel.
    auto radii = cornerRadii;
    // Each radius is reduced by 1 to follow the rectangle inset by 1 px, so the 2 px stroke spans
    // 0 to 2 px inside the edge; a radius of 6 becomes 5.
    for (auto& r : radii)
        r = juce::jmax (r - 1.0f, 0.0f);

    g.setColour (juce::Colour (BarColours::white));
    g.strokePath (norvix::ui::makeCornerOutline (getLocalBounds().toFloat().reduced (1.0f), radii),
                  juce::PathStrokeType (2.0f));
}

void BarButton::paintPlainLook (juce::Graphics& g)
{
    const auto enabled = isEnabled();
    // A disabled plain button ignores the highlight.
    const auto amount = enabled ? norvix::ui::clamp01 (highlight) : 0.0f;

    g.setColour (juce::Colour (BarColours::plainBody).interpolatedWith (juce::Colour (BarColours::darkHighlight), amount));
    g.fillPath (getOutline());

    // Light text on a toggled, active or lightText button, dark text otherwise; a disabled button
    // always gets dark text.
    const auto light = enabled && (getToggleState() || active || lightText);
    drawText (g, getButtonText(), juce::Colour (light ? BarColours::lightText : BarColours::darkText));
}

void BarButton::paintPropertyLook (juce::Graphics& g)
{
    const auto& props = getProperties();
    auto colours = schemeFor (props.getWithDefault ("role", juce::String()).toString(),
                              static_cast<int> (props.getWithDefault ("modeIndex", -1)),
                              getToggleState(), active);

    // Only the highlight colour is replaced; the body and text still come from the scheme.
    if (accentHighlight)
        colours.highlight = juce::Colour (BarColours::magenta);

    auto body = colours.body;
    if (highlight > 0.001f)
        body = body.interpolatedWith (colours.highlight, norvix::ui::clamp01 (highlight));

    g.setColour (body);
    g.fillPath (getOutline());

    // lightText overrides the scheme's text colour with white.
    drawText (g, getButtonText(), lightText ? juce::Colour (BarColours::white) : colours.text);
}

void BarButton::paintDisplayLook (juce::Graphics& g)
{
    g.setColour (juce::Colour (BarColours::displayBody));
    g.fillPath (getOutline());

    const auto isPresetDisplay = static_cast<bool> (getProperties().getWithDefault ("isPresetDisplay", false));
    auto shown = getButtonText();

    // Only the preset display is shortened with the name-aware fitting; other texts rely on
    // drawText's own ellipsis.
    if (isPresetDisplay)
        shown = fitTextToWidth (shown, font, static_cast<float> (getTextArea().getWidth()));

    const auto grey = juce::Colour (BarColours::greyText);

    // At progress 0.25 the old text is drawn with alpha 191 and the new text with alpha 64. There
    // is no fade on the preset display or when no earlier text exists.
    if (swapRunning && ! isPresetDisplay && previousText.isNotEmpty())
    {
        drawText (g, previousText, grey.withAlpha (alphaByte (1.0f - swapProgress)));
        drawText (g, shown, grey.withAlpha (alphaByte (swapProgress)));
        return;
    }

    drawText (g, shown, grey);
}

void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    animateHighlightTo (1.0f);
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);

    // While menuHoverLock is set, the highlight stays on after the pointer leaves.
    if (! static_cast<bool> (getProperties().getWithDefault ("menuHoverLock", false)))
        animateHighlightTo (0.0f);
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    // A right press never reaches juce::Button, so it does not click or toggle; the flag makes the
    // matching release skip Button::mouseUp too.
    if (e.mods.isRightButtonDown())
    {
        rightClickPending = true;
        animateHighlightTo (1.0f);

        if (onRightClick)
            onRightClick (e);

        return;
    }

    // A left press clears any leftover right-click flag before the normal click handling.
    rightClickPending = false;
    juce::Button::mouseDown (e);
    animateHighlightTo (1.0f);
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    if (rightClickPending)
    {
        rightClickPending = false;
        return;
    }

    juce::Button::mouseUp (e);
}

bool BarButton::keyPressed (const juce::KeyPress&)
{
    // A focused bar button never takes a key itself, so Return never clicks one of the window's;
    // a dialog's host presses its focused button.
    return false;
}

void BarButton::focusGained (FocusChangeType cause)
{
    // The ring appears only on buttons that opted in.
    focusRingShown = marksKeyboardFocus;
    juce::Button::focusGained (cause);
}

void BarButton::focusLost (FocusChangeType cause)
{
    focusRingShown = false;
    juce::Button::focusLost (cause);
}

void BarButton::timerCallback()
{
    const auto now = norvix::platform::getMillisecondCounter();
    // Elapsed time over 250 ms, clamped: at 125 ms, t is 0.5, smoothstep gives 0.5, and the
    // highlight is halfway to its target.
    const auto t = norvix::ui::clamp01 (static_cast<float> (now - highlightStartMs) / animationMs);
    highlight = highlightFrom + (highlightTo - highlightFrom) * norvix::ui::smoothstep (t);

    if (swapRunning)
    {
        const auto s = norvix::ui::clamp01 (static_cast<float> (now - swapStartMs) / animationMs);
        swapProgress = norvix::ui::smoothstep (s);

        if (s >= 1.0f)
        {
            swapProgress = 1.0f;
            swapRunning = false;
            // Once the fade ends, the old text equals the shown text, so nothing is left to fade
            // out.
            previousText = getButtonText();
            nextText.clear();
        }
    }
    else
    {
        swapProgress = 1.0f;
    }

    // The timer serves both animations, so it stops only when the highlight has arrived and no
    // text fade is running.
    if (t >= 1.0f && ! swapRunning)
        stopTimer();

    repaint();
}
