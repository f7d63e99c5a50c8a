#include "platform/ContainedFolder.h"

#include <string>
#include <thread>
#include <utility>
#include <vector>

#if JUCE_WINDOWS
 #include <cstring>
 #include <cwchar>
 #include <windows.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

// Temporary files and their clean-up
// ----------------------------------
// A write goes through a temporary file of the target's folder, ".Norvix-write-" + sixteen
// random hex digits + ".tmp", which the finished write renames onto the target. A writer killed
// midway leaves its temporary file behind, and the next start-up removes it. The clean-up must
// never take a file that is not ours (so it matches only that exact form, and only in the folders
// our writers write in), nor one whose writer is still at work: that writer's rename would fail.
//
// Linux: a writer holds a shared flock on its folder from before it creates its temporary file
// until that file is gone again (renamed into place, or removed after a failure); the lock goes
// with the writer when it dies. The clean-up reads each folder once, unlocked; a folder where it
// found a temporary file it then locks exclusively without waiting, and leaves alone for this
// start-up when it cannot have the lock (a folder without one it only reads). While it holds that
// lock no writer is between creating its temporary file and getting rid of it, and none can
// start, so every temporary file it found that is still there was left by a writer that is gone.
// Each writer and each clean-up opens the folder anew for its lock, so threads of one process
// exclude each other as processes do. Where a file system refuses folder locks, the writer goes
// on without and the clean-up, refused as well, removes nothing.
//
// A writer waits for its lock only briefly. A clean-up lets go as soon as it has removed what is
// stale; another program holding the folder for long must not freeze a save on the host's UI
// thread or an instance's start-up, so the writer then gives up before it creates anything.
//
// Windows: a writer creates its temporary file and keeps it open without delete sharing until it
// has renamed it through that same handle, so a file that can be deleted has no writer left.

namespace norvix::platform
{
namespace
{
    std::function<void (const juce::File&)>& folderOpenedHook()
    {
        static std::function<void (const juce::File&)> hook;
        return hook;
    }

    std::function<void (const juce::File&)>& temporaryFileCreatedHook()
    {
        static std::function<void (const juce::File&)> hook;
        return hook;
    }

    std::function<void()>& folderLockPauseHook()
    {
        static std::function<void()> hook;
        return hook;
    }

    std::function<void (const juce::File&)>& folderCleaningHook()
    {
        static std::function<void (const juce::File&)> hook;
        return hook;
    }

    void folderOpened (const juce::File& folder)
    {
        if (folderOpenedHook())
            folderOpenedHook() (folder);
    }

    void temporaryFileCreated (const juce::File& file)
    {
        if (temporaryFileCreatedHook())
            temporaryFileCreatedHook() (file);
    }

    // One name inside a folder: never a path, never a step up.
    bool isPlainName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
    }

    constexpr const char* temporaryPrefix = ".Norvix-write-";
    constexpr const char* temporarySuffix = ".tmp";
    constexpr int temporaryDigits = 16;

    juce::String makeTemporaryName()
    {
        juce::Random random;
        const auto digits = juce::String::toHexString (random.nextInt64()).paddedLeft ('0', temporaryDigits);
        return temporaryPrefix + digits + temporarySuffix;
    }

    // The root itself may lie anywhere; with createMissing it is made first.
    bool prepareRoot (const juce::File& root, bool createMissing)
    {
        if (root == juce::File())
            return false;

        if (createMissing && ! root.isDirectory())
            root.createDirectory();

        return true;
    }

    constexpr int maxTemporaryNameTries = 64;
} // namespace

bool ContainedFolder::isTemporaryName (const juce::String& name)
{
    const juce::String prefix (temporaryPrefix), suffix (temporarySuffix);
    if (name.length() != prefix.length() + temporaryDigits + suffix.length() || ! name.startsWith (prefix)
        || ! name.endsWith (suffix))
        return false;

    return name.substring (prefix.length(), prefix.length() + temporaryDigits).containsOnly ("0123456789abcdef");
}

void setFolderOpenedHook (std::function<void (const juce::File&)> hook)
{
    folderOpenedHook() = std::move (hook);
}

