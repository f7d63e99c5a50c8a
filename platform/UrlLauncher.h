#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opening a web address in the user's default browser, with a seam so tests can see what would
// be opened without a browser being started.
namespace norvix::platform
{
// Asks the system to open the address in the default browser; false when that could not start.
bool openUrlInBrowser (const juce::String& address);

// Replaces the browser launch (tests); an empty function restores the real one.
void setUrlOpenerOverride (std::function<bool (const juce::String&)> opener);
} // namespace norvix::platform
