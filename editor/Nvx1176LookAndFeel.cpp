/*
 * Draws the editor's sliders from embedded images chosen by each slider's "knob_type" property.
 * planRotarySlider and planLinearSlider turn a slider's geometry into a Drawing: an image with its
 * transform, a request for the stock LookAndFeel_V4 drawing, or nothing. drawRotarySlider and
 * drawLinearSlider then either call the stock drawing or hand the plan to drawPlanned. A slider
 * flagged "tube_mode_slider" is a selector and always uses the white horizontal thumb, whatever
 * its knob type. setupKnob sets the knob-type property on a slider and configures it as a rotary
 * control.
 */
#include "editor/Nvx1176LookAndFeel.h"

#include "EmbeddedResources.h"

namespace
{
const juce::Identifier knobTypeProperty ("knob_type");
const juce::Identifier tubeModeSliderProperty ("tube_mode_slider");

// Fixed thumb radius for selectors, used whether or not their image loads.
constexpr int selectorThumbRadius = 12;
constexpr juce::uint32 knobTextColour = 0xFFE8E4D6;

using Drawing = Nvx1176LookAndFeel::Drawing;

juce::String knobTypeOf (const juce::Slider& slider)
{
    return slider.getProperties()[knobTypeProperty].toString();
}

bool isSelector (const juce::Slider& slider)
{
    // A slider without the property is no selector.
    return static_cast<bool> (slider.getProperties().getWithDefault (tubeModeSliderProperty, false));
}

bool isFaderThumbType (const juce::String& knobType)
{
    return knobType == "slider" || knobType == "sliderBlue";
}

// The lower bound wins when the range is empty, so a thumb larger than its slider stays at
// the slider's start.
float clampToRange (float value, float lower, float upper)
{
    // With lower 10 and upper 5 the result is 10.
    return juce::jmax (lower, juce::jmin (value, upper));
}

// Thumb images are drawn at half their pixel size.
float halfWidth (const juce::Image& image) { return (float) image.getWidth() / 2.0f; }
// An 80 × 120 image draws 40 × 60.
float halfHeight (const juce::Image& image) { return (float) image.getHeight() / 2.0f; }

Drawing stretchedInto (const juce::Image& image, juce::Rectangle<float> target)
{
    Drawing d;
    d.kind = Drawing::Kind::image;
    d.image = image;
    // Scales the image's pixel rectangle onto the target's size, then moves it to the target's
    // corner.
    d.transform = juce::AffineTransform::scale (target.getWidth() / (float) image.getWidth(),
                                                target.getHeight() / (float) image.getHeight())
                      .translated (target.getX(), target.getY());
    return d;
}

Drawing ofKind (Drawing::Kind kind)
{
    Drawing d;
    d.kind = kind;
    return d;
}

juce::Image loadImage (const char* data, int size)
{
    // juce::ImageCache returns an invalid image for data it cannot decode, which the callers treat
    // as no image.
    return juce::ImageCache::getFromMemory (data, size);
}
} // namespace

//==============================================================================
juce::Rectangle<float> Nvx1176LookAndFeel::Drawing::getDrawnBounds() const
{
    // Any kind other than image has empty bounds.
    return kind == Kind::image ? image.getBounds().toFloat().transformedBy (transform) : juce::Rectangle<float>();
}

Nvx1176LookAndFeel::Nvx1176LookAndFeel()
{
    using namespace EmbeddedResources;
    // The map keys are the knob-type strings, so a knob type with no entry gets an invalid image
    // from getImage.
    images["red"] = loadImage (VANTORELLI_KNOB_RED_png, VANTORELLI_KNOB_RED_pngSize);
    images["orange"] = loadImage (vantorelli_KNOB_ORANGE_png, vantorelli_KNOB_ORANGE_pngSize);
    images["black"] = loadImage (VANTORELLI_KNOB_BLACK_png, VANTORELLI_KNOB_BLACK_pngSize);
    images["white"] = loadImage (VANTORELLI_KNOB_WHITE_png, VANTORELLI_KNOB_WHITE_pngSize);
    images["slider"] = loadImage (vantorelli_SLIDER_png, vantorelli_SLIDER_pngSize);
    images["sliderBlue"] = loadImage (VANTORELLI_SLIDER_BLUE_png, VANTORELLI_SLIDER_BLUE_pngSize);
    images["sliderWhite"] = loadImage (VANTORELLI_SLIDER_WHITE_png, VANTORELLI_SLIDER_WHITE_pngSize);
}

juce::Image Nvx1176LookAndFeel::getImage (const juce::String& knobType) const
{
    const auto it = images.find (knobType);
    return it != images.end() ? it->second : juce::Image();
}

