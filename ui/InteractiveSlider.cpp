/*
 * Shows a slider's value in one of two ways. Without a value label, the value is painted inside
 * the slider and fades after release. With a value label, that label's text swaps between its
 * caption and the value through a timed state machine. Double-click opens typed entry: a child
 * InlineEditLabel without a value label, or a self-deleting InlineInputCapsule over the label.
 * Typed text is parsed, clamped to the range and applied. The fields editing, valueAmount and
 * labelState tie painting, timers and entry together. Finished edit labels go to
 * DeferredInlineEditors, which deletes them on a later message-loop pass rather than inside their
 * own callbacks.
 */
#include "ui/InteractiveSlider.h"

#include "platform/Platform.h"
#include "ui/Animation.h"
#include "ui/Typefaces.h"

#include <cmath>

namespace NvxUI
{
DeferredInlineEditors::~DeferredInlineEditors()
{
    // The pending update is cancelled before the final delete, so no async callback can reach a
    // destroyed object.
    cancelPendingUpdate();
    deleteAll();
}

void DeferredInlineEditors::retire (std::unique_ptr<juce::Label> label)
{
    // The label is usually retired from inside its own text or close callback, so it cannot be
    // destroyed at once. Several retirements before the update runs are deleted together.
    labels.push_back (std::move (label));
    triggerAsyncUpdate();
}

void DeferredInlineEditors::handleAsyncUpdate()
{
    deleteAll();
}

void DeferredInlineEditors::deleteAll()
{
    for (auto& label : labels)
    {
        // Callbacks are cleared before destruction so that nothing reaches the slider while the
        // label is torn down.
        label->onEditorShow = nullptr;
        label->onTextChange = nullptr;
    }

    labels.clear();
}
} // namespace NvxUI

namespace
{
juce::String withoutNegativeZero (const juce::String& text)
{
    // Only the exact text -0.00 is rewritten. Any other text passes through unchanged.
    return text == "-0.00" ? juce::String ("0.00") : text;
}

juce::String fixedTwoDecimals (double value)
{
    return withoutNegativeZero (juce::String (value, 2));
}

float progress (std::uint32_t elapsedMs, std::int32_t durationMs)
{
    // The jmax call guards a zero duration. For example, 75 ms elapsed of 150 gives 0.5.
    return norvix::ui::clamp01 (static_cast<float> (elapsedMs) / static_cast<float> (juce::jmax (durationMs, 1)));
}
} // namespace

//==============================================================================
void InteractiveSlider::InlineEditLabel::textEditorReturnKeyPressed (juce::TextEditor& ed)
{
    juce::Label::textEditorReturnKeyPressed (ed);
    // The base class handles the key first. The close callback fires only if that handling
    // actually ended the edit.
    notifyIfClosed();
}

void InteractiveSlider::InlineEditLabel::textEditorEscapeKeyPressed (juce::TextEditor& ed)
{
    juce::Label::textEditorEscapeKeyPressed (ed);
    notifyIfClosed();
}

void InteractiveSlider::InlineEditLabel::notifyIfClosed()
{
    if (! isBeingEdited() && onEditorClosed)
        onEditorClosed();
}

