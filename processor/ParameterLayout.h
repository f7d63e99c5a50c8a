#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Knob-position mappings of the four parameters whose travel is not linear. Each takes
// (range start, range end, value) as JUCE's remapping functions do and ignores the first two.
namespace vantorelli
{
float ceilingRangeFrom0To1 (float start, float end, float x);
float ceilingRangeTo0To1 (float start, float end, float v);
float midSideRangeFrom0To1 (float start, float end, float x);
float midSideRangeTo0To1 (float start, float end, float v);
float hpfRangeFrom0To1 (float start, float end, float x);
float hpfRangeTo0To1 (float start, float end, float v);
float lpfRangeFrom0To1 (float start, float end, float x);
float lpfRangeTo0To1 (float start, float end, float v);

juce::NormalisableRange<float> makeCeilingRange();
juce::NormalisableRange<float> makeMidSideRange();
juce::NormalisableRange<float> makeHpfRange();
juce::NormalisableRange<float> makeLpfRange();

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace vantorelli
