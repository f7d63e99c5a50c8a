#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vantorelli::host
{
// The hosted parameter that the plug-in publishes under the given string ID ("Drive"), or null.
// JUCE's VST3 wrapper publishes each parameter under a 31-bit hash of its string ID, and that
// number is all a host sees.
juce::AudioProcessorParameter* findParameterById (juce::AudioPluginInstance& plugin, const juce::String& id);

// The normalised value that a typed VALUE stands for, read through the parameter's own texts:
// - a stepped parameter (a choice or a switch) takes one of its value texts, ignoring case
//   ("Tube", "hq", "On"), or a whole-number index from 0 ("ClipMode=2" is the third choice);
// - a continuous parameter hands the text to the plug-in's own parser, so plain values ("50",
//   "-6") and texts with units ("-6 dB", "2.5 kHz") both work, and the plug-in limits the result
//   to the range. The text must hold a digit or be the text the parameter shows at either end of
//   its range ("Off"); anything else would silently parse as zero, so it is refused.
// Fails with a message saying what the parameter takes when the text fits neither rule.
juce::Result resolveParameterValue (const juce::AudioProcessorParameter& parameter,
                                    const juce::String& text,
                                    float& normalisedValue);

// Finds the parameter by ID, resolves the text and sets the value, as if the user typed it into
// the host's parameter field.
juce::Result setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& text);
} // namespace vantorelli::host
