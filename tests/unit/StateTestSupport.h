#pragma once

#include "processor/PluginProcessor.h"

#include <initializer_list>
#include <map>
#include <utility>

namespace vantorelli::test
{
// Points the application-data folder at a fresh temporary folder for the object's lifetime, so
// the presets root starts empty, and lets the next preset library run the factory install again.
class ScopedAppDataFolder
{
public:
    explicit ScopedAppDataFolder (bool freshInstall = true);
    ~ScopedAppDataFolder();

    juce::File presetsRoot() const { return folder.getChildFile ("Norvix").getChildFile ("VANTORELLI").getChildFile ("Presets"); }

    const juce::File folder;
};

float realValue (juce::AudioProcessorValueTreeState& state, const char* id);
void setRealValue (juce::AudioProcessorValueTreeState& state, const char* id, float value);

// Real values of every parameter, by ID.
std::map<juce::String, float> snapshot (juce::AudioProcessorValueTreeState& state);

// Every parameter finite, inside its range and on a legal step.
bool parametersAreValid (juce::AudioProcessorValueTreeState& state);

using Params = std::initializer_list<std::pair<const char*, const char*>>;

// A preset document: root tag, then one element per (id, value) pair.
juce::String presetXml (Params params, const char* rootTag = "VANTORELLIParams", const char* paramTag = "PARAM");

// JUCE's binary XML form of an XML text (the form of slot blobs and host chunks).
juce::MemoryBlock binaryXml (const juce::String& xmlText);

// The parameter tree held in a slot blob, or an invalid tree.
juce::ValueTree treeOfBlob (const juce::MemoryBlock& blob);

// The "value" of a slot tree's PARAM, or NaN when the tree has none for that id.
float paramInTree (const juce::ValueTree& tree, const char* id);
} // namespace vantorelli::test
