/*
 * Tests check how the look-and-feel plans slider drawings without painting. Each plan returns a
 * Drawing whose kind, image, transform and drawn bounds are inspected. They cover which image each
 * knob_type picks, where a rotary knob's image centre and twelve o'clock point land on the arc,
 * and how fader and selector thumbs are placed and kept inside their bounds. They also cover which
 * drawing kind each property mix chooses and the thumb radius. One test paints through a real
 * slider, and one checks the settings setupKnob gives every knob.
 */
#include "editor/Nvx1176LookAndFeel.h"

#include "tests/unit/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Drawing = Nvx1176LookAndFeel::Drawing;
using Kind = Drawing::Kind;

// The arc every rotary plan uses; the cases below expect 225 degrees at position 0 and 495 at
// position 1, clockwise from twelve.
constexpr float startAngle = Nvx1176LookAndFeel::rotaryStartAngle;
constexpr float endAngle = Nvx1176LookAndFeel::rotaryEndAngle;

// A slider shared by all tests: the look-and-feel's images are loaded once.
class EditorLookAndFeel : public ::testing::Test
{
protected:
    Nvx1176LookAndFeel lnf;
    // The planning calls read knob_type and tube_mode_slider from this slider's properties, so
    // each test sets them before planning.
    juce::Slider slider;

    void setKnobType (const juce::String& type) { slider.getProperties().set ("knob_type", type); }
    // tube_mode_slider marks the clip-mode selector; its linear plan uses the sliderWhite thumb
    // whatever knob_type holds.
    void markAsSelector() { slider.getProperties().set ("tube_mode_slider", true); }
};

// The 0.01 px tolerance absorbs float error from transforms and trigonometry.
void expectNear (juce::Point<float> actual, juce::Point<float> expected, const char* what)
{
    EXPECT_NEAR (actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR (actual.y, expected.y, 0.01f) << what;
}

void expectRect (juce::Rectangle<float> actual, juce::Rectangle<float> expected, const char* what)
{
    expectNear (actual.getTopLeft(), expected.getTopLeft(), what);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.01f) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.01f) << what;
}

TEST_F (EditorLookAndFeel, EachKnobTypeHasItsImage)
{
    // These are the expected pixel sizes of each image. The scales and thumb sizes in later tests
    // are derived from them.
    const std::tuple<const char*, int, int> images[] = {
        { "red", 256, 256 }, { "orange", 128, 128 }, { "black", 128, 128 }, { "white", 256, 256 },
        { "slider", 80, 48 }, { "sliderBlue", 80, 78 }, { "sliderWhite", 48, 78 },
    };

    for (const auto& [type, w, h] : images)
    {
        const auto image = lnf.getImage (type);
        ASSERT_TRUE (image.isValid()) << type;
        EXPECT_EQ (image.getWidth(), w) << type;
        EXPECT_EQ (image.getHeight(), h) << type;
    }

    // Unknown and empty names give an invalid image; rows with these types below expect the
    // default drawings.
    EXPECT_FALSE (lnf.getImage ("none").isValid());
    EXPECT_FALSE (lnf.getImage ("").isValid());
}

TEST_F (EditorLookAndFeel, KnobTurnsItsImageAboutTheControlCentre)
{
    // (knob type, control size, position, expected scale, expected angle in degrees clockwise from twelve)
    const std::tuple<const char*, int, float, float, float> cases[] = {
        { "red", 128, 0.0f, 0.5f, 225.0f },
        { "red", 128, 1.0f, 0.5f, 495.0f },
        { "red", 128, 0.5f, 0.5f, 360.0f },
        { "white", 128, 0.25f, 0.5f, 292.5f },
        { "black", 64, 0.0f, 0.5f, 225.0f },
        { "orange", 96, 1.0f, 0.75f, 495.0f },
    };

    // Scale is control size over image width: red is 256 px, so in 128 it is 0.5; orange is 128
    // px, so in 96 it is 0.75. Angle is linear in position, so 0.25 gives 225 + 0.25 × 270 = 292.5
    // degrees.
    for (const auto& [type, size, position, scale, degrees] : cases)
    {
        setKnobType (type);
        const auto d = lnf.planRotarySlider (10, 20, size, size, position, startAngle, endAngle, slider);
        ASSERT_EQ (d.kind, Kind::image) << type;
        EXPECT_TRUE (d.image == lnf.getImage (type)) << type;

        // The image centre lands on the control centre, its twelve o'clock point on the arc.
        const auto half = (float) d.image.getWidth() / 2.0f;
        // The plan is offset by x 10 and y 20, so a 128 control centres at (74, 84).
        const juce::Point<float> centre (10.0f + (float) size / 2.0f, 20.0f + (float) size / 2.0f);
        expectNear (juce::Point<float> (half, half).transformedBy (d.transform), centre, type);

        // The image's top-centre maps to the arc at radius half × scale. x grows with sin and y
        // shrinks with cos, since screen y points down and angles run clockwise from twelve.
        const auto radius = half * scale;
        const auto a = juce::degreesToRadians (degrees);
        expectNear (juce::Point<float> (half, 0.0f).transformedBy (d.transform),
                    centre + juce::Point<float> (radius * std::sin (a), -radius * std::cos (a)), type);
    }
}

