#pragma once

#include "dsp/ChainMath.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace vantorelli::test
{
// A processor driven the way a host drives it: layout, rate and block size, then prepareToPlay.
class HostedProcessor
{
public:
    explicit HostedProcessor (int numChannels = 2)
        : processor (std::make_unique<VantorelliAudioProcessor>())
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
    }

    void prepare (double rate, int blockSize)
    {
        processor->setRateAndBufferSizeDetails (rate, blockSize);
        processor->prepareToPlay (rate, blockSize);
    }

    // Plain value: dB, Hz, percent, or the index of a choice.
    void set (const char* id, float value)
    {
        auto* p = processor->parameters.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    int channels() const { return processor->getTotalNumOutputChannels(); }
    SignalChain& chain() { return processor->getSignalChain(); }
    VantorelliAudioProcessor& operator*() { return *processor; }
    VantorelliAudioProcessor* operator->() { return processor.get(); }

private:
    std::unique_ptr<VantorelliAudioProcessor> processor;
};

// Settings under which the chain passes a modest signal through unchanged on ZERO.
inline void makeTransparent (HostedProcessor& host)
{
    host.set ("Drive", 0.0f);
    host.set ("Ceiling", 0.0f);
    host.set ("Oversampling", 0.0f);
    host.set ("ClipMode", 0.0f);
}

inline float sine (int i, double frequency, double rate, float amplitude)
{
    return amplitude * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
}

// Fills every channel with f(absolute sample index, channel).
template <typename Generator>
void fill (juce::AudioBuffer<float>& buffer, int startIndex, Generator&& f)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, f (startIndex + i, ch));
}

// Runs a generated signal through the processor in blocks and returns the output of each channel.
template <typename Generator>
std::vector<std::vector<float>> run (HostedProcessor& host, int totalSamples, int blockSize, Generator&& f)
{
    const int c = host.channels();
    std::vector<std::vector<float>> out ((size_t) c);
    juce::AudioBuffer<float> buffer (c, blockSize);
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        const int n = std::min (blockSize, totalSamples - start);
        buffer.setSize (c, n, false, false, true);
        fill (buffer, start, f);
        host.process (buffer);
        for (int ch = 0; ch < c; ++ch)
            out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + n);
    }
    return out;
}

// Counts the latency changes the processor announces to its host.
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};
} // namespace vantorelli::test
