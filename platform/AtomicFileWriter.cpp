#include "platform/AtomicFileWriter.h"

namespace norvix::platform
{
AtomicFileWriter::AtomicFileWriter (const juce::File& targetFile)
    : target (targetFile),
      temporary (targetFile, makeTemporarySibling (targetFile))
{
}

juce::File AtomicFileWriter::makeTemporarySibling (const juce::File& target)
{
    auto& random = juce::Random::getSystemRandom();

    for (;;)
    {
        const auto candidate = target.getSiblingFile ("." + target.getFileName() + "-"
                                                      + juce::String::toHexString (random.nextInt()) + ".tmp");
        if (! candidate.exists())
            return candidate;
    }
}

juce::FileOutputStream* AtomicFileWriter::open()
{
    stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), bufferSize);

    if (! stream->openedOk())
        stream.reset();

    return stream.get();
}

bool AtomicFileWriter::commit()
{
    stream.reset();
    return temporary.getFile().existsAsFile() && temporary.overwriteTargetFileWithTemporary();
}

bool AtomicFileWriter::write (const juce::File& targetFile, const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;

    const auto parent = targetFile.getParentDirectory();
    if (! parent.isDirectory() && ! parent.createDirectory().wasOk())
        return false;

    if (! parent.hasWriteAccess())
        return false;

    AtomicFileWriter writer (targetFile);
    auto* out = writer.open();
    if (out == nullptr)
        return false;

    const bool written = out->write (data, size);
    out->flush();
    if (! written || out->getStatus().failed())
        return false;

    return writer.commit()
        && targetFile.existsAsFile()
        && targetFile.getSize() == static_cast<juce::int64> (size);
}
} // namespace norvix::platform
