#include "tests/support/HostDispatchGuard.h"
#include "tests/support/ProcessSetUp.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The hosted plug-in writes presets and settings below the user's folders; the run gets fresh
    // ones. The plug-in is a separate binary, so the environment is the only way to reach it.
    // ctest runs each test in its own process, several at once: every process needs its own folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vantorelli-hosting-tests-" + juce::Uuid().toString());
    home.getChildFile (".config").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        const vantorelli::test::HostDispatchGuard guardedDispatches;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
