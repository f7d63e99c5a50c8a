#pragma once

#include "editor/presets/PresetMenuEntry.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

class VantorelliAudioProcessor;

// The preset bar's rules that need no window: the step order, the target of "<" and ">", the
// display text and the size of the browser.
namespace PresetBar
{
// Exact duplicates dropped (first kept), then step order; name = key.
std::vector<PresetListItem> makeStepList (const juce::StringArray& keys);

// Index of the item that "<" (direction < 0) or ">" loads, wrapping at both ends; -1 for an empty
// list. An empty live key counts as the first item, a key not in the list as index 0.
int stepTargetIndex (const std::vector<PresetListItem>& list, const juce::String& liveKey, int direction);

// The name shown for a slot's key: "Default" without a key or when its preset file is gone;
// otherwise the key's name part, or the whole key when it does not split.
juce::String displayName (const juce::String& key, bool presetFileMissing);

// The slot whose state is live: 0 for A, 1 for B.
int liveSlotOf (const VantorelliAudioProcessor& processor);

// True when a resolved preset file is no file on disk; a key that does not resolve gives the
// empty File, which counts as missing.
bool presetFileIsMissing (const juce::File& resolved);

// The display text: the name with the modified mark when dirty, one space either side, cut to
// `maxWidth` pixels in `font`. Only the name is cut (its end gives way to "..."); the mark and
// the spaces always stay. Whole while no width is known (0 or less).
juce::String displayText (const juce::String& name, bool dirty, const juce::Font& font, float maxWidth);

// Rows the browser shows at first: every header, the presets under expanded folders and the
// three fixed rows.
int countVisibleRows (const std::vector<PresetMenuEntry>& entries, const FolderExpandMap& expanded);
} // namespace PresetBar
