#pragma once

#include <juce_core/juce_core.h>

#include <map>

// One preset as the preset bar lists it: in the flat step list the name equals the key, in the
// browser's groups it is the part after the last "/".
struct PresetListItem
{
    juce::String key;
    juce::String name;
};

// One row of the preset browser.
struct PresetMenuEntry
{
    enum Kind : int
    {
        folderRow = 0,
        presetRow = 1,
        separatorRow = 2,
        saveRow = 3,
        deleteRow = 4
    };

    int kind = presetRow;
    juce::String key;   // folder name (folder row), preset key (preset row), else empty
    juce::String text;  // what the row shows
    bool isCurrent = false;

    // The key a folder's expand state is kept under.
    juce::String getFolderMapKey() const { return key.isNotEmpty() ? key : text; }
};

// Folder map key -> expanded. A folder missing from the map counts as expanded.
using FolderExpandMap = std::map<juce::String, bool>;
