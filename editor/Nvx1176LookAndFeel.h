#pragma once

#include "ui/Typefaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// The editor's look-and-feel: knobs, faders and the clip-mode selector draw as pre-rendered
// images chosen by the slider's "knob_type" property ("red", "orange", "black", "white" for
// knobs, "slider", "sliderBlue", "sliderWhite" for thumbs). The selector, marked by the property
// "tube_mode_slider", draws as a thumb on an empty track (the background carries the track).
// Sliders whose type names no image draw as JUCE's defaults.
class Nvx1176LookAndFeel : public NvxGlobalLNF
{
public:
    Nvx1176LookAndFeel();
    ~Nvx1176LookAndFeel() override = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The image for a knob type; a null image when there is none or it failed to decode.
    juce::Image getImage (const juce::String& knobType) const;

    // What a paint of a slider draws: one of the images placed by a transform, JUCE's own
    // drawing, or nothing.
    struct Drawing
    {
        enum class Kind { image, defaultRotary, defaultLinear, nothing };

        Kind kind = Kind::nothing;
        juce::Image image;
        juce::AffineTransform transform; // image pixels -> slider coordinates

        // Where the image lands (the transform applied to the image's bounds).
        juce::Rectangle<float> getDrawnBounds() const;
    };

    Drawing planRotarySlider (int x, int y, int width, int height, float sliderPosProportional,
                              float rotaryStartAngle, float rotaryEndAngle, juce::Slider&);
    Drawing planLinearSlider (int x, int y, int width, int height, float sliderPos, juce::Slider&);

    // The rotary arc every knob and fader of the editor uses (clockwise from twelve o'clock).
    static constexpr float rotaryStartAngle = 3.926991f;
    static constexpr float rotaryEndAngle = 8.63938f;

private:
    std::map<juce::String, juce::Image> images;

    void drawPlanned (juce::Graphics&, const Drawing&);
};

// Common settings of the editor's parameter knobs and faders: added to the editor, rotary
// vertical drag, no text box, no keyboard focus, the "knob_type" property, the cream value text
// colour and the 225..495 degree arc stopping at its ends.
void setupKnob (juce::Component& editor, juce::Slider& slider, const juce::String& knobType);
