#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <ostream>

// Values a broken automation lane or controller script may send to any parameter, with the
// normalised value the parameter then holds. Run against the processor (unit tests) and against
// the built VST3 (hosting tests).
namespace vantorelli::test
{
struct HostValueCase
{
    const char* name;
    float sent;     // normalised value the host sends
    float expected; // normalised value the parameter then holds; NaN: the value it held before
};

inline constexpr float keepsValue = std::numeric_limits<float>::quiet_NaN();

inline const HostValueCase hostValueCases[] {
    { "NaN", std::numeric_limits<float>::quiet_NaN(), keepsValue },
    { "negative NaN", -std::numeric_limits<float>::quiet_NaN(), keepsValue },
    { "plus infinity", std::numeric_limits<float>::infinity(), 1.0f },
    { "minus infinity", -std::numeric_limits<float>::infinity(), 0.0f },
    { "above the range", 2.5f, 1.0f },
    { "below the range", -0.75f, 0.0f },
    { "largest float", std::numeric_limits<float>::max(), 1.0f },
    { "lowest float", std::numeric_limits<float>::lowest(), 0.0f },
};

// A sound value away from the default and the range ends, so that both "kept" and "clamped" show.
inline float soundValueFor (const juce::AudioProcessorParameter& parameter)
{
    const auto steps = parameter.getNumSteps();
    if (steps > 1 && steps < 100)
        return parameter.getDefaultValue() < 0.5f ? 1.0f : 0.0f;

    return parameter.getDefaultValue() < 0.5f ? 0.6f : 0.4f;
}

inline void PrintTo (const HostValueCase& c, std::ostream* os) { *os << c.name; }
} // namespace vantorelli::test
