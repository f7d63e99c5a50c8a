/*
 * Tests the developer tuning page against the DspTuning it is built from. Its page button cycles
 * through four pages and shows only the controls of the current one. Its sliders and toggles start
 * from the tuning and write back to it, with clamping and with non-finite input ignored. Per-mode
 * rows change only their own mode. The meter-release knob feeds a callback until it is detached,
 * and every control fits inside the page's laid-out bounds.
 */
#include "editor/DeveloperPage.h"
#include "tests/unit/EditorDialogSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantorelli::test;

namespace
{
// tuning is declared before page, so the page is constructed against a tuning object that already
// exists.
class DeveloperPageTest : public ::testing::Test
{
protected:
    // The layout test's expected rectangles and column width are worked out from this 728 by 264
    // size.
    DeveloperPageTest() { page.setBounds (12, 64, 728, 264); }

    // Every control that belongs to one page.
    std::vector<juce::Component*> controlsOf (int pageIndex)
    {
        std::vector<juce::Component*> out;
        auto addRows = [&out] (auto& rows)
        {
            for (auto& row : rows)
            {
                out.push_back (&row->caption);
                out.push_back (&row->slider);
            }
        };

        // Page 1 holds SAT PUSH plus the trim and EQ-scale rows. Its count of 42 is those 2
        // controls plus 20 rows of 2.
        switch (pageIndex)
        {
            case 0:
                addRows (page.dspSliders);
                addRows (page.lowCutSliders);
                for (auto& toggle : page.toggles)
                    out.push_back (&toggle->button);
                break;
            case 1:
                out.push_back (&page.saturationPush->caption);
                out.push_back (&page.saturationPush->slider);
                addRows (page.modeTrims);
                addRows (page.modeEqScales);
                break;
            case 2:
                addRows (page.modeTrimOffsets);
                break;
            default:
                out.push_back (&page.meterReleaseCaption);
                out.push_back (&page.meterReleaseKnob);
                break;
        }
        return out;
    }

    vantorelli::DspTuning tuning;
    DeveloperPage page { tuning };
};
} // namespace

TEST_F (DeveloperPageTest, PageButtonCyclesAndEachPageShowsOnlyItsOwnControls)
{
    const char* texts[] = { "PAGE: DSP >", "PAGE: DRIVE >", "PAGE: COMP >", "PAGE: METER >", "PAGE: DSP >" };
    const size_t counts[] = { 18, 42, 20, 2 };

    // Five passes cover all four pages and one wrap. click % 4 turns the fifth pass back into page
    // 0, whose text is "PAGE: DSP >" again.
    for (int click = 0; click <= 4; ++click)
    {
        const auto shown = click % 4;
        EXPECT_EQ (page.getPageIndex(), shown);
        EXPECT_EQ (page.pageButton.getButtonText(), texts[click]);
        EXPECT_TRUE (page.pageButton.isVisible());
        // The page button stays toggled on on every page.
        EXPECT_TRUE (page.pageButton.getToggleState());
        EXPECT_EQ (controlsOf (shown).size(), counts[shown]);

        // Every page's controls are checked on each pass, so a control shown on the wrong page
        // also fails.
        for (int p = 0; p < 4; ++p)
            for (auto* c : controlsOf (p))
                EXPECT_EQ (c->isVisible(), p == shown) << "page " << p << " shown " << shown;

        clickAndDispatch (page.pageButton);
    }
}

