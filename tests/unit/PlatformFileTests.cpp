#include "platform/Platform.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

using norvix::platform::ReadResult;

TEST (PlatformFiles, ReadsOnlyRegularFilesAndCapsWhatIsRead)
{
    const auto folder = vantorelli::test::TemporaryUserFolder::get().getNonexistentChildFile ("files", "");
    folder.createDirectory();

    const auto text = folder.getChildFile ("a.txt");
    text.replaceWithText ("twelve bytes");
    const auto pipe = folder.getChildFile ("pipe");
    vantorelli::test::hostile::makePipe (pipe);

    juce::MemoryBlock data;
    EXPECT_EQ (norvix::platform::readRegularFile (text, 12, data), ReadResult::ok);
    EXPECT_EQ (data.toString(), "twelve bytes");
    EXPECT_EQ (norvix::platform::readRegularFile (text, 11, data), ReadResult::tooLarge);
    EXPECT_TRUE (data.isEmpty());

    // A pipe with no writer would block an ordinary open for ever.
    EXPECT_EQ (norvix::platform::readRegularFile (pipe, 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (norvix::platform::readRegularFile (folder, 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (norvix::platform::readRegularFile (folder.getChildFile ("missing"), 100, data), ReadResult::failed);
    EXPECT_FALSE (norvix::platform::isRegularFile (pipe));

    // The file system reports a size of 0 for this one: the cap holds on what is read.
    EXPECT_EQ (juce::File ("/proc/self/status").getSize(), 0);
    EXPECT_EQ (norvix::platform::readRegularFile (juce::File ("/proc/self/status"), 16, data), ReadResult::tooLarge);

    folder.deleteRecursively();
}

TEST (PlatformFiles, RealPathsResolveLinksAndKeepMissingTails)
{
    const auto folder = vantorelli::test::TemporaryUserFolder::get().getNonexistentChildFile ("paths", "");
    const auto target = folder.getChildFile ("target");
    target.createDirectory();
    vantorelli::test::hostile::makeLink (folder.getChildFile ("link"), target);

    const auto real = norvix::platform::resolveRealPath (target);
    EXPECT_EQ (norvix::platform::resolveRealPath (folder.getChildFile ("link")), real);
    EXPECT_EQ (norvix::platform::resolveRealPath (folder.getChildFile ("link/not/yet.nvx")), real.getChildFile ("not/yet.nvx"));

    // A loop of links has no real path.
    vantorelli::test::hostile::makeLink (folder.getChildFile ("loop"), folder.getChildFile ("loop"));
    EXPECT_EQ (norvix::platform::resolveRealPath (folder.getChildFile ("loop/x")), juce::File());

    folder.deleteRecursively();
}
