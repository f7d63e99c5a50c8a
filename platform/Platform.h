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

// Whether the key that types the given character is held down right now.
bool isCharacterKeyDown (juce::juce_wchar character) noexcept;

struct KeyStateOverride
{
    std::function<bool (Key)> isKeyDown;
    std::function<bool (juce::juce_wchar)> isCharacterKeyDown;
};

void setKeyStateOverride (KeyStateOverride keys);

//==============================================================================
// Reads at most maxBytes from the start of a regular file. Anything else (a missing file, a
// folder, a FIFO or device) gives nullopt at once, without blocking on the open or the read.
std::optional<juce::MemoryBlock> readRegularFilePrefix (const juce::File& file, size_t maxBytes);

//==============================================================================
// Gives up the rest of this thread's time slice (used between spin-lock retries).
void yieldThread() noexcept;
} // namespace norvix::platform
