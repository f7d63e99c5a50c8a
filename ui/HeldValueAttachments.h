#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// A slider or button kept in step with a parameter, as JUCE's own attachments do, except that the
// control always shows the value the parameter holds. A parameter mends what it is sent (a host's
// NaN, a value outside the range or between a switch's steps), but JUCE tells its listeners the
// value as sent, whoever sent it; a slider given NaN keeps re-posting it to itself, and a switch
// shows off while it is on.
namespace NvxUI
{
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderAttachment() override;

private:
    void showHeldValue();
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderAttachment)
};

class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~ButtonAttachment() override;

private:
    void showHeldValue();
    void buttonClicked (juce::Button*) override;

    juce::RangedAudioParameter& parameter;
    juce::Button& button;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonAttachment)
};
} // namespace NvxUI
