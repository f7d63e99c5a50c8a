/*
 * Writes a whole file by opening its parent as a ContainedFolder, creating it when missing, and
 * passing the bytes to its writeFile.
 */
#include "platform/AtomicFileWriter.h"

#include "platform/ContainedFolder.h"

namespace norvix::platform
{
bool AtomicFileWriter::write (const juce::File& targetFile, const void* data, size_t size)
{
    if (targetFile == juce::File())
        return false;

    const ContainedFolder folder (targetFile.getParentDirectory(), {}, true);
    return folder.writeFile (targetFile.getFileName(), data, size) == WriteResult::ok;
}
} // namespace norvix::platform
