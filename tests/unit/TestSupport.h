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
};
} // namespace vantorelli::test
