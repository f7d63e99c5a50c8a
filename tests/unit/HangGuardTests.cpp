// The guard that turns a hang into a failure: a scope that does not return in time ends the run
// with a "HUNG" line naming it, whatever else is armed; one that returns ends nothing. Each case
// hangs in a child process, re-run from the start (a forked child would have no watching thread);
// the parent waits for it under a guard of its own, so a guard that fails to fire fails the case.

#include "tests/support/HangGuard.h"
#include "tests/support/MessagePump.h"

#include <gtest/gtest.h>

using namespace vantorelli::test;

namespace
{
// A message that posts itself again: JUCE's loop runs it for ever within one dispatch.
void postForEver()
{
    juce::MessageManager::callAsync ([] { postForEver(); });
}
} // namespace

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
