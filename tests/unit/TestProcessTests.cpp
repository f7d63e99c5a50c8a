// The test program's own process: what it sets up before any test runs, and what it leaves behind.

#include "tests/support/ScopedEnv.h"
#include "tests/unit/TestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace
{
using vantorelli::test::TemporaryUserFolder;

// A regular expression that matches the text as it stands.
std::string literally (const std::string& text)
{
    std::string pattern;
    for (const auto c : text)
    {
        if (std::string (".[]{}()\\*+?^$|").find (c) != std::string::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

bool brokenPipesAreIgnored()
{
    struct sigaction current {};
    return sigaction (SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// Asked by an initialiser of default priority, as the static initialisers that connect to the X
// server are; the program's set-up lives in its main file, not here.
const bool ignoredBeforeStaticInitialisers = brokenPipesAreIgnored();
} // namespace

TEST (TestProcess, BrokenPipesAreIgnoredBeforeAnyStaticInitialiser)
{
    EXPECT_TRUE (ignoredBeforeStaticInitialisers);
    EXPECT_TRUE (brokenPipesAreIgnored());
}

TEST (TestProcess, AChildRunOfTheProgramKeepsItsUserFolderInsideTheRunsOwn)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto parent = TemporaryUserFolder::get().getFullPathName().toStdString();

    EXPECT_EXIT (
        {
            std::fprintf (stderr, "child folder: %s\n", TemporaryUserFolder::get().getFullPathName().toRawUTF8());
            std::_Exit (0);
        },
        ::testing::ExitedWithCode (0), literally ("child folder: " + parent + "/vantorelli-tests-"));
}

// JUCE asks the desktop settings for the display's scale factor the first time it looks at the
// displays; a fresh process (this death test's child) does that once, into an empty home.
TEST (TestProcess, LookingAtTheDisplaysWritesNothingIntoTheHome)
{
    if (! juce::File ("/usr/bin/gsettings").existsAsFile())
        GTEST_SKIP() << "no desktop settings program here to ask";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto home = TemporaryUserFolder::get().getChildFile ("home-for-the-display");
    ASSERT_TRUE (home.createDirectory());

    EXPECT_EXIT (
        {
            const vantorelli::test::ScopedEnv homeVariable ("HOME", home.getFullPathName().toRawUTF8());
            const vantorelli::test::ScopedEnv cache ("XDG_CACHE_HOME", nullptr);
            const vantorelli::test::ScopedEnv runtime ("XDG_RUNTIME_DIR", nullptr);

            (void) juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

            // The settings program may outlive JUCE's wait for it: wait for every child to end.
            while (::wait (nullptr) > 0 || errno == EINTR) {}

            const auto written = home.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no);
            for (const auto& f : written)
                std::fprintf (stderr, "written: %s\n", f.getFullPathName().toRawUTF8());

            std::_Exit (written.isEmpty() ? 0 : 3);
        },
        ::testing::ExitedWithCode (0), "");
}
