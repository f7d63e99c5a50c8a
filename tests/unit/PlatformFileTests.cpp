#include "platform/ContainedFolder.h"
#include "platform/Platform.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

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

namespace
{
// Counts the opens of one file, as the kernel reports them: the event is queued by the open
// itself, so it is there to read as soon as the call that opened the file has returned.
class OpenWatch
{
public:
    explicit OpenWatch (const juce::File& file)
        : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd >= 0)
            inotify_add_watch (fd, file.getFullPathName().toRawUTF8(), IN_OPEN);
    }

    ~OpenWatch()
    {
        if (fd >= 0)
            close (fd);
    }

    bool isWatching() const { return fd >= 0; }

    int opensSoFar() const
    {
        int opens = 0;
        alignas (inotify_event) char buffer[4096];
        for (ssize_t n; (n = read (fd, buffer, sizeof (buffer))) > 0;)
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
            }
        return opens;
    }

private:
    const int fd;
};
} // namespace

// Opening a pipe, even without waiting, lets a writer blocked at its other end go on; opening a
// device can have effects of its own. Neither reader opens anything but a plain file.
TEST (PlatformFiles, ReadersNeverOpenAPipe)
{
    const auto folder = vantorelli::test::TemporaryUserFolder::get().getNonexistentChildFile ("opens", "");
    folder.createDirectory();
    const auto pipe = folder.getChildFile ("pipe.nvx");
    vantorelli::test::hostile::makePipe (pipe);
    const auto text = folder.getChildFile ("a.nvx");
    text.replaceWithText ("text");

    const OpenWatch pipeOpens (pipe), textOpens (text);
    ASSERT_TRUE (pipeOpens.isWatching() && textOpens.isWatching());

    juce::MemoryBlock data;
    const norvix::platform::ContainedFolder contained (folder, {}, false);
    EXPECT_EQ (norvix::platform::readRegularFile (pipe, 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (pipeOpens.opensSoFar(), 0);
    EXPECT_EQ (contained.readFile ("pipe.nvx", 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (pipeOpens.opensSoFar(), 0);

    // The watch sees the opens of a plain file (read after each: the kernel folds repeats).
    EXPECT_EQ (norvix::platform::readRegularFile (text, 100, data), ReadResult::ok);
    EXPECT_EQ (textOpens.opensSoFar(), 1);
    EXPECT_EQ (contained.readFile ("a.nvx", 100, data), ReadResult::ok);
    EXPECT_EQ (textOpens.opensSoFar(), 1);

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
