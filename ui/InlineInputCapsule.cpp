/*
 * Lays a single-line editor in a fixed-size box centred over an area and fades it in and out by
 * real elapsed milliseconds. open registers a desktop-wide mouse listener, so a press outside the
 * box dismisses it. Return, Escape and loss of focus route to commit or dismiss. Either one
 * removes that listener, runs its callback once and starts closing. When the fade-out ends,
 * onClosed runs and the object deletes itself, so it must be created with new and not owned by
 * anything else.
 */
#include "ui/InlineInputCapsule.h"

#include "platform/Platform.h"
#include "ui/Animation.h"

InlineInputCapsule::InlineInputCapsule() = default;

InlineInputCapsule::~InlineInputCapsule()
{
    // Removing the global listener here as well covers deletion while the capsule is still open.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
}

void InlineInputCapsule::open (juce::Component* parent, juce::Rectangle<int> area, juce::Colour textColour, juce::Font font)
{
    juce::Desktop::getInstance().addGlobalMouseListener (this);

    if (parent != nullptr)
        parent->addAndMakeVisible (this);

    // The box is centred on the area whatever the area's size. For example, an area centred at
    // (100, 50) gives bounds (68, 34, 64, 32).
    setBounds (area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height);

    const auto d = juce::roundToInt (font.getHeight());
    addAndMakeVisible (editor);
    // The editor is one text line high, centred vertically, with an 8-pixel margin on each side. A
    // font 14 high gives a box 16 high at y 8 and 48 wide, and the jmax calls keep both values
    // non-negative.
    editor.setBounds (8, juce::jmax ((height - d - 2) / 2, 0), juce::jmax (width - 16, 0), d + 2);
    editor.setOpaque (false);
    editor.setJustification (juce::Justification::centred);
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setScrollbarsShown (false);
    editor.setSelectAllWhenFocused (false);
    editor.setFont (font);

    for (const int id : std::initializer_list<int> { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::highlightColourId, juce::TextEditor::focusedOutlineColourId })
        editor.setColour (id, juce::Colours::transparentBlack);

    for (const int id : std::initializer_list<int> { juce::TextEditor::textColourId, juce::CaretComponent::caretColourId,
                           juce::TextEditor::highlightedTextColourId })
        editor.setColour (id, textColour);

    editor.setText ({}, false);
    editor.grabKeyboardFocus();
    editor.setCaretVisible (true);

    editor.onReturnKey = [this] { commit(); };
    editor.onEscapeKey = [this] { dismiss(); };
    editor.onFocusLost = [this] { dismiss(); };

    setVisible (true);
    // The fade-in is timed from this moment by the millisecond counter, not by counting ticks.
    state = fadingIn;
    stateStartMs = norvix::platform::getMillisecondCounter();
    startTimer (norvix::ui::animationTickMs);
    toFront (true);
}

void InlineInputCapsule::startClosing()
{
    state = closing;
    stateStartMs = norvix::platform::getMillisecondCounter();
    startTimer (norvix::ui::animationTickMs);
}

void InlineInputCapsule::dismiss()
{
    // Once closing has started, a later Return, Escape, focus loss or outside press fires no
    // second callback.
    if (state == closing)
        return;

    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (onDismiss)
        onDismiss();

    startClosing();
}

void InlineInputCapsule::commit()
{
    if (state == closing)
        return;

    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (onCommit)
        onCommit (editor.getText().trim());

    startClosing();
}

void InlineInputCapsule::mouseDown (const juce::MouseEvent& e)
{
    // The positions are compared in screen coordinates because the global listener gets presses
    // from any component. Presses on the capsule itself are ignored.
    if (getScreenBounds().contains (e.getScreenPosition()))
        return;

    dismiss();
}

void InlineInputCapsule::timerCallback()
{
    // Unsigned subtraction keeps the elapsed time right across a wrap of the millisecond counter.
    const auto elapsed = static_cast<float> (norvix::platform::getMillisecondCounter() - stateStartMs);

    if (state == fadingIn)
    {
        // With fadeInMs 50, alpha is 0.5 at 25 ms and the state becomes shown at 50 ms.
        const auto t = norvix::ui::clamp01 (elapsed / static_cast<float> (fadeInMs));
        setAlpha (t);

        if (t >= 1.0f)
        {
            state = shown;
            stopTimer();
        }
    }
    else if (state == closing)
    {
        const auto t = norvix::ui::clamp01 (elapsed / static_cast<float> (fadeOutMs));
        setAlpha (1.0f - t);

        if (t >= 1.0f)
        {
            stopTimer();

            // onClosed runs before deletion so the owner can drop its pointer. Nothing may touch
            // members after delete this.
            if (onClosed)
                onClosed();

            delete this;
        }
    }
    else
    {
        // The shown state has nothing to animate, so a stray tick just stops the timer.
        stopTimer();
    }
}
