/*
 * Loads a VST3 plug-in and drives it offline. loadVst3Plugin scans the bundle and creates an
 * instance of the first type it finds. The RenderPass constructor then prepares the plug-in and
 * pumps its messages, and run feeds half a second of silence and then the audio, block by block.
 * Messages are dispatched after each block and pumped after each stage, so asynchronous reports
 * such as latency reach the host. The destructor releases the plug-in. peakDecibels and
 * allSamplesFinite check the buffers before and after the render.
 */
#include "tools/render/host/PluginHost.h"

#include "tools/render/host/MessagePump.h"

#include <cmath>
#include <limits>

namespace vantorelli::host
{
namespace
{
    // Long enough for a plug-in's message-thread timers to tick several times.
    constexpr int settleMilliseconds = 150;

    // Longer than any fade or mode switch a parameter change sets off.
    constexpr double preRollSeconds = 0.5;
} // namespace

// Returns early with only an error filled when the path is missing or holds no VST3 type.
LoadedPlugin loadVst3Plugin (const juce::File& bundle, double sampleRate, int blockSize)
{
    LoadedPlugin result;

    if (! bundle.exists())
    {
        result.error = "no plug-in at " + bundle.getFullPathName();
        return result;
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        result.error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return result;
    }

    // Only the first type is used when the bundle holds several.
    result.description = *types.getFirst();
    result.instance = format.createInstanceFromDescription (result.description, sampleRate, blockSize, result.error);

    // A fallback message for when creation fails without giving a reason.
    if (result.instance == nullptr && result.error.isEmpty())
        result.error = "the plug-in in " + bundle.getFullPathName() + " could not be instantiated";

    return result;
}

// One input bus and one output bus, both with the same channel set.
juce::AudioProcessor::BusesLayout makeSymmetricLayout (const juce::AudioChannelSet& channels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);
    return layout;
}

RenderPass::RenderPass (juce::AudioPluginInstance& pluginToRender, const RenderSettings& renderSettings)
    : plugin (pluginToRender), settings (renderSettings)
{
    jassert (settings.blockSize > 0);

    // The offline flag is set before prepareToPlay so that the plug-in prepares in that mode.
    // Pumping afterwards lets messages posted during preparation arrive before any parameter is
    // set.
    plugin.setNonRealtime (settings.offline);
    plugin.prepareToPlay (settings.sampleRate, settings.blockSize);
    pumpMessagesFor (settleMilliseconds);
}

RenderPass::~RenderPass()
{
    plugin.releaseResources();
}

// The pre-roll has sampleRate × 0.5 frames, for example 24000 at 48000 Hz, and the same channel
// count as the audio. The audio is processed in place after it.
int RenderPass::run (juce::AudioBuffer<float>& audio)
{
    jassert (audio.getNumChannels() >= juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()));

    juce::AudioBuffer<float> preRoll (audio.getNumChannels(), juce::roundToInt (settings.sampleRate * preRollSeconds));
    preRoll.clear();
    process (preRoll);
    pumpMessagesFor (settleMilliseconds);

    process (audio);
    pumpMessagesFor (settleMilliseconds);
    return plugin.getLatencySamples();
}

void RenderPass::process (juce::AudioBuffer<float>& audio)
{
    // Blocks of blockSize frames, with a shorter last one: 96000 frames at 512 give 187 full
    // blocks and one of 256.
    for (int start = 0; start < audio.getNumSamples(); start += settings.blockSize)
    {
        const auto length = juce::jmin (settings.blockSize, audio.getNumSamples() - start);
        // The block refers to the audio's own memory from start onward, so the plug-in writes
        // straight into the caller's buffer.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);

        // Cleared for each block, so no MIDI from one block reaches the next.
        midi.clear();

        if (settings.hostBypass)
            plugin.processBlockBypassed (block, midi);
        else
            plugin.processBlock (block, midi);

        dispatchPendingMessages();
    }
}

// Takes the largest magnitude over all channels and converts it to dB. A peak of 0.5 gives
// 20·log10(0.5) ≈ -6.02 dB, and silence gives minus infinity.
double peakDecibels (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        peak = juce::jmax (peak, audio.getMagnitude (channel, 0, audio.getNumSamples()));

    if (peak <= 0.0f)
        return -std::numeric_limits<double>::infinity();

    return 20.0 * std::log10 (static_cast<double> (peak));
}

// Stops at the first NaN or infinity.
bool allSamplesFinite (const juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (channel, i)))
                return false;

    return true;
}
} // namespace vantorelli::host