TEST_F (EditorLookAndFeel, KnobInANonSquareControlFitsTheShorterSide)
{
    setKnobType ("black");
    // In 100 × 50 the knob takes the 50-pixel side and is centred horizontally, spanning x 25 to
    // 75.
    const auto d = lnf.planRotarySlider (0, 0, 100, 50, 0.5f, startAngle, endAngle, slider);
    expectRect (d.getDrawnBounds(), { 25.0f, 0.0f, 50.0f, 50.0f }, "upright knob in 100 x 50");
}

TEST_F (EditorLookAndFeel, FaderThumbsRestOnTheirEnds)
{
    // The Input fader: 40 x 199, its 80 x 78 thumb drawn at 40 x 39.
    setKnobType ("sliderBlue");
    // The 80 × 78 thumb scaled to the 40-wide fader is 40 × 39. At position 0 its bottom meets the
    // control's bottom, so its top is at 199 - 39 = 160.
    expectRect (lnf.planRotarySlider (0, 0, 40, 199, 0.0f, startAngle, endAngle, slider).getDrawnBounds(),
                { 0.0f, 160.0f, 40.0f, 39.0f }, "bottom at 0");
    expectRect (lnf.planRotarySlider (0, 0, 40, 199, 1.0f, startAngle, endAngle, slider).getDrawnBounds(),
                { 0.0f, 0.0f, 40.0f, 39.0f }, "top at 1");
    // Half way puts the top (199 - 39) / 2 = 80 below the control's top, added to the given
    // origin.
    expectRect (lnf.planRotarySlider (156, 96, 40, 199, 0.5f, startAngle, endAngle, slider).getDrawnBounds(),
                { 156.0f, 96.0f + 80.0f, 40.0f, 39.0f }, "half way");

    // The plain fader thumb goes through the linear drawing and stays inside at both ends.
    setKnobType ("slider");
    // The ends are where a thumb could overhang; the 80 × 48 image scaled to width 40 is 24 high.
    for (const auto position : { 0.0f, 1.0f })
    {
        const auto d = lnf.planRotarySlider (0, 0, 40, 199, position, startAngle, endAngle, slider);
        ASSERT_EQ (d.kind, Kind::image);
        EXPECT_TRUE (juce::Rectangle<float> (0, 0, 40, 199).contains (d.getDrawnBounds())) << position;
        EXPECT_NEAR (d.getDrawnBounds().getHeight(), 24.0f, 0.01f);
    }
}

TEST_F (EditorLookAndFeel, SelectorThumbStaysInsideAndIsCentredVertically)
{
    markAsSelector();
    setKnobType ("red"); // the selector marking wins over any knob type
    // The selector track is 308 × 39 from x 224. Positions beyond both ends (200, 600) and on the
    // exact edges test the clamping.
    const juce::Rectangle<float> bounds (224, 280, 308, 39);

    // 236 and 520 sit 12 px, half the 24-px thumb, inside each end: the last centres that keep the
    // thumb in bounds.
    for (const auto sliderPos : { 224.0f + 12.0f, 224.0f, 200.0f, 378.0f, 532.0f - 12.0f, 532.0f, 600.0f })
    {
        const auto d = lnf.planLinearSlider (224, 280, 308, 39, sliderPos, slider);
        ASSERT_EQ (d.kind, Kind::image);
        EXPECT_TRUE (d.image == lnf.getImage ("sliderWhite"));
        const auto drawn = d.getDrawnBounds();
        EXPECT_TRUE (bounds.contains (drawn)) << sliderPos;
        EXPECT_NEAR (drawn.getCentreY(), bounds.getCentreY(), 0.01f);
        EXPECT_NEAR (drawn.getWidth(), 24.0f, 0.01f);
    }

    // Away from the ends the thumb is centred on the position.
    EXPECT_NEAR (lnf.planLinearSlider (224, 280, 308, 39, 378.0f, slider).getDrawnBounds().getCentreX(), 378.0f, 0.01f);
}

