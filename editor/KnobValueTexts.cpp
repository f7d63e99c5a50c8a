/*
 * Formats and parses the texts shown by the editor's knobs, faders and clip-mode selector, and
 * styles their caption labels. installValueTexts looks the parameter ID up in a fixed table and
 * hands the slider that entry's formatter and parser. Every parser runs through parseWithSuffix,
 * which trims the text, drops one optional unit suffix, reads the number with parsePlainNumber and
 * clamps it. The clip-mode helpers share clipModeName, so the selector's label and the formatted
 * value always name the same mode.
 */
#include "editor/KnobValueTexts.h"

#include "processor/ParameterText.h"
#include "ui/InteractiveSlider.h"
#include "ui/Typefaces.h"

#include <cmath>

namespace vantorelli
{
namespace
{
// At or below this level the mid and side volumes read "OFF"; the other two limits mark the
// filters' off ends in the same way.
constexpr double midSideOffDb = -60.5;
constexpr double highPassOffHz = 4.999;
constexpr double lowPassOffHz = 19999.0;
constexpr juce::uint32 accentRed = 0xFF8E232F;
constexpr juce::uint32 captionBlack = 0xFF000000;

// Values below 1000 round to whole hertz with no unit. From 1000 they are shown in thousands: two
// decimals below 10000 and one above, so 1500 gives "1.50k" and 12000 gives "12.0k".
juce::String formatHertzAboveOff (double value)
{
    if (value >= 1000.0)
        return juce::String (value / 1000.0, value < 10000.0 ? 2 : 1) + "k";

    return juce::String (juce::roundToInt (value));
}

// A typed number with an optional unit suffix, clamped to the range; the current value for an
// empty text or anything that is no number.
double parseWithSuffix (const juce::String& text, double currentValue, const juce::String& suffix,
                        bool suffixIgnoresCase, juce::Range<double> range)
{
    auto t = text.trim();

    if (t.isEmpty())
        return currentValue;

    // Only one trailing suffix is dropped, so "3dBdB" leaves "3dB", which is no number and keeps
    // the current value.
    if (suffixIgnoresCase ? t.endsWithIgnoreCase (suffix) : t.endsWith (suffix))
        t = t.dropLastCharacters (suffix.length());

    // The number is clamped rather than rejected, so typing 99 for a -24..24 gain gives 24.
    if (const auto number = parseNumber (t))
        return range.clipValue (*number);

    return currentValue;
}

// A null parse in the table clears the slider's valueFromText when installed.
struct ControlTexts
{
    const char* parameterId;
    std::function<juce::String (double)> format;
    std::function<double (const juce::String&, double)> parse;
};

// Gains are clamped to ±24 dB and the ceiling to -48..0 dB, so a typed "-50" ceiling becomes -48.
double parseGainDb (const juce::String& text, double current) { return parseDecibels (text, current, { -24.0, 24.0 }); }
double parseCeilingDb (const juce::String& text, double current) { return parseDecibels (text, current, { -48.0, 0.0 }); }
} // namespace

juce::String formatDecibels (double value)
{
    // Rounding to one decimal can give "-0.0" for small negatives such as -0.04; that text is
    // swapped for "0.0".
    auto text = juce::String (value, 1);

    if (text == "-0.0")
        text = "0.0";

    return text + "dB";
}

juce::String formatDecibelsWithOff (double value)
{
    return value <= midSideOffDb ? juce::String ("OFF") : formatDecibels (value);
}

juce::String formatPercent (double value)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::String formatHighPassHz (double value)
{
    return value < highPassOffHz ? juce::String ("OFF") : formatHertzAboveOff (value);
}

juce::String formatLowPassHz (double value)
{
    return value >= lowPassOffHz ? juce::String ("OFF") : formatHertzAboveOff (value);
}

juce::String clipModeName (int index)
{
    static const char* const names[] = { "HARD", "SOFT", "TUBE", "TAPE", "DIODE",
                                         "FET", "IRON", "CONSOLE", "EXCITER", "CRUSH" };
    // Clamping the index keeps the table lookup in bounds.
    return names[juce::jlimit (0, 9, index)];
}

juce::String formatClipMode (double value)
{
    // A fractional value such as 2.6 rounds to 3 and reads "TAPE".
    return clipModeName (juce::roundToInt (value));
}

std::optional<double> parseNumber (const juce::String& text)
{
    return parsePlainNumber (text, true);
}

double parseDecibels (const juce::String& text, double currentValue, juce::Range<double> range)
{
    return parseWithSuffix (text, currentValue, "dB", true, range);
}

double parsePercent (const juce::String& text, double currentValue)
{
    return parseWithSuffix (text, currentValue, "%", false, { 0.0, 100.0 });
}

bool installValueTexts (InteractiveSlider& slider, const juce::String& parameterId)
{
    // Built once on first use. IDs are compared exactly and in table order, and the first match
    // wins.
    static const ControlTexts table[] = {
        { "Input", formatDecibels, parseGainDb },
        { "Output", formatDecibels, parseGainDb },
        { "Ceiling", formatDecibels, parseCeilingDb },
        { "Drive", formatPercent, parsePercent },
        { "MidVolume", formatDecibelsWithOff, nullptr },
        { "SideVolume", formatDecibelsWithOff, nullptr },
        { "OutputHPF", formatHighPassHz, nullptr },
        { "OutputLPF", formatLowPassHz, nullptr },
        { "ClipMode", formatClipMode, nullptr },
    };

    for (const auto& entry : table)
    {
        if (parameterId == entry.parameterId)
        {
            // Both functions are replaced together, so an entry without a parser removes any
            // parser installed before.
            slider.textFromValue = entry.format;
            slider.valueFromText = entry.parse;
            return true;
        }
    }

    return false;
}

void applyClipModeSelectorValues (juce::Slider& selector)
{
    selector.setRange (0.0, 9.0, 1.0);
    // The double-click value 0 is HARD.
    selector.setDoubleClickReturnValue (true, 0.0);
}

void handleClipModeSelectorChange (juce::Slider& selector, juce::Label& clipModeLabel)
{
    const auto value = selector.getValue();
    const auto mode = juce::jlimit (0, 9, juce::roundToInt (value));

    // Only a value off a whole mode is written back. dontSendNotification keeps the slider's
    // listeners, this handler among them, from firing again.
    if (std::abs (value - mode) > 1.0e-6)
        selector.setValue (mode, juce::dontSendNotification);

    clipModeLabel.setText (clipModeName (mode), juce::dontSendNotification);
}

void styleCaptionLabel (juce::Label& label, const juce::String& text, bool big)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (big ? getJostFontNoFallback (32.0f) : getMontserratMediumFontNoFallback (18.0f));
    label.setColour (juce::Label::textColourId, juce::Colour (big ? accentRed : captionBlack));
    label.setJustificationType (juce::Justification::centred);
    // Clicks fall through to the control under the caption.
    label.setInterceptsMouseClicks (false, false);
}
} // namespace vantorelli
