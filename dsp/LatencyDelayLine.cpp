#include "dsp/LatencyDelayLine.h"

namespace vantorelli
{
void LatencyDelayLine::setSize (int numChannels, int lengthInSamples)
{
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != lengthInSamples)
        buffer.setSize (numChannels, lengthInSamples);

    buffer.clear();
    writePosition = 0;
}

void LatencyDelayLine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output,
                                int numInputChannels, int delaySamples) noexcept
{
    const int length = buffer.getNumSamples();
    if (length <= 0)
    {
        if (output != nullptr && ! output->hasBeenCleared())
            output->clear();
        return;
    }

    const int delay = juce::jlimit (0, length - 1, delaySamples);
    const int ringChannels = buffer.getNumChannels();
    const int copied = juce::jmin (ringChannels, input.getNumChannels(), numInputChannels);
    const int outputChannels = output != nullptr ? output->getNumChannels() : 0;
    const int numSamples = input.getNumSamples();

    for (int j = 0; j < numSamples; ++j)
    {
        // delay <= length - 1, so the sum stays non-negative and the index never underflows
        const int readPosition = (writePosition + length - delay) % length;

        for (int k = 0; k < ringChannels; ++k)
        {
            auto* ring = buffer.getWritePointer (k);
            ring[writePosition] = k < copied ? input.getSample (k, j) : 0.0f;

            if (k < outputChannels)
                output->getWritePointer (k)[j] = ring[readPosition];
        }

        if (++writePosition >= length)
            writePosition = 0;
    }

    if (output != nullptr && ! output->hasBeenCleared())
        for (int k = copied; k < outputChannels; ++k)
            output->clear (k, 0, output->getNumSamples());
}
} // namespace vantorelli
