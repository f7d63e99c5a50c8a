/*
 * Turns a typed ID=VALUE into a parameter change on a hosted plug-in. findParameterById finds the
 * parameter by comparing each hosted ID with the number derived from the string ID.
 * resolveParameterValue sends parameters with two or more discrete steps to the step resolver and
 * all others to the continuous one. setParameterFromText runs the lookup and the resolving, then
 * sets the value inside a change gesture. Nothing is set when either the lookup or the resolving
 * fails.
 */
#include "tools/render/host/ParameterAssignment.h"

namespace vantorelli::host
{
namespace
{
    // The longest text asked of getText and getName.
    constexpr int maximumTextLength = 1024;

    // IDs are compared only through this number, so the string must match the plug-in's ID as the
    // hash sees it.
    juce::String vst3IdForStringId (const juce::String& id)
    {
        // The wrapper's hash, with the top bit cleared for hosts that mishandle negative IDs.
        const auto hash = static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu;
        return juce::String (hash);
    }

    // Step k of n has the normalised value k/(n-1); with 3 steps these are 0, 0.5 and 1. Texts are
    // tried first and the lowest step that matches wins, so a choice whose text is "1" matches as
    // text before it could be read as an index. An index is tried only after all texts fail. At
    // most 6 digits are allowed, and there is no sign, so the index is never negative and fits in
    // int.
    juce::Result resolveSteppedValue (const juce::AudioProcessorParameter& parameter,
                                      const juce::String& text,
                                      float& normalisedValue)
    {
        const auto numSteps = parameter.getNumSteps();
        // The caller sends only parameters with at least 2 steps here, so numSteps - 1 is never
        // zero.
        const auto valueOfStep = [numSteps] (int step) { return static_cast<float> (step) / static_cast<float> (numSteps - 1); };

        juce::StringArray stepTexts;

        for (int step = 0; step < numSteps; ++step)
        {
            stepTexts.add (parameter.getText (valueOfStep (step), maximumTextLength));

            if (stepTexts[step].equalsIgnoreCase (text))
            {
                normalisedValue = valueOfStep (step);
                return juce::Result::ok();
            }
        }

        if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 6)
        {
            const auto step = text.getIntValue();

            if (step < numSteps)
            {
                normalisedValue = valueOfStep (step);
                return juce::Result::ok();
            }
        }

        // On this path the loop has run through every step, so stepTexts holds all of them for the
        // message.
        return juce::Result::fail ("takes one of " + stepTexts.joinIntoString (", ")
                                   + ", or an index from 0 to " + juce::String (numSteps - 1) + ", not '" + text + "'");
    }

    // The texts shown at normalised 0 and 1 are accepted even without a digit. A parameter that
    // shows "Off" at its lowest value takes "off" in any case.
    juce::Result resolveContinuousValue (const juce::AudioProcessorParameter& parameter,
                                         const juce::String& text,
                                         float& normalisedValue)
    {
        const auto lowestText = parameter.getText (0.0f, maximumTextLength);
        const auto highestText = parameter.getText (1.0f, maximumTextLength);
        const auto isRangeEndText = text.equalsIgnoreCase (lowestText) || text.equalsIgnoreCase (highestText);

        if (! text.containsAnyOf ("0123456789") && ! isRangeEndText)
            return juce::Result::fail ("takes a number, optionally with a unit, not '" + text + "'");

        // Whatever the plug-in's parser returns is limited to the 0 to 1 range.
        normalisedValue = juce::jlimit (0.0f, 1.0f, parameter.getValueForText (text));
        return juce::Result::ok();
    }
} // namespace

// A linear search over the parameters; only hosted parameters carry an ID, and the first match is
// returned.
juce::AudioProcessorParameter* findParameterById (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    const auto hostId = vst3IdForStringId (id);

    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostId)
                return parameter;

    return nullptr;
}

juce::Result resolveParameterValue (const juce::AudioProcessorParameter& parameter,
                                    const juce::String& text,
                                    float& normalisedValue)
{
    const auto trimmed = text.trim();

    // A discrete parameter with fewer than 2 steps is resolved as continuous.
    if (parameter.isDiscrete() && parameter.getNumSteps() >= 2)
        return resolveSteppedValue (parameter, trimmed, normalisedValue);

    return resolveContinuousValue (parameter, trimmed, normalisedValue);
}

juce::Result setParameterFromText (juce::AudioPluginInstance& plugin, const juce::String& id, const juce::String& text)
{
    auto* parameter = findParameterById (plugin, id);

    if (parameter == nullptr)
        return juce::Result::fail ("the plug-in has no parameter with the ID '" + id + "'");

    float value = 0.0f;
    const auto resolved = resolveParameterValue (*parameter, text, value);

    if (resolved.failed())
        return juce::Result::fail (id + " (" + parameter->getName (maximumTextLength) + ") " + resolved.getErrorMessage());

    // The gesture brackets the change as a user edit would, so the plug-in sees a begin, a value
    // and an end.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
    return juce::Result::ok();
}
} // namespace vantorelli::host
