#pragma once

#include "editor/presets/PresetMenuEntry.h"

#include <vector>

// The four orders presets are shown in, all on JUCE's natural, case-insensitive comparison.
// Each comparator is a strict less-than; sorts are not stable, so elements that compare equal
// come in no defined order.
namespace PresetOrdering
{
// "<" and ">" step through all keys in this order: the natural order of the whole keys.
bool stepOrderLess (const juce::String& a, const juce::String& b);

// Folder headers: natural order of the lower-cased names.
bool folderOrderLess (const juce::String& a, const juce::String& b);

// Presets under one folder header, by lower-cased name; with defaultFirst (the "Factory"
// folder) "Factory/Default" leads.
struct FolderItemLess
{
    bool defaultFirst = false;
    bool operator() (const PresetListItem& a, const PresetListItem& b) const;
};

// Presets under the USER header, by lower-cased key.
bool userItemLess (const PresetListItem& a, const PresetListItem& b);

// Drops exact duplicates (first kept) and sorts into step order.
juce::StringArray sortForStepping (juce::StringArray keys);

// Folder order with the folder named exactly "Factory" moved to the front.
juce::StringArray sortFolders (juce::StringArray folders);

// Folder of a key (before the first "/") and name (after the last "/"); false when the key has
// no "/", starts or ends with one.
bool splitPresetKey (const juce::String& key, juce::String& folder, juce::String& name);

// The browser's rows for a flat preset list: each folder's header and presets, the fixed USER
// header with the user presets, a separator, "Save Preset" and "Delete Current Preset".
// `currentKey` marks the row of the preset the live slot was loaded from (exact match).
std::vector<PresetMenuEntry> buildMenuEntries (const std::vector<PresetListItem>& presetList, const juce::String& currentKey);
} // namespace PresetOrdering
