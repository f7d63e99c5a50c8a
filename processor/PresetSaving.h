#pragma once

#include "processor/PresetLibrary.h"

// Saving the live settings as a user preset. Every failure is reported through the result;
// a failed save never leaves a half-written preset behind.
struct PresetSaveResult
{
    int code = 0; // 0 saved; 1 name or path; 2 folder; 3 access; 4 open (or the folder held by another); 5 write; 6 replace; 7 state
    juce::String message;
};

// The most characters (code points, not bytes) a cleaned name keeps; a longer one loses its end.
// The save dialog's field takes no more, so nothing typed there is dropped unseen.
inline constexpr int maxPresetNameLength = 64;

// The typed name made safe as a file name, or empty with error "Preset name is invalid.".
juce::String sanitisePresetName (const juce::String& name, juce::String& error);

// Saves as "User/" + the cleaned name; on success key receives that preset key.
PresetSaveResult saveUserPreset (PresetLibrary& library, const juce::String& name, juce::String& key);

// Saves under an explicit key, which must lie under "User/".
PresetSaveResult saveUserPresetAtPath (PresetLibrary& library, const juce::String& key);

// Writes the live parameter state into the file through a temporary sibling, in the file's folder
// as opened below the root (created when missing); the file must lie below "User".
PresetSaveResult writePresetFile (PresetLibrary& library, const juce::File& file);
