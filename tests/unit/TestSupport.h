#pragma once

#include <juce_events/juce_events.h>

namespace vantorelli::test
{
// Every test run writes user files into a fresh temporary folder, never the real one.
class TemporaryUserFolder
{
public:
    static void installForWholeRun();
    static juce::File get();

    // Names the run's folder to the processes it starts.
    static constexpr const char* parentFolderVariable = "VANTORELLI_TEST_USER_FOLDER";
};
} // namespace vantorelli::test
