/*
 * Checks and normalises parameter XML and value trees for preset files and the host state reader.
 * parseStrictNumber accepts a narrow decimal syntax and converts it with std::from_chars,
 * independent of the locale. The preset loader runs validatePresetXml on the parsed XML, then
 * normaliseParameterXmlTags, converts the XML to a tree and finally runs sanitiseStateTree. The
 * last step rebuilds the tree with clamped, snapped values and defaults for absent parameters.
 * setParamValue edits or appends one PARAM child, and sanitiseStateTree uses it to add those
 * defaults.
 */
#include "processor/PresetFiles.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string>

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
        // An empty id is refused before any lookup.
        return id.isEmpty() ? nullptr : state.getParameter (id);
    }
} // namespace

bool parseStrictNumber (const juce::String& text, double& value)
{
    const auto trimmed = text.trim();
    auto p = trimmed.getCharPointer();

    // The sign is recorded before it is skipped, so an underflow can still return -0.0.
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;

    // The power of ten of the first non-zero digit, to tell an overflow from an underflow.
    constexpr juce::int64 exponentLimit = 1000000000;
    juce::int64 leadingPower = 0;
    bool seenNonZero = false;
    int digits = 0, integerDigits = 0;

    // leadingPower follows the first non-zero digit. For "123" the 1 sets 0 and each later integer
    // digit adds one, giving 2. For "0.005" the 5 is the third digit with one integer digit,
    // giving -(3 - 1 + 1) = -3.
    const auto takeDigit = [&] (bool fraction)
    {
        if (! seenNonZero && *p != '0')
        {
            seenNonZero = true;
            leadingPower = fraction ? -(digits - integerDigits + 1) : 0;
        }
        else if (seenNonZero && ! fraction)
        {
            ++leadingPower;
        }
        ++p;
        ++digits;
    };

    while (isDigit (*p))
        takeDigit (false);

    integerDigits = digits;

    if (*p == '.')
    {
        ++p;
        while (isDigit (*p))
            takeDigit (true);
    }

    // A bare "." or "e5" has no digit and is refused; ".5" and "5." are accepted.
    if (digits == 0)
        return false;

    juce::int64 exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '+' || *p == '-')
            ++p;

        int exponentDigits = 0;
        while (isDigit (*p))
        {
            exponent = juce::jmin (exponentLimit, exponent * 10 + (p.getAndAdvance() - '0'));
            ++exponentDigits;
        }

        if (exponentDigits == 0)
            return false;

        if (negativeExponent)
            exponent = -exponent;
    }

    // Any leftover character refuses the text, so "1.0dB", "1,5", "inf" and "nan" all fail.
    if (! p.isEmpty())
        return false;

    // The syntax above is a subset of what from_chars reads, which ignores the locale and, unlike
    // JUCE's own reader, never lets a long exponent overflow.
    const auto utf8 = trimmed.toStdString();
    // from_chars rejects a leading '+' but accepts '-', so only '+' is skipped. The text is
    // non-empty here because it has a digit.
    const auto* begin = utf8.data() + (utf8[0] == '+' ? 1 : 0);
    double parsed = 0.0;
    const auto [end, error] = std::from_chars (begin, utf8.data() + utf8.size(), parsed);

    if (error == std::errc::result_out_of_range)
    {
        // Too small to hold is zero; too large to hold is refused.
        if (! seenNonZero || leadingPower + exponent >= 0)
            return false;

        parsed = negative ? -0.0 : 0.0;
    }
    else if (error != std::errc() || end != utf8.data() + utf8.size())
    {
        return false;
    }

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

    // The same id may appear again only with the identical value: two "Drive" entries of 3 pass,
    // while 3 and 4 fail.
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
        // Legacy ids pass even though no parameter carries them.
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
    // validatePresetXml has already made every child a PARAM in some letter case, so this leaves
    // every tag exact.
    root.setTagName (state.state.getType().toString());

    for (auto* param : root.getChildIterator())
        if (param->getTagName().equalsIgnoreCase (paramType.toString()))
            param->setTagName (paramType.toString());
}

bool sanitiseStateTree (juce::ValueTree& tree,
                        juce::AudioProcessorValueTreeState& state,
                        const juce::StringArray& excludedIds)
{
    // The type is compared exactly, which is why tags are normalised first.
    if (! tree.isValid() || tree.getType() != state.state.getType())
        return false;

    // Rebuilt rather than edited in place, so dropping many repeated PARAMs stays linear. Only
    // what the parameters define is carried over: attributes and elements of any other kind
    // would otherwise live on in every later save.
    juce::ValueTree result (tree.getType());

    juce::StringArray seen;

    for (const auto& child : tree)
    {
        // Other elements, unknown or excluded ids and later repeats are dropped silently, so the
        // first occurrence wins. An unreadable value fails the whole tree instead.
        if (! child.hasType (paramType))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = findParameter (state, id);

        if (parameter == nullptr || excludedIds.contains (id) || seen.contains (id))
            continue;

        double value = 0.0;
        if (! parseStrictNumber (child.getProperty (valueProperty).toString(), value))
            return false;

        const auto& range = parameter->getNormalisableRange();
        // Clamped in the plain range, then snapped to its step: with range 0 to 10 and step 0.5,
        // 12.3 becomes 10 and 3.3 becomes 3.5.
        const auto clamped = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), value);
        const auto snapped = range.snapToLegalValue (static_cast<float> (clamped));

        juce::ValueTree param (paramType);
        param.setProperty (idProperty, id, nullptr);
        param.setProperty (valueProperty, static_cast<double> (snapped), nullptr);
        result.appendChild (param, nullptr);
        seen.add (id);
    }

    // Every parameter neither excluded nor already present gets its default. getDefaultValue is
    // normalised, so it is clamped to 0..1, converted to the plain range and snapped.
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

    // The caller's tree is replaced only here, on success, so a failure leaves it untouched.
    tree = result;
    return true;
}

void setParamValue (juce::ValueTree& tree, const juce::String& id, double value)
{
    // Matches on "id" alone, whatever the child's type; later children with the same id keep their
    // values.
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
