#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace vantorelli::render
{
struct RenderOptions
{
    juce::File plugin;
    juce::File input;  // none: render the built-in test signal
    juce::File output; // none: report only
    double sampleRate = 48000.0;
    double seconds = 2.0;
    int blockSize = 512;
    int channels = 2;
    std::vector<std::pair<juce::String, juce::String>> parameterTexts; // (ID, VALUE), applied in order
    bool showHelp = false;
};

juce::String getUsage();

// Reads the command line (without the program name). Relative paths are taken from the
// working directory.
juce::Result parseRenderOptions (const juce::StringArray& arguments, RenderOptions& options);

// Loads the plug-in, renders and writes the output; prints the summary line to stdout and any
// error to stderr. Returns the process exit code. Needs JUCE initialised on this thread.
int runRender (const RenderOptions& options);
} // namespace vantorelli::render
