/*
 * Holds the preset bar rules that need no window: turning keys into a step list, picking the step
 * target, building the shown name and text, finding the live slot and counting browser rows. The
 * editor calls these with its cached keys and its processor, and none of them keep state between
 * calls. The editor's read-only key test is defined here as well.
 */
#include "editor/PresetBarLogic.h"

#include "editor/PluginEditor.h"
#include "editor/presets/PresetOrdering.h"
#include "ui/BarButton.h"

namespace PresetBar
{
std::vector<PresetListItem> makeStepList (const juce::StringArray& keys)
{
    std::vector<PresetListItem> list;

    // Order comes from PresetOrdering::sortForStepping; each item's name is its key.
    for (const auto& key : PresetOrdering::sortForStepping (keys))
        list.push_back ({ key, key });

    return list;
}

int stepTargetIndex (const std::vector<PresetListItem>& list, const juce::String& liveKey, int direction)
{
    const auto count = static_cast<int> (list.size());

    if (count == 0)
        return -1;

    auto key = liveKey.trim();
    if (key.isEmpty())
        key = list.front().key;

    int index = 0;
    for (int i = 0; i < count; ++i)
    {
        if (list[(size_t) i].key == key)
        {
            index = i;
            break;
        }
    }

    return direction < 0 ? (index + count - 1) % count : (index + 1) % count;
}

juce::String displayName (const juce::String& key, bool presetFileMissing)
{
    const auto trimmed = key.trim();

    if (trimmed.isEmpty() || presetFileMissing)
        return "Default";

    juce::String folder, name;
    if (! PresetOrdering::splitPresetKey (trimmed, folder, name))
        name = trimmed;

    return name.isEmpty() ? juce::String ("Default") : name;
}

int liveSlotOf (const VantorelliAudioProcessor& processor)
{
    return processor.isStateALive() ? 0 : 1;
}

bool presetFileIsMissing (const juce::File& resolved)
{
    return resolved == juce::File() || ! resolved.existsAsFile();
}

juce::String displayText (const juce::String& name, bool dirty, const juce::Font& font, float maxWidth)
{
    return BarButton::fitNameToWidth (" ", name, dirty ? " * " : " ", font, maxWidth);
}

int countVisibleRows (const std::vector<PresetMenuEntry>& entries, const FolderExpandMap& expanded)
{
    int rows = 0;
    // Presets before any folder header count as visible.
    bool underExpandedFolder = true;

    for (const auto& entry : entries)
    {
        if (entry.kind == PresetMenuEntry::folderRow)
        {
            const auto found = expanded.find (entry.getFolderMapKey());
            // A folder missing from the map counts as expanded, matching how the browser first
            // shows it.
            underExpandedFolder = found == expanded.end() || found->second;
            ++rows;
        }
        else if (entry.kind != PresetMenuEntry::presetRow || underExpandedFolder)
        {
            // Rows that are neither headers nor presets always count.
            ++rows;
        }
    }

    return rows;
}
} // namespace PresetBar

// The editor's key rules are plain functions; they live here with the other window-free rules.
bool VantorelliAudioProcessorEditor::isReadOnlyPresetKey (const juce::String& key)
{
    // Case-sensitive, as the delete itself tests the folder: "user/" is not the user folder.
    const auto k = key.trim().replaceCharacter ('\\', '/');
    // Example: "User/Pad" is writable, "Factory\Pad" becomes "Factory/Pad" and is read-only, and a
    // bare "Pad" is not read-only.
    return k.containsChar ('/') && ! k.startsWith ("User/");
}

