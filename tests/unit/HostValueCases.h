#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <limits>
#include <ostream>

// Values a broken automation lane or controller script may send to any parameter, with the
// normalised value the parameter then holds. Run against the processor (unit tests) and against
// the built VST3 (hosting tests).
namespace vantorelli::test
{
// What the parameter holds once the value arrived.
enum class HostValueOutcome
{
    keeps,       // the value it held before
    becomes,     // the case's value
    nearestStep  // a switch or choice its step nearest to the value sent (the upper one of two
                 // as near), any other the value sent
};

struct HostValueCase
{
    const char* name;
    float sent; // normalised value the host sends
    HostValueOutcome outcome;
    float value = 0.0f; // for becomes
};

inline const HostValueCase hostValueCases[] {
    { "NaN", std::numeric_limits<float>::quiet_NaN(), HostValueOutcome::keeps },
    { "negative NaN", -std::numeric_limits<float>::quiet_NaN(), HostValueOutcome::keeps },
    { "plus infinity", std::numeric_limits<float>::infinity(), HostValueOutcome::becomes, 1.0f },
    { "minus infinity", -std::numeric_limits<float>::infinity(), HostValueOutcome::becomes, 0.0f },
    { "above the range", 2.5f, HostValueOutcome::becomes, 1.0f },
    { "below the range", -0.75f, HostValueOutcome::becomes, 0.0f },
    { "largest float", std::numeric_limits<float>::max(), HostValueOutcome::becomes, 1.0f },
    { "lowest float", std::numeric_limits<float>::lowest(), HostValueOutcome::becomes, 0.0f },
    // Between the steps of every switch and choice (no step lies half-way to either value).
    { "between steps low", 0.3f, HostValueOutcome::nearestStep },
    { "between steps high", 0.795f, HostValueOutcome::nearestStep },
    // Half-way: VST3 reads a switch (one step) as on there, and Mode half-way between two modes.
    { "exactly half-way", 0.5f, HostValueOutcome::nearestStep },
};

// What the table needs to know of a parameter: how many values it takes if it is a switch or a
// choice (0 for any other), and its default. A host that sees only a parameter's VST3 description
// fills it in from that.
struct ParameterShape
{
    int steps;
    float defaultValue;
};

inline bool isSwitchOrChoice (const juce::AudioProcessorParameter& parameter)
{
    return parameter.isDiscrete() && parameter.getNumSteps() >= 2;
}

inline ParameterShape shapeOf (const juce::AudioProcessorParameter& parameter)
{
    return { isSwitchOrChoice (parameter) ? parameter.getNumSteps() : 0, parameter.getDefaultValue() };
}

// True when the case's value is not one the parameter can hold as sent.
inline bool isRefused (const HostValueCase& c, const ParameterShape& parameter)
{
    if (! (c.sent >= 0.0f && c.sent <= 1.0f))
        return true;

    const auto lastStep = static_cast<float> (parameter.steps - 1);
    return parameter.steps >= 2 && std::round (c.sent * lastStep) / lastStep != c.sent;
}

// The normalised value the parameter should hold after the case's value, given the one before.
inline float expectedValue (const HostValueCase& c, const ParameterShape& parameter, float before)
{
    switch (c.outcome)
    {
        case HostValueOutcome::keeps:
            return before;
        case HostValueOutcome::becomes:
            return c.value;
        case HostValueOutcome::nearestStep:
            break;
    }

    if (parameter.steps < 2)
        return c.sent;

    const auto lastStep = static_cast<float> (parameter.steps - 1);
    return std::round (c.sent * lastStep) / lastStep;
}

inline float expectedValue (const HostValueCase& c, const juce::AudioProcessorParameter& parameter, float before)
{
    return expectedValue (c, shapeOf (parameter), before);
}

// True when the parameter can hold the value only approximately: a continuous one sent a value
// inside its range, which its own mapping rounds on the way in and out.
inline bool heldOnlyApproximately (const HostValueCase& c, const ParameterShape& parameter)
{
    return c.outcome == HostValueOutcome::nearestStep && parameter.steps < 2;
}

inline bool heldOnlyApproximately (const HostValueCase& c, const juce::AudioProcessorParameter& parameter)
{
    return heldOnlyApproximately (c, shapeOf (parameter));
}

// A sound value away from the default and the range ends, so that both "kept" and "clamped" show.
inline float soundValueFor (const ParameterShape& parameter)
{
    if (parameter.steps >= 2)
        return parameter.defaultValue < 0.5f ? 1.0f : 0.0f;

    return parameter.defaultValue < 0.5f ? 0.6f : 0.4f;
}

inline float soundValueFor (const juce::AudioProcessorParameter& parameter)
{
    return soundValueFor (shapeOf (parameter));
}

inline void PrintTo (const HostValueCase& c, std::ostream* os) { *os << c.name; }
} // namespace vantorelli::test