juce::TextEditor* InteractiveSlider::InlineEditLabel::createEditorComponent()
{
    // The editor is transparent apart from its text and caret, and the caret stays hidden until
    // onEditorShow turns it on. The font choice prefers Jost, then bold, then medium.
    auto* ed = new juce::TextEditor (getName());
    ed->setOpaque (false);

    for (const int id : std::initializer_list<int> { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                           juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        ed->setColour (id, juce::Colours::transparentBlack);

    for (const int id : std::initializer_list<int> { juce::TextEditor::textColourId, juce::TextEditor::highlightedTextColourId,
                           juce::CaretComponent::caretColourId })
        ed->setColour (id, textColour);

    ed->setJustification (juce::Justification::centred);
    ed->setMultiLine (false);
    ed->setScrollbarsShown (false);
    ed->setSelectAllWhenFocused (false);
    ed->setReturnKeyStartsNewLine (false);
    ed->setBorder ({});
    ed->setCaretVisible (false);
    ed->setFont (jost ? getJostFont (fontHeight) : bold ? getMontserratBoldFont (fontHeight) : getMontserratMediumFont (fontHeight));
    return ed;
}

//==============================================================================
InteractiveSlider::InteractiveSlider()
{
    // There is no built-in text box: the value is either painted by paint or written into the
    // value label.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
}

InteractiveSlider::~InteractiveSlider()
{
    stopTimer();
    cancelInlineEdit();
}

void InteractiveSlider::setValueLabel (juce::Label* label)
{
    valueLabel = label;

    // The caption is taken from the label once, and only if none was set before.
    if (label != nullptr && labelCaption.isEmpty())
        labelCaption = label->getText();
}

juce::Font InteractiveSlider::getValueFont() const
{
    if (valueFontJost)
        return getJostFontNoFallback (valueFontHeight);

    return valueFontBold ? getMontserratBoldFontNoFallback (valueFontHeight)
                         : getMontserratMediumFontNoFallback (valueFontHeight);
}

//==============================================================================
std::optional<double> InteractiveSlider::parseTypedNumber (const juce::String& trimmedText)
{
    if (trimmedText.isEmpty())
        return std::nullopt;

    // Accepted input is digits, one decimal mark ('.' or ',' but not both) and a sign only as the
    // first character, with at least one digit required. So "1,5" gives 1.5 and "-.5" gives -0.5,
    // while "1.2.3", "1e3" and "+" are rejected.
    int points = 0, commas = 0, digits = 0, index = 0;

    for (auto p = trimmedText.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else if (c == ',')
            ++commas;
        else if (! ((c == '+' || c == '-') && index == 0))
            return std::nullopt;
    }

    if (points > 1 || commas > 1 || (points > 0 && commas > 0) || digits == 0)
        return std::nullopt;

    // Two decimals are kept by cutting the typed digits, not by truncating the binary value:
    // trunc (2.3 x 100) / 100 would give 2.29.
    auto text = trimmedText.replaceCharacter (',', '.');
    if (const auto point = text.indexOfChar ('.'); point >= 0)
        text = text.substring (0, point + 3);

    const auto value = text.getDoubleValue();
    // A long enough run of digits overflows to infinity, which is refused here.
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

double InteractiveSlider::getValueFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto current = getValue();

    // Empty input keeps the current value, and so does text the parser rejects.
    if (trimmed.isEmpty())
        return current;

    const auto result = valueFromText ? valueFromText (trimmed, current)
                                      : parseTypedNumber (trimmed).value_or (current);

    // A NaN would pass through the clamp (every comparison with it is false) and on to the parameter.
    if (std::isnan (result))
        return current;

    // Results are limited to the range. With a range of 0 to 10, typing 15 gives 10.
    return juce::jlimit (getMinimum(), getMaximum(), result);
}

juce::String InteractiveSlider::getTextFromValue (double value)
{
    return textFromValue ? textFromValue (value) : fixedTwoDecimals (value);
}

//==============================================================================
void InteractiveSlider::applyDragSensitivity (const juce::MouseEvent& e)
{
    // The sensitivity is re-chosen on every drag event, so pressing or releasing Shift mid-drag
    // switches between fine and normal movement at once.
    setMouseDragSensitivity (e.mods.isShiftDown() ? finePixels : dragPixels);
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& e)
{
    applyDragSensitivity (e);
    juce::Slider::mouseDown (e);

    if (valueLabel != nullptr)
    {
        // In label mode the caption is shown in full and then fades out before the value fades in.
        // valueAmount is zero so that valueChanged does not write the value into the label while
        // the caption is still showing.
        mouseHeld = true;
        showCaption (1.0f);
        valueAmount = 0.0f;
        enterLabelState (captionFadingOut);
        startTimer (norvix::ui::animationTickMs);
        return;
    }

    // In painted mode the read-out stays fully visible while the button is down, with no timer
    // running, so it cannot fade mid-drag.
    valueAmount = 1.0f;
    valueFadeStarted = false;
    stopTimer();
    repaint();
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& e)
{
    applyDragSensitivity (e);
    juce::Slider::mouseDrag (e);
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (valueLabel != nullptr)
    {
        mouseHeld = false;

        // If the value finished fading in while the button was held, the hold starts now. A
        // release during the fade-in instead lets valueFadingIn go straight to valueHeld because
        // mouseHeld is false.
        if (labelState == waitingForMouseUp)
        {
            enterLabelState (valueHeld);
            startTimer (norvix::ui::animationTickMs);
        }

        return;
    }

    showReadoutAndHold();
}

void InteractiveSlider::showReadoutAndHold()
{
    valueAmount = 1.0f;
    valueFadeStarted = false;
    stopTimer();
    repaint();
    // The first tick after readoutHoldMs ends the hold, and stepInsideReadout then starts the
    // fade.
    startTimer (readoutHoldMs);
}

void InteractiveSlider::showCaption (float alpha)
{
    // Without a stored caption the label keeps whatever text it has; only its alpha changes.
    if (labelCaption.isNotEmpty())
        valueLabel->setText (labelCaption, juce::dontSendNotification);

    valueLabel->setAlpha (alpha);
}

void InteractiveSlider::valueChanged()
{
    repaint();

    // The caption label follows the value while it shows it.
    if (valueLabel != nullptr && valueAmount > 0.0f)
        valueLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

//==============================================================================
void InteractiveSlider::enterLabelState (std::int32_t newState)
{
    labelState = newState;
    labelStateStartMs = norvix::platform::getMillisecondCounter();
}

void InteractiveSlider::timerCallback()
{
    if (valueLabel != nullptr)
        stepLabelStates();
    else
        stepInsideReadout();
}

void InteractiveSlider::stepLabelStates()
{
    const auto elapsed = norvix::platform::getMillisecondCounter() - labelStateStartMs;

    // The label states run captionFadingOut, then valueFadingIn, then waitingForMouseUp or
    // valueHeld, then valueFadingOut, then captionFadingIn, and finally idle. Each state times
    // itself from labelStateStartMs.
    switch (labelState)
    {
        case captionFadingOut:
        {
            const auto t = progress (elapsed, labelFadeOutMs);
            valueAmount = 0.0f;
            valueLabel->setAlpha (1.0f - t);

            if (t >= 1.0f)
            {
                // The text switches to the value only once the caption is invisible, so the two
                // never show at the same time.
                valueLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
                valueLabel->setAlpha (0.0f);
                enterLabelState (valueFadingIn);
            }
            break;
        }

        case valueFadingIn:
        {
            const auto t = progress (elapsed, labelFadeInMs);
            valueAmount = t;
            valueLabel->setAlpha (t);

            if (t >= 1.0f)
            {
                if (mouseHeld)
                {
                    enterLabelState (waitingForMouseUp);
                    stopTimer();
                }
                else
                {
                    enterLabelState (valueHeld);
                }
            }
            break;
        }

        case valueHeld:
        {
            const auto t = progress (elapsed, labelHoldMs);
            valueAmount = 1.0f;
            valueLabel->setAlpha (1.0f);

            if (t >= 1.0f)
                enterLabelState (valueFadingOut);
            break;
        }

        case valueFadingOut:
        {
            const auto t = progress (elapsed, labelRestoreFadeOutMs);
            valueAmount = 1.0f - t;
            valueLabel->setAlpha (1.0f - t);

            if (t >= 1.0f)
            {
                // The caption text is put back at zero alpha and then fades in.
                showCaption (0.0f);
                valueAmount = 0.0f;
                enterLabelState (captionFadingIn);
            }
            break;
        }

        case captionFadingIn:
        {
            const auto t = progress (elapsed, labelRestoreFadeInMs);
            valueLabel->setAlpha (t);

            if (t >= 1.0f)
            {
                enterLabelState (idle);
                stopTimer();
            }
            break;
        }

        case waitingForMouseUp:
        case idle:
        default:
            stopTimer();
            break;
    }

    repaint();
}

void InteractiveSlider::stepInsideReadout()
{
    const auto now = norvix::platform::getMillisecondCounter();

    if (! valueFadeStarted)
    {
        // The hold is over: fade out.
        valueFadeStarted = true;
        // This happens on the first tick after the hold. It stamps the fade start and switches the
        // timer to the faster fade interval.
        valueFadeStartMs = now;
        startTimer (readoutFadeTickMs);
    }

    const auto elapsed = static_cast<float> (now - static_cast<std::uint32_t> (valueFadeStartMs));
    valueAmount = norvix::ui::clamp01 (1.0f - elapsed / readoutFadeMs);

    // The fade stops within 1 ms of its end because a tick may land just short. With readoutFadeMs
    // 300, an elapsed time of 299.5 ends it and sets the amount to zero.
    if (elapsed > readoutFadeMs - 1.0f)
    {
        stopTimer();
        valueAmount = 0.0f;
    }

    repaint();
}

//==============================================================================
void InteractiveSlider::paint (juce::Graphics& g)
{
    juce::Slider::paint (g);

    if (! showValueInside || editing || valueAmount <= 0.0f)
        return;

    const auto base = findColour (juce::Slider::textBoxTextColourId);
    // The colour's own alpha is scaled by valueAmount. For example, 255 at an amount of 0.5 rounds
    // to 128.
    const auto alpha = juce::jmin (255, juce::roundToInt (static_cast<float> (base.getAlpha()) * valueAmount));
    g.setColour (base.withAlpha (static_cast<juce::uint8> (alpha)));
    g.setFont (getValueFont());

    // The text box is six pixels taller than the font and centred vertically. Custom text from
    // textFromValue is also cleared of -0.00.
    const auto h = juce::roundToInt (valueFontHeight + 6.0f);
    g.drawFittedText (withoutNegativeZero (getTextFromValue (getValue())),
                      0, (getHeight() - h) / 2, getWidth(), h, juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    // Double-click opens the entry; it never resets the value (see the class comment).
    if (editing)
        return;

    // Without a value label the entry is the inline label. With one, a new capsule opens only if
    // none is already open.
    if (valueLabel == nullptr)
        openInlineLabel();
    else if (capsule == nullptr)
        openCapsule();
}

void InteractiveSlider::openInlineLabel()
{
    editing = true;
    valueAmount = 0.0f;
    repaint();

    inlineLabel = std::make_unique<InlineEditLabel>();
    auto* label = inlineLabel.get();
    label->textColour = findColour (juce::Slider::textBoxTextColourId);
    label->fontHeight = valueFontHeight;
    label->bold = valueFontBold;
    label->jost = valueFontJost;

    const auto h = juce::roundToInt (valueFontHeight + 2.0f);
    addAndMakeVisible (*label);
    // The label is two pixels taller than the font, centred vertically and as wide as the slider.
    label->setBounds (0, juce::jmax ((getHeight() - h) / 2, 0), getWidth(), juce::jmax (h, 0));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, label->textColour);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (getValueFont());
    label->setText ({}, juce::dontSendNotification);
    label->setEditable (true, true, true);

    label->onEditorShow = [label]
    {
        auto* ed = label->getCurrentTextEditor();
        if (ed == nullptr)
            return;

        ed->setText ({}, false);
        ed->setCaretPosition (0);
        ed->grabKeyboardFocus();
        ed->setMultiLine (false);
        ed->setReturnKeyStartsNewLine (false);
        ed->setCaretVisible (true);
        ed->setColour (juce::CaretComponent::caretColourId, label->textColour);
        ed->setBorder ({});
        ed->setJustification (juce::Justification::centred);
        // The top indent centres the text line vertically. A label 16 high with a 14-high font
        // gets an indent of 1.
        ed->setIndents (0, juce::jmax (juce::roundToInt ((static_cast<float> (label->getHeight()) - label->fontHeight) / 2.0f), 0));
    };

    // Committed text raises onTextChange because the label starts empty. Closing without a text
    // change goes to onEditorClosed instead.
    label->onTextChange = [this, label] { commitInlineLabel (label); };
    label->onEditorClosed = [this, label] { abandonInlineLabel (label); };

    label->showEditor();
}

void InteractiveSlider::commitTypedText (const juce::String& text)
{
    const auto newValue = getValueFromText (text);

    // The value is set only when it changes. It is set synchronously, so attachments see it before
    // the entry is marked finished.
    if (newValue != getValue())
        setValue (newValue, juce::sendNotificationSync);

    editing = false;
}

void InteractiveSlider::commitInlineLabel (InlineEditLabel* label)
{
    // This pointer check drops calls from a label that was already retired. After Return commits,
    // the label's notifyIfClosed still fires onEditorClosed, which must do nothing.
    if (label != inlineLabel.get())
        return;

    commitTypedText (label->getText().trim());
    showReadoutAndHold();
    retireInlineLabel();
}

void InteractiveSlider::abandonInlineLabel (InlineEditLabel* label)
{
    // Escape, a click elsewhere or Return on unchanged text close the editor without a text
    // change; the entry must still end so the next one and the read-out work.
    if (label != inlineLabel.get())
        return;

    editing = false;
    retireInlineLabel();
    repaint();
}

void InteractiveSlider::retireInlineLabel()
{
    // The label is hidden at once, and the retired editors delete it later. inlineLabel is empty
    // after the move.
    inlineLabel->setVisible (false);
    retiredEditors.retire (std::move (inlineLabel));
}

void InteractiveSlider::openCapsule()
{
    // Opening the capsule stops the label state machine and hides the label's text, so the
    // capsule's text stands in its place.
    stopTimer();
    labelState = idle;
    mouseHeld = false;
    valueAmount = 0.0f;
    editing = true;
    valueLabel->setVisible (true);
    valueLabel->setAlpha (0.0f);

    // The capsule deletes itself after its fade-out. capsule is only a pointer to it, which
    // onClosed clears.
    auto* newCapsule = new InlineInputCapsule();
    newCapsule->setInterceptsMouseClicks (true, true);
    newCapsule->setVisible (false);
    newCapsule->setAlpha (0.0f);
    newCapsule->setOpaque (false);
    capsule = newCapsule;

    newCapsule->onCommit = [this] (const juce::String& text) { commitToSlider (text); };
    newCapsule->onDismiss = [this] { restoreCaption(); };
    newCapsule->onClosed = [this] { capsule = nullptr; };

    // The capsule goes into the label's parent so that the label's bounds are in that parent's
    // coordinates.
    auto* parent = valueLabel->getParentComponent();
    newCapsule->open (parent != nullptr ? parent : this, valueLabel->getBounds(),
                      valueLabel->findColour (juce::Label::textColourId), valueLabel->getFont());
}

void InteractiveSlider::commitToSlider (const juce::String& text)
{
    commitTypedText (text);

    if (valueLabel == nullptr)
        return;

    // After a commit the label shows the new value, fades it in and then holds it. Since mouseHeld
    // is false, the state machine moves straight on to valueHeld.
    valueLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
    valueLabel->setAlpha (0.0f);
    valueAmount = 0.0f;
    mouseHeld = false;
    enterLabelState (valueFadingIn);
    startTimer (norvix::ui::animationTickMs);
}

void InteractiveSlider::restoreCaption()
{
    editing = false;

    if (valueLabel == nullptr)
        return;

    // After a dismiss the caption fades back in from zero.
    showCaption (0.0f);
    enterLabelState (captionFadingIn);
    startTimer (norvix::ui::animationTickMs);
}

void InteractiveSlider::cancelInlineEdit()
{
    if (capsule != nullptr)
    {
        // The capsule's callbacks are cleared before it is deleted directly, without a fade, so
        // none of them can reach this slider.
        capsule->stopTimer();
        capsule->onCommit = nullptr;
        capsule->onDismiss = nullptr;
        capsule->onClosed = nullptr;
        capsule->setVisible (false);
        delete capsule;
        capsule = nullptr;
    }

    // When no entry is open, the capsule check above is all that was needed.
    if (! editing && inlineLabel == nullptr)
        return;

    editing = false;

    // Unlike retireInlineLabel, this path destroys the label at once, after clearing its callbacks
    // and removing it from the slider.
    if (inlineLabel != nullptr)
    {
        if (auto* ed = inlineLabel->getCurrentTextEditor())
            ed->setCaretVisible (false);

        inlineLabel->onTextChange = nullptr;
        inlineLabel->onEditorClosed = nullptr;
        removeChildComponent (inlineLabel.get());
        inlineLabel.reset();
    }

    if (valueLabel != nullptr)
    {
        // The caption comes back fully visible with no fade.
        showCaption (1.0f);
        valueLabel->setVisible (true);
    }

    valueAmount = 0.0f;
    stopTimer();
    repaint();
}
