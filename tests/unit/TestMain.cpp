#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // JUCE's message queue is a socket pair: a timer posting to it while the queue is torn down
    // at exit must be an ignored error, not a process killed after every test passed.
    std::signal (SIGPIPE, SIG_IGN);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    vantorelli::test::TemporaryUserFolder::installForWholeRun();
    return RUN_ALL_TESTS();
}
