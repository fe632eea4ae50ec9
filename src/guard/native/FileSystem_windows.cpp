#include "guard/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <windows.h>

namespace quorlo
{

namespace
{
using Status = FileSystem::Status;
using Problem = FileSystem::Problem;

juce::String systemText (DWORD error)
{
    wchar_t* text = nullptr;
    const auto length = FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, (LPWSTR) &text, 0, nullptr);

    if (length == 0 || text == nullptr)
        return "Windows error " + juce::String ((juce::int64) error);

    juce::String result (text, (size_t) length);
    LocalFree (text);
    return result.trim().trimCharactersAtEnd (".");
}

Status statusOf (DWORD error)
{
    const auto problem = [error]
    {
        switch (error)
        {
            case ERROR_SUCCESS:             return Problem::none;
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_DRIVE:       return Problem::missing;
            case ERROR_ACCESS_DENIED:
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
            case ERROR_WRITE_PROTECT:       return Problem::denied;
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:      return Problem::exists;
            case ERROR_DIRECTORY:           return Problem::folder;
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
            case ERROR_FILE_TOO_LARGE:      return Problem::noRoom;
            case ERROR_NOT_SUPPORTED:
            case ERROR_INVALID_FUNCTION:
            case ERROR_CALL_NOT_IMPLEMENTED: return Problem::unsupported;
            default:                        return Problem::other;
        }
    }();

    if (problem == Problem::none)
        return {};

    return { problem, systemText (error) };
}

Status lastError()   { return statusOf (GetLastError()); }

Status problemOf (Problem problem, DWORD error)  { return { problem, systemText (error) }; }

std::wstring pathOf (const juce::File& file)
{
    return file.getFullPathName().toWideCharPointer();
}

HANDLE handleOf (FileSystem::Handle handle)  { return (HANDLE) handle.value; }

/** True when a file (not a folder, not a link) is at the path. */
bool isFile (const std::wstring& path)
{
    const auto attributes = GetFileAttributesW (path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES
        && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool isMissing (DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/** Opens what is at the path (a folder too) with the given access, through links or not. */
HANDLE openPath (const std::wstring& path, DWORD access, DWORD share, bool followLinks)
{
    return CreateFileW (path.c_str(), access, share, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr);
}

/** What an open handle is: a folder, a file on a disk, or something else (a pipe, a device). */
FileSystem::Kind kindOfOpened (HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info;

    if (GetFileType (h) != FILE_TYPE_DISK)
        return FileSystem::Kind::other;

    if (GetFileInformationByHandle (h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FileSystem::Kind::folder;

    return FileSystem::Kind::regular;
}

/** The problem for an open handle that is not a regular disk file, or none. */
Status checkRegular (HANDLE h)
{
    switch (kindOfOpened (h))
    {
        case FileSystem::Kind::folder:  return problemOf (Problem::folder, ERROR_DIRECTORY);
        case FileSystem::Kind::other:   return problemOf (Problem::notRegular, ERROR_BAD_FILE_TYPE);
        default:                        return {};
    }
}

template <typename Transfer>
Status transferAt (HANDLE h, std::int64_t offset, char* bytes, size_t numBytes, Transfer&& transfer, bool isRead)
{
    while (numBytes > 0)
    {
        OVERLAPPED position {};
        position.Offset = (DWORD) (offset & 0xffffffff);
        position.OffsetHigh = (DWORD) (offset >> 32);

        const auto chunk = (DWORD) std::min<size_t> (numBytes, 1u << 30);
        DWORD done = 0;

        if (! transfer (h, bytes, chunk, &done, &position))
            return lastError();

        if (done == 0)
            return problemOf (Problem::other, isRead ? ERROR_HANDLE_EOF : ERROR_WRITE_FAULT);   // shorter than it was

        bytes += done;
        offset += done;
        numBytes -= done;
    }

    return {};
}

//==============================================================================
/** The files that createNew made and holds open. They are opened without letting anyone
    else delete or rename them, which is their lock against removeIfAbandoned, so one of them
    takes a new target's place through its own handle (and is closed before it replaces an
    existing file, which ReplaceFileW must open alone).
*/
class CreatedFiles
{
public:
    void add (HANDLE h)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        handles.push_back (h);
    }

    void forget (HANDLE h)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        handles.erase (std::remove (handles.begin(), handles.end(), h), handles.end());
    }

    /** The open handle of a created file that is now at this path, or none. */
    HANDLE find (const juce::File& file)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        for (auto h : handles)
        {
            std::vector<wchar_t> name (32768);
            const auto length = GetFinalPathNameByHandleW (h, name.data(), (DWORD) name.size(), FILE_NAME_NORMALIZED);

            if (length > 0 && length < name.size()
                && juce::File (stripPrefix (juce::String (name.data(), (size_t) length))) == file)
                return h;
        }

        return INVALID_HANDLE_VALUE;
    }

    static juce::String stripPrefix (const juce::String& path)
    {
        if (path.startsWith ("\\\\?\\UNC\\"))
            return "\\\\" + path.substring (8);

        return path.startsWith ("\\\\?\\") ? path.substring (4) : path;
    }

private:
    std::mutex mutex;
    std::vector<HANDLE> handles;
};

//==============================================================================
class WindowsFileSystem final : public FileSystem
{
public:
    Entry lookAt (const juce::File& file, bool followLinks) override
    {
        const auto path = pathOf (file);
        const auto attributes = GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            const auto error = GetLastError();
            return isMissing (error) ? Entry() : Entry { Kind::unknown, statusOf (error) };
        }

        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && ! followLinks)
            return { Kind::link, {} };

        // Devices and pipes answer to a path too: only a file on a disk is a regular file.
        const auto h = openPath (path, 0, shareAll, followLinks);

        if (h == INVALID_HANDLE_VALUE)
        {
            const auto error = GetLastError();
            return isMissing (error) ? Entry() : Entry { Kind::unknown, statusOf (error) };
        }

        const auto kind = kindOfOpened (h);
        BY_HANDLE_FILE_INFORMATION info;
        const auto numNames = GetFileInformationByHandle (h, &info) ? (int) info.nNumberOfLinks : 1;
        CloseHandle (h);
        return { kind, {}, kind == Kind::regular ? std::max (numNames, 1) : 1 };
    }

    Status followLinks (const juce::File& file, int, juce::File& result) override
    {
        result = file;
        const auto path = pathOf (file);
        const auto attributes = GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return {};

        // The system follows the whole chain (and refuses one that is too long or circular).
        const auto h = openPath (path, 0, shareAll, true);

        if (h == INVALID_HANDLE_VALUE)
        {
            const auto error = GetLastError();
            return isMissing (error) ? Status() : statusOf (error);   // a link to nothing names itself
        }

        std::vector<wchar_t> name (32768);
        const auto length = GetFinalPathNameByHandleW (h, name.data(), (DWORD) name.size(), FILE_NAME_NORMALIZED);
        const auto error = GetLastError();
        CloseHandle (h);

        if (length == 0 || length >= name.size())
            return statusOf (length == 0 ? error : ERROR_FILENAME_EXCED_RANGE);

        result = juce::File (CreatedFiles::stripPrefix (juce::String (name.data(), (size_t) length)));
        return {};
    }

    Status mayWrite (const juce::File& file) override
    {
        const auto path = pathOf (file);
        const auto attributes = GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES)
            return lastError();

        // Windows' own words for this are "Access is denied", which does not tell the user why.
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return { Problem::denied, "The file is marked read-only" };

        const auto h = openPath (path, GENERIC_WRITE, shareAll, true);

        if (h == INVALID_HANDLE_VALUE)
            return lastError();

        CloseHandle (h);
        return {};
    }

