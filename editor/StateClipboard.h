#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One copied A/B slot, shared by every editor in the process, so a state can travel from one
// plug-in instance to another. Created on first use, never cleared.
struct StateClipboard
{
    juce::CriticalSection lock;
    juce::MemoryBlock stateBlob;        // slot blob, as the processor's slots hold it
    juce::String presetKey;             // never empty once something was copied
    bool dirty = false;
    bool hasBaseline = false;
    std::vector<float> baselineValues;  // order of the tracked parameters

    static StateClipboard& get();
};