void setTemporaryFileCreatedHook (std::function<void (const juce::File&)> hook)
{
    temporaryFileCreatedHook() = std::move (hook);
}

void setFolderLockPauseHook (std::function<void()> hook)
{
    folderLockPauseHook() = std::move (hook);
}

void setFolderCleaningHook (std::function<void (const juce::File&)> hook)
{
    folderCleaningHook() = std::move (hook);
}

#if ! JUCE_WINDOWS
//==============================================================================
namespace
{
    constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    int openFolderAt (int parent, const char* name, bool createMissing)
    {
        auto fd = openat (parent, name, folderFlags);
        if (fd < 0 && errno == ENOENT && createMissing)
        {
            if (mkdirat (parent, name, 0777) == 0 || errno == EEXIST)
                fd = openat (parent, name, folderFlags);
        }

        return fd;
    }

    // A lock on a folder through a handle of its own (see the notes at the top). While another
    // holds the folder, it is tried again after each of up to maxWaits pauses.
    class FolderLock
    {
    public:
        FolderLock (int folder, int operation, int maxWaits)
            : handle (openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
        {
            if (handle < 0)
                return;

            for (int waits = 0;; ++waits)
            {
                int result = 0;
                do
                    result = flock (handle, operation | LOCK_NB);
                while (result != 0 && errno == EINTR);

                held = result == 0;
                busy = ! held && errno == EWOULDBLOCK;
                if (! busy || waits == maxWaits)
                    return;

                pause();
            }
        }

        ~FolderLock()
        {
            if (handle >= 0)
                close (handle);
        }

        bool isHeld() const noexcept { return held; }

        // Another held the folder for as long as this lock waited.
        bool isBusy() const noexcept { return busy; }

    private:
        int handle = -1;
        bool held = false, busy = false;

        static void pause()
        {
            if (folderLockPauseHook())
                folderLockPauseHook()();
            else
                std::this_thread::sleep_for (folderLockPause);
        }

        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    // Reads a folder's entries through `listing`, a handle on it that this closes, up to the
    // clean-up's bound on entries: each regular file named as our writers name their temporary
    // files goes to `temporary`, each folder to `subfolder`. Links are never followed.
    template <typename Temporary, typename Subfolder>
    void listFolder (int folder, int listing, int& entries, Temporary&& temporary, Subfolder&& subfolder)
    {
        auto* dir = fdopendir (listing);
        if (dir == nullptr)
        {
            close (listing);
            return;
        }

        while (auto* entry = readdir (dir))
        {
            if (++entries > maxCleanupEntries)
                break;

            const std::string name (entry->d_name);
            if (name == "." || name == "..")
                continue;

            struct stat info {};
            if (fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            if (S_ISDIR (info.st_mode))
                subfolder (name);
            else if (S_ISREG (info.st_mode) && ContainedFolder::isTemporaryName (juce::String (juce::CharPointer_UTF8 (name.c_str()))))
                temporary (name);
        }

        closedir (dir);
    }

    int removeStaleIn (int folder, const juce::File& path, int depth, int& entries)
    {
        // A first look without the lock: only a folder that holds a temporary file is locked, and
        // only while what is stale there is removed, so that a writer, who gives up on a folder
        // that stays locked, seldom meets a clean-up at all.
        const int looking = openat (folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (looking < 0)
            return 0;

        std::vector<std::string> temporaries, subfolders;
        listFolder (folder, looking, entries, [&] (const std::string& name) { temporaries.push_back (name); },
                    [&] (const std::string& name) { if (depth > 0) subfolders.push_back (name); });

        // The folder is not read again under the lock, so each entry counts once against the
        // bound: what the look found and is still a regular file is stale once the lock is held
        // (a temporary file left since the look waits for the next start-up).
        int removed = 0;
        if (! temporaries.empty())
        {
            const FolderLock cleaning (folder, LOCK_EX, 0);
            if (cleaning.isHeld())
            {
                if (folderCleaningHook())
                    folderCleaningHook() (path);

                for (const auto& name : temporaries)
                {
                    struct stat info {};
                    if (fstatat (folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG (info.st_mode)
                        && unlinkat (folder, name.c_str(), 0) == 0)
                        ++removed;
                }
            }
        }

        for (const auto& name : subfolders)
        {
            if (const int child = openFolderAt (folder, name.c_str(), false); child >= 0)
            {
                removed += removeStaleIn (child, path.getChildFile (juce::String (juce::CharPointer_UTF8 (name.c_str()))),
                                          depth - 1, entries);
                close (child);
            }
        }

        return removed;
    }

    bool writeAll (int fd, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto written = write (fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;

            bytes += written;
            size -= static_cast<size_t> (written);
        }

        return fsync (fd) == 0;
    }

    bool isAccessError (int error) { return error == EACCES || error == EPERM || error == EROFS; }
} // namespace

ContainedFolder::ContainedFolder (const juce::File& root, const juce::String& relativePath, bool createMissing)
{
    if (! prepareRoot (root, createMissing))
        return;

    const int start = open (root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (start < 0)
        return;

    path = root;
    folderOpened (root);
    openBelow (start, relativePath, createMissing);
}

ContainedFolder::ContainedFolder (const ContainedFolder& parent, const juce::String& relativePath, bool createMissing)
{
    if (parent.fd < 0)
        return;

    const int start = fcntl (parent.fd, F_DUPFD_CLOEXEC, 0);
    if (start < 0)
        return;

    path = parent.path;
    openBelow (start, relativePath, createMissing);
}

void ContainedFolder::openBelow (int start, const juce::String& relativePath, bool createMissing)
{
    fd = start;
    for (const auto& name : juce::StringArray::fromTokens (relativePath, "/", {}))
    {
        const int next = isPlainName (name) ? openFolderAt (fd, name.toRawUTF8(), createMissing) : -1;
        close (fd);
        fd = next;
        if (fd < 0)
        {
            path = juce::File();
            return;
        }

        path = path.getChildFile (name);
        folderOpened (path);
    }
}

ContainedFolder::~ContainedFolder()
{
    if (fd >= 0)
        close (fd);
}

bool ContainedFolder::isOpen() const noexcept { return fd >= 0; }

bool ContainedFolder::hasWriteAccess() const
{
    return fd >= 0 && faccessat (fd, ".", W_OK, 0) == 0;
}

ContainedFolder::Entry ContainedFolder::entryType (const juce::String& name) const
{
    struct stat info {};
    if (fd < 0 || ! isPlainName (name) || fstatat (fd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Entry::missing;

    if (S_ISREG (info.st_mode))
        return Entry::regularFile;

    return S_ISDIR (info.st_mode) ? Entry::folder : Entry::other;
}

ReadResult ContainedFolder::readFile (const juce::String& name, size_t maxBytes, juce::MemoryBlock& data) const
{
    data.reset();
    if (fd < 0 || ! isPlainName (name))
        return ReadResult::failed;

    // Anything but a plain file is refused before it is opened: opening a pipe or a device can
    // wake whoever waits at its other end. The opened file is checked again, since the name can
    // change hands between the two steps.
    struct stat info {};
    if (fstatat (fd, name.toRawUTF8(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return ReadResult::failed;
    if (! S_ISREG (info.st_mode))
        return ReadResult::notARegularFile;

    detail::fileChecked (path.getChildFile (name));
    const int file = openat (fd, name.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (file < 0)
        return errno == ELOOP ? ReadResult::notARegularFile : ReadResult::failed;

    const auto result = detail::readOpenedFile (file, maxBytes, data);
    close (file);
    return result;
}

WriteResult ContainedFolder::writeFile (const juce::String& name, const void* data, size_t size) const
{
    if (fd < 0)
        return WriteResult::folderUnavailable;

    if (! isPlainName (name) || data == nullptr || size == 0)
        return WriteResult::writeFailed;

    struct stat existing {};
    if (fstatat (fd, name.toRawUTF8(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
    {
        if (S_ISDIR (existing.st_mode))
            return WriteResult::replaceFailed;

        if (S_ISREG (existing.st_mode) && faccessat (fd, name.toRawUTF8(), W_OK, 0) != 0 && isAccessError (errno))
            return WriteResult::accessDenied;
    }

    // Held until the temporary file is gone again: no clean-up works in this folder meanwhile.
    // A folder found held by another is not waited for again through this handle, so a start-up
    // with many files to write there waits once.
    const FolderLock writing (fd, LOCK_SH, foundLocked.load() ? 0 : folderLockWaits);
    if (writing.isBusy())
    {
        foundLocked.store (true);
        return WriteResult::folderBusy;
    }

    juce::String temporary;
    int file = -1;
    for (int attempt = 0; attempt < maxTemporaryNameTries && file < 0; ++attempt)
    {
        temporary = makeTemporaryName();
        file = openat (fd, temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST)
            return isAccessError (errno) ? WriteResult::accessDenied : WriteResult::openFailed;
    }

    if (file < 0)
        return WriteResult::openFailed;

    temporaryFileCreated (path.getChildFile (temporary));

    auto result = WriteResult::ok;
    if (! writeAll (file, data, size))
        result = WriteResult::writeFailed;
    else if (renameat (fd, temporary.toRawUTF8(), fd, name.toRawUTF8()) != 0)
        result = WriteResult::replaceFailed;

    if (result != WriteResult::ok)
        unlinkat (fd, temporary.toRawUTF8(), 0);

    close (file);
    return result;
}

bool ContainedFolder::deleteFile (const juce::String& name) const
{
    return fd >= 0 && isPlainName (name) && (unlinkat (fd, name.toRawUTF8(), 0) == 0 || errno == ENOENT);
}

int ContainedFolder::removeStaleTemporaryFiles (int maxDepth) const
{
    int entries = 0;
    return fd >= 0 ? removeStaleIn (fd, path, maxDepth, entries) : 0;
}

#else
//==============================================================================
// Windows: the folders are checked for links and junctions on the way down and the operations
// act on the path; the move into place never replaces a folder.
namespace
{
    bool isLinkOrJunction (const juce::File& file)
    {
        const auto attributes = GetFileAttributesW (file.getFullPathName().toWideCharPointer());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    bool writeAll (HANDLE file, const void* data, size_t size)
    {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto chunk = static_cast<DWORD> (juce::jmin (size, static_cast<size_t> (1) << 20));
            DWORD written = 0;
            if (! WriteFile (file, bytes, chunk, &written, nullptr) || written == 0)
                return false;

            bytes += written;
            size -= written;
        }

        return FlushFileBuffers (file) != 0;
    }

    // Renames the open file onto the target through its own handle, replacing a file there.
    bool renameOpenFile (HANDLE file, const juce::File& target)
    {
        const auto targetPath = target.getFullPathName();
        const auto* wide = targetPath.toWideCharPointer();
        const auto nameBytes = std::wcslen (wide) * sizeof (wchar_t);

        std::vector<char> buffer (sizeof (FILE_RENAME_INFO) + nameBytes);
        auto* info = reinterpret_cast<FILE_RENAME_INFO*> (buffer.data());
        info->ReplaceIfExists = TRUE;
        info->RootDirectory = nullptr;
        info->FileNameLength = static_cast<DWORD> (nameBytes);
        std::memcpy (info->FileName, wide, nameBytes);
        return SetFileInformationByHandle (file, FileRenameInfo, info, static_cast<DWORD> (buffer.size())) != 0;
    }

    void deleteOpenFile (HANDLE file)
    {
        FILE_DISPOSITION_INFO disposition {};
        disposition.DeleteFile = TRUE;
        SetFileInformationByHandle (file, FileDispositionInfo, &disposition, sizeof (disposition));
    }

    int removeStaleIn (const juce::File& folder, int depth, int& entries)
    {
        int removed = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            if (++entries > maxCleanupEntries)
                break;

            const auto file = entry.getFile();
            if (isLinkOrJunction (file))
                continue;

            if (entry.isDirectory())
            {
                if (depth > 0)
                    removed += removeStaleIn (file, depth - 1, entries);
            }
            else if (ContainedFolder::isTemporaryName (file.getFileName()) && file.deleteFile())
            {
                // A writer keeps its temporary file open without delete sharing: this one had none left.
                ++removed;
            }
        }

        return removed;
    }

    juce::File walkDown (juce::File current, const juce::String& relativePath, bool createMissing)
    {
        for (const auto& name : juce::StringArray::fromTokens (relativePath, "/", {}))
        {
            if (! isPlainName (name))
                return {};

            current = current.getChildFile (name);
            if (createMissing && ! current.exists())
                current.createDirectory();

            if (isLinkOrJunction (current) || ! current.isDirectory())
                return {};

            folderOpened (current);
        }

        return current;
    }
} // namespace

ContainedFolder::ContainedFolder (const juce::File& root, const juce::String& relativePath, bool createMissing)
{
    if (! prepareRoot (root, createMissing) || ! root.isDirectory())
        return;

    folderOpened (root);
    path = walkDown (root, relativePath, createMissing);
}

ContainedFolder::ContainedFolder (const ContainedFolder& parent, const juce::String& relativePath, bool createMissing)
{
    if (parent.isOpen())
        path = walkDown (parent.path, relativePath, createMissing);
}

ContainedFolder::~ContainedFolder() = default;

bool ContainedFolder::isOpen() const noexcept { return path != juce::File(); }

bool ContainedFolder::hasWriteAccess() const { return isOpen() && path.hasWriteAccess(); }

ContainedFolder::Entry ContainedFolder::entryType (const juce::String& name) const
{
    if (! isOpen() || ! isPlainName (name))
        return Entry::missing;

    const auto attributes = GetFileAttributesW (path.getChildFile (name).getFullPathName().toWideCharPointer());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Entry::missing;

    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Entry::other;

    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Entry::folder : Entry::regularFile;
}

ReadResult ContainedFolder::readFile (const juce::String& name, size_t maxBytes, juce::MemoryBlock& data) const
{
    data.reset();
    if (! isOpen() || ! isPlainName (name))
        return ReadResult::failed;

    const auto file = path.getChildFile (name);
    return isLinkOrJunction (file) ? ReadResult::notARegularFile : readRegularFile (file, maxBytes, data);
}

WriteResult ContainedFolder::writeFile (const juce::String& name, const void* data, size_t size) const
{
    if (! isOpen())
        return WriteResult::folderUnavailable;

    if (! isPlainName (name) || data == nullptr || size == 0)
        return WriteResult::writeFailed;

    const auto target = path.getChildFile (name);
    if (target.isDirectory())
        return WriteResult::replaceFailed;

    if (target.existsAsFile() && ! target.hasWriteAccess())
        return WriteResult::accessDenied;

    // Created and kept open without delete sharing until it is renamed or removed through this
    // very handle (see the notes at the top).
    juce::File temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < maxTemporaryNameTries && file == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = path.getChildFile (makeTemporaryName());
        file = CreateFileW (temporary.getFullPathName().toWideCharPointer(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
        {
            const auto error = GetLastError();
            if (error != ERROR_FILE_EXISTS)
                return error == ERROR_ACCESS_DENIED ? WriteResult::accessDenied : WriteResult::openFailed;
        }
    }

    if (file == INVALID_HANDLE_VALUE)
        return WriteResult::openFailed;

    temporaryFileCreated (temporary);

    auto result = WriteResult::ok;
    if (! writeAll (file, data, size))
        result = WriteResult::writeFailed;
    else if (! renameOpenFile (file, target))
        result = WriteResult::replaceFailed;

    if (result != WriteResult::ok)
        deleteOpenFile (file);

    CloseHandle (file);
    return result;
}

bool ContainedFolder::deleteFile (const juce::String& name) const
{
    if (! isOpen() || ! isPlainName (name))
        return false;

    const auto file = path.getChildFile (name);
    return ! file.isDirectory() && (file.deleteFile() || ! file.exists());
}

int ContainedFolder::removeStaleTemporaryFiles (int maxDepth) const
{
    int entries = 0;
    return isOpen() ? removeStaleIn (path, maxDepth, entries) : 0;
}
#endif
} // namespace norvix::platform
