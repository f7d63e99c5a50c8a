#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace vantorelli::host
{
struct AudioClip
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// Reads a whole WAV file. Fails with a message naming the file.
juce::Result readWavFile (const juce::File& file, AudioClip& clip);

// Writes 32-bit float WAV, so levels above full scale survive the round trip. Replaces the file.
juce::Result writeWavFile (const juce::File& file, const AudioClip& clip);
} // namespace vantorelli::host
