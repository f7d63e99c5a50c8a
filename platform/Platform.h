#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

// The few operating-system services the plug-in uses directly. Each has a seam so tests can
// run against a temporary folder, a fake clock or a scripted keyboard without touching the
// user's machine.
namespace norvix::platform
{
//==============================================================================
// The user's application-data folder: the roaming AppData folder on Windows,
// $XDG_CONFIG_HOME (else ~/.config) on Linux. Returns a non-existent File when there is none.
juce::File getApplicationDataFolder();

// Points getApplicationDataFolder at another folder (tests); an empty File restores the real one.
void setApplicationDataFolderOverride (const juce::File& folder);

// The maker's folder under the application-data folder, where every file the plug-in writes lives.
juce::File getMakerFolder();

inline constexpr const char* makerFolderName = "Norvix";

//==============================================================================
// Files that anyone may have put in the plug-in's folders: links, pipes, devices, folders.

// The path with every symbolic link (or junction) and every "." and ".." resolved. When the tail
// of the path does not exist yet, the existing head is resolved and the missing names appended.
// An empty File when the path cannot be resolved (a link loop, a file used as a folder).
juce::File resolveRealPath (const juce::File& file);

// A regular file, after following links: never a folder, pipe, socket or device.
bool isRegularFile (const juce::File& file);

enum class ReadResult
{
    ok,
    notARegularFile,
    tooLarge,
    failed
};

// Reads a whole regular file of at most maxBytes into data. The type is checked on the opened
// handle and opening never waits, so a pipe in a file's place cannot stall the caller; the cap
// applies to the bytes read, whatever size the file system reports.
ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);

// Test seam: called with a file's path after a reader (this one or ContainedFolder::readFile)
// found it a regular file and before it opens it, so a test can put something else in its place
// exactly between the two. An empty function removes it. Install it before reading.
void setFileCheckedHook (std::function<void (const juce::File&)> hook);

namespace detail
{
    // Calls the hook above, if any.
    void fileChecked (const juce::File& file);

   #if ! JUCE_WINDOWS
    // The read of readRegularFile on a descriptor already opened (the caller closes it).
    ReadResult readOpenedFile (int fd, size_t maxBytes, juce::MemoryBlock& data);
   #endif
}

//==============================================================================
// Millisecond clocks: a 32-bit wrapping counter and a high-resolution one.
std::uint32_t getMillisecondCounter() noexcept;
double getMillisecondCounterHiRes() noexcept;

struct ClockOverride
{
    std::function<std::uint32_t()> millisecondCounter;
    std::function<double()> millisecondCounterHiRes;
};

// Replaces the clocks (tests); an empty override restores the real ones. Not thread-safe:
// install it before anything reads the clocks.
void setClockOverride (ClockOverride clocks);

//==============================================================================
// Asynchronous keyboard and mouse state, read at the moment of the call rather than from the
// event queue.
enum class Key
{
    shift,
    control,
    alt,
    command,
    windows, // either Windows key (Super on Linux)
    leftMouseButton,
    rightMouseButton,
    middleMouseButton
};

bool isKeyDown (Key key) noexcept;

// Whether the key that types the given character is held down. On X11 it is held as of the key
// events the toolkit has handled, which may lag behind the user: a hold ends at its real release
// even when the key is down again by the time that release is handled. The server's own state
// of the key settles what the toolkit's tracking cannot tell alone (it takes a repeat's release
// for a real one whenever the repeat's press has not reached it yet).
bool isCharacterKeyDown (juce::juce_wchar character) noexcept;

#if JUCE_LINUX || JUCE_BSD
namespace detail
{
    // Whether the key that types the character on the current layout is held as of the events
    // the toolkit has handled, from the X server's state of the key, the events of it still
    // waiting in the toolkit's queue and the toolkit's own tracking; nothing when the toolkit has
    // no connection to the server.
    std::optional<bool> isCharacterKeyDownOnServer (juce::juce_wchar character);
}
#endif

struct KeyStateOverride
{
    std::function<bool (Key)> isKeyDown;
    std::function<bool (juce::juce_wchar)> isCharacterKeyDown;
};

void setKeyStateOverride (KeyStateOverride keys);

//==============================================================================
// Gives up the rest of this thread's time slice (used between spin-lock retries).
void yieldThread() noexcept;
} // namespace norvix::platform
