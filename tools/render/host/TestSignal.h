#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vantorelli::host
{
// The built-in programme: at 120 BPM, a kick-like thump on every beat under a four-note sine chord
// struck every two beats and decaying, the chord's notes spread across the stereo field. Peaks
// stay below full scale. Always the same samples for the same arguments. One channel gives the
// mono sum; channels beyond two repeat it.
juce::AudioBuffer<float> makeTestSignal (double sampleRate, int numChannels, int numSamples);
} // namespace vantorelli::host
