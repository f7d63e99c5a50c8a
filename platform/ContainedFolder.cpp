#include "platform/ContainedFolder.h"

#include <utility>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <dirent.h>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace norvix::platform
{
namespace
{
    std::function<void (const juce::File&)>& folderOpenedHook()
    {
        static std::function<void (const juce::File&)> hook;
        return hook;
    }

    void folderOpened (const juce::File& folder)
    {
        if (folderOpenedHook())
            folderOpenedHook() (folder);
    }

    // One name inside a folder: never a path, never a step up.
    bool isPlainName (const juce::String& name)
    {
        return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\");
    }

    // "." + name + "-" + eight hex digits + ".tmp": the same length for every writer, which the
    // preset name limit counts on.
    juce::String temporaryNameFor (const juce::String& name)
    {
        juce::Random random;
        return "." + name + "-" + juce::String::toHexString (static_cast<juce::uint32> (random.nextInt())).paddedLeft ('0', 8) + ".tmp";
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
    constexpr int maxCleanupEntries = 10000;
} // namespace

bool ContainedFolder::isTemporaryName (const juce::String& name)
{
    if (! name.startsWithChar ('.') || ! name.endsWith (".tmp"))
        return false;

    // Earlier writers did not pad the digits.
    const auto stem = name.dropLastCharacters (4);
    const auto dash = stem.lastIndexOfChar ('-');
    const auto digits = stem.substring (dash + 1);
    return dash > 1 && digits.isNotEmpty() && digits.length() <= 8 && digits.containsOnly ("0123456789abcdef");
}

void setFolderOpenedHook (std::function<void (const juce::File&)> hook)
{
    folderOpenedHook() = std::move (hook);
}

#if ! JUCE_WINDOWS
//==============================================================================
namespace
{
    int openFolderAt (int parent, const juce::String& name, bool createMissing)
    {
        constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        auto fd = openat (parent, name.toRawUTF8(), flags);
        if (fd < 0 && errno == ENOENT && createMissing)
        {
            if (mkdirat (parent, name.toRawUTF8(), 0777) == 0 || errno == EEXIST)
                fd = openat (parent, name.toRawUTF8(), flags);
        }

        return fd;
    }

    int removeStaleIn (int folder, int depth, int& entries)
    {
        const int listing = dup (folder);
        if (listing < 0)
            return 0;

        auto* dir = fdopendir (listing);
        if (dir == nullptr)
        {
            close (listing);
            return 0;
        }

        int removed = 0;
        while (auto* entry = readdir (dir))
        {
            if (++entries > maxCleanupEntries)
                break;

            const juce::String name (juce::CharPointer_UTF8 (entry->d_name));
            if (! isPlainName (name))
                continue;

            struct stat info {};
            if (fstatat (folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            if (S_ISDIR (info.st_mode))
            {
                if (depth > 0)
                    if (const int child = openFolderAt (folder, name, false); child >= 0)
                    {
                        removed += removeStaleIn (child, depth - 1, entries);
                        close (child);
                    }
                continue;
            }

            if (! S_ISREG (info.st_mode) || ! ContainedFolder::isTemporaryName (name))
                continue;

            // A writer holds a lock on its temporary file until it has moved it into place; the
            // lock goes with the writer, so a file nobody holds was left by a writer that died.
            const int file = openat (folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (file < 0)
                continue;

            if (flock (file, LOCK_EX | LOCK_NB) == 0 && unlinkat (folder, entry->d_name, 0) == 0)
                ++removed;

            close (file);
        }

        closedir (dir);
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

    fd = open (root.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;

    folderOpened (root);

    auto path = root;
    for (const auto& name : juce::StringArray::fromTokens (relativePath, "/", {}))
    {
        const int next = isPlainName (name) ? openFolderAt (fd, name, createMissing) : -1;
        close (fd);
        fd = next;
        if (fd < 0)
            return;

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

ReadResult ContainedFolder::readFile (const juce::String& name, size_t maxBytes, juce::MemoryBlock& data) const
{
    data.reset();
    if (fd < 0 || ! isPlainName (name))
        return ReadResult::failed;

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

    juce::String temporary;
    int file = -1;
    for (int attempt = 0; attempt < maxTemporaryNameTries && file < 0; ++attempt)
    {
        temporary = temporaryNameFor (name);
        file = openat (fd, temporary.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno != EEXIST)
            return isAccessError (errno) ? WriteResult::accessDenied : WriteResult::openFailed;
    }

    if (file < 0)
        return WriteResult::openFailed;

    // Held until the file is in place: the clean-up of stale temporary files leaves it alone.
    flock (file, LOCK_EX);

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
    return fd >= 0 ? removeStaleIn (fd, maxDepth, entries) : 0;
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

} // namespace

ContainedFolder::ContainedFolder (const juce::File& root, const juce::String& relativePath, bool createMissing)
{
    if (! prepareRoot (root, createMissing))
        return;

    auto current = root;
    for (const auto& name : juce::StringArray::fromTokens (relativePath, "/", {}))
    {
        if (! isPlainName (name))
            return;

        current = current.getChildFile (name);
        if (createMissing && ! current.exists())
            current.createDirectory();

        if (isLinkOrJunction (current) || ! current.isDirectory())
            return;
    }

    path = current;
    folderOpened (path);
}

ContainedFolder::~ContainedFolder() = default;

bool ContainedFolder::isOpen() const noexcept { return path != juce::File(); }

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

    const auto temporary = path.getChildFile (temporaryNameFor (name));
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk())
            return WriteResult::openFailed;

        if (! out.write (data, size) || (out.flush(), out.getStatus().failed()))
        {
            temporary.deleteFile();
            return WriteResult::writeFailed;
        }
    }

    if (! MoveFileExW (temporary.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    {
        temporary.deleteFile();
        return WriteResult::replaceFailed;
    }

    return WriteResult::ok;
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
    // A temporary file still being written is open without delete sharing, so it stays.
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (path, maxDepth > 0, ".*.tmp", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
        if (isTemporaryName (entry.getFile().getFileName()) && entry.getFile().deleteFile())
            ++removed;

    return removed;
}
#endif
} // namespace norvix::platform
