#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vantorelli::host
{
// A VST3 plug-in instance created in this process, with the description the host read from it.
struct LoadedPlugin
{
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error; // set when instance is null

    explicit operator bool() const noexcept { return instance != nullptr; }
};

// Loads the first plug-in class found in a VST3 bundle. Must run on the message thread.
LoadedPlugin loadVst3Plugin (const juce::File& bundle, double sampleRate, int blockSize);

// One main input bus and one main output bus, both with the given channel set.
juce::AudioProcessor::BusesLayout makeSymmetricLayout (const juce::AudioChannelSet& channels);

struct RenderSettings
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    bool offline = false;    // tell the plug-in it is being bounced rather than played live
    bool hostBypass = false; // run it the way a host's bypass button does (processBlockBypassed)
};

// Prepares the plug-in, runs the audio through it in place in blocks of at most blockSize samples,
// and releases it again. The host's message loop runs after preparation, between blocks and at
// the end, so latency reports reach the host as they would during playback. Returns the latency
// the plug-in reports once the render has settled. The buffer's channel count must match the
// plug-in's current layout.
int renderThrough (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, const RenderSettings& settings);

// Highest absolute sample over all channels, in dBFS; minus infinity for silence.
double peakDecibels (const juce::AudioBuffer<float>& audio);
} // namespace vantorelli::host
