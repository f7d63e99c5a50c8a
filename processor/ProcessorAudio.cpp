#include "processor/PluginProcessor.h"

// The audio-thread face of the processor: preparation, the block driver and host bypass.

void VantorelliAudioProcessor::prepareToPlay (double, int)
{
    poller.clearPending();
}

void VantorelliAudioProcessor::releaseResources()
{
    poller.clearPending();
}

void VantorelliAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
}

void VantorelliAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

void VantorelliAudioProcessor::reset()
{
}