//==============================================================================
Nvx1176LookAndFeel::Drawing Nvx1176LookAndFeel::planRotarySlider (int x, int y, int width, int height,
                                                                  float sliderPosProportional, float startAngle,
                                                                  float endAngle, juce::Slider& slider)
{
    const auto knobType = knobTypeOf (slider);
    const auto image = getImage (knobType);

    // An unknown knob type, or an image that failed to load, falls back to the stock rotary
    // drawing.
    if (! image.isValid())
        return ofKind (Drawing::Kind::defaultRotary);

    if (knobType == "sliderBlue")
    {
        // A vertical fader drawn as a rotary control: position 0 rests on the bottom edge.
        const auto w2 = halfWidth (image), h2 = halfHeight (image);
        // bottom is the thumb's top edge at position 0; the thumb moves linearly up to y at 1.
        // With y = 0, height 200 and a 40 px thumb, bottom is 160 and position 0.5 puts the top at
        // 80.
        const auto bottom = (float) (y + height) - h2;
        const auto top = bottom + ((float) y - bottom) * sliderPosProportional;
        return stretchedInto (image, { (float) x + ((float) width - w2) / 2.0f, top, w2, h2 });
    }

    if (knobType == "slider")
    {
        // Keeps the thumb's centre one radius from each end, then reuses the vertical fader plan,
        // which clamps the thumb inside the slider.
        const auto r = (float) getSliderThumbRadius (slider);
        const auto minPos = (float) (y + height) - r;
        const auto maxPos = (float) y + r;
        return planLinearSlider (x, y, width, height, minPos + (maxPos - minPos) * sliderPosProportional, slider);
    }

    // A knob: the whole image turns about its centre, fitted to the control.
    const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
    // Fits the whole image into the control while keeping its aspect ratio.
    const auto scale = juce::jmin ((float) height / ih, (float) width / iw);
    const auto angle = startAngle + sliderPosProportional * (endAngle - startAngle);

    Drawing d;
    d.kind = Drawing::Kind::image;
    d.image = image;
    // Moves the image's centre to the origin, scales it, rotates it about that centre, then places
    // it at the control's centre.
    d.transform = juce::AffineTransform::translation (-iw / 2.0f, -ih / 2.0f)
                      .scaled (scale)
                      .rotated (angle)
                      .translated ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    return d;
}

Nvx1176LookAndFeel::Drawing Nvx1176LookAndFeel::planLinearSlider (int x, int y, int width, int height,
                                                                  float sliderPos, juce::Slider& slider)
{
    if (isSelector (slider))
    {
        const auto image = getImage ("sliderWhite");

        if (! image.isValid())
            return ofKind (Drawing::Kind::nothing);

        const auto w2 = halfWidth (image), h2 = halfHeight (image);
        // The thumb is centred on sliderPos and clamped so it stays inside the slider
        // horizontally.
        const auto left = clampToRange (sliderPos - w2 / 2.0f, (float) x, (float) (x + width) - w2);
        return stretchedInto (image, { left, (float) y + (float) height / 2.0f - h2 / 2.0f, w2, h2 });
    }

    const auto knobType = knobTypeOf (slider);

    if (! isFaderThumbType (knobType))
        return ofKind (Drawing::Kind::defaultLinear);

    const auto image = getImage (knobType);

    // A fader type whose image failed to load draws nothing rather than the stock drawing.
    if (! image.isValid())
        return ofKind (Drawing::Kind::nothing);

    const auto w2 = halfWidth (image), h2 = halfHeight (image);
    const auto top = clampToRange (sliderPos - h2 / 2.0f, (float) y, (float) (y + height) - h2);
    return stretchedInto (image, { (float) x + ((float) width - w2) / 2.0f, top, w2, h2 });
}

void Nvx1176LookAndFeel::drawPlanned (juce::Graphics& g, const Drawing& drawing)
{
    if (drawing.kind != Drawing::Kind::image)
        return;

    // Restores the resampling quality once the image is drawn.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImageTransformed (drawing.image, drawing.transform, false);
}

//==============================================================================
void Nvx1176LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float startAngle, float endAngle,
                                           juce::Slider& slider)
{
    const auto drawing = planRotarySlider (x, y, width, height, sliderPosProportional, startAngle, endAngle, slider);

    if (drawing.kind == Drawing::Kind::defaultRotary)
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional, startAngle, endAngle, slider);
    else
        drawPlanned (g, drawing);
}

void Nvx1176LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float, juce::Slider::SliderStyle style,
                                           juce::Slider& slider)
{
    const auto drawing = planLinearSlider (x, y, width, height, sliderPos, slider);

    if (drawing.kind == Drawing::Kind::defaultLinear)
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, 0.0f, 0.0f, style, slider);
    else
        drawPlanned (g, drawing);
}

int Nvx1176LookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (isSelector (slider))
        return selectorThumbRadius;

    const auto knobType = knobTypeOf (slider);

    // Quarter of the image's larger dimension, at least 2. An 80 × 120 image gives 30. Other
    // types, and images that failed to load, use the stock radius.
    if (isFaderThumbType (knobType) || knobType == "sliderWhite")
        if (const auto image = getImage (knobType); image.isValid())
            return juce::jmax (2, juce::roundToInt (juce::jmax (halfWidth (image), halfHeight (image)) / 2.0f));

    return juce::LookAndFeel_V4::getSliderThumbRadius (slider);
}

//==============================================================================
void setupKnob (juce::Component& editor, juce::Slider& slider, const juce::String& knobType)
{
    editor.addAndMakeVisible (slider);
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The knob type stored here is what this look-and-feel reads to choose the image.
    slider.setWantsKeyboardFocus (false);
    slider.getProperties().set (knobTypeProperty, knobType);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (knobTextColour));
    // true stops rotation at the ends rather than wrapping round.
    slider.setRotaryParameters (Nvx1176LookAndFeel::rotaryStartAngle, Nvx1176LookAndFeel::rotaryEndAngle, true);
}
