/*
 * Implements the preset orderings and builds the preset browser's rows. buildMenuEntries splits
 * each key into folder and name. Keys in the user folder, or without a usable folder, go into one
 * user group. Each folder group is sorted with FolderItemLess and the folders with sortFolders.
 * Then come the header and preset rows, followed by the three fixed rows at the end.
 */
#include "editor/presets/PresetOrdering.h"

#include "processor/PresetLibrary.h"

#include <algorithm>
#include <map>

namespace PresetOrdering
{
namespace
{
bool naturalLess (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b) < 0;
}
} // namespace

bool stepOrderLess (const juce::String& a, const juce::String& b)
{
    return naturalLess (a, b);
}

bool folderOrderLess (const juce::String& a, const juce::String& b)
{
    return naturalLess (a.toLowerCase(), b.toLowerCase());
}

bool FolderItemLess::operator() (const PresetListItem& a, const PresetListItem& b) const
{
    if (defaultFirst)
    {
        // The default preset leads only when exactly one of the pair is the default; otherwise the
        // comparison falls through to the names.
        const auto aIsDefault = a.key == PresetLibrary::defaultPresetKey;
        const auto bIsDefault = b.key == PresetLibrary::defaultPresetKey;
        if (aIsDefault != bIsDefault)
            return aIsDefault;
    }

    return naturalLess (a.name.toLowerCase(), b.name.toLowerCase());
}

bool userItemLess (const PresetListItem& a, const PresetListItem& b)
{
    return naturalLess (a.key.toLowerCase(), b.key.toLowerCase());
}

juce::StringArray sortForStepping (juce::StringArray keys)
{
    // Duplicates are dropped only on an exact, case-sensitive match, so "Pad" and "pad" both
    // remain.
    keys.removeDuplicates (false);
    keys.sortNatural();
    return keys;
}

juce::StringArray sortFolders (juce::StringArray folders)
{
    std::sort (folders.begin(), folders.end(), folderOrderLess);

    // indexOf gives -1 when the folder is absent and 0 when it already leads, so only a later
    // position moves. For example, Bass, Factory, Pads becomes Factory, Bass, Pads.
    if (const auto factory = folders.indexOf (PresetLibrary::factoryFolderName); factory > 0)
        folders.move (factory, 0);

    return folders;
}

bool splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name)
{
    if (! key.containsChar ('/') || key.startsWithChar ('/') || key.endsWithChar ('/'))
        return false;

    // "A/B/C" gives folder "A" and name "C"; the middle part ends up in neither.
    folder = key.upToFirstOccurrenceOf ("/", false, false);
    name = key.fromLastOccurrenceOf ("/", false, false);
    return true;
}

std::vector<PresetMenuEntry> buildMenuEntries (const std::vector<PresetListItem>& presetList, const juce::String& currentKey)
{
    std::map<juce::String, std::vector<PresetListItem>> folderGroups;
    std::vector<PresetListItem> userGroup;

    for (const auto& item : presetList)
    {
        juce::String folder, name;
        // A key without a usable folder goes into the user group with its item and name unchanged.
        if (! splitPresetKey (item.key, folder, name))
            userGroup.push_back (item);
        else if (folder == PresetLibrary::userFolderName)
            userGroup.push_back ({ item.key, name });
        else
            folderGroups[folder].push_back ({ item.key, name });
    }

    // The user group is formed in step order, then ordered by key for the browser.
    std::sort (userGroup.begin(), userGroup.end(), [] (const auto& a, const auto& b) { return stepOrderLess (a.key, b.key); });
    std::sort (userGroup.begin(), userGroup.end(), userItemLess);

    // When there is nothing to list, a single Default row stands in so the browser still offers a
    // preset.
    if (folderGroups.empty() && userGroup.empty())
        userGroup.push_back ({ PresetLibrary::defaultPresetKey, "Default" });

    juce::StringArray folders;
    for (auto& [folder, items] : folderGroups)
    {
        std::sort (items.begin(), items.end(), FolderItemLess { folder == PresetLibrary::factoryFolderName });
        folders.add (folder);
    }

    std::vector<PresetMenuEntry> entries;
    const auto addPresets = [&] (const std::vector<PresetListItem>& items)
    {
        for (const auto& item : items)
            entries.push_back ({ PresetMenuEntry::presetRow, item.key, item.name, item.key == currentKey });
    };

    for (const auto& folder : sortFolders (folders))
    {
        // The header keeps the folder's own name as its key, under which getFolderMapKey stores
        // the expand state. The shown text is upper-cased.
        entries.push_back ({ PresetMenuEntry::folderRow, folder, folder.toUpperCase(), false });
        addPresets (folderGroups[folder]);
    }

    const juce::String userFolder (PresetLibrary::userFolderName);
    // The USER header is added even when the user group is empty.
    entries.push_back ({ PresetMenuEntry::folderRow, userFolder, userFolder.toUpperCase(), false });
    addPresets (userGroup);

    entries.push_back ({ PresetMenuEntry::separatorRow, {}, {}, false });
    entries.push_back ({ PresetMenuEntry::saveRow, {}, "Save Preset", false });
    entries.push_back ({ PresetMenuEntry::deleteRow, {}, "Delete Current Preset", false });
    return entries;
}
} // namespace PresetOrdering
