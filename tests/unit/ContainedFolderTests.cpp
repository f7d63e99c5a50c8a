#include "platform/AtomicFileWriter.h"
#include "platform/ContainedFolder.h"
#include "tests/support/HangGuard.h"
#include "tests/unit/HostileStateCases.h"
#include "tests/unit/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/file.h>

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

TEST (ContainedFolder, RemovesOnlyTemporaryFilesThatNoWriterHolds)
{
    const Folders f;
    const auto make = [&] (const char* path) { hostile::writeText (f.root.getChildFile (path), "x"); return f.root.getChildFile (path); };

    const auto stale = make (".A.nvx-0123abcd.tmp");
    const auto staleDeeper = make ("sub/.B.nvx-89abcdef.tmp");
    const auto staleUnpadded = make (".C.nvx-7f.tmp");
    const auto held = make (".D.nvx-00000001.tmp");
    const juce::File kept[] = { make ("A.nvx"), make (".hidden"), make ("x.tmp"), make (".E.nvx-nothex.tmp"), make ("sub/.tmp") };
    hostile::writeText (f.outside.getChildFile (".F.nvx-12345678.tmp"), "x");
    hostile::makeLink (f.root.getChildFile ("link"), f.outside);
    const auto outsideBefore = hostile::describeTree (f.outside);

    // A writer still at work holds its temporary file locked.
    const int holder = ::open (held.getFullPathName().toRawUTF8(), O_RDONLY);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX), 0);

    EXPECT_EQ (ContainedFolder (f.root, {}, false).removeStaleTemporaryFiles (8), 3);
    ::close (holder);

    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleDeeper.exists());
    EXPECT_FALSE (staleUnpadded.exists());
    EXPECT_TRUE (held.exists());
    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();
    EXPECT_EQ (hostile::describeTree (f.outside), outsideBefore);
}
