#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace norvix::platform
{
// Writes a file through a temporary sibling that replaces the target only once it is complete,
// so the target is always either the old file or the whole new one. The temporary file is
// hidden and ends in ".tmp": one left behind by a crash never shows up as a preset.
class AtomicFileWriter
{
public:
    static constexpr int bufferSize = 32768;

    explicit AtomicFileWriter (const juce::File& targetFile);

    // The stream on the temporary file, or nullptr when it cannot be opened.
    juce::FileOutputStream* open();

    // Closes the stream and moves the temporary file over the target.
    bool commit();

    // Convenience for whole blocks of bytes: the target must end with exactly these bytes.
    static bool write (const juce::File& targetFile, const void* data, size_t size);

private:
    static juce::File makeTemporarySibling (const juce::File& target);

    juce::File target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> stream;
};
} // namespace norvix::platform
