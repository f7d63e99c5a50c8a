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
    folder() = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getNonexistentChildFile ("vantorelli-tests", "");
    folder().createDirectory();
    norvix::platform::setApplicationDataFolderOverride (folder());

    std::atexit ([] { folder().deleteRecursively(); });
}

juce::File TemporaryUserFolder::get() { return folder(); }
} // namespace vantorelli::test
