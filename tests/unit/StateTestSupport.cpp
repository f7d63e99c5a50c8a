/*
 * Provides the state test helpers: a scoped redirect of the application-data folder and
 * conversions between real and normalised parameter values. It also offers snapshots and range
 * checks over the whole parameter set. Finally it builds preset XML text, converts it to JUCE's
 * binary XML blob and parses a blob back into a ValueTree for lookup by id.
 */
#include "tests/unit/StateTestSupport.h"

#include "platform/Platform.h"
#include "tests/unit/TestSupport.h"

#include <cmath>
#include <limits>

namespace vantorelli::test
{
// Each instance takes a child of the temporary user folder that does not yet exist, so successive
// fixtures do not share a folder.
ScopedAppDataFolder::ScopedAppDataFolder (bool freshInstall)
    : folder (TemporaryUserFolder::get().getNonexistentChildFile ("appdata", ""))
{
    folder.createDirectory();
    norvix::platform::setApplicationDataFolderOverride (folder);

    // Resets the record of the factory install so the next preset library installs into the new
    // folder again.
    if (freshInstall)
        PresetLibrary::resetFactoryInstallForTesting();
}

ScopedAppDataFolder::~ScopedAppDataFolder()
{
    // The override is pointed back at the temporary user folder itself, not at any earlier
    // override, before the folder is deleted.
    norvix::platform::setApplicationDataFolderOverride (TemporaryUserFolder::get());
    folder.deleteRecursively();
}

float realValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* p = state.getParameter (id);
    // Reads the parameter's normalised value and maps it through the parameter's own range.
    return p->convertFrom0to1 (p->getValue());
}

void setRealValue (juce::AudioProcessorValueTreeState& state, const char* id, float value)
{
    auto* p = state.getParameter (id);
    // Goes through setValueNotifyingHost, so the parameter's listeners see the change as they
    // would see a host edit.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

std::map<juce::String, float> snapshot (juce::AudioProcessorValueTreeState& state)
{
    std::map<juce::String, float> values;
    for (auto* p : state.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());

    return values;
}

bool parametersAreValid (juce::AudioProcessorValueTreeState& state)
{
    for (auto* p : state.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;

        const auto normalised = ranged->getValue();
        const auto& range = ranged->getNormalisableRange();
        const auto value = range.convertFrom0to1 (normalised);

        // Both the normalised value (0..1) and the real value (the range's start to end) must be
        // finite and inside their bounds.
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f
            || ! std::isfinite (value) || value < range.start || value > range.end)
            return false;
    }

    return true;
}

juce::String presetXml (Params params, const char* rootTag, const char* paramTag)
{
    // Writes an XML declaration, the root element, one element per pair with id and value
    // attributes, and the closing tag.
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<");
    text << rootTag << ">\n";
    for (const auto& [id, value] : params)
        text << "  <" << paramTag << " id=\"" << id << "\" value=\"" << value << "\"/>\n";

    text << "</" << rootTag << ">\n";
    return text;
}

juce::MemoryBlock binaryXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    // When the text does not parse, the block stays empty.
    if (auto xml = juce::XmlDocument::parse (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);

    return block;
}

juce::ValueTree treeOfBlob (const juce::MemoryBlock& blob)
{
    // An empty or non-binary-XML blob yields an invalid tree, on which paramInTree returns NaN.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize())))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

float paramInTree (const juce::ValueTree& tree, const char* id)
{
    const auto param = tree.getChildWithProperty ("id", juce::String (id));
    return param.isValid() ? static_cast<float> (param.getProperty ("value")) : std::numeric_limits<float>::quiet_NaN();
}
} // namespace vantorelli::test
