#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

namespace vantorelli::test
{
// For the object's life the maker's folder is a fresh temporary one, deleted afterwards: benchmarks
// create processors, whose preset libraries write there, never into the user's own folder.
class ScopedThrowAwayDataFolder
{
public:
    explicit ScopedThrowAwayDataFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + juce::Uuid().toString()))
    {
        norvix::platform::setApplicationDataFolderOverride (folder);
    }

    ~ScopedThrowAwayDataFolder()
    {
        norvix::platform::setApplicationDataFolderOverride ({});
        folder.deleteRecursively();
    }

    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (ScopedThrowAwayDataFolder)
};
} // namespace vantorelli::test
