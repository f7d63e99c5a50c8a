#include "platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
 #include <mmsystem.h>
#else
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace norvix::platform
{
namespace
{
    juce::File& appDataOverride()
    {
        static juce::File folder;
        return folder;
    }

    ClockOverride& clockOverride()
    {
        static ClockOverride clocks;
        return clocks;
    }

    KeyStateOverride& keyOverride()
    {
        static KeyStateOverride keys;
        return keys;
    }

    juce::File systemApplicationDataFolder()
    {
       #if JUCE_WINDOWS
        wchar_t path[MAX_PATH + 256] = {};
        if (SHGetSpecialFolderPathW (nullptr, path, CSIDL_APPDATA, FALSE))
            return juce::File (juce::String (path));
        return {};
       #else
        // Only absolute values count: a relative XDG_CONFIG_HOME must be ignored, as the
        // base-directory convention says, or files would land relative to the host's cwd.
        if (const char* xdg = std::getenv ("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
            return juce::File (juce::String::fromUTF8 (xdg));

        if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
            return juce::File (juce::String::fromUTF8 (home)).getChildFile (".config");

        return {};
       #endif
    }
} // namespace

juce::File getApplicationDataFolder()
{
    if (appDataOverride() != juce::File())
        return appDataOverride();

    return systemApplicationDataFolder();
}

void setApplicationDataFolderOverride (const juce::File& folder)
{
    appDataOverride() = folder;
}

juce::File getMakerFolder()
{
    const auto base = getApplicationDataFolder();
    if (base == juce::File())
        return {};

    return base.getChildFile (makerFolderName);
}

std::uint32_t getMillisecondCounter() noexcept
{
    if (clockOverride().millisecondCounter)
        return clockOverride().millisecondCounter();

   #if JUCE_WINDOWS
    return static_cast<std::uint32_t> (timeGetTime());
   #else
    return juce::Time::getMillisecondCounter();
   #endif
}

double getMillisecondCounterHiRes() noexcept
{
    if (clockOverride().millisecondCounterHiRes)
        return clockOverride().millisecondCounterHiRes();

    return juce::Time::getMillisecondCounterHiRes();
}

void setClockOverride (ClockOverride clocks)
{
    clockOverride() = std::move (clocks);
}

bool isKeyDown (Key key) noexcept
{
    if (keyOverride().isKeyDown)
        return keyOverride().isKeyDown (key);

   #if JUCE_WINDOWS
    const auto down = [] (int vk) { return (GetAsyncKeyState (vk) & 0x8000) != 0; };
    switch (key)
    {
        case Key::shift:             return down (VK_SHIFT);
        case Key::control:           return down (VK_CONTROL);
        case Key::alt:               return down (VK_MENU);
        case Key::command:           return down (VK_CONTROL);
        case Key::windows:           return down (VK_LWIN) || down (VK_RWIN);
        case Key::leftMouseButton:   return down (VK_LBUTTON);
        case Key::rightMouseButton:  return down (VK_RBUTTON);
        case Key::middleMouseButton: return down (VK_MBUTTON);
    }
    return false;
   #else
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    switch (key)
    {
        case Key::shift:             return mods.isShiftDown();
        case Key::control:           return mods.isCtrlDown();
        case Key::alt:               return mods.isAltDown();
        case Key::command:           return mods.isCommandDown();
        case Key::windows:
        {
            // JUCE's X11 key codes: the extended-key flag over the low byte of the keysym
            // (Super_L 0xffeb, Super_R 0xffec).
            constexpr int extendedKey = 0x10000000;
            return juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xeb)
                || juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xec);
        }
        case Key::leftMouseButton:   return mods.isLeftButtonDown();
        case Key::rightMouseButton:  return mods.isRightButtonDown();
        case Key::middleMouseButton: return mods.isMiddleButtonDown();
    }
    return false;
   #endif
}

bool isCharacterKeyDown (juce::juce_wchar character) noexcept
{
    if (keyOverride().isCharacterKeyDown)
        return keyOverride().isCharacterKeyDown (character);

   #if JUCE_WINDOWS
    const auto scan = VkKeyScanW (static_cast<WCHAR> (character));
    if (scan == -1)
        return false;
    return (GetAsyncKeyState (scan & 0xff) & 0x8000) != 0;
   #else
    return juce::KeyPress::isKeyCurrentlyDown (static_cast<int> (juce::CharacterFunctions::toLowerCase (character)));
   #endif
}

void setKeyStateOverride (KeyStateOverride keys)
{
    keyOverride() = std::move (keys);
}

std::optional<juce::MemoryBlock> readRegularFilePrefix (const juce::File& file, size_t maxBytes)
{
   #if JUCE_WINDOWS
    if (! file.existsAsFile())
        return std::nullopt;

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock block;
    block.setSize (maxBytes);
    const auto got = maxBytes == 0 ? 0 : in.read (block.getData(), static_cast<int> (maxBytes));
    if (got < 0)
        return std::nullopt;
    block.setSize (static_cast<size_t> (got));
    return block;
   #else
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat info {};

    // The type is checked before opening (opening a FIFO for reading would block until a writer
    // came) and again on the open descriptor, in case the path was swapped in between.
    if (file.getFullPathName().isEmpty() || ::stat (path, &info) != 0 || ! S_ISREG (info.st_mode))
        return std::nullopt;

    const int fd = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode))
    {
        juce::MemoryBlock block (maxBytes);
        size_t got = 0;
        bool failed = false;

        while (got < maxBytes)
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + got, maxBytes - got);
            if (n == 0)
                break;
            if (n < 0)
            {
                if (errno == EINTR)
                    continue;
                failed = true;
                break;
            }
            got += static_cast<size_t> (n);
        }

        if (! failed)
        {
            block.setSize (got);
            result = std::move (block);
        }
    }

    ::close (fd);
    return result;
   #endif
}

void yieldThread() noexcept
{
   #if JUCE_WINDOWS
    Sleep (0);
   #else
    std::this_thread::yield();
   #endif
}
} // namespace norvix::platform
