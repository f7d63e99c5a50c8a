#include "processor/PresetFiles.h"

#include <cmath>
#include <map>

namespace vantorelli
{
namespace
{
    const juce::Identifier paramType { "PARAM" };
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

    juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        return id.isEmpty() ? nullptr : state.getParameter (id);
    }
} // namespace

bool parseStrictNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    while (isDigit (*p)) { ++p; ++digits; }

    if (*p == '.')
    {
        ++p;
        while (isDigit (*p)) { ++p; ++digits; }
    }

    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (isDigit (*p)) { ++p; ++exponentDigits; }

        if (exponentDigits == 0)
            return false;
    }

    if (! p.isEmpty())
        return false;

    const auto parsed = trimmed.getDoubleValue();
    if (! std::isfinite (parsed))
        return false;

    value = parsed;
    return true;
}

bool validatePresetXml (const juce::XmlElement& root,
                        juce::AudioProcessorValueTreeState& state,
                        const juce::StringArray& legacyIds)
{
    if (! root.getTagName().equalsIgnoreCase (state.state.getType().toString()))
        return false;

    std::map<juce::String, double> seen;

    for (auto* param : root.getChildIterator())
    {
        if (! param->getTagName().equalsIgnoreCase (paramType.toString()))
            return false;

        if (param->getNumChildElements() > 0
            || ! param->hasAttribute (idProperty.toString())
            || ! param->hasAttribute (valueProperty.toString()))
            return false;

        const auto id = param->getStringAttribute (idProperty.toString());
        if (id.isEmpty() || (findParameter (state, id) == nullptr && ! legacyIds.contains (id)))
            return false;

        double value = 0.0;
        if (! parseStrictNumber (param->getStringAttribute (valueProperty.toString()), value))
            return false;

        const auto [it, inserted] = seen.emplace (id, value);
        if (! inserted && it->second != value)
            return false;
    }

    return true;
}

void normaliseParameterXmlTags (juce::XmlElement& root, juce::AudioProcessorValueTreeState& state)
{
    root.setTagName (state.state.getType().toString());

    for (auto* param : root.getChildIterator())
        if (param->getTagName().equalsIgnoreCase (paramType.toString()))
            param->setTagName (paramType.toString());
}

bool sanitiseStateTree (juce::ValueTree& tree,
                        juce::AudioProcessorValueTreeState& state,
                        const juce::StringArray& excludedIds)
{
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return false;

    // Rebuilt rather than edited in place, so dropping many repeated PARAMs stays linear.
    juce::ValueTree result (tree.getType());
    result.copyPropertiesFrom (tree, nullptr);

    juce::StringArray seen;

    for (const auto& child : tree)
    {
        if (! child.hasType (paramType))
        {
            result.appendChild (child.createCopy(), nullptr);
            continue;
        }

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = findParameter (state, id);

        if (parameter == nullptr || excludedIds.contains (id) || seen.contains (id))
            continue;

        double value = 0.0;
        if (! parseStrictNumber (child.getProperty (valueProperty).toString(), value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        const auto clamped = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), value);
        const auto snapped = range.snapToLegalValue (static_cast<float> (clamped));

        auto copy = child.createCopy();
        copy.setProperty (valueProperty, static_cast<double> (snapped), nullptr);
        result.appendChild (copy, nullptr);
        seen.add (id);
    }

    for (auto* p : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto id = ranged->getParameterID();
        if (excludedIds.contains (id) || seen.contains (id))
            continue;

        const auto& range = ranged->getNormalisableRange();
        const auto normalised = juce::jlimit (0.0f, 1.0f, ranged->getDefaultValue());
        setParamValue (result, id, static_cast<double> (range.snapToLegalValue (range.convertFrom0to1 (normalised))));
    }

    tree = result;
    return true;
}

void setParamValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    for (auto child : tree)
    {
        if (child.getProperty (idProperty).toString() == id)
        {
            child.setProperty (valueProperty, value, nullptr);
            return;
        }
    }

    juce::ValueTree param (paramType);
    param.setProperty (idProperty, id, nullptr);
    param.setProperty (valueProperty, value, nullptr);
    tree.appendChild (param, nullptr);
}
} // namespace vantorelli