// The page reads the tuning only when it is built, so these values are set first and a fresh page
// is made from them.
TEST_F (DeveloperPageTest, ControlsStartFromTheProcessorValues)
{
    tuning.setExciterAmount (0.7f);
    tuning.setModeTrimDb (3, -9.0f);
    tuning.setSlewEnabled (false);
    DeveloperPage fresh (tuning);

    EXPECT_NEAR (fresh.findSlider ("EXCITER")->slider.getValue(), 0.7, 1e-6);
    EXPECT_NEAR (fresh.findSlider ("TAPE TRIM")->slider.getValue(), -9.0, 1e-6);
    // SAT PUSH and MEMORY were not touched here, so they show the tuning's defaults, 2.5 and on.
    EXPECT_NEAR (fresh.findSlider ("SAT PUSH")->slider.getValue(), 2.5, 1e-6);
    EXPECT_EQ (fresh.findToggle ("SLEW")->button.getButtonText(), "SLEW OFF");
    EXPECT_FALSE (fresh.findToggle ("SLEW")->button.getToggleState());
    EXPECT_EQ (fresh.findToggle ("MEMORY")->button.getButtonText(), "MEMORY ON");
    EXPECT_EQ (fresh.getPageIndex(), 0);

    // Each row formats its own text. Amounts get two decimals (0.456 shows as "0.46"), Hz has no
    // decimals, trims add " dB", and EQ scales add "x".
    EXPECT_EQ (fresh.findSlider ("EXCITER")->slider.getTextFromValue (0.456), "0.46");
    EXPECT_EQ (fresh.findSlider ("PRE LOWCUT")->slider.getTextFromValue (120.0), "120");
    EXPECT_EQ (fresh.findSlider ("HARD TRIM")->slider.getTextFromValue (-4.7), "-4.70 dB");
    EXPECT_EQ (fresh.findSlider ("HARD EQ")->slider.getTextFromValue (2.0), "2.00x");
}

TEST_F (DeveloperPageTest, SliderWritesAreClampedAndNonFiniteValuesIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Captureless lambdas convert to the plain function pointers in read. Each case writes a value
    // out of range except POST LOWCUT, whose 250 is inside its range.
    const struct { const char* caption; double value; float expected; float (*read) (const vantorelli::DspTuning&); } cases[] = {
        { "EXCITER", 2.0, 1.0f, [] (const vantorelli::DspTuning& t) { return t.getExciterAmount(); } },
        { "RECTIFIER", -1.0, 0.0f, [] (const vantorelli::DspTuning& t) { return t.getRectifierAmount(); } },
        { "TRANSIENT", 9.0, 4.0f, [] (const vantorelli::DspTuning& t) { return t.getTransientAmount(); } },
        { "STEREO MIS", 0.2, 0.05f, [] (const vantorelli::DspTuning& t) { return t.getStereoMismatch(); } },
        { "PRE LOWCUT", 900.0, 500.0f, [] (const vantorelli::DspTuning& t) { return t.getPreClipHighPassHz(); } },
        { "POST LOWCUT", 250.0, 250.0f, [] (const vantorelli::DspTuning& t) { return t.getPostClipHighPassHz(); } },
        { "SAT PUSH", 10.0, 8.0f, [] (const vantorelli::DspTuning& t) { return t.getSaturationPush(); } },
        { "TAPE TRIM", -20.0, -12.0f, [] (const vantorelli::DspTuning& t) { return t.getModeTrimDb (3); } },
        { "CRUSH EQ", 0.0, 1.0f, [] (const vantorelli::DspTuning& t) { return t.getModeEqScale (9); } },
    };

    for (const auto& c : cases)
    {
        auto* row = page.findSlider (c.caption);
        ASSERT_NE (row, nullptr) << c.caption;
        // apply writes straight to the tuning without moving the slider. Each non-finite write
        // after it must leave the clamped value in place.
        row->apply (c.value);
        EXPECT_FLOAT_EQ (c.read (tuning), c.expected) << c.caption;

        for (const float bad : { nan, inf, -inf })
        {
            row->apply (bad);
            EXPECT_FLOAT_EQ (c.read (tuning), c.expected) << c.caption << " took " << bad;
        }
    }

    // Offset row 8 clamps -7 to the offset floor of -6.
    page.modeTrimOffsets[8]->apply (-7.0);
    EXPECT_FLOAT_EQ (tuning.getModeTrimOffsetDb (8), -6.0f);
}

