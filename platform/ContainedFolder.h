#pragma once

#include "platform/Platform.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace norvix::platform
{
enum class WriteResult
{
    ok,
    folderUnavailable, // the folder could not be opened or created
    folderBusy,        // another held the folder locked for longer than a writer waits
    accessDenied,      // the folder or the existing file may not be written
    openFailed,        // no temporary file could be made
    writeFailed,       // the bytes did not all reach the temporary file
    replaceFailed      // the finished file could not take the entry's place (a folder there, say)
};

// A folder below a root, opened one name at a time and held open. Every file operation acts
// relative to this very folder: once it is open, no folder on the way can be swapped for a link
// that leads the operation elsewhere, however the folders change meanwhile.
class ContainedFolder
{
public:
    // Opens the root (wherever its own path leads), then each name of relativePath ('/'
    // separated, may be empty) below it, never through a link. With createMissing, a missing
    // folder on the way (the root included) is created first.
    ContainedFolder (const juce::File& root, const juce::String& relativePath, bool createMissing);

    // Opens relativePath below a folder that is already open, in the same way: whatever happens
    // to the parent's path meanwhile, the result lies inside the very folder the parent holds.
    ContainedFolder (const ContainedFolder& parent, const juce::String& relativePath, bool createMissing);

    ~ContainedFolder();

    bool isOpen() const noexcept;

    // Whether this folder itself may be written in.
    bool hasWriteAccess() const;

    enum class Entry
    {
        missing,
        regularFile,
        folder,
        other // a link (never followed), a pipe, a device...
    };

    // What the name is in this folder, links not followed.
    Entry entryType (const juce::String& name) const;

    // Reads a regular file of this folder of at most maxBytes; a link in its place is not followed.
    ReadResult readFile (const juce::String& name, size_t maxBytes, juce::MemoryBlock& data) const;

    // Replaces the entry through a temporary file of this folder that only a complete write moves
    // into place, so the entry is always the old file or the whole new one. Each writer makes its
    // own temporary file; a folder in the entry's place is never replaced; an existing file is
    // replaced only when it may be written. A folder that another holds locked is waited for at
    // most folderLockWaits pauses, then the write gives up (folderBusy) with nothing changed; once
    // one write through this folder has given up so, later ones through it try without waiting.
    WriteResult writeFile (const juce::String& name, const void* data, size_t size) const;

    // Removes a file or link of this folder, never a folder. True when the entry is gone.
    bool deleteFile (const juce::String& name) const;

    // Removes the temporary files that an interrupted writeFile left in this folder and, down to
    // maxDepth levels, its subfolders (links not followed), reading at most maxCleanupEntries
    // entries. Only the exact names writeFile makes are touched, and only where no writer can
    // still be at work on them. Returns how many were removed.
    int removeStaleTemporaryFiles (int maxDepth) const;

    // Whether a name is exactly of the form writeFile gives its temporary files:
    // ".Norvix-write-" + sixteen lower-case hex digits + ".tmp".
    static bool isTemporaryName (const juce::String& name);

private:
    juce::File path; // for the test seams and, on Windows, every operation
   #if ! JUCE_WINDOWS
    int fd = -1;
    mutable std::atomic<bool> foundLocked { false };

    void openBelow (int start, const juce::String& relativePath, bool createMissing);
   #endif

    JUCE_DECLARE_NON_COPYABLE (ContainedFolder)
};

// The most entries the clean-up reads in one call, folders and files of every level together,
// each counted once: far beyond any real presets folder, so that a huge tree cannot make a
// start-up endless.
inline constexpr int maxCleanupEntries = 10000;

// How long a writer waits for a folder that another holds locked: a clean-up holds one only for
// the moment it removes what is stale there, so a holder still there after half a second (room
// for a clean-up held up on a loaded machine) is not waited for.
inline constexpr int folderLockWaits = 50;
inline constexpr std::chrono::milliseconds folderLockPause { 10 };

// Test seam: called in place of each pause while a writer waits for a folder that another holds
// locked, so a test can count the pauses or free the folder without waiting on the clock. An
// empty function brings the pauses back. Install it before writing.
void setFolderLockPauseHook (std::function<void()> hook);

// Test seam: called with each folder's path right after it was opened and before anything acts
// in it, so a test can change the folders exactly between the check and the action. An empty
// function removes it. Install it before the folders are used.
void setFolderOpenedHook (std::function<void (const juce::File&)> hook);

// Test seam: called with a folder's path while a clean-up holds it locked, before it removes
// anything there, so a test can see which folders are locked and change one exactly then. An
// empty function removes it. Install it before cleaning up. (Windows locks no folder.)
void setFolderCleaningHook (std::function<void (const juce::File&)> hook);

// Test seam: called with a temporary file's path right after writeFile created it, before its
// bytes are written, so a test can start a clean-up exactly then. Install it before writing.
void setTemporaryFileCreatedHook (std::function<void (const juce::File&)> hook);
} // namespace norvix::platform
