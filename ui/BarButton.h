#pragma once

#include "ui/CornerOutline.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The text button of the interface: a rounded body with per-corner rounding, a highlight that
// fades towards a second colour, a cross-fade when its text changes and a right-click callback.
// Its colours follow the component properties "role", "modeIndex", "isPresetDisplay" and
// "menuHoverLock" when the owner turns on `propertyLook`.
class BarButton : public juce::Button,
                  public juce::Timer
{
public:
    BarButton (juce::String initialText, juce::Font buttonFont);
    ~BarButton() override;

    void setText (const juce::String& newText);
    void setTextImmediately (const juce::String& newText);
    void setTextAnimated (const juce::String& newText);
    void setFont (juce::Font newFont);
    void setCornerRadius (float r);
    void setCornerRadii (float topLeft, float topRight, float bottomLeft, float bottomRight);
    void setActiveLook (bool shouldBeActive);
    void animateHighlightTo (float target);

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void timerCallback() override;

    // Colours of the property-driven look.
    struct Scheme
    {
        juce::Colour body, highlight, text;
    };

    static Scheme schemeFor (const juce::String& role, int modeIndex, bool toggleOn, bool active);

    // Shortens a preset name to `maxWidth` pixels with "...", keeping one leading and one
    // trailing space around it. Widths are measured exactly as the text is drawn.
    static juce::String fitTextToWidth (const juce::String& fullText, const juce::Font& textFont, float maxWidth);

    // lead + name + tail, with the name cut at its end and "..." put after it until the whole
    // fits `maxWidth` pixels. The lead and the tail are never cut, so a mark after the name stays
    // in view; they come with "..." alone when not even that fits. Whole when it fits, or when
    // no width is known yet (0 or less).
    static juce::String fitNameToWidth (const juce::String& lead, const juce::String& name, const juce::String& tail,
                                        const juce::Font& textFont, float maxWidth);
    static float measureTextWidth (const juce::Font& textFont, const juce::String& line);

    juce::Rectangle<int> getTextArea() const;

    std::function<void (const juce::MouseEvent&)> onRightClick;
    juce::Font font;
    bool active = false;
    bool lightText = false;
    norvix::ui::CornerRadii cornerRadii { 6.0f, 6.0f, 6.0f, 6.0f };
    bool propertyLook = false;
    bool rightClickPending = false;
    bool accentHighlight = false;
    float highlight = 0.0f;
    float highlightFrom = 0.0f;
    float highlightTo = 0.0f;
    std::uint32_t highlightStartMs = 0;
    juce::String previousText;
    juce::String nextText;
    float swapProgress = 1.0f;
    std::uint32_t swapStartMs = 0;
    bool swapRunning = false;
    int justification = juce::Justification::centred;
    int textInset = 0;

    // Buttons that Tab reaches (a dialog's) turn this on: while one holds the keyboard focus it
    // wears a white ring, as a focused text field of a dialog does. `focusRingShown` follows the
    // focus and is what paint reads.
    bool marksKeyboardFocus = false;
    bool focusRingShown = false;

    juce::Path outline;
    std::array<float, 4> cachedBounds {};
    norvix::ui::CornerRadii cachedRadii {};
    bool outlineValid = false;

    static constexpr float animationMs = 250.0f;

private:
    const juce::Path& getOutline();
    void drawText (juce::Graphics& g, const juce::String& text, juce::Colour colour);
    void paintPlainLook (juce::Graphics& g);
    void paintPropertyLook (juce::Graphics& g);
    void paintDisplayLook (juce::Graphics& g);
    void paintFocusRing (juce::Graphics& g);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};