TEST_F (DeveloperPageTest, ModeSlidersTouchTheirOwnModeOnly)
{
    // Moving the sliders themselves, as a drag does.
    page.findSlider ("HARD TRIM")->slider.setValue (-12.0, juce::sendNotificationSync);
    page.findSlider ("HARD EQ")->slider.setValue (5.0, juce::sendNotificationSync);
    page.modeTrimOffsets[0]->slider.setValue (2.5, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (tuning.getModeTrimDb (0), -12.0f);
    EXPECT_FLOAT_EQ (tuning.getModeEqScale (0), 5.0f);
    EXPECT_FLOAT_EQ (tuning.getModeTrimOffsetDb (0), 2.5f);

    // Modes 1 to 9 must keep their defaults: the kModeTrimDb entry, an EQ scale of 2 and an offset
    // of 0.
    for (int mode = 1; mode < 10; ++mode)
    {
        EXPECT_FLOAT_EQ (tuning.getModeTrimDb (mode), vantorelli::kModeTrimDb[(size_t) mode]) << mode;
        EXPECT_FLOAT_EQ (tuning.getModeEqScale (mode), 2.0f) << mode;
        EXPECT_FLOAT_EQ (tuning.getModeTrimOffsetDb (mode), 0.0f) << mode;
    }
}

TEST_F (DeveloperPageTest, TogglesWriteTheirFlagAndRelabel)
{
    // Each case pairs a toggle's caption with the DspTuning getter it drives, through a pointer to
    // a const member function.
    const struct { const char* name; bool (vantorelli::DspTuning::*read) () const noexcept; } cases[] = {
        { "MEMORY", &vantorelli::DspTuning::isMemoryEnabled },
        { "SLEW", &vantorelli::DspTuning::isSlewEnabled },
        { "DRIVE", &vantorelli::DspTuning::isDriveShapingEnabled },
        { "STATIC BIAS", &vantorelli::DspTuning::isStaticBiasEnabled },
        { "DYN BIAS", &vantorelli::DspTuning::isDynamicBiasEnabled },
        { "TRANSIENT", &vantorelli::DspTuning::isTransientEnabled },
    };

    for (const auto& c : cases)
    {
        auto& button = page.findToggle (c.name)->button;
        // Every flag starts on, so the first click turns it off and the second turns it back on,
        // with " OFF" or " ON" added to the caption.
        clickAndDispatch (button);
        EXPECT_FALSE ((tuning.*c.read)()) << c.name;
        EXPECT_EQ (button.getButtonText(), juce::String (c.name) + " OFF");

        clickAndDispatch (button);
        EXPECT_TRUE ((tuning.*c.read)()) << c.name;
        EXPECT_EQ (button.getButtonText(), juce::String (c.name) + " ON");
    }
}

TEST_F (DeveloperPageTest, GrRelDrivesTheMeterRelease)
{
    std::vector<float> received;
    // Connecting calls the callback once at once with the knob's current value, 0.4, before any
    // change.
    page.connectMeterRelease ([&] (float v) { received.push_back (v); });
    ASSERT_EQ (received.size(), 1u);
    EXPECT_FLOAT_EQ (received[0], 0.4f);

    page.meterReleaseKnob.setValue (3.0, juce::sendNotificationSync);
    ASSERT_EQ (received.size(), 2u);
    EXPECT_FLOAT_EQ (received[1], 3.0f);

    // After detachCallbacks, moving the knob no longer reaches the callback.
    page.detachCallbacks();
    page.meterReleaseKnob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_EQ (received.size(), 2u);
}

TEST_F (DeveloperPageTest, EveryControlFitsInsideThePage)
{
    for (int p = 0; p < 4; ++p)
        for (auto* c : controlsOf (p))
            EXPECT_TRUE (page.getLocalBounds().contains (c->getBounds())) << c->getName() << " " << c->getBounds().toString();

    EXPECT_EQ (DeveloperPage::columnWidthFor (728), 219);
    // 490, which is 255 + 219 + 16, is where STATIC BIAS also starts. Both therefore end at 709,
    // inside the page's 728 width.
    EXPECT_EQ (page.findSlider ("CRUSH EQ")->slider.getRight(), 255 + 219 + 16 + 219);
    EXPECT_EQ (page.findToggle ("STATIC BIAS")->button.getBounds(), juce::Rectangle<int> (490, 195, 219, 25));
    EXPECT_EQ (page.findSlider ("EXCITER")->slider.getBounds(), juce::Rectangle<int> (92, 38, 147, 26));
    EXPECT_EQ (page.meterReleaseKnob.getBounds(), juce::Rectangle<int> (80, 61, 96, 96));
}