// Rotary plans draw an image for any known knob_type and fall back to the default otherwise.
// Linear plans use an image only for sliderBlue or the selector mark, so red and sliderWhite still
// get the default linear drawing.
TEST_F (EditorLookAndFeel, DrawingChoiceByProperties)
{
    // (knob_type, selector, rotary drawing, linear drawing)
    const std::tuple<const char*, bool, Kind, Kind> cases[] = {
        { "none", false, Kind::defaultRotary, Kind::defaultLinear },
        { "", false, Kind::defaultRotary, Kind::defaultLinear },
        { "red", false, Kind::image, Kind::defaultLinear },
        { "sliderWhite", false, Kind::image, Kind::defaultLinear },
        { "sliderBlue", false, Kind::image, Kind::image },
        { "none", true, Kind::defaultRotary, Kind::image },
    };

    for (const auto& [type, selector, rotary, linear] : cases)
    {
        // A fresh slider per row keeps properties set by one row out of the next.
        juce::Slider s;
        s.getProperties().set ("knob_type", type);
        s.getProperties().set ("tube_mode_slider", selector);
        EXPECT_EQ (lnf.planRotarySlider (0, 0, 64, 64, 0.5f, startAngle, endAngle, s).kind, rotary) << type << selector;
        EXPECT_EQ (lnf.planLinearSlider (0, 0, 64, 64, 32.0f, s).kind, linear) << type << selector;
    }
}

TEST_F (EditorLookAndFeel, ThumbRadius)
{
    // (knob_type, selector, slider width, expected)
    const std::tuple<const char*, bool, int, int> cases[] = {
        { "sliderBlue", false, 40, 20 }, { "slider", false, 40, 20 }, { "sliderWhite", false, 40, 20 },
        { "none", true, 308, 12 },       { "red", false, 40, 12 },    { "none", false, 10, 5 },
    };

    // Fader types return half the slider width (40 gives 20) and the selector returns 12 despite
    // its 308 width. The red knob returns 12, and no type at width 10 returns 5.
    for (const auto& [type, selector, width, expected] : cases)
    {
        juce::Slider s (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        s.setSize (width, 199);
        s.getProperties().set ("knob_type", type);
        if (selector)
            s.getProperties().set ("tube_mode_slider", true);
        EXPECT_EQ (lnf.getSliderThumbRadius (s), expected) << type;
    }
}

TEST_F (EditorLookAndFeel, PaintsTheKnobImageThroughTheSlider)
{
    juce::Component editor;
    setupKnob (editor, slider, "red");
    slider.setLookAndFeel (&lnf);
    slider.setRange (0.0, 100.0);
    slider.setValue (50.0);
    slider.setSize (128, 128);

    const auto image = vantorelli::test::renderComponent (slider);
    // The knob is 128 px, so (64, 64) is its centre; the corner pixel must stay fully transparent.
    EXPECT_GT (image.getPixelAt (64, 64).getAlpha(), 200) << "knob body at the centre";
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "no track or background in the corner";
    // The look-and-feel is detached and the slider removed from the local parent before the test
    // ends.
    slider.setLookAndFeel (nullptr);
    editor.removeChildComponent (&slider);
}

TEST (EditorSetupKnob, CommonKnobSettings)
{
    juce::Component editor;
    juce::Slider knob;
    setupKnob (editor, knob, "white");

    EXPECT_EQ (knob.getParentComponent(), &editor);
    EXPECT_TRUE (knob.isVisible());
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
    EXPECT_EQ (knob.getProperties()["knob_type"].toString(), "white");
    // setupKnob uses the same 225 to 495 degree arc the rotary plans are tested with, stops at the
    // ends, and keeps keyboard focus off the knob.
    EXPECT_EQ (knob.findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xFFE8E4D6u);

    const auto arc = knob.getRotaryParameters();
    EXPECT_NEAR (juce::radiansToDegrees (arc.startAngleRadians), 225.0f, 0.001f);
    EXPECT_NEAR (juce::radiansToDegrees (arc.endAngleRadians), 495.0f, 0.001f);
    EXPECT_TRUE (arc.stopAtEnd);
}
} // namespace
