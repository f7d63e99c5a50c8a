#pragma once

#include "tools/render/host/PluginHost.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vantorelli::test
{
// The bundle this build produced.
inline juce::File builtBundle()
{
    return juce::File (VANTORELLI_VST3_BUNDLE);
}

// Loads the built plug-in; the test fails at once when it cannot.
inline host::LoadedPlugin loadBuiltPlugin (double sampleRate = 48000.0, int blockSize = 512)
{
    auto loaded = host::loadVst3Plugin (builtBundle(), sampleRate, blockSize);
    EXPECT_TRUE (loaded) << loaded.error;
    return loaded;
}

// A component state as JUCE's VST3 host hands it over.
inline juce::MemoryBlock hostStateAround (const juce::MemoryBlock& componentState)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

// The plug-in's own chunk inside a state the host wrote.
inline juce::MemoryBlock componentStateIn (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
        if (const auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());

    return component;
}

// An attribute of the plug-in's own chunk.
inline juce::String attributeOfComponentState (const juce::MemoryBlock& component, const char* name)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
    return xml != nullptr ? xml->getStringAttribute (name) : juce::String();
}

// An attribute of the plug-in's own chunk in the state the host saves now.
inline juce::String savedStateAttribute (juce::AudioPluginInstance& plugin, const char* name)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return attributeOfComponentState (componentStateIn (state), name);
}

// The real value of a parameter in slot A ("A") or B of the plug-in's own chunk; NaN without one.
inline float slotValueInComponentState (const juce::MemoryBlock& component, const char* slot, const char* id)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), static_cast<int> (component.getSize()));
    const auto* child = xml != nullptr ? xml->getChildByName (juce::String ("STATE_") + slot) : nullptr;
    juce::MemoryBlock blob;
    if (child == nullptr || ! blob.fromBase64Encoding (child->getAllSubText()))
        return std::nanf ("");

    const auto slotXml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    if (slotXml == nullptr)
        return std::nanf ("");

    const auto param = juce::ValueTree::fromXml (*slotXml).getChildWithProperty ("id", juce::String (id));
    return param.isValid() ? static_cast<float> (param.getProperty ("value")) : std::nanf ("");
}

inline juce::AudioBuffer<float> makeSine (int numChannels, int numSamples, double sampleRate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> audio (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

        for (int channel = 0; channel < numChannels; ++channel)
            audio.setSample (channel, i, static_cast<float> (sample));
    }

    return audio;
}
} // namespace vantorelli::test
