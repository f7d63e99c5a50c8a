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

// One render, in the order a host plays a fresh instance. The constructor prepares the plug-in and
// lets the host's message loop run while the plug-in finishes its start-up work (a new instance
// may load its default preset then), so parameters set after construction stick. run() first
// feeds silence for half a second, so smoothing and mode switches triggered by those parameters
// have settled, then renders the audio; the destructor releases the plug-in. The message loop
// also runs between blocks and at the end, so latency reports reach the host as during playback.
class RenderPass
{
public:
    RenderPass (juce::AudioPluginInstance& plugin, const RenderSettings& settings);
    ~RenderPass();

    // Renders in place, in blocks of at most blockSize samples. The buffer's channel count must
    // match the plug-in's layout. Returns the latency the plug-in reports once the render settled.
    int run (juce::AudioBuffer<float>& audio);

private:
    void process (juce::AudioBuffer<float>& audio);

    juce::AudioPluginInstance& plugin;
    const RenderSettings settings;
    juce::MidiBuffer midi;

    JUCE_DECLARE_NON_COPYABLE (RenderPass)
};

// Highest absolute sample over all channels, in dBFS; minus infinity for silence.
double peakDecibels (const juce::AudioBuffer<float>& audio);

// False when any sample is infinite or not a number.
bool allSamplesFinite (const juce::AudioBuffer<float>& audio);
} // namespace vantorelli::host
