/*
 * Runs every test with JUCE's GUI set up and user files kept in a temporary folder.
 */
#include "tests/support/ProcessSetUp.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A death test's child reruns main, so its folder lands inside this run's folder.
    vantorelli::test::TemporaryUserFolder::installForWholeRun();
    return RUN_ALL_TESTS();
}
