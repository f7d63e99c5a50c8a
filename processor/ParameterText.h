#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Value texts the host shows for the parameters, and the tolerant parser for what users type.
namespace vantorelli
{
juce::String formatDecibelText (float value);
juce::String formatHertzText (float value);

// A plain number after trimming: digits, one "." (or, with decimalComma, one "," read as the
// point, never both), a sign only first; nothing else. Empty or non-finite texts give nothing.
std::optional<double> parsePlainNumber (const juce::String& text, bool decimalComma);

// Accepts an optional unit suffix (kHz, k, Hz, dB) and a trailing '%'; anything malformed gives 0.
float parseParameterText (const juce::String& text);

juce::String decibelValueToText (float value, int maximumLength);
float decibelTextToValue (const juce::String& text);
juce::String midSideValueToText (float value, int maximumLength);
float midSideTextToValue (const juce::String& text);
juce::String hpfValueToText (float value, int maximumLength);
float hpfTextToValue (const juce::String& text);
juce::String lpfValueToText (float value, int maximumLength);
float lpfTextToValue (const juce::String& text);
juce::String bypassValueToText (bool value, int maximumLength);
bool bypassTextToValue (const juce::String& text);
} // namespace vantorelli
