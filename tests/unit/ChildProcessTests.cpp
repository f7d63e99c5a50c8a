#include "tests/support/HangGuard.h"
#include "tests/unit/AllocationCounter.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <pthread.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// JUCE's ChildProcess, as the plug-in's own JUCE runs it inside a host's process: JUCE asks
// gsettings for the desktop's theme and scale through it when a window looks at the
// desktop. It starts the program without a fork of the process that starts it, and the child runs
// nothing of that process's before the program.
namespace
{
using vantorelli::test::HangGuard;
using vantorelli::test::sanitizerSlowdown;

constexpr int generousMs = 30'000 * sanitizerSlowdown;

// The fork handlers of a process run, on the thread that forks, whenever it is forked.
thread_local bool watchingForks = false;
thread_local int forksSeen = 0;
const bool forkHandlerInstalled = ::pthread_atfork ([] { forksSeen += watchingForks ? 1 : 0; }, nullptr, nullptr) == 0;

struct Finished
{
    bool started = false;
    std::string output;
    bool finished = false;
    juce::uint32 exitCode = 0;
};

// Starts the program, reads what it writes to the streams asked for until it closes them, and
// waits for it to end.
template <typename Command>
Finished run (const Command& command, int streams = juce::ChildProcess::wantStdOut)
{
    const HangGuard guard ("a child process's run", std::chrono::seconds (60));
    juce::ChildProcess child;
    Finished result;
    result.started = child.start (command, streams);
    if (! result.started)
        return result;

    result.output = child.readAllProcessOutput().toStdString();
    result.finished = child.waitForProcessToFinish (generousMs);
    result.exitCode = child.getExitCode();
    return result;
}

juce::StringArray shell (const char* script)
{
    return { "/bin/sh", "-c", script };
}

TEST (ChildProcess, StartsItsProgramWithoutForkingThisProcess)
{
    ASSERT_TRUE (forkHandlerInstalled);
    watchingForks = true;
    forksSeen = 0;

    // What is watched: a fork of this process runs its fork handlers.
    const auto forked = ::fork();
    if (forked == 0)
        ::_exit (0);
    ASSERT_GT (forked, 0);
    ASSERT_EQ (::waitpid (forked, nullptr, 0), forked);
    EXPECT_EQ (forksSeen, 1);

    forksSeen = 0;
    const auto result = run (shell ("echo started"));
    watchingForks = false;

    EXPECT_TRUE (result.started);
    EXPECT_EQ (result.output, "started\n");
    EXPECT_EQ (forksSeen, 0);
}

// In a forked child, every lock stays as it was at the fork: an allocation there before the exec
// waits for ever on an allocator's lock that another thread held at that moment (a sanitizer's
// allocator spins on it, and such a child once outlived the whole test run). The trap ends a child
// that allocates with a code of its own instead.
TEST (ChildProcess, TheChildAllocatesNothingBeforeItsProgramRuns)
{
    constexpr int allocatedInTheChild = 97;
    Finished result;
    {
        const vantorelli::test::ScopedChildAllocationTrap trap (allocatedInTheChild);
        result = run (shell ("echo ran"));
    }

    ASSERT_TRUE (result.started);
    EXPECT_TRUE (result.finished);
    EXPECT_EQ (result.exitCode, 0u);
    EXPECT_EQ (result.output, "ran\n");
}

// Each stream asked for reaches the reader, in the order written; one not asked for goes to
// /dev/null. The program says which of its streams are /dev/null in its exit code (1 stdout,
// 2 stderr).
struct StreamCase
{
    const char* name;
    int streams;
    const char* output;
    juce::uint32 exitCode;
};

void PrintTo (const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChildProcessStreamsTest : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P (ChildProcessStreamsTest, EachStreamAskedForIsReadAndTheOthersGoNowhere)
{
    const auto& c = GetParam();
    const auto result = run (shell ("code=0;"
                                    "[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && code=$((code + 1));"
                                    "[ \"$(readlink /proc/$$/fd/2)\" = /dev/null ] && code=$((code + 2));"
                                    "echo out; echo err >&2; exit $code"),
                             c.streams);

    ASSERT_TRUE (result.started);
    EXPECT_TRUE (result.finished);
    EXPECT_EQ (result.output, c.output);
    EXPECT_EQ (result.exitCode, c.exitCode);
}

INSTANTIATE_TEST_SUITE_P (
    Table, ChildProcessStreamsTest,
    ::testing::Values (StreamCase { "stdout", juce::ChildProcess::wantStdOut, "out\n", 2 },
                       StreamCase { "stderr", juce::ChildProcess::wantStdErr, "err\n", 1 },
                       StreamCase { "both", juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, "out\nerr\n", 0 },
                       StreamCase { "neither", 0, "", 3 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The child keeps the pipe only as the streams it was asked for: both of the pipe's own ends
// close in it, so nothing it starts holds the reader's end of its output open.
TEST (ChildProcess, TheChildHoldsThePipeOnlyAsItsOutput)
{
    const auto result = run (shell ("readlink /proc/$$/fd/1; for fd in /proc/$$/fd/*; do readlink \"$fd\"; done"));
    ASSERT_TRUE (result.started);

    const auto lines = juce::StringArray::fromLines (juce::String (result.output).trimEnd());
    ASSERT_GT (lines.size(), 1);
    ASSERT_TRUE (lines[0].startsWith ("pipe:")) << result.output;

    int holding = 0;
    for (int i = 1; i < lines.size(); ++i)
        holding += lines[i] == lines[0] ? 1 : 0;
    EXPECT_EQ (holding, 1) << result.output;
}

// The arguments reach the program one by one, spaces and patterns untouched, the empty ones left
// out as JUCE always did; a command line is split at spaces and its program found on the PATH.
TEST (ChildProcess, TheArgumentsReachTheProgramAsGiven)
{
    const auto listed = run (juce::StringArray { "/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "two words", "", "*", "last" });
    EXPECT_TRUE (listed.started);
    EXPECT_EQ (listed.output, "[two words][*][last]");

    const auto line = run (juce::String ("echo one   two"));
    EXPECT_TRUE (line.started);
    EXPECT_EQ (line.output, "one two\n");
}

TEST (ChildProcess, TheProgramsExitCodeComesBack)
{
    for (const auto* code : { "0", "3", "255" })
    {
        SCOPED_TRACE (code);
        const auto result = run (shell ((std::string ("exit ") + code).c_str()));
        ASSERT_TRUE (result.started);
        EXPECT_TRUE (result.finished);
        EXPECT_EQ (result.exitCode, static_cast<juce::uint32> (std::stoi (code)));
    }
}

// A program that cannot be started is refused by start(): there is no child to read or wait for.
TEST (ChildProcess, AProgramThatCannotStartIsRefused)
{
    const auto notExecutable = vantorelli::test::TemporaryUserFolder::get().getChildFile ("not-executable.sh");
    ASSERT_TRUE (notExecutable.replaceWithText ("#!/bin/sh\necho ran\n"));
    ASSERT_TRUE (notExecutable.setExecutePermission (false));

    for (const auto& program : { juce::String ("/nonexistent/vantorelli-no-such-program"),
                                 juce::String ("vantorelli-no-such-program"),
                                 notExecutable.getFullPathName() })
    {
        SCOPED_TRACE (program);
        juce::ChildProcess child;
        EXPECT_FALSE (child.start (juce::StringArray { program }));
        EXPECT_FALSE (child.isRunning());
        EXPECT_EQ (child.readAllProcessOutput(), juce::String());
    }
}

// kill() ends the program itself. `yes` runs until it is killed or its output's reader goes.
TEST (ChildProcess, KillEndsTheProgram)
{
    const HangGuard guard ("a killed child's end", std::chrono::seconds (60));
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "yes" }));
    EXPECT_TRUE (child.isRunning());

    EXPECT_TRUE (child.kill());
    EXPECT_TRUE (child.waitForProcessToFinish (generousMs));
}
} // namespace