    //==============================================================================
    Status readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& bytes) override
    {
        const auto h = openPath (pathOf (file), GENERIC_READ, shareAll, true);

        if (h == INVALID_HANDLE_VALUE)
            return lastError();

        const auto status = readOpened (h, maxBytes, bytes);
        CloseHandle (h);
        return status;
    }

    //==============================================================================
    Status createNew (const juce::File& file, Access, const juce::File&, Handle& handle) override
    {
        // Who may read it comes from its folder, as for every file made there: the user's own
        // folders are private to the user. No one else may delete or rename it while it is open.
        const auto h = CreateFileW (pathOf (file).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

        if (h == INVALID_HANDLE_VALUE)
            return lastError();

        created.add (h);
        handle.value = (std::intptr_t) h;
        return {};
    }

    Status openForUpdate (const juce::File& file, Handle& handle) override
    {
        const auto h = openPath (pathOf (file), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true);

        if (h == INVALID_HANDLE_VALUE)
            return lastError();

        const auto status = checkRegular (h);

        if (! status.ok())
        {
            CloseHandle (h);
            return status;
        }

        handle.value = (std::intptr_t) h;
        return {};
    }

    Status sizeOf (Handle handle, std::int64_t& size) override
    {
        LARGE_INTEGER length;

        if (! GetFileSizeEx (handleOf (handle), &length))
            return lastError();

        size = (std::int64_t) length.QuadPart;
        return {};
    }

    Status readAt (Handle handle, std::int64_t offset, void* data, size_t numBytes) override
    {
        return transferAt (handleOf (handle), offset, static_cast<char*> (data), numBytes,
                           [] (HANDLE h, char* p, DWORD n, DWORD* done, OVERLAPPED* at) { return ReadFile (h, p, n, done, at); },
                           true);
    }

    Status writeAt (Handle handle, std::int64_t offset, const void* data, size_t numBytes) override
    {
        return transferAt (handleOf (handle), offset, const_cast<char*> (static_cast<const char*> (data)), numBytes,
                           [] (HANDLE h, char* p, DWORD n, DWORD* done, OVERLAPPED* at) { return WriteFile (h, p, n, done, at); },
                           false);
    }

    Status reserve (Handle handle, std::int64_t numBytes) override
    {
        if (numBytes <= 0)
            return {};

        // The disk's room for the file's first bytes, taken now or refused with no room; its
        // length and its bytes stay as they are.
        FILE_ALLOCATION_INFO info {};
        info.AllocationSize.QuadPart = numBytes;

        if (! SetFileInformationByHandle (handleOf (handle), FileAllocationInfo, &info, sizeof (info)))
        {
            const auto error = GetLastError();
            return error == ERROR_INVALID_PARAMETER ? problemOf (Problem::unsupported, error) : statusOf (error);
        }

        return {};
    }

    Status setLength (Handle handle, std::int64_t numBytes) override
    {
        FILE_END_OF_FILE_INFO info {};
        info.EndOfFile.QuadPart = numBytes;

        if (! SetFileInformationByHandle (handleOf (handle), FileEndOfFileInfo, &info, sizeof (info)))
            return lastError();

        return {};
    }

    Status takeOwnerOf (Handle, const juce::File&) override
    {
        // A file's owner on Windows is the user who made it, and the replaced file was the
        // user's to write; its access rules come from the folder, the same for both.
        return {};
    }

    Status takePermissionsOf (Handle handle, const juce::File& model) override
    {
        // The attributes the user may have given the file (hidden, system, archive, not to be
        // indexed); read-only files are never replaced.
        const auto attributes = GetFileAttributesW (pathOf (model).c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES)
            return lastError();

        constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE
                             | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

        FILE_BASIC_INFO info {};   // times of 0 stay as they are
        info.FileAttributes = (attributes & kept) != 0 ? (attributes & kept) : FILE_ATTRIBUTE_NORMAL;

        if (! SetFileInformationByHandle (handleOf (handle), FileBasicInfo, &info, sizeof (info)))
            return lastError();

        return {};
    }

    Status takeAccessRulesOf (Handle, const juce::File&) override
    {
        // The replaced file's access rules, owner, streams and attributes are kept by replace.
        return {};
    }

    Status flush (Handle handle) override
    {
        if (! FlushFileBuffers (handleOf (handle)))
            return lastError();

        return {};
    }

    Status close (Handle& handle) override
    {
        const auto h = handleOf (handle);
        handle = {};
        created.forget (h);

        if (! CloseHandle (h))
            return lastError();

        return {};
    }

    //==============================================================================
    Status replace (Handle& handle, const juce::File& from, const juce::File& to) override
    {
        const auto target = pathOf (to);
        const auto h = created.find (from);

        // A file that is there is replaced as Windows replaces one, keeping its access rules,
        // its attributes and its other streams; that needs the new file closed, so it stays
        // unlocked for that moment.
        if (isFile (target))
        {
            if (h != INVALID_HANDLE_VALUE && h == handleOf (handle))
                close (handle);

            if (! ReplaceFileW (target.c_str(), pathOf (from).c_str(), nullptr, 0, nullptr, nullptr))
                return lastError();

            return {};
        }

        // A new one is renamed through its own handle, still locked, in one step.
        if (h != INVALID_HANDLE_VALUE)
        {
            const auto nameBytes = target.size() * sizeof (wchar_t);
            std::vector<char> buffer (sizeof (FILE_RENAME_INFO) + nameBytes);
            auto* info = reinterpret_cast<FILE_RENAME_INFO*> (buffer.data());
            info->ReplaceIfExists = TRUE;
            info->RootDirectory = nullptr;
            info->FileNameLength = (DWORD) nameBytes;
            std::memcpy (info->FileName, target.c_str(), nameBytes);

            if (! SetFileInformationByHandle (h, FileRenameInfo, info, (DWORD) buffer.size()))
                return lastError();

            return {};
        }

        if (! MoveFileExW (pathOf (from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return lastError();

        return {};
    }

    Status moveWithoutReplacing (const juce::File& from, const juce::File& to) override
    {
        if (! MoveFileExW (pathOf (from).c_str(), pathOf (to).c_str(), MOVEFILE_WRITE_THROUGH))
            return lastError();

        return {};
    }

    Status flushFolder (const juce::File&) override
    {
        // Windows' file systems keep a folder's names in their journal; there is nothing of
        // the folder's own to flush.
        return {};
    }

    Status remove (const juce::File& file) override
    {
        if (! DeleteFileW (pathOf (file).c_str()))
            return lastError();

        return {};
    }

    bool removeIfAbandoned (const juce::File& file) override
    {
        const auto path = pathOf (file);
        const auto attributes = GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES
            || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            return false;

        // A file that its writer still holds open cannot be deleted.
        return DeleteFileW (path.c_str()) != 0;
    }

private:
    static Status readOpened (HANDLE h, std::int64_t maxBytes, juce::MemoryBlock& bytes)
    {
        if (const auto status = checkRegular (h); ! status.ok())
            return status;

        LARGE_INTEGER length;

        if (! GetFileSizeEx (h, &length))
            return lastError();

        if (maxBytes < 0 || length.QuadPart > maxBytes)
            return problemOf (Problem::tooLarge, ERROR_FILE_TOO_LARGE);

        // One byte more than allowed tells a file that grew meanwhile.
        juce::MemoryBlock block ((size_t) maxBytes + 1);
        size_t total = 0;

        for (;;)
        {
            DWORD got = 0;
            const auto wanted = (DWORD) std::min<size_t> (block.getSize() - total, 1u << 30);

            if (! ReadFile (h, static_cast<char*> (block.getData()) + total, wanted, &got, nullptr))
                return lastError();

            if (got == 0)
                break;

            total += got;

            if (total == block.getSize())
                return problemOf (Problem::tooLarge, ERROR_FILE_TOO_LARGE);
        }

        block.setSize (total);
        bytes = std::move (block);
        return {};
    }

    CreatedFiles created;
};
} // namespace

FileSystem& FileSystem::native()
{
    static WindowsFileSystem fileSystem;
    return fileSystem;
}

} // namespace quorlo
