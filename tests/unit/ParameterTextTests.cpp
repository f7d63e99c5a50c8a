/*
 * Checks the text conversions of the parameters: the shared numeric parser, the value-to-text
 * functions with their Off zones, and the Off-aware and bypass parsers. It then runs the same
 * conversions through a processor's parameters, the way a host calls them.
 */
#include "processor/ParameterText.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using namespace vantorelli;

TEST (ParameterText, ParserAcceptsUnitsSignsAndPercent)
{
    // Surrounding spaces are trimmed and unit case is ignored. A k prefix multiplies by 1000, and
    // a sign and a point at either end of the digits are accepted.
    const std::pair<const char*, float> cases[] = {
        { "-6 dB", -6.0f },   { "  -6DB  ", -6.0f }, { "2.5kHz", 2500.0f }, { "2.5 k", 2500.0f },
        { "440 hz", 440.0f }, { "50%", 50.0f },      { "50 %", 50.0f },     { "+3", 3.0f },
        { ".5", 0.5f },       { "5.", 5.0f },
    };

    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (parseParameterText (text), value) << text;
}

TEST (ParameterText, ParserRejectsMalformedTextWithZero)
{
    // Malformed text gives 0: exponents, repeated points or signs, a detached or trailing sign, a
    // comma as decimal point, a lone point, or a unit joined to a percent sign.
    for (const auto* text : { "1e3", "3.5.1", "- 3", "-", "", "abc", "6db%", "12 kHz%", "3-", "++3", ".", "1,5" })
        EXPECT_EQ (parseParameterText (text), 0.0f) << '"' << text << '"';
}

TEST (ParameterText, ValueTexts)
{
    // Decibels show two decimals, so -0.001 and -0.004 show 0.00 with no minus sign. Mid/side
    // shows Off at -60.5 and below. The high-pass shows Off for 4.998 but 5 Hz for 4.999, and the
    // low-pass shows Off from 19999 Hz.
    const std::pair<juce::String, const char*> cases[] = {
        { decibelValueToText (-24.0f, 0), "-24.00 dB" },
        { decibelValueToText (3.456f, 0), "3.46 dB" },
        { decibelValueToText (-0.001f, 0), "0.00 dB" },
        { decibelValueToText (-0.004f, 0), "0.00 dB" },
        { midSideValueToText (-60.5f, 0), "Off" },
        { midSideValueToText (-61.0f, 0), "Off" },
        { midSideValueToText (-60.49f, 0), "-60.49 dB" },
        { midSideValueToText (0.0f, 0), "0.00 dB" },
        { midSideValueToText (12.0f, 0), "12.00 dB" },
        { hpfValueToText (0.0f, 0), "Off" },
        { hpfValueToText (4.998f, 0), "Off" },
        { hpfValueToText (4.999f, 0), "5 Hz" },
        { hpfValueToText (500.0f, 0), "500 Hz" },
        { hpfValueToText (100.5f, 0), "100 Hz" },
        { lpfValueToText (19998.9f, 0), "19999 Hz" },
        { lpfValueToText (19999.0f, 0), "Off" },
        { lpfValueToText (20000.0f, 0), "Off" },
        { lpfValueToText (5.0f, 0), "5 Hz" },
        { lpfValueToText (12000.0f, 0), "12000 Hz" },
        { bypassValueToText (true, 0), "On" },
        { bypassValueToText (false, 0), "Off" },
    };

    for (const auto& [text, expected] : cases)
        EXPECT_EQ (text, expected);
}

TEST (ParameterText, OffAwareParsersReturnTheirRangeEnds)
{
    for (const auto* text : { "OFF", "  off  ", "Off" })
    {
        // Off in any case, with or without padding, gives each range's off end: -61 dB, 0 Hz and
        // 20000 Hz.
        EXPECT_EQ (midSideTextToValue (text), -61.0f);
        EXPECT_EQ (hpfTextToValue (text), 0.0f);
        EXPECT_EQ (lpfTextToValue (text), 20000.0f);
    }
    EXPECT_EQ (hpfTextToValue ("150 Hz"), 150.0f);
    // Text that only starts with Off is not Off; it fails the numeric parse and gives 0.
    EXPECT_EQ (lpfTextToValue ("off!"), 0.0f);
}

TEST (ParameterText, BypassParser)
{
    // On, true and 1 count as on regardless of case and padding; yes, 0 and empty text do not.
    for (const auto* text : { "ON", "True", "  1  " })
        EXPECT_TRUE (bypassTextToValue (text)) << text;
    for (const auto* text : { "yes", "0", "" })
        EXPECT_FALSE (bypassTextToValue (text)) << text;
}

TEST (ParameterText, HostTextsRoundTripThroughTheParameters)
{
    VantorelliAudioProcessor processor;
    auto& tree = processor.parameters;

    auto* lpf = tree.getParameter ("OutputLPF");
    // An unparsable entry gives 0, which the range limits to its start.
    EXPECT_FLOAT_EQ (lpf->convertFrom0to1 (lpf->getValueForText ("off!")), 5.0f);
    // The low-pass default is normalised 1, which is 20000 Hz and reads as Off.
    EXPECT_EQ (lpf->getText (lpf->getValue(), 100), "Off");

    auto* input = tree.getParameter ("Input");
    // 2k parses as 2000, which the Input range clamps to its top, 24 dB.
    EXPECT_FLOAT_EQ (input->convertFrom0to1 (input->getValueForText ("2k")), 24.0f);
    EXPECT_EQ (input->getText (input->convertTo0to1 (-6.0f), 100), "-6.00 dB");

    auto* bypass = tree.getParameter ("Bypass");
    // Normalised 1 reads as On, and true parses back to 1.
    EXPECT_EQ (bypass->getText (1.0f, 100), "On");
    EXPECT_EQ (bypass->getValueForText ("true"), 1.0f);

    auto* mode = tree.getParameter ("ClipMode");
    // ClipMode index 2 reads as Tube, the choice order the layout test checks.
    EXPECT_EQ (mode->getText (mode->convertTo0to1 (2.0f), 100), "Tube");
}
} // namespace
