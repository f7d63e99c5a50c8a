#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantorelli
{
// The host-bypass path: a ring that every processed block is written into, so that when the host
// bypasses the plug-in it can hand back the input delayed by the reported latency, continuous
// with what came before.
class LatencyDelayLine
{
public:
    // Allocates; only when the channel count or length changes. Clears and rewinds in any case.
    void setSize (int numChannels, int lengthInSamples);

    int getNumChannels() const noexcept { return buffer.getNumChannels(); }
    int getLength() const noexcept { return buffer.getNumSamples(); }

    // Writes the input block into the ring; with an output, also writes the ring delayed by
    // delaySamples into it (read after the write, so a delay of 0 passes the input through).
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output,
                  int numInputChannels, int delaySamples) noexcept;

    void clear() noexcept { buffer.clear(); }
    void setWritePosition (int position) noexcept { writePosition = position; }
    int getWritePosition() const noexcept { return writePosition; }

private:
    juce::AudioBuffer<float> buffer;
    int writePosition = 0;
};
} // namespace vantorelli
