#include "ui/rescale/RescaleSettings.h"

#include "platform/AtomicFileWriter.h"
#include "platform/Platform.h"
#include "platform/SafeXml.h"

#include <algorithm>

namespace nvxRescale
{
namespace
{
// The settings file holds one short value; anything larger was not written by the plug-in.
constexpr size_t maxSettingsBytes = 4096;

// The document the plug-in writes, read strictly through the safe XML reader (plain UTF-8 or
// UTF-16 text, a byte order mark allowed, no declarations and nothing its parser hangs on): a
// PROPERTIES root and a VALUE named "percent" whose text is exactly one of the table's sizes.
int parsePercent (const juce::MemoryBlock& bytes)
{
    const auto xml = vantorelli::parseXmlText (vantorelli::textFromFileData (bytes));
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        return defaultPercent;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
    {
        if (value->getStringAttribute ("name") != "percent")
            continue;

        const auto stored = value->getStringAttribute ("val").trim();
        for (const auto percent : scaleTable)
            if (stored == juce::String (percent))
                return percent;

        return defaultPercent;
    }

    return defaultPercent;
}
} // namespace

bool isInScaleTable (int percent) noexcept
{
    return std::find (scaleTable.begin(), scaleTable.end(), percent) != scaleTable.end();
}

juce::File getSettingsFile (const juce::String& settingsName)
{
    const auto folder = norvix::platform::getMakerFolder();
    if (folder == juce::File())
        return {};

    return folder.getChildFile (settingsName + ".settings");
}

int readSavedPercent (const juce::File& settingsFile)
{
    juce::MemoryBlock bytes;
    if (norvix::platform::readRegularFile (settingsFile, maxSettingsBytes, bytes) != norvix::platform::ReadResult::ok)
        return defaultPercent;

    return parsePercent (bytes);
}

bool writeSavedPercent (const juce::File& settingsFile, int percent)
{
    if (settingsFile == juce::File())
        return false;

    juce::XmlElement root ("PROPERTIES");
    auto* value = root.createNewChildElement ("VALUE");
    value->setAttribute ("name", "percent");
    value->setAttribute ("val", percent);

    const auto text = root.toString();
    return norvix::platform::AtomicFileWriter::write (settingsFile, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace nvxRescale
