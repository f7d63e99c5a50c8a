#pragma once

#include "platform/ContainedFolder.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vantorelli::test
{
// Another program holding a folder locked, as `flock -x <folder> sleep 15` does: an exclusive
// flock through an open file description of its own, which stands against this process's
// writers exactly as another process's would.
class FolderHeldByAnother
{
public:
    explicit FolderHeldByAnother (const juce::File& folderToHold) : folder (folderToHold) { hold(); }
    ~FolderHeldByAnother() { letGo(); }

    FolderHeldByAnother (const FolderHeldByAnother&) = delete;
    FolderHeldByAnother& operator= (const FolderHeldByAnother&) = delete;

    // True when the folder is now held.
    bool hold()
    {
        if (handle < 0)
            handle = open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        held = handle >= 0 && flock (handle, LOCK_EX | LOCK_NB) == 0;
        return held;
    }

    void letGo()
    {
        if (handle >= 0)
            close (handle);

        handle = -1;
        held = false;
    }

    bool isHeld() const noexcept { return held; }

private:
    juce::File folder;
    int handle = -1;
    bool held = false;
};

// Stands in for the pauses of a writer waiting for a held folder, so nothing waits on the clock:
// counts them and runs onPause (when set) with the count so far at each.
class CountedLockPauses
{
public:
    explicit CountedLockPauses (std::function<void (int)> onPauseToUse = {}) : onPause (std::move (onPauseToUse))
    {
        norvix::platform::setFolderLockPauseHook ([this]
        {
            ++count;
            if (onPause)
                onPause (count);
        });
    }

    ~CountedLockPauses() { norvix::platform::setFolderLockPauseHook ({}); }

    CountedLockPauses (const CountedLockPauses&) = delete;
    CountedLockPauses& operator= (const CountedLockPauses&) = delete;

    // The pauses since the last call, counting starts afresh.
    int take() noexcept { return std::exchange (count, 0); }

private:
    std::function<void (int)> onPause;
    int count = 0;
};
} // namespace vantorelli::test
