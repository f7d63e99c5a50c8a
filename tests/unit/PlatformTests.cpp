/*
 * Checks how the platform layer finds the folder for application data and swaps out the clock and
 * the keyboard for tests. An absolute XDG_CONFIG_HOME is used as it is. Otherwise the folder is
 * HOME plus ".config", and with neither it is the empty juce::File. Overrides of the folder, clock
 * and key state take the place of the system until they are reset with an empty value, so each
 * test clears what it set.
 */
#include "platform/Platform.h"

#include "tests/support/ScopedEnv.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
using vantorelli::test::ScopedEnv;

class ApplicationDataFolderTest : public ::testing::Test
{
protected:
    // Path resolution only; nothing is written.
    void SetUp() override { norvix::platform::setApplicationDataFolderOverride ({}); }
    // Hands the override back to the shared temporary user folder, so later tests in the same
    // binary keep writing there and not under the real environment.
    void TearDown() override { norvix::platform::setApplicationDataFolderOverride (vantorelli::test::TemporaryUserFolder::get()); }
};

TEST_F (ApplicationDataFolderTest, FollowsTheBaseDirectoryConvention)
{
    {
        // An absolute XDG_CONFIG_HOME is the data folder itself, and the maker folder is its
        // "Norvix" child.
        ScopedEnv xdg ("XDG_CONFIG_HOME", "/somewhere/config");
        ScopedEnv home ("HOME", "/home/someone");
        EXPECT_EQ (norvix::platform::getApplicationDataFolder().getFullPathName(), "/somewhere/config");
        EXPECT_EQ (norvix::platform::getMakerFolder().getFullPathName(), "/somewhere/config/Norvix");
    }
    {
        // With XDG_CONFIG_HOME unset, the folder falls back to HOME + "/.config".
        ScopedEnv xdg ("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home ("HOME", "/home/someone");
        EXPECT_EQ (norvix::platform::getApplicationDataFolder().getFullPathName(), "/home/someone/.config");
    }
    {
        // A relative value is not a base directory: it would resolve against the host's cwd.
        ScopedEnv xdg ("XDG_CONFIG_HOME", "relative/config");
        ScopedEnv home ("HOME", "/home/someone");
        EXPECT_EQ (norvix::platform::getApplicationDataFolder().getFullPathName(), "/home/someone/.config");
    }
    {
        // An empty XDG value and no HOME leave no base at all: both getters give the default
        // juce::File, which callers can compare against.
        ScopedEnv xdg ("XDG_CONFIG_HOME", "");
        ScopedEnv home ("HOME", nullptr);
        EXPECT_EQ (norvix::platform::getApplicationDataFolder(), juce::File());
        EXPECT_EQ (norvix::platform::getMakerFolder(), juce::File());
    }
}

TEST_F (ApplicationDataFolderTest, OverrideWinsAndCanBeRemoved)
{
    ScopedEnv xdg ("XDG_CONFIG_HOME", "/somewhere/config");
    // An override wins even over a usable XDG_CONFIG_HOME.
    norvix::platform::setApplicationDataFolderOverride (juce::File ("/tmp/elsewhere"));
    EXPECT_EQ (norvix::platform::getApplicationDataFolder().getFullPathName(), "/tmp/elsewhere");

    // An empty file clears the override, and resolution falls back to the environment.
    norvix::platform::setApplicationDataFolderOverride ({});
    EXPECT_EQ (norvix::platform::getApplicationDataFolder().getFullPathName(), "/somewhere/config");
}

TEST (PlatformSeams, ClockAndKeyOverridesReplaceTheSystem)
{
    // The first function stands in for the millisecond counter and the second for the
    // high-resolution one.
    norvix::platform::setClockOverride ({ [] { return 42u; }, [] { return 42.5; } });
    EXPECT_EQ (norvix::platform::getMillisecondCounter(), 42u);
    EXPECT_EQ (norvix::platform::getMillisecondCounterHiRes(), 42.5);
    // An empty override restores the system clock, which is no longer pinned at 42.5.
    norvix::platform::setClockOverride ({});
    EXPECT_NE (norvix::platform::getMillisecondCounterHiRes(), 42.5);

    using norvix::platform::Key;
    // The first predicate answers for modifier keys and the second for character keys.
    norvix::platform::setKeyStateOverride ({ [] (Key k) { return k == Key::shift; },
                                             [] (juce::juce_wchar c) { return c == 'd'; } });
    EXPECT_TRUE (norvix::platform::isKeyDown (Key::shift));
    EXPECT_FALSE (norvix::platform::isKeyDown (Key::alt));
    EXPECT_TRUE (norvix::platform::isCharacterKeyDown ('d'));
    EXPECT_FALSE (norvix::platform::isCharacterKeyDown ('x'));
    // Cleared so that later tests read the real key state.
    norvix::platform::setKeyStateOverride ({});
}
} // namespace
