#include "tests/unit/TestSupport.h"

#include "platform/Platform.h"

#include <cstdlib>

namespace vantorelli::test
{
namespace
{
    juce::File& folder()
    {
        static juce::File f;
        return f;
    }
} // namespace

void TemporaryUserFolder::installForWholeRun()
{
    // ctest runs many test processes at once: each needs a folder no other process can pick. A
    // run of this program that a test starts (a death test's child, which may end without any
    // clean-up) makes its folder inside its parent's, which the parent removes at its end.
    const auto* parent = std::getenv (parentFolderVariable);
    const auto parentFolder = parent != nullptr && juce::File::isAbsolutePath (parent) ? juce::File (parent) : juce::File();
    const auto base = parentFolder.isDirectory() ? parentFolder : juce::File::getSpecialLocation (juce::File::tempDirectory);

    folder() = base.getChildFile ("vantorelli-tests-" + juce::Uuid().toString());
    folder().createDirectory();
    ::setenv (parentFolderVariable, folder().getFullPathName().toRawUTF8(), 1);
    norvix::platform::setApplicationDataFolderOverride (folder());

    std::atexit ([] { folder().deleteRecursively(); });
}

juce::File TemporaryUserFolder::get() { return folder(); }
} // namespace vantorelli::test
