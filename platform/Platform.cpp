/*
 * Implements the platform services with a test seam on each: every public query first consults a
 * process-wide override kept in a function-local static (data folder, clocks, key state) and uses
 * the operating system only when that override is empty. File reads check that a path names a
 * regular file, call the checked hook, open without waiting, check the type again on what was
 * opened, then read in fixed chunks under a byte cap. resolveRealPath climbs from a missing tail
 * to the nearest existing folder, resolves that and appends the missing names again. Overrides and
 * hooks are plain statics with no locking, so they are installed before use.
 */
#include "platform/Platform.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
 #include <mmsystem.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace norvix::platform
{
namespace
{
    // Function-local statics exist from their first use, whatever order the program's static
    // objects are built in.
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

    std::function<void (const juce::File&)>& fileCheckedHook()
    {
        static std::function<void (const juce::File&)> hook;
        return hook;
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
    // An empty File is the "no override" marker, so setting juce::File() restores the system
    // folder and no override can name an empty path.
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
    // With no application-data folder there is no maker folder either; the empty File passes on so
    // callers see "none".
    if (base == juce::File())
        return {};

    return base.getChildFile (makerFolderName);
}

//==============================================================================
namespace
{
    // The cap is checked before each chunk is appended, so no more than maxBytes of a file is ever
    // kept.
    constexpr size_t readChunkBytes = 65536;

   #if JUCE_WINDOWS
    // Opens with no access rights and backup semantics so that folders open too; missing is set
    // only for "file not found" and "path not found", so any other error, such as access denied,
    // ends the climb in resolveRealPath.
    juce::File realPathOfExisting (const juce::File& file, bool& missing)
    {
        missing = false;
        const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
        {
            const auto error = GetLastError();
            missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
            return {};
        }

        std::vector<wchar_t> buffer (32768);
        const auto length = GetFinalPathNameByHandleW (handle, buffer.data(), static_cast<DWORD> (buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle (handle);

        // A length equal to or above the buffer size means the buffer was too small and the path
        // is not complete, so that counts as failure.
        if (length == 0 || length >= buffer.size())
            return {};

        juce::String path (buffer.data(), static_cast<size_t> (length));
        // Drops the extended-length prefix: "\\?\UNC\server\share" becomes "\\server\share" (the
        // first eight characters give way to two backslashes) and "\\?\C:\x" becomes "C:\x".
        if (path.startsWith ("\\\\?\\UNC\\"))
            path = "\\\\" + path.substring (8);
        else if (path.startsWith ("\\\\?\\"))
            path = path.substring (4);

        return juce::File (path);
    }
   #else
    juce::File realPathOfExisting (const juce::File& file, bool& missing)
    {
        missing = false;
        // realpath given nullptr allocates the result, which is freed once copied into the File.
        if (char* resolved = realpath (file.getFullPathName().toRawUTF8(), nullptr))
        {
            const juce::File result (juce::String::fromUTF8 (resolved));
            std::free (resolved);
            return result;
        }

        // Only ENOENT counts as missing; a link loop (ELOOP) or a file used as a folder (ENOTDIR)
        // gives an empty result that stops the climb.
        missing = errno == ENOENT;
        return {};
    }
   #endif
} // namespace

juce::File resolveRealPath (const juce::File& file)
{
    if (file == juce::File())
        return {};

    juce::StringArray missingNames;
    auto head = file;

    // For /a/b/c where only /a exists: /a/b/c is missing, so names become [c]; /a/b is missing, so
    // [b, c]; /a resolves to, say, /real/a, giving /real/a/b/c.
    for (;;)
    {
        bool missing = false;
        if (auto resolved = realPathOfExisting (head, missing); resolved != juce::File())
        {
            for (const auto& name : missingNames)
                resolved = resolved.getChildFile (name);

            return resolved;
        }

        const auto parent = head.getParentDirectory();
        const auto name = head.getFileName();
        // Stops on any failure other than a missing entry, at the root (a parent equal to itself),
        // and at "." or "..", which would be appended unresolved.
        if (! missing || parent == head || name == "." || name == "..")
            return {};

        missingNames.insert (0, name);
        head = parent;
    }
}

bool isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    // Attributes follow links, so a link to a regular file counts as one; folders and devices do
    // not.
    const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
   #else
    struct stat info {};
    return file != juce::File() && stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

void setFileCheckedHook (std::function<void (const juce::File&)> hook)
{
    fileCheckedHook() = std::move (hook);
}

void detail::fileChecked (const juce::File& file)
{
    if (fileCheckedHook())
        fileCheckedHook() (file);
}

#if ! JUCE_WINDOWS
ReadResult detail::readOpenedFile (int fd, size_t maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    std::vector<char> chunk (readChunkBytes);

    auto result = ReadResult::ok;
    struct stat info {};
    // fstat on the descriptor checks what was actually opened, so anything swapped in after the
    // path check is still refused.
    if (fstat (fd, &info) != 0)
        result = ReadResult::failed;
    else if (! S_ISREG (info.st_mode))
        result = ReadResult::notARegularFile;

    while (result == ReadResult::ok)
    {
        const auto bytesRead = read (fd, chunk.data(), chunk.size());
        if (bytesRead < 0 && errno == EINTR)
            continue;

        if (bytesRead < 0)
            result = ReadResult::failed;
        else if (bytesRead == 0)
            break;
        else if (data.getSize() + static_cast<size_t> (bytesRead) > maxBytes)
            result = ReadResult::tooLarge;
        else
            data.append (chunk.data(), static_cast<size_t> (bytesRead));
    }

    // Any failure empties data, so a caller never sees partial content.
    if (result != ReadResult::ok)
        data.reset();

    return result;
}
#endif

ReadResult readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data)
{
    data.reset();
    if (file == juce::File())
        return ReadResult::failed;

   #if JUCE_WINDOWS
    std::vector<char> chunk (readChunkBytes);

    // An existing entry that is not a regular file gives notARegularFile; one that does not exist
    // gives failed.
    if (! isRegularFile (file))
        return file.exists() ? ReadResult::notARegularFile : ReadResult::failed;

    detail::fileChecked (file);
    const auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return ReadResult::failed;

    auto result = ReadResult::ok;
    // Type checked again on the handle: a pipe put in the file's place after the attribute check
    // is refused here.
    if (GetFileType (handle) != FILE_TYPE_DISK)
        result = ReadResult::notARegularFile;

    while (result == ReadResult::ok)
    {
        DWORD bytesRead = 0;
        if (! ReadFile (handle, chunk.data(), static_cast<DWORD> (chunk.size()), &bytesRead, nullptr))
            result = ReadResult::failed;
        else if (bytesRead == 0)
            break;
        else if (data.getSize() + bytesRead > maxBytes)
            result = ReadResult::tooLarge;
        else
            data.append (chunk.data(), bytesRead);
    }

    CloseHandle (handle);
   #else
    // As in ContainedFolder::readFile: a pipe or a device is refused without being opened, and
    // what was opened is checked again.
    struct stat info {};
    // stat follows links, so a link to a regular file is read through.
    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return ReadResult::failed;
    if (! S_ISREG (info.st_mode))
        return ReadResult::notARegularFile;

    detail::fileChecked (file);
    // O_NONBLOCK keeps opening a FIFO from waiting for a writer, O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return ReadResult::failed;

    const auto result = detail::readOpenedFile (fd, maxBytes, data);
    close (fd);
   #endif

    // Shared by both branches; the Windows loop does not clear data itself.
    if (result != ReadResult::ok)
        data.reset();

    return result;
}

//==============================================================================
std::uint32_t getMillisecondCounter() noexcept
{
    // Each clock is replaced on its own: an override that sets only one member leaves the other on
    // the real clock.
    if (clockOverride().millisecondCounter)
        return clockOverride().millisecondCounter();

   #if JUCE_WINDOWS
    // timeGetTime is a 32-bit millisecond count that wraps, as the header describes.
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
    // The high bit of GetAsyncKeyState is set while the key is physically down at the moment of
    // the call.
    const auto down = [] (int vk) { return (GetAsyncKeyState (vk) & 0x8000) != 0; };
    switch (key)
    {
        case Key::shift:             return down (VK_SHIFT);
        case Key::control:           return down (VK_CONTROL);
        case Key::alt:               return down (VK_MENU);
        // Windows has no Command key, so Control stands in for it.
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
           #if JUCE_LINUX
            // JUCE's X11 key codes: the extended-key flag over the low byte of the keysym
            // (Super_L 0xffeb, Super_R 0xffec).
            constexpr int extendedKey = 0x10000000;
            return juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xeb)
                || juce::KeyPress::isKeyCurrentlyDown (extendedKey | 0xec);
           #else
            return false; // no such key elsewhere
           #endif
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
    // A layout without the character: the virtual key of its upper-case letter (as "D" is 0x44).
    const auto scan = VkKeyScanW (static_cast<WCHAR> (character));
    // VkKeyScanW gives -1 when no key types the character; otherwise its low byte is the virtual
    // key and the high byte (the shift state) is dropped, so a character typed with Shift is
    // reported by its unshifted key.
    const auto virtualKey = scan == -1 ? static_cast<int> (juce::CharacterFunctions::toUpperCase (character)) : (scan & 0xff);
    return (GetAsyncKeyState (virtualKey) & 0x8000) != 0;
   #else
    #if JUCE_LINUX || JUCE_BSD
    // The server's answer wins when there is one; with no connection to the server, JUCE's own
    // tracking of the lower-case character decides.
    if (const auto down = detail::isCharacterKeyDownOnServer (character))
        return *down;
    #endif
    return juce::KeyPress::isKeyCurrentlyDown (static_cast<int> (juce::CharacterFunctions::toLowerCase (character)));
   #endif
}

void setKeyStateOverride (KeyStateOverride keys)
{
    keyOverride() = std::move (keys);
}

void yieldThread() noexcept
{
   #if JUCE_WINDOWS
    // Sleep(0) gives up the rest of the time slice without a minimum wait.
    Sleep (0);
   #else
    std::this_thread::yield();
   #endif
}
} // namespace norvix::platform
