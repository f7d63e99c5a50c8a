#include "platform/ContainedFolder.h"
#include "platform/Platform.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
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
        : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)),
          watch (fd >= 0 ? inotify_add_watch (fd, file.getFullPathName().toRawUTF8(), IN_OPEN) : -1)
    {
    }

    ~OpenWatch()
    {
        if (fd >= 0)
            close (fd);
    }

    bool isWatching() const { return watch >= 0; }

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
    const int fd, watch;
};

// A terminal device that only this test knows: the far end of a pseudo-terminal it opened. Any
// user may make one, and its opens can be watched like a file's.
class PrivateTerminal
{
public:
    PrivateTerminal() : controller (posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        char name[256] {};
        if (controller >= 0 && grantpt (controller) == 0 && unlockpt (controller) == 0 && ptsname_r (controller, name, sizeof (name)) == 0)
            device = juce::File (juce::CharPointer_UTF8 (name));
    }

    ~PrivateTerminal()
    {
        if (controller >= 0)
            close (controller);
    }

    PrivateTerminal (const PrivateTerminal&) = delete;
    PrivateTerminal& operator= (const PrivateTerminal&) = delete;

    juce::File getDevice() const { return device; }

private:
    const int controller;
    juce::File device;
};
} // namespace

// Opening a pipe, even without waiting, lets a writer blocked at its other end go on; opening a
// device can have effects of its own. Neither reader opens anything but a plain file, whether it
// is named directly or through a link; the opened handle's own check would refuse it too late.
TEST (PlatformFiles, ReadersNeverOpenAPipeOrADevice)
{
    const auto folder = vantorelli::test::TemporaryUserFolder::get().getNonexistentChildFile ("opens", "");
    folder.createDirectory();
    const auto pipe = folder.getChildFile ("pipe.nvx");
    vantorelli::test::hostile::makePipe (pipe);
    const auto text = folder.getChildFile ("a.nvx");
    text.replaceWithText ("text");

    const PrivateTerminal terminal;
    const auto device = terminal.getDevice();
    ASSERT_TRUE (device.exists()) << "no pseudo-terminal";
    vantorelli::test::hostile::makeLink (folder.getChildFile ("pipe-link.nvx"), pipe);
    vantorelli::test::hostile::makeLink (folder.getChildFile ("device-link.nvx"), device);

    const struct
    {
        const char* name;
        juce::File folder;
        juce::String fileName;
        juce::File opened; // what an open of the entry would open
        ReadResult result;
    } entries[] {
        // The watch sees the opens of a plain file.
        { "plain file", folder, "a.nvx", text, ReadResult::ok },
        { "pipe", folder, "pipe.nvx", pipe, ReadResult::notARegularFile },
        { "link to a pipe", folder, "pipe-link.nvx", pipe, ReadResult::notARegularFile },
        { "device", device.getParentDirectory(), device.getFileName(), device, ReadResult::notARegularFile },
        { "link to a device", folder, "device-link.nvx", device, ReadResult::notARegularFile },
    };

    const struct
    {
        const char* name;
        ReadResult (*read) (const juce::File& folder, const juce::String& fileName, juce::MemoryBlock& data);
    } readers[] {
        { "path reader", [] (const juce::File& in, const juce::String& fileName, juce::MemoryBlock& data)
          { return norvix::platform::readRegularFile (in.getChildFile (fileName), 100, data); } },
        { "contained folder", [] (const juce::File& in, const juce::String& fileName, juce::MemoryBlock& data)
          { return norvix::platform::ContainedFolder (in, {}, false).readFile (fileName, 100, data); } },
    };

    for (const auto& reader : readers)
    {
        for (const auto& entry : entries)
        {
            SCOPED_TRACE (juce::String (reader.name) + ", " + entry.name);
            const OpenWatch opens (entry.opened);
            ASSERT_TRUE (opens.isWatching());

            juce::MemoryBlock data;
            EXPECT_EQ (reader.read (entry.folder, entry.fileName, data), entry.result);
            EXPECT_EQ (opens.opensSoFar(), entry.result == ReadResult::ok ? 1 : 0);
        }
    }

    folder.deleteRecursively();
}

// The name can change hands between a reader's check and its open, as another process may rename
// anything onto it at any moment: what was opened is checked again, and a pipe or a device that
// took the file's place is never read.
TEST (PlatformFiles, ReadersRefuseWhatTookAFilesPlaceAfterItsCheck)
{
    const auto folder = vantorelli::test::TemporaryUserFolder::get().getNonexistentChildFile ("swaps", "");
    folder.createDirectory();
    const auto file = folder.getChildFile ("a.nvx");
    const auto replacement = folder.getChildFile ("replacement");
    const auto pipe = folder.getChildFile ("pipe");
    vantorelli::test::hostile::makePipe (pipe);

    const PrivateTerminal terminal;
    ASSERT_TRUE (terminal.getDevice().exists()) << "no pseudo-terminal";

    const struct
    {
        const char* name;
        std::function<void()> make; // makes the replacement
    } replacements[] {
        { "pipe", [&] { vantorelli::test::hostile::makePipe (replacement); } },
        { "link to a pipe", [&] { vantorelli::test::hostile::makeLink (replacement, pipe); } },
        { "link to a device", [&] { vantorelli::test::hostile::makeLink (replacement, terminal.getDevice()); } },
    };

    const struct
    {
        const char* name;
        ReadResult (*read) (const juce::File& file, juce::MemoryBlock& data);
    } readers[] {
        { "path reader", [] (const juce::File& f, juce::MemoryBlock& data)
          { return norvix::platform::readRegularFile (f, 100, data); } },
        { "contained folder", [] (const juce::File& f, juce::MemoryBlock& data)
          { return norvix::platform::ContainedFolder (f.getParentDirectory(), {}, false).readFile (f.getFileName(), 100, data); } },
    };

    for (const auto& reader : readers)
    {
        for (const auto& r : replacements)
        {
            SCOPED_TRACE (juce::String (reader.name) + ", " + r.name);
            file.replaceWithText ("text");
            r.make();

            int swaps = 0;
            norvix::platform::setFileCheckedHook ([&] (const juce::File& checked)
            {
                if (checked == file && ::rename (replacement.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
                    ++swaps;
            });
            juce::MemoryBlock data;
            const auto result = reader.read (file, data);
            norvix::platform::setFileCheckedHook ({});

            EXPECT_EQ (swaps, 1);
            EXPECT_EQ (result, ReadResult::notARegularFile);
            EXPECT_TRUE (data.isEmpty());
            file.deleteFile();
        }
    }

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
