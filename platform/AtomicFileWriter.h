#pragma once

#include <juce_core/juce_core.h>

namespace norvix::platform
{
// Writes a whole file through a temporary sibling that replaces the target only once it is
// complete, so the target is always either the old file or the whole new one. Each writer makes
// a temporary file of its own, hidden and ending in ".tmp": one left behind by a crash never
// shows up as a preset, and two writers at once never disturb each other.
struct AtomicFileWriter
{
    // The target's folder is created when missing; false when the bytes are empty or the target
    // cannot be replaced (a folder in its place, no access).
    static bool write (const juce::File& targetFile, const void* data, size_t size);
};
} // namespace norvix::platform
