#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The preset file format: a root element of the parameter state's type holding one "PARAM"
// element per parameter. These checks are shared by preset loading and the host state reader.
namespace vantorelli
{
// The one legacy parameter a preset may still carry: the old on/off safety limiter switch.
inline constexpr const char* legacyClipperId = "Clipper";

// A plain decimal number: optional sign, digits with an optional point, optional exponent.
bool parseStrictNumber (const juce::String& text, double& value);

// Root of the state's type and only "PARAM" children (tags compared ignoring case), each with a
// known id and a strictly numeric value; a repeated id must repeat the same value.
bool validatePresetXml (const juce::XmlElement& root,
                        juce::AudioProcessorValueTreeState& state,
                        const juce::StringArray& legacyIds);

// Gives a validated element the exact tags of the state, so a file written with other letter
// case converts into a tree that the parameters recognise.
void normaliseParameterXmlTags (juce::XmlElement& root, juce::AudioProcessorValueTreeState& state);

// Clamps and snaps every known PARAM, drops unknown, excluded and repeated ones and adds the
// missing parameters with their defaults. The result holds nothing else: no root properties, no
// other elements, no PARAM attributes besides "id" and "value". Leaves the tree untouched when
// it fails.
bool sanitiseStateTree (juce::ValueTree& tree,
                        juce::AudioProcessorValueTreeState& state,
                        const juce::StringArray& excludedIds);

// Sets "value" of the first child with this "id", appending a "PARAM" child when there is none.
void setParamValue (juce::ValueTree& tree, const juce::String& id, double value);
} // namespace vantorelli
