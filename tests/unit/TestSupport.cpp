#include "tests/unit/TestSupport.h"

#include "platform/Platform.h"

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
    // ctest runs many test processes at once: each needs a folder no other process can pick.
    folder() = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("vantorelli-tests-" + juce::Uuid().toString());
    folder().createDirectory();
    norvix::platform::setApplicationDataFolderOverride (folder());

    std::atexit ([] { folder().deleteRecursively(); });
}

juce::File TemporaryUserFolder::get() { return folder(); }
} // namespace vantorelli::test
