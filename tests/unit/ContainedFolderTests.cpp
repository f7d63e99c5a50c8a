#include "platform/AtomicFileWriter.h"
#include "platform/ContainedFolder.h"
#include "tests/support/HangGuard.h"
#include "tests/unit/HeldFolderSupport.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using norvix::platform::ContainedFolder;
using norvix::platform::ReadResult;
using norvix::platform::WriteResult;
namespace hostile = vantorelli::test::hostile;

namespace
{
// A root with "sub" below it and an "outside" folder beside it that nothing may touch.
struct Folders
{
    Folders()
    {
        root.getChildFile ("sub").createDirectory();
        outside.createDirectory();
        hostile::writeText (outside.getChildFile ("x.nvx"), "outside");
    }

    ~Folders() { base.deleteRecursively(); }

    const juce::File base = vantorelli::test::TemporaryUserFolder::get().getNonexistentChildFile ("contained", "");
    const juce::File root = base.getChildFile ("root");
    const juce::File outside = base.getChildFile ("outside");
};
} // namespace

TEST (ContainedFolder, OpensOnlyThroughRealFoldersBelowTheRoot)
{
    const Folders f;
    hostile::makeLink (f.root.getChildFile ("link"), f.outside);
    hostile::writeText (f.root.getChildFile ("file"), "not a folder");

    const struct { const char* path; bool create; bool opens; } cases[] = {
        { "", false, true },
        { "sub", false, true },
        { "link", false, false },
        { "link", true, false },
        { "sub/../link", false, false },
        { "..", false, false },
        { "file", true, false },
        { "missing", false, false },
        { "new/deeper", true, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ContainedFolder (f.root, c.path, c.create).isOpen(), c.opens) << c.path;

    EXPECT_TRUE (f.root.getChildFile ("new/deeper").isDirectory());
    EXPECT_FALSE (f.root.getChildFile ("missing").exists());
    EXPECT_EQ (hostile::describeTree (f.outside).size(), 1u);
}

TEST (ContainedFolder, ReadsAndDeletesNoFolderAndFollowsNoLink)
{
    const Folders f;
    const ContainedFolder root (f.root, {}, false);
    hostile::makeLink (f.root.getChildFile ("linked.nvx"), f.outside.getChildFile ("x.nvx"));
    hostile::makePipe (f.root.getChildFile ("pipe.nvx"));

    juce::MemoryBlock data;
    EXPECT_EQ (root.readFile ("linked.nvx", 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (root.readFile ("pipe.nvx", 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (root.readFile ("sub", 100, data), ReadResult::notARegularFile);
    EXPECT_EQ (root.readFile ("../outside/x.nvx", 100, data), ReadResult::failed);

    EXPECT_FALSE (root.deleteFile ("sub"));
    EXPECT_TRUE (f.root.getChildFile ("sub").isDirectory());
    EXPECT_FALSE (root.deleteFile ("../outside/x.nvx"));

    // A link is removed itself; what it leads to stays.
    EXPECT_TRUE (root.deleteFile ("linked.nvx"));
    EXPECT_TRUE (f.outside.getChildFile ("x.nvx").existsAsFile());
    EXPECT_EQ (root.writeFile ("sub", "x", 1), WriteResult::replaceFailed);
}

TEST (ContainedFolder, TwoWritersAtOnceBothSucceedAndLeaveAWholeFile)
{
    const Folders f;
    const auto target = f.root.getChildFile ("Rescale-VANTORELLI.settings");
    const juce::String texts[2] = { juce::String::repeatedString ("a", 100), juce::String::repeatedString ("b", 3000) };
    constexpr int writes = 300;
    std::atomic<int> failures { 0 };

    const auto writer = [&] (const juce::String& text)
    {
        for (int i = 0; i < writes; ++i)
            if (! norvix::platform::AtomicFileWriter::write (target, text.toRawUTF8(), text.getNumBytesAsUTF8()))
                ++failures;
    };

    const vantorelli::test::HangGuard writersFinish ("two writers of one file");
    std::thread first (writer, texts[0]);
    std::thread second (writer, texts[1]);
    first.join();
    second.join();

    EXPECT_EQ (failures.load(), 0);
    const auto written = target.loadFileAsString();
    EXPECT_TRUE (written == texts[0] || written == texts[1]);
    EXPECT_EQ (f.root.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "a temporary file was left";
}

namespace
{
// The name writeFile gave its temporary file, caught as it was made.
juce::String temporaryNameOfAWrite (const ContainedFolder& folder, const juce::String& name)
{
    juce::String caught;
    norvix::platform::setTemporaryFileCreatedHook ([&] (const juce::File& file) { caught = file.getFileName(); });
    EXPECT_EQ (folder.writeFile (name, "x", 1), WriteResult::ok);
    norvix::platform::setTemporaryFileCreatedHook ({});
    return caught;
}
} // namespace

TEST (ContainedFolder, RemovesExactlyTheTemporaryNamesItsWritersMake)
{
    const Folders f;
    const ContainedFolder root (f.root, {}, false);
    const auto written = temporaryNameOfAWrite (root, "A.nvx");
    ASSERT_TRUE (ContainedFolder::isTemporaryName (written)) << written;

    // A writer killed midway leaves its temporary file as it made it; the user's own files may
    // look much the same.
    const struct { juce::String path; bool removed; } cases[] = {
        { written, true },
        { "sub/" + written, true },
        { ".Norvix-write-0123456789abcdef.tmp", true },
        { "sub/deeper/.Norvix-write-fedcba9876543210.tmp", false }, // below the depth asked for
        { ".backup-2024.tmp", false },
        { ".my notes-cafe.tmp", false },
        { "sub/.old set-1.tmp", false },
        { ".A.nvx-0123abcd.tmp", false },
        { ".C.nvx-7f.tmp", false },
        { ".Norvix-write-0123456789abcde.tmp", false },
        { ".Norvix-write-0123456789abcdef0.tmp", false },
        { ".Norvix-write-0123456789ABCDEF.tmp", false },
        { ".Norvix-write-0123456789abcdeg.tmp", false },
        { ".Norvix-write--123456789abcdef.tmp", false },
        { ".norvix-write-0123456789abcdef.tmp", false },
        { "Norvix-write-0123456789abcdef.tmp", false },
        { ".Norvix-write-0123456789abcdef.tmp.bak", false },
    };

    for (const auto& c : cases)
        hostile::writeText (f.root.getChildFile (c.path), "x");

    // The exact form on a folder or a link is nothing a writer left.
    const auto folderNamedSo = f.root.getChildFile (".Norvix-write-00000000000000aa.tmp");
    const auto linkNamedSo = f.root.getChildFile (".Norvix-write-00000000000000bb.tmp");
    ASSERT_TRUE (folderNamedSo.createDirectory().wasOk());
    hostile::makeLink (linkNamedSo, f.outside.getChildFile ("x.nvx"));
    hostile::writeText (f.outside.getChildFile (written), "x");
    hostile::makeLink (f.root.getChildFile ("link"), f.outside);
    const auto outsideBefore = hostile::describeTree (f.outside);

    EXPECT_EQ (root.removeStaleTemporaryFiles (1), 3);

    for (const auto& c : cases)
        EXPECT_EQ (f.root.getChildFile (c.path).existsAsFile(), ! c.removed) << c.path;
    EXPECT_TRUE (folderNamedSo.isDirectory());
    EXPECT_TRUE (linkNamedSo.isSymbolicLink());
    EXPECT_EQ (hostile::describeTree (f.outside), outsideBefore);
}

namespace
{
struct WriteBesideACleanUp
{
    WriteResult result {};
    int removedMidWrite = -1;
    bool temporaryStayed = false;
};

// Writes "A.nvx" through `writer`; right after its temporary file is made, another instance
// cleans up everything under `root`.
WriteBesideACleanUp writeWhileAnotherInstanceCleansUp (const juce::File& root, const ContainedFolder& writer)
{
    WriteBesideACleanUp write;
    norvix::platform::setTemporaryFileCreatedHook ([&] (const juce::File& temporary)
    {
        write.removedMidWrite = ContainedFolder (root, {}, false).removeStaleTemporaryFiles (1);
        write.temporaryStayed = temporary.existsAsFile();
    });
    write.result = writer.writeFile ("A.nvx", "whole", 5);
    norvix::platform::setTemporaryFileCreatedHook ({});
    return write;
}
} // namespace

// Another instance starts, and cleans up, right after a writer created its temporary file and
// before it wrote a byte: the write goes on undisturbed.
TEST (ContainedFolder, ACleanUpInTheMiddleOfAWriteLeavesItsTemporaryFileAlone)
{
    const Folders f;
    const auto write = writeWhileAnotherInstanceCleansUp (f.root, ContainedFolder (f.root, "sub", false));

    EXPECT_EQ (write.result, WriteResult::ok);
    EXPECT_EQ (write.removedMidWrite, 0);
    EXPECT_TRUE (write.temporaryStayed);
    EXPECT_EQ (f.root.getChildFile ("sub/A.nvx").loadFileAsString(), "whole");
    EXPECT_EQ (f.root.getChildFile ("sub").getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "a temporary file was left";
}

// A writer at work in a folder keeps the clean-up out of that folder only: what a killed writer
// left in the folders below it is removed all the same.
TEST (ContainedFolder, AWriterAtWorkKeepsTheCleanUpOutOfItsFolderOnly)
{
    const Folders f;
    const auto stale = f.root.getChildFile ("sub/.Norvix-write-0123456789abcdef.tmp");
    hostile::writeText (stale, "left by a killed writer");

    const auto write = writeWhileAnotherInstanceCleansUp (f.root, ContainedFolder (f.root, {}, false));

    EXPECT_EQ (write.result, WriteResult::ok);
    EXPECT_TRUE (write.temporaryStayed);
    EXPECT_EQ (write.removedMidWrite, 1);
    EXPECT_FALSE (stale.exists());
    EXPECT_EQ (f.root.getChildFile ("A.nvx").loadFileAsString(), "whole");
}

// Another program holds the folder locked for as long as it likes: a write waits a bounded number
// of pauses, then gives up having changed nothing. A folder found held is not waited for again
// through the same handle, yet written as soon as it is free; a folder opened afresh is waited for
// again, and a holder that lets go meanwhile lets the write through.
TEST (ContainedFolder, AWriteWaitsBrieflyForAFolderAnotherHoldsThenGivesUp)
{
    const Folders f;
    const auto target = f.root.getChildFile ("A.nvx");
    hostile::writeText (target, "old");
    const auto before = hostile::describeTree (f.root);

    vantorelli::test::FolderHeldByAnother other (f.root);
    ASSERT_TRUE (other.isHeld());

    // A writer still waiting past the bound frees the folder, so an endless wait ends in a write.
    int freeAtPause = norvix::platform::folderLockWaits + 1;
    vantorelli::test::CountedLockPauses pauses ([&] (int pause)
    {
        if (pause == freeAtPause)
            other.letGo();
    });
    const vantorelli::test::HangGuard bounded ("a write to a folder another holds");

    const ContainedFolder folder (f.root, {}, false);
    EXPECT_EQ (folder.writeFile ("A.nvx", "new", 3), WriteResult::folderBusy);
    EXPECT_EQ (pauses.take(), norvix::platform::folderLockWaits);
    EXPECT_EQ (hostile::describeTree (f.root), before) << "the refused write changed the folder";

    EXPECT_EQ (folder.writeFile ("A.nvx", "new", 3), WriteResult::folderBusy);
    EXPECT_EQ (pauses.take(), 0);

    freeAtPause = 3;
    EXPECT_EQ (ContainedFolder (f.root, {}, false).writeFile ("A.nvx", "new", 3), WriteResult::ok);
    EXPECT_EQ (pauses.take(), 3);
    EXPECT_EQ (target.loadFileAsString(), "new");

    EXPECT_EQ (folder.writeFile ("A.nvx", "newer", 5), WriteResult::ok);
    EXPECT_EQ (pauses.take(), 0);
    EXPECT_EQ (target.loadFileAsString(), "newer");
    EXPECT_EQ (f.root.getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "a temporary file was left";
}

// The same with the real pauses, on the clock a user sees: a save to a folder that another holds
// gives up after about half a second, room for a clean-up held up on a loaded machine, and well
// before a user would take the host for hung.
TEST (ContainedFolder, AWriteToAFolderAnotherHoldsGivesUpWithinSecondsOnTheRealPauses)
{
    const Folders f;
    vantorelli::test::FolderHeldByAnother other (f.root);
    ASSERT_TRUE (other.isHeld());

    std::promise<WriteResult> writing;
    auto written = writing.get_future();
    const auto start = std::chrono::steady_clock::now();
    std::thread writer ([&] { writing.set_value (ContainedFolder (f.root, {}, false).writeFile ("A.nvx", "new", 3)); });

    // Far beyond the real wait; a writer still waiting then gets the folder and ends.
    const bool gaveUp = written.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    const auto waited = std::chrono::steady_clock::now() - start;
    other.letGo();
    writer.join();

    EXPECT_TRUE (gaveUp) << "the write was still waiting after 10 s";
    EXPECT_GE (waited, std::chrono::milliseconds (250));
    EXPECT_EQ (written.get(), WriteResult::folderBusy);
    EXPECT_FALSE (f.root.getChildFile ("A.nvx").exists());
}

namespace
{
// A stale temporary file's name, numbered.
juce::String staleTemporaryName (int number)
{
    return ".Norvix-write-" + juce::String::toHexString (static_cast<juce::int64> (number)).paddedLeft ('0', 16) + ".tmp";
}
} // namespace

// Each entry counts once against the clean-up's bound, however the clean-up reads its folder: a
// folder of presets filling nine tenths of the bound loses every stale temporary file at one
// clean-up, whether it is the folder cleaned or one below it.
TEST (ContainedFolder, ACleanUpCountsEachEntryOnceAgainstItsBound)
{
    constexpr int presets = norvix::platform::maxCleanupEntries * 9 / 10;
    constexpr int stale = 20;

    for (const auto* below : { "", "sub" })
    {
        SCOPED_TRACE (juce::String ("folder: \"") + below + "\"");
        const Folders f;
        const auto folder = f.root.getChildFile (below);
        for (int i = 0; i < presets; ++i)
            ASSERT_TRUE (folder.getChildFile ("Preset " + juce::String (i) + ".nvx").create().wasOk());
        for (int i = 0; i < stale; ++i)
            hostile::writeText (folder.getChildFile (staleTemporaryName (i)), "left by a killed writer");

        EXPECT_EQ (ContainedFolder (f.root, {}, false).removeStaleTemporaryFiles (1), stale);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".Norvix-write-*"), 0);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.nvx"), presets);
    }
}

namespace
{
// Runs a clean-up of everything below `root` and records each folder it holds locked, by its
// path below the root, sorted; `whileLocked` runs then, with the folder.
juce::StringArray foldersLockedByACleanUp (const juce::File& root, int& removed,
                                           const std::function<void (const juce::File&)>& whileLocked = {})
{
    juce::StringArray locked;
    norvix::platform::setFolderCleaningHook ([&] (const juce::File& folder)
    {
        locked.add (folder.getRelativePathFrom (root));

        // Held for real: a writer's shared lock there is refused now.
        const int writer = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_NE (flock (writer, LOCK_SH | LOCK_NB), 0) << folder.getFullPathName();
        close (writer);

        if (whileLocked)
            whileLocked (folder);
    });
    removed = ContainedFolder (root, {}, false).removeStaleTemporaryFiles (2);
    norvix::platform::setFolderCleaningHook ({});
    locked.sort (false);
    return locked;
}
} // namespace

// A folder without a temporary file is only read, never locked, so a writer there cannot meet
// the clean-up; one with a temporary file is locked while the clean-up removes it.
TEST (ContainedFolder, TheCleanUpLocksOnlyTheFoldersThatHoldATemporaryFile)
{
    const Folders f;
    const auto stale = staleTemporaryName (1);
    for (const auto* path : { "A.nvx", "sub/B.nvx", "sub/deeper/C.nvx", "other/D.nvx" })
        hostile::writeText (f.root.getChildFile (path), "a preset");
    for (const auto* folder : { "sub", "other/deeper" })
        hostile::writeText (f.root.getChildFile (folder).getChildFile (stale), "left by a killed writer");
    f.root.getChildFile ("empty").createDirectory();

    int removed = 0;
    const auto locked = foldersLockedByACleanUp (f.root, removed);

    EXPECT_EQ (removed, 2);
    EXPECT_EQ (locked.joinIntoString (", "), juce::String ("other/deeper, sub"));
}

// Between the clean-up's look at a folder and its lock, a temporary file it found can become
// something else of the same name: only one still a plain file is removed.
TEST (ContainedFolder, AnEntryThatChangedSinceTheCleanUpLookedIsRemovedOnlyWhileStillAFile)
{
    const Folders f;
    const struct { const char* name; std::function<void (const juce::File&)> becomes; } cases[] = {
        { "a link", [&] (const juce::File& entry) { hostile::makeLink (entry, f.outside.getChildFile ("x.nvx")); } },
        { "a folder", [] (const juce::File& entry) { entry.createDirectory(); } },
        { "a pipe", [] (const juce::File& entry) { hostile::makePipe (entry); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto changing = f.root.getChildFile ("sub").getChildFile (staleTemporaryName (1));
        const auto staying = f.root.getChildFile ("sub").getChildFile (staleTemporaryName (2));
        hostile::writeText (changing, "left by a killed writer");
        hostile::writeText (staying, "left by a killed writer");
        const auto outsideBefore = hostile::describeTree (f.outside);

        int removed = 0;
        const auto locked = foldersLockedByACleanUp (f.root, removed, [&] (const juce::File& folder)
        {
            if (folder == changing.getParentDirectory() && changing.deleteFile())
                c.becomes (changing);
        });

        EXPECT_EQ (locked.joinIntoString (", "), juce::String ("sub"));
        EXPECT_EQ (removed, 1);
        EXPECT_TRUE (changing.exists() || changing.isSymbolicLink());
        EXPECT_FALSE (staying.exists());
        EXPECT_EQ (hostile::describeTree (f.outside), outsideBefore);
        changing.deleteRecursively();
    }
}
