#include "processor/PluginProcessor.h"

// A/B slots, baselines, dirty tracking and the host state chunk.

void VantorelliAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void VantorelliAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->hasTagName (parameters.state.getType()))
            parameters.replaceState (juce::ValueTree::fromXml (*xml));
}

void VantorelliAudioProcessor::parameterChanged (const juce::String&, float)
{
    dirtyRecomputeRequested.store (true, std::memory_order_relaxed);
    poller.setPending();
}

void VantorelliAudioProcessor::recomputeLiveDirtyMask()
{
}

void VantorelliAudioProcessor::initialiseSlotsIfNeeded()
{
    slotsInitialised = true;
}

void VantorelliAudioProcessor::startDefaultPresetTimer()
{
}
