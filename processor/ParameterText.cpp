/*
 * Turns parameter values into display text and parses typed text back. Decibels show with two
 * decimals and frequencies as whole hertz. The mid/side, high-pass and low-pass parameters each
 * have an "Off" band at one end of their range, which shows as "Off", and typing "off" sets the
 * matching end value. Parsing drops one unit suffix and an optional percent sign, and then accepts
 * only a plain signed decimal.
 */
#include "processor/ParameterText.h"

#include <cmath>

namespace vantorelli
{
namespace
{
    bool isOffText (const juce::String& text) { return text.trim().equalsIgnoreCase ("off"); }
} // namespace

std::optional<double> parsePlainNumber (const juce::String& text, bool decimalComma)
{
    const auto t = text.trim();

    if (t.isEmpty())
        return std::nullopt;

    bool hasDigit = false, hasPoint = false, hasComma = false;
    int index = 0;

    // The for-loop increment still runs after the sign's continue, so a second sign, as in "+-1",
    // comes at index 1 and is rejected.
    for (auto p = t.getCharPointer(); ! p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
            hasDigit = true;
        else if (c == '.' && ! hasPoint)
            hasPoint = true;
        else if (c == ',' && decimalComma && ! hasComma)
            hasComma = true;
        else if ((c == '+' || c == '-') && index == 0)
            continue;
        else
            return std::nullopt;
    }

    // A lone sign or point has no digit. "1.5,0" is refused because it uses both separators.
    if (! hasDigit || (hasPoint && hasComma))
        return std::nullopt;

    // Example: "1,5" with decimalComma becomes "1.5", which gives 1.5.
    const auto value = (hasComma ? t.replaceCharacter (',', '.') : t).getDoubleValue();

    // Rejects a digit string long enough to overflow a double to infinity.
    if (! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String formatDecibelText (float value)
{
    auto text = juce::String (value, 2);
    // A small negative value such as -0.004 rounds to "-0.00" and is shown as "0.00".
    if (text == "-0.00")
        text = "0.00";
    return text + " dB";
}

juce::String formatHertzText (float value)
{
    return juce::String (juce::roundToInt (value)) + " Hz";
}

float parseParameterText (const juce::String& input)
{
    auto text = input.trim();
    bool timesThousand = false;

    // "khz" must be tested before "hz", because any text ending in "khz" also ends in "hz".
    // Example: "2.5 kHz" leaves "2.5", which times 1000 gives 2500.
    if (text.endsWithIgnoreCase ("khz"))
    {
        text = text.dropLastCharacters (3).trim();
        timesThousand = true;
    }
    else if (text.endsWithIgnoreCase ("k"))
    {
        text = text.dropLastCharacters (1).trim();
        timesThousand = true;
    }
    else if (text.endsWithIgnoreCase ("hz"))
    {
        text = text.dropLastCharacters (2).trim();
    }
    else if (text.endsWithIgnoreCase ("db"))
    {
        text = text.dropLastCharacters (2).trim();
    }

    if (text.endsWithChar ('%'))
        text = text.dropLastCharacters (1).trim();

    // Commas are not decimal separators here, so "1,5" fails to parse. Any unparsable text gives
    // 0.0f.
    const auto number = parsePlainNumber (text, false);
    if (! number)
        return 0.0f;

    auto value = *number;

    if (timesThousand)
        value *= 1000.0;

    return static_cast<float> (value);
}

juce::String decibelValueToText (float value, int) { return formatDecibelText (value); }
float decibelTextToValue (const juce::String& text) { return parseParameterText (text); }

juce::String midSideValueToText (float value, int)
{
    // Values at or below -60.5 dB, which lie in the band between -61 and -60, show as "Off".
    return value <= -60.5f ? juce::String ("Off") : formatDecibelText (value);
}

float midSideTextToValue (const juce::String& text)
{
    return isOffText (text) ? -61.0f : parseParameterText (text);
}

juce::String hpfValueToText (float value, int)
{
    return value < 4.999f ? juce::String ("Off") : formatHertzText (value);
}

float hpfTextToValue (const juce::String& text)
{
    return isOffText (text) ? 0.0f : parseParameterText (text);
}

juce::String lpfValueToText (float value, int)
{
    return value >= 19999.0f ? juce::String ("Off") : formatHertzText (value);
}

float lpfTextToValue (const juce::String& text)
{
    return isOffText (text) ? 20000.0f : parseParameterText (text);
}

juce::String bypassValueToText (bool value, int) { return value ? "On" : "Off"; }

bool bypassTextToValue (const juce::String& text)
{
    const auto t = text.trim();
    // Any text other than "on", "true" or "1" means off.
    return t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true") || t == "1";
}
} // namespace vantorelli
