/*
 * Binds a slider or a toggle button to a parameter through juce::ParameterAttachment, but on every
 * announced change the control is reset from the parameter's held value. During that reset a
 * ScopedValueSetter raises ignoreCallbacks, so the control's own listener does not echo the value
 * back as an edit. Slider drags become begin, set and end gestures, while button clicks are sent
 * as complete gestures.
 */
#include "ui/HeldValueAttachments.h"

namespace NvxUI
{
// juce::ParameterAttachment runs the callback on the message thread whenever the parameter
// announces a change; the callback ignores the announced value and reads the parameter.

SliderAttachment::SliderAttachment (juce::RangedAudioParameter& p, juce::Slider& s)
    : parameter (p), slider (s), attachment (p, [this] (float) { showHeldValue(); })
{
    // Typed text goes through the parameter's own parser, which yields a normalised value, and is
    // then converted back to real units. Display text takes the reverse path.
    slider.valueFromTextFunction = [&p] (const juce::String& text) { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value) { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, p.convertFrom0to1 (p.getDefaultValue()));

    // The parameter's own mapping, moved to whatever ends the slider's range is given.
    const auto range = p.getNormalisableRange();
    // Each lambda keeps its own copy of the parameter's range and sets that copy's ends to the
    // ones the slider passes in before converting. The parameter's curve, including any conversion
    // functions the range holds, thus stretches over whatever range the slider is later given.
    auto mapping = range;
    const auto movedTo = [] (juce::NormalisableRange<float>& r, double start, double end) -> juce::NormalisableRange<float>&
    {
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };

    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [mapping, movedTo] (double start, double end, double proportion) mutable
        { return (double) movedTo (mapping, start, end).convertFrom0to1 ((float) proportion); },
        [mapping, movedTo] (double start, double end, double value) mutable
        { return (double) movedTo (mapping, start, end).convertTo0to1 ((float) value); },
        [mapping, movedTo] (double start, double end, double value) mutable
        { return (double) movedTo (mapping, start, end).snapToLegalValue ((float) value); }
    };
    // The step and skew fields are copied across as well, since the three functions carry only the
    // mapping.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // valueChanged is called by hand so that a subclass reacts to the initial value even when
    // setValue found nothing to change. The listener is added only after this.
    showHeldValue();
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::showHeldValue()
{
    // The flag stays set while the synchronous notification runs, so sliderValueChanged sees it
    // and does not send the shown value back to the parameter.
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
    slider.setValue (parameter.convertFrom0to1 (parameter.getValue()), juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

void SliderAttachment::sliderDragStarted (juce::Slider*)
{
    attachment.beginGesture();
}

void SliderAttachment::sliderDragEnded (juce::Slider*)
{
    attachment.endGesture();
}

ButtonAttachment::ButtonAttachment (juce::RangedAudioParameter& p, juce::Button& b)
    : parameter (p), button (b), attachment (p, [this] (float) { showHeldValue(); })
{
    showHeldValue();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::showHeldValue()
{
    const juce::ScopedValueSetter<bool> ignore (ignoreCallbacks, true);
    // Normalised values of 0.5 and above count as on.
    button.setToggleState (parameter.getValue() >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // One click is a whole gesture, with begin, set and end sent together.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace NvxUI
