#include "tools/render/RenderCommand.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

int main (int argc, char* argv[])
{
    constexpr int exitUsage = 2;

    // As real hosts do: a plug-in's message queue is a socket pair, and a timer posting to it while
    // the plug-in tears its message thread down must be an ignored error, not a killed process.
    std::signal (SIGPIPE, SIG_IGN);

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    vantorelli::render::RenderOptions options;

    if (const auto parsed = vantorelli::render::parseRenderOptions (arguments, options); parsed.failed())
    {
        std::cerr << "vantorelli-render: " << parsed.getErrorMessage() << "\n(see --help)" << std::endl;
        return exitUsage;
    }

    if (options.showHelp)
    {
        std::cout << vantorelli::render::getUsage();
        return 0;
    }

    // The plug-in and the host's message loop both need JUCE's message manager on this thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return vantorelli::render::runRender (options);
}
