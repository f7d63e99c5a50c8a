#pragma once

#include <juce_core/juce_core.h>

namespace norvix::platform
{
// Writes a whole file through a temporary sibling that replaces the target only once it is
// complete, so the target is always either the old file or the whole new one. Each writer makes
// a temporary file of its own, of the one exact form ContainedFolder gives them: one left behind
// by a crash never shows up as a preset, two writers at once never disturb each other, and the
// start-up clean-up removes it once its writer is gone.
struct AtomicFileWriter
{
    // The target's folder is created when missing; false when the bytes are empty or the target
    // cannot be replaced (a folder in its place, no access, the folder held locked by another
    // past a short wait).
    static bool write (const juce::File& targetFile, const void* data, size_t size);
};
} // namespace norvix::platform
