/*
 * Unit tests pin the text the editor's controls show and accept. They cover each formatter against
 * a table of values, the plain-decimal number parser, and typed entry per parameter with clamping
 * and fallback. They also check which parameter IDs get a formatter and a parser, the clip-mode
 * selector's range and snapping, and caption label styling. Every slider case builds a fresh
 * InteractiveSlider, so nothing one row installs carries into the next.
 */
#include "editor/KnobValueTexts.h"

#include "ui/HeldValueAttachments.h"
#include "ui/InteractiveSlider.h"
#include "ui/Typefaces.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace
{
using Formatter = juce::String (*) (double);

// One row of the formatter table: kind is only a label printed on failure, format is the function
// under test, and expected is the exact string it must return for value.
struct FormatCase
{
    const char* kind;
    Formatter format;
    double value;
    const char* expected;
};

TEST (EditorValueTexts, FormatsEachControlKind)
{
    using namespace vantorelli;
    // Rows near the thresholds fix the rounding rules. -0.04 dB shows as 0.0dB with no minus sign.
    // The dB/off formatter gives OFF at -60.5 and below but shows -60.4. The high-pass reads OFF
    // at 4.998 yet 5 at 4.999. 9999 Hz gives 10.00k while 10000 gives 10.0k, so the decimals
    // follow the unrounded value. The low-pass reads OFF from 19999 up. Clip modes round to the
    // nearest of ten names and clamp, so -3 gives HARD and 42 gives CRUSH.
    const FormatCase cases[] = {
        { "dB", formatDecibels, -12.34, "-12.3dB" },
        { "dB", formatDecibels, 0.0, "0.0dB" },
        { "dB", formatDecibels, -0.04, "0.0dB" },
        { "dB", formatDecibels, 24.0, "24.0dB" },
        { "dB", formatDecibels, -48.0, "-48.0dB" },
        { "dB/off", formatDecibelsWithOff, -60.5, "OFF" },
        { "dB/off", formatDecibelsWithOff, -100.0, "OFF" },
        { "dB/off", formatDecibelsWithOff, -60.4, "-60.4dB" },
        { "dB/off", formatDecibelsWithOff, -0.04, "0.0dB" },
        { "dB/off", formatDecibelsWithOff, 12.0, "12.0dB" },
        { "%", formatPercent, 42.4, "42%" },
        { "%", formatPercent, 0.0, "0%" },
        { "%", formatPercent, 100.0, "100%" },
        { "hpf", formatHighPassHz, 0.0, "OFF" },
        { "hpf", formatHighPassHz, 4.998, "OFF" },
        { "hpf", formatHighPassHz, 4.999, "5" },
        { "hpf", formatHighPassHz, 250.0, "250" },
        { "hpf", formatHighPassHz, 999.4, "999" },
        { "hpf", formatHighPassHz, 1500.0, "1.50k" },
        { "hpf", formatHighPassHz, 9999.0, "10.00k" },
        { "hpf", formatHighPassHz, 10000.0, "10.0k" },
        { "lpf", formatLowPassHz, 19998.9, "20.0k" },
        { "lpf", formatLowPassHz, 19999.0, "OFF" },
        { "lpf", formatLowPassHz, 20000.0, "OFF" },
        { "lpf", formatLowPassHz, 1500.0, "1.50k" },
        { "lpf", formatLowPassHz, 250.0, "250" },
        { "lpf", formatLowPassHz, 0.0, "0" },
        { "mode", formatClipMode, 0.0, "HARD" },
        { "mode", formatClipMode, 2.4, "TUBE" },
        { "mode", formatClipMode, 7.0, "CONSOLE" },
        { "mode", formatClipMode, 8.6, "CRUSH" },
        { "mode", formatClipMode, -3.0, "HARD" },
        { "mode", formatClipMode, 42.0, "CRUSH" },
    };

    // Each failure message names the kind and value, since several rows share one formatter.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), juce::String (c.expected)) << c.kind << " " << c.value;
}

TEST (EditorValueTexts, ParseNumberAcceptsOnlyPlainDecimals)
{
    // Accepted input is an optional sign, digits with at most one point or comma as decimal
    // separator, and surrounding spaces, so "1,5" is 1.5 and "5." is 5. Thousands separators,
    // trailing or doubled signs, exponents, nan, inf, hex, inner spaces, a lone point or sign, and
    // empty or blank text all give nullopt.
    const std::pair<const char*, std::optional<double>> cases[] = {
        { "-3.5", -3.5 }, { "+2", 2.0 }, { "1,5", 1.5 }, { " .5 ", 0.5 }, { "5.", 5.0 }, { "-0", 0.0 },
        { "1,000.5", std::nullopt }, { "3-", std::nullopt }, { "1e3", std::nullopt }, { ".", std::nullopt },
        { "abc", std::nullopt }, { "", std::nullopt }, { "   ", std::nullopt }, { "+", std::nullopt },
        { "--1", std::nullopt }, { "1..2", std::nullopt }, { "1,,2", std::nullopt }, { "nan", std::nullopt },
        { "inf", std::nullopt }, { "0x10", std::nullopt }, { "1 2", std::nullopt },
    };

    // Comparing std::optional values checks both outcomes at once: a nullopt expectation fails if
    // any number comes back.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (vantorelli::parseNumber (text), expected) << "'" << text << "'";

    // Too many digits for a double: no number rather than infinity.
    EXPECT_FALSE (vantorelli::parseNumber (juce::String::repeatedString ("9", 400)).has_value());
}

struct TypedCase
{
    const char* parameterId;
    const char* typed;
    double expected; // the current value is 7 for "leave it"
};

TEST (EditorValueTexts, TypedEntryPerControl)
{
    // No typed row parses to 7, so rows expecting it show the parser fell back to the current
    // value instead of producing a number.
    constexpr double current = 7.0;
    // Numbers are clamped to each control's range: Ceiling to -48..0 ("6dB" gives 0, "-100" gives
    // -48), Input to -24..24, Drive to 0..100. A unit suffix must be the control's own, in any
    // letter case and with optional spaces. "dBFS", "50%%" and "50dB" on Drive fall back to
    // current, as do a bare unit and unparsable text.
    const TypedCase cases[] = {
        { "Ceiling", "-6 db", -6.0 },
        { "Ceiling", "6dB", 0.0 },
        { "Ceiling", "-100", -48.0 },
        { "Ceiling", "  -3,5 DB\t", -3.5 },
        { "Ceiling", "abc", current },
        { "Ceiling", "", current },
        { "Ceiling", "dB", current },
        { "Ceiling", "-6 dBFS", current },
        { "Ceiling", "1e3", current },
        { "Input", "30", 24.0 },
        { "Input", "-30dB", -24.0 },
        { "Input", "+2", 2.0 },
        { "Output", "-12.5", -12.5 },
        { "Output", "--", current },
        { "Drive", "150%", 100.0 },
        { "Drive", "42", 42.0 },
        { "Drive", "-5%", 0.0 },
        { "Drive", "50 %", 50.0 },
        { "Drive", "%", current },
        { "Drive", "50%%", current },
        { "Drive", "50dB", current },
    };

    for (const auto& c : cases)
    {
        InteractiveSlider slider;
        // ASSERT stops the test here, so an empty valueFromText is never called below.
        ASSERT_TRUE (vantorelli::installValueTexts (slider, c.parameterId));
        ASSERT_TRUE (slider.valueFromText);
        EXPECT_DOUBLE_EQ (slider.valueFromText (c.typed, current), c.expected) << c.parameterId << " '" << c.typed << "'";
    }
}

TEST (EditorValueTexts, InstallsFormatterAndParserByControl)
{
    struct Expectation
    {
        const char* parameterId;
        double value;
        const char* text;
        bool hasParser;
    };

    // Only Input, Output, Ceiling and Drive get a parser; the rest only display values. The rows
    // also check which formatter each ID gets: MidVolume uses the dB/off form, OutputLPF at 12500
    // shows 12.5k with one decimal, and ClipMode 5 names FET.
    const Expectation cases[] = {
        { "Input", -1.26, "-1.3dB", true },
        { "Output", 3.0, "3.0dB", true },
        { "Ceiling", -0.01, "0.0dB", true },
        { "Drive", 99.6, "100%", true },
        { "MidVolume", -61.0, "OFF", false },
        { "SideVolume", -6.0, "-6.0dB", false },
        { "OutputHPF", 80.0, "80", false },
        { "OutputLPF", 12500.0, "12.5k", false },
        { "ClipMode", 5.0, "FET", false },
    };

    for (const auto& c : cases)
    {
        InteractiveSlider slider;
        ASSERT_TRUE (vantorelli::installValueTexts (slider, c.parameterId)) << c.parameterId;
        EXPECT_EQ (slider.getTextFromValue (c.value), juce::String (c.text)) << c.parameterId;
        EXPECT_EQ ((bool) slider.valueFromText, c.hasParser) << c.parameterId;
    }

    // An ID with no value texts returns false and leaves textFromValue unset.
    InteractiveSlider untouched;
    EXPECT_FALSE (vantorelli::installValueTexts (untouched, "Bypass"));
    EXPECT_FALSE (untouched.textFromValue);
}

TEST (EditorValueTexts, ClipModeSelectorKeepsItsOwnValuesAfterAttaching)
{
    // Default index 2. The parameter's own names are mixed case, unlike the upper-case names the
    // selector shows.
    juce::AudioParameterChoice clipMode ("ClipMode", "Clip Mode",
                                         { "Hard", "Soft", "Tube", "Tape", "Diode", "FET", "Iron", "Console", "Exciter", "Crush" }, 2);
    InteractiveSlider selector;
    selector.setSliderStyle (juce::Slider::LinearHorizontal);
    vantorelli::installValueTexts (selector, "ClipMode");

    // The attachment is made before applyClipModeSelectorValues, so the checks below see the
    // range, interval, double-click value and names that hold once both have run.
    NvxUI::SliderAttachment attachment (clipMode, selector);
    vantorelli::applyClipModeSelectorValues (selector);

    EXPECT_DOUBLE_EQ (selector.getDoubleClickReturnValue(), 0.0);
    EXPECT_TRUE (selector.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (selector.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (selector.getMaximum(), 9.0);
    EXPECT_DOUBLE_EQ (selector.getInterval(), 1.0);
    EXPECT_EQ (selector.getTextFromValue (3.0), "TAPE"); // its own names, not the parameter's

    // Moving the selector still reaches the parameter.
    selector.setValue (8.0, juce::sendNotificationSync);
    // Index 8 shows that the selector's 0..9 positions map one to one onto the parameter's
    // choices.
    EXPECT_EQ (clipMode.getIndex(), 8);
}

TEST (EditorValueTexts, ClipModeSelectorChangeSnapsAndNamesTheMode)
{
    juce::Slider selector (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    // Interval 0 lets the slider hold fractional values, so any snapping seen comes from
    // handleClipModeSelectorChange.
    selector.setRange (0.0, 9.0, 0.0);
    juce::Label label;

    // Each row holds the value set, the value after the handler, and the label text. Halves round
    // up (3.5 to 4, DIODE) and 3.4 goes down to TAPE. 8.9999999 lies within 1e-6 of 9, so the
    // value is left as is while the label still reads CRUSH.
    const std::tuple<double, double, const char*> cases[] = {
        { 3.4, 3.0, "TAPE" }, { 3.5, 4.0, "DIODE" }, { 0.0, 0.0, "HARD" }, { 8.9999999, 8.9999999, "CRUSH" } /* within 1e-6: left alone */, { 9.0, 9.0, "CRUSH" },
    };

    for (const auto& [value, snapped, name] : cases)
    {
        // dontSendNotification keeps setValue from firing listeners, so the handler runs only
        // through the explicit call below.
        selector.setValue (value, juce::dontSendNotification);
        vantorelli::handleClipModeSelectorChange (selector, label);
        EXPECT_DOUBLE_EQ (selector.getValue(), snapped) << value;
        EXPECT_EQ (label.getText(), juce::String (name)) << value;
    }
}

TEST (EditorValueTexts, CaptionLabelsBigAndSmall)
{
    // Each row holds the big flag, text, font height and ARGB colour. The big style uses Jost at
    // 32 and the small one Montserrat Medium at 18; the text is kept as passed, not upper-cased.
    const std::tuple<bool, const char*, float, juce::uint32> cases[] = {
        { true, "CEILING", 32.0f, 0xFF8E232F },
        { false, "mid", 18.0f, 0xFF000000 },
    };

    for (const auto& [big, text, height, colour] : cases)
    {
        juce::Label label;
        // Left is set first so the check below shows that styleCaptionLabel replaces it with
        // centred.
        label.setJustificationType (juce::Justification::left);
        vantorelli::styleCaptionLabel (label, text, big);

        const auto expectedFont = big ? getJostFontNoFallback (height) : getMontserratMediumFontNoFallback (height);
        EXPECT_EQ (label.getText(), juce::String (text));
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), height);
        // Comparing typeface pointers proves the label uses the no-fallback font, not just any
        // font of that height.
        EXPECT_EQ (label.getFont().getTypefacePtr(), expectedFont.getTypefacePtr()) << text;
        EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), colour);
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred));

        // Both flags start true, so false results can only come from getInterceptsMouseClicks: the
        // label lets clicks through to what lies beneath.
        bool self = true, children = true;
        label.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }
}
} // namespace
