// The guard that turns a hang into a failure: a scope that does not return in time ends the run
// with a "HUNG" line naming it, whatever else is armed; one that returns ends nothing. Each case
// hangs in a child process, re-run from the start (a forked child would have no watching thread);
// the parent waits for it under a guard of its own, so a guard that fails to fire fails the case.

#include "tests/support/HangGuard.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vantorelli::test;

namespace
{
// A message that posts itself again: JUCE's loop runs it for ever within one dispatch.
void postForEver()
{
    juce::MessageManager::callAsync ([] { postForEver(); });
}

std::string linkTarget (const std::filesystem::path& link)
{
    std::error_code error;
    return std::filesystem::read_symlink (link, error).string();
}

// The descriptors above the standard three that `child` holds on this process's output.
std::vector<std::string> outputHeldBy (pid_t child)
{
    std::vector<std::string> output;
    for (const auto* stream : { "/proc/self/fd/1", "/proc/self/fd/2" })
        if (const auto target = linkTarget (stream); ! target.empty() && target != "/dev/null"
                                                     && std::find (output.begin(), output.end(), target) == output.end())
            output.push_back (target);

    std::vector<std::string> held;
    for (const auto& entry : std::filesystem::directory_iterator ("/proc/" + std::to_string (child) + "/fd"))
        if (std::stoi (entry.path().filename().string()) > 2)
            for (const auto& target : output)
                if (linkTarget (entry.path()) == target)
                    held.push_back (entry.path().filename().string() + " -> " + target);

    return held;
}
} // namespace

// The runner reads a run's output until every copy of it is closed, so a child the code under test
// starts must not inherit the watcher's copy: neither one forked that never reaches its exec, nor
// one spawned without fork handlers that runs on after the run.
TEST (HangWatch, AChildProcessHoldsNoneOfTheRunsOutput)
{
    HangWatch::startWatching();

    // The forked child says when its fork handlers have run, then waits to be ended.
    int started[2] {};
    ASSERT_EQ (pipe (started), 0);
    const pid_t forked = fork();
    if (forked == 0)
    {
        const char ready = 1;
        [[maybe_unused]] const auto written = write (started[1], &ready, 1);
        for (;;)
            pause();
    }
    ASSERT_GT (forked, 0);
    char ready = 0;
    const bool childStarted = ::read (started[0], &ready, 1) == 1;
    close (started[0]);
    close (started[1]);

    pid_t spawned = 0;
    char sleepPath[] = "/bin/sleep";
    char sleepArgument[] = "600";
    char* sleepArguments[] = { sleepPath, sleepArgument, nullptr };
    const auto spawnResult = posix_spawn (&spawned, sleepPath, nullptr, nullptr, sleepArguments, ::environ);

    // glibc's posix_spawn returns once its child has made its exec.
    const auto heldByForked = outputHeldBy (forked);
    const auto heldBySpawned = spawnResult == 0 ? outputHeldBy (spawned) : std::vector<std::string> {};

    for (const auto child : { forked, spawned })
        if (child > 0)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }

    ASSERT_TRUE (childStarted);
    ASSERT_EQ (spawnResult, 0);
    EXPECT_TRUE (heldByForked.empty()) << "a forked child holds " << ::testing::PrintToString (heldByForked);
    EXPECT_TRUE (heldBySpawned.empty()) << "a spawned child holds " << ::testing::PrintToString (heldBySpawned);
}

TEST (HangGuardDeathTest, ADispatchThatNeverReturnsEndsTheRunAsHung)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const HangGuard child ("a child process that should have ended as hung", std::chrono::seconds (30));
    EXPECT_EXIT (
        {
            postForEver();
            dispatchNextMessage (true, std::chrono::milliseconds (300));
        },
        ::testing::ExitedWithCode (1), "HUNG: one dispatch of the message loop did not return");
}

// The outer guard, armed first, is far from due; the inner one, armed and disarmed before it
// was due, ends nothing; the last, due soonest, ends the run in its own name.
TEST (HangGuardDeathTest, TheScopeDueFirstIsTheOneReported)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const HangGuard child ("a child process that should have ended as hung", std::chrono::seconds (30));
    EXPECT_EXIT (
        {
            const HangGuard outer ("the outer scope", std::chrono::minutes (10));
            {
                const HangGuard returned ("a scope that returned", std::chrono::milliseconds (100));
            }
            postForEver();
            dispatchNextMessage (true, std::chrono::milliseconds (400));
        },
        ::testing::ExitedWithCode (1), "HUNG: one dispatch of the message loop did not return within");
}
