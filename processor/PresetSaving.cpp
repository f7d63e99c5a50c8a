#include "processor/PresetSaving.h"

#include "platform/ContainedFolder.h"

namespace
{
const char* const invalidNameMessage = "Preset name is invalid.";
const char* const invalidResolvedPathMessage = "Resolved user preset path is invalid.";
const char* const userPrefix = "User/";

// Longest file name, in bytes, that common file systems take. The temporary sibling the save
// writes first has a short name of its own, whatever the preset is called.
constexpr int maxFileNameBytes = 255;
constexpr int maxPresetNameBytes = maxFileNameBytes - 4; // 4 for ".nvx"

PresetSaveResult failure (int code, const juce::String& message) { return { code, message }; }

juce::String withoutTrailingDotsAndSpaces (juce::String name)
{
    while (name.isNotEmpty() && (name.getLastCharacter() == ' ' || name.getLastCharacter() == '.'))
        name = name.dropLastCharacters (1);

    return name.trim();
}

bool isUnusableName (const juce::String& name)
{
    return name.isEmpty() || name == "." || name == "..";
}

// Names Windows reserves for devices, whatever follows the first dot.
bool isReservedDeviceName (const juce::String& name)
{
    const auto device = name.upToFirstOccurrenceOf (".", false, false).toUpperCase();

    if (device == "CON" || device == "PRN" || device == "AUX" || device == "NUL")
        return true;

    return device.length() == 4
        && (device.startsWith ("COM") || device.startsWith ("LPT"))
        && device[3] >= '1' && device[3] <= '9';
}
} // namespace

juce::String sanitisePresetName (const juce::String& name, juce::String& error)
{
    error = {};

    const auto fail = [&error]
    {
        error = invalidNameMessage;
        return juce::String();
    };

    auto result = name.trim();
    if (result.endsWithIgnoreCase (".nvx"))
        result = result.dropLastCharacters (4).trim();

    juce::String cleaned;
    for (auto c : result)
        cleaned += (c < 32 || juce::String ("\"*/:<>?\\|").containsChar (c)) ? static_cast<juce::juce_wchar> (' ') : c;

    result = cleaned.trim();
    while (result.contains ("  "))
        result = result.replace ("  ", " ");

    result = withoutTrailingDotsAndSpaces (result.trim());
    if (isUnusableName (result))
        return fail();

    if (result.length() > maxPresetNameLength)
    {
        result = withoutTrailingDotsAndSpaces (result.substring (0, maxPresetNameLength).trimEnd());
        if (isUnusableName (result))
            return fail();
    }

    if (isReservedDeviceName (result))
        return fail();

    // The save refuses any key holding "..", and the file system any name longer than it holds.
    if (result.contains ("..") || static_cast<int> (result.getNumBytesAsUTF8()) > maxPresetNameBytes)
        return fail();

    return result;
}

PresetSaveResult saveUserPreset (PresetLibrary& library, const juce::String& name, juce::String& key)
{
    key = {};

    juce::String error;
    const auto cleaned = sanitisePresetName (name, error);
    if (cleaned.isEmpty())
        return failure (1, error.isNotEmpty() ? error : juce::String (invalidNameMessage));

    const auto candidate = userPrefix + cleaned;
    const auto result = saveUserPresetAtPath (library, candidate);
    if (result.code != 0)
        return result;

    key = candidate;
    return {};
}

PresetSaveResult saveUserPresetAtPath (PresetLibrary& library, const juce::String& keyToSave)
{
    auto key = PresetLibrary::normalisePresetKey (keyToSave);

    if (! key.containsChar ('/'))
        key = userPrefix + key;

    if (! key.startsWithIgnoreCase (userPrefix))
        return failure (1, "Preset must live under User/.");

    if (key.startsWithChar ('/') || key.contains ("..") || key.containsChar (':'))
        return failure (1, "Preset path contains invalid characters.");

    // The folder on disk is spelled "User": on a case-sensitive file system "user/X" would
    // otherwise name a different folder and fail the containment test below.
    key = userPrefix + key.substring (5);

    if (! library.hasUsableRoot() || key.endsWithChar ('/'))
        return failure (1, invalidResolvedPathMessage);

    const auto file = library.getRootFolder().getChildFile (key + ".nvx");
    if (file.getFullPathName().isEmpty() || ! file.isAChildOf (library.getUserFolder()))
        return failure (1, invalidResolvedPathMessage);

    return writePresetFile (library, file);
}

PresetSaveResult writePresetFile (PresetLibrary& library, const juce::File& file)
{
    // The folder must really lie inside "User": a linked "User" or subfolder leading anywhere
    // else would take the save (or the folders it creates) with it. The folder is opened once,
    // links refused on the way, and the file is written inside that very folder.
    const auto parent = file.getParentDirectory();
    if (! (parent == library.getUserFolder() || parent.isAChildOf (library.getUserFolder())))
        return failure (1, invalidResolvedPathMessage);

    const auto folder = library.openFolderOf (file, true);
    if (folder == nullptr)
        return failure (2, "Failed to create preset parent directory.");

    auto* state = library.getValueTreeState();
    if (state == nullptr)
        return failure (7, "Could not serialise preset state.");

    auto copy = state->copyState();
    copy.removeProperty ("isStateA", nullptr);

    const auto xml = copy.createXml();
    if (xml == nullptr)
        return failure (7, "Could not serialise preset state.");

    juce::MemoryOutputStream text;
    xml->writeTo (text);

    using norvix::platform::WriteResult;
    switch (folder->writeFile (file.getFileName(), text.getData(), text.getDataSize()))
    {
        case WriteResult::ok:                return {};
        case WriteResult::folderUnavailable: return failure (2, "Failed to create preset parent directory.");
        case WriteResult::accessDenied:      return failure (3, "Write access denied for preset target.");
        case WriteResult::folderBusy: // no temporary file could be made there either
        case WriteResult::openFailed:        return failure (4, "Failed to open temporary preset file.");
        case WriteResult::writeFailed:       return failure (5, "Failed while writing temporary preset file.");
        case WriteResult::replaceFailed:     break;
    }

    // A folder in the preset's place, among others, is never replaced.
    return failure (6, "Failed to replace preset target with temporary file.");
}
