/*
 * Keeps a per-channel ring of past input for the host-bypass path. setSize shapes and clears the
 * ring. process writes each block in at writePosition and, when given an output, reads back the
 * samples that lie delay samples behind. Both paths advance the shared writePosition by the block
 * length, so consecutive blocks stay continuous.
 */
#include "dsp/LatencyDelayLine.h"

namespace vantorelli
{
void LatencyDelayLine::setSize (int numChannels, int lengthInSamples)
{
    // Reallocates only when the shape changes; the clear below runs every time.
    if (buffer.getNumChannels() != numChannels || buffer.getNumSamples() != lengthInSamples)
        buffer.setSize (numChannels, lengthInSamples);

    buffer.clear();
    writePosition = 0;
}

void LatencyDelayLine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output,
                                int numInputChannels, int delaySamples) noexcept
{
    const int length = buffer.getNumSamples();
    // An empty ring has nothing to delay: the output becomes silence and writePosition is left
    // alone.
    if (length <= 0)
    {
        if (output != nullptr && ! output->hasBeenCleared())
            output->clear();
        return;
    }

    // Example: with a length of 1024, a delay of 2000 is held at 1023.
    const int delay = juce::jlimit (0, length - 1, delaySamples);
    const int ringChannels = buffer.getNumChannels();
    // Ring channels at or past copied are filled with zeros.
    const int copied = juce::jmin (ringChannels, input.getNumChannels(), numInputChannels);
    const int outputChannels = output != nullptr ? output->getNumChannels() : 0;
    const int numSamples = input.getNumSamples();

    if (output == nullptr)
    {
        // Writing only: straight copies up to each wrap of the ring.
        for (int k = 0; k < ringChannels; ++k)
        {
            auto* ring = buffer.getWritePointer (k);
            const float* in = k < copied ? input.getReadPointer (k) : nullptr;
            for (int j = 0, position = writePosition; j < numSamples;)
            {
                // Example: length 8, writePosition 6 and 5 samples give a run of 2 to the end,
                // then a run of 3 from 0.
                const int run = std::min (numSamples - j, length - position);
                if (in != nullptr)
                    std::copy (in + j, in + j + run, ring + position);
                else
                    std::fill (ring + position, ring + position + run, 0.0f);
                j += run;
                position = position + run == length ? 0 : position + run;
            }
        }
        // The sum is widened before the modulo so that it cannot overflow int.
        writePosition = static_cast<int> ((writePosition + static_cast<juce::int64> (numSamples)) % length);
        return;
    }

    // Channels are independent, so each runs through the ring on its own; the input sample is read
    // before the output is written, so input and output may be the same buffer.
    for (int k = 0; k < ringChannels; ++k)
    {
        auto* ring = buffer.getWritePointer (k);
        const float* in = k < copied ? input.getReadPointer (k) : nullptr;
        float* out = k < outputChannels ? output->getWritePointer (k) : nullptr;
        // Every channel starts from the same writePosition, which is advanced once after all
        // channels are done.
        int position = writePosition;

        for (int j = 0; j < numSamples; ++j)
        {
            // delay <= length - 1, so the read position never underflows
            int readPosition = position - delay;
            if (readPosition < 0)
                readPosition += length;

            ring[position] = in != nullptr ? in[j] : 0.0f;
            if (out != nullptr)
                out[j] = ring[readPosition];

            if (++position == length)
                position = 0;
        }
    }

    writePosition = static_cast<int> ((writePosition + static_cast<juce::int64> (numSamples)) % length);

    // Output channels from copied upward had no input, so they are set to silence here. This
    // includes channels past the ring's channel count, which the loop never touches.
    if (output != nullptr && ! output->hasBeenCleared())
        for (int k = copied; k < outputChannels; ++k)
            output->clear (k, 0, output->getNumSamples());
}
} // namespace vantorelli
