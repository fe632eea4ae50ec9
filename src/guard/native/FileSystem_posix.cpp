#include "guard/FileSystem.h"

#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <linux/falloc.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>

namespace quorlo
{

namespace
{
using Status = FileSystem::Status;
using Problem = FileSystem::Problem;

Status statusOf (int error)
{
    const auto problem = [error]
    {
        switch (error)
        {
            case 0:             return Problem::none;
            case ENOENT:        return Problem::missing;
            case EACCES:
            case EPERM:         return Problem::denied;
            case EEXIST:        return Problem::exists;
            case EISDIR:        return Problem::folder;
            case ENXIO:         return Problem::notRegular;
            case ENOSPC:
            case EDQUOT:
            case EFBIG:         return Problem::noRoom;
            case EOPNOTSUPP:
            case ENOSYS:        return Problem::unsupported;
            default:            return Problem::other;
        }
    }();

    if (problem == Problem::none)
        return {};

    return { problem, juce::String (std::generic_category().message (error)) };
}

Status lastError()   { return statusOf (errno); }

Status problemOf (Problem problem, int error)
{
    return { problem, juce::String (std::generic_category().message (error)) };
}

std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

int fdOf (FileSystem::Handle handle)
{
    return (int) handle.value;
}

/** A path's parent, as the system resolves a relative link: what comes before the last slash. */
std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');

    if (slash == std::string::npos)
        return ".";

    return slash == 0 ? "/" : path.substr (0, slash);
}

/** The path with its folder as the system resolves it: a ".." after a link to a folder leads
    to that folder's parent, where a juce::File would take the link's own parent.
*/
std::string withRealFolder (const std::string& path)
{
    char* real = ::realpath (folderOf (path).c_str(), nullptr);

    if (real == nullptr)
        return path;

    std::string folder (real);
    std::free (real);
    return (folder == "/" ? "" : folder) + path.substr (path.find_last_of ('/'));
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/** Locks an open file against removeIfAbandoned, and makes sure that the path still names
    it: a file found unlocked between its creation and the lock may have been removed.
*/
bool lockAsOurs (int fd, const std::string& path)
{
    struct stat opened, named;

    return ::flock (fd, LOCK_EX | LOCK_NB) == 0
        && ::fstat (fd, &opened) == 0
        && ::lstat (path.c_str(), &named) == 0
        && sameFile (opened, named);
}

/** What libacl and libattr report as they copy: the first error of all, as errno had it. */
struct FirstError : error_context
{
    FirstError() : error_context { noteError, nullptr, nullptr } {}

    static void noteError (error_context* context, const char*, ...)
    {
        auto& self = *static_cast<FirstError*> (context);

        if (self.number == 0)
            self.number = errno != 0 ? errno : EIO;
    }

    int number = 0;
};

//==============================================================================
class PosixFileSystem final : public FileSystem
{
public:
    Entry lookAt (const juce::File& file, bool followLinks) override
    {
        const auto path = pathOf (file);
        struct stat info;

        if ((followLinks ? ::stat (path.c_str(), &info) : ::lstat (path.c_str(), &info)) != 0)
        {
            if (errno == ENOENT)
                return {};

            return { Kind::unknown, lastError() };
        }

        if (S_ISREG (info.st_mode))  return { Kind::regular, {}, (int) info.st_nlink };
        if (S_ISDIR (info.st_mode))  return { Kind::folder, {} };
        if (S_ISLNK (info.st_mode))  return { Kind::link, {} };
        return { Kind::other, {} };
    }

    Status followLinks (const juce::File& file, int maxLinks, juce::File& result) override
    {
        auto path = pathOf (file);

        for (int followed = 0;; ++followed)
        {
            struct stat info;

            if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            {
                result = juce::File (juce::String (withRealFolder (path)));
                return {};
            }

            if (followed == maxLinks)
                return statusOf (ELOOP);

            std::string linked ((size_t) info.st_size + 1, '\0');
            const auto length = ::readlink (path.c_str(), linked.data(), linked.size());

            if (length < 0)
                return lastError();

            if ((size_t) length >= linked.size())
                return statusOf (ENAMETOOLONG);   // the link changed while it was read

            linked.resize ((size_t) length);
            path = (! linked.empty() && linked[0] == '/') ? linked : folderOf (path) + "/" + linked;
        }
    }

    Status mayWrite (const juce::File& file) override
    {
        if (::faccessat (AT_FDCWD, pathOf (file).c_str(), W_OK, AT_EACCESS) != 0)
            return lastError();

        return {};
    }

    //==============================================================================
    Status readRegularFile (const juce::File& file, std::int64_t maxBytes, juce::MemoryBlock& bytes) override
    {
        // Opened without blocking, so that a pipe or device put in place after a look at the
        // path is never waited on; what was opened is checked before a byte is read.
        const auto fd = ::open (pathOf (file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return lastError();

        const auto status = readOpened (fd, maxBytes, bytes);
        ::close (fd);
        return status;
    }

    //==============================================================================
    Status createNew (const juce::File& file, Access access, const juce::File& model, Handle& handle) override
    {
        mode_t mode = access == Access::usual ? 0666 : 0600;
        struct stat info;

        // Who else may read the model can be said beyond its bits (by an access control list),
        // which the new file takes only later: until then its owner's bits alone.
        if (access == Access::noMoreThanModel && ::stat (pathOf (model).c_str(), &info) == 0)
            mode = info.st_mode & 0700;

        const auto path = pathOf (file);
        const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);

        if (fd < 0)
            return lastError();

        // Taken for another's leftover in the moment before the lock: try another name.
        if (! lockAsOurs (fd, path))
        {
            ::close (fd);
            return statusOf (EEXIST);
        }

        handle.value = fd;
        return {};
    }

    Status createFolder (const juce::File& file, Handle& handle) override
    {
        const auto path = pathOf (file);

        if (::mkdir (path.c_str(), 0777) != 0)
            return lastError();

        // Opened through the name, which could lead elsewhere by now: never through a link,
        // and only to a folder.
        const auto fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);

        if (fd >= 0)
            handle.value = fd;

        return {};
    }

    Status openForUpdate (const juce::File& file, Handle& handle) override
    {
        const auto fd = ::open (pathOf (file).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return lastError();

        struct stat info;
        Status status;

        if (::fstat (fd, &info) != 0)
            status = lastError();
        else if (S_ISDIR (info.st_mode))
            status = problemOf (Problem::folder, EISDIR);
        else if (! S_ISREG (info.st_mode))
            status = problemOf (Problem::notRegular, EINVAL);

        if (! status.ok())
        {
            ::close (fd);
            return status;
        }

        handle.value = fd;
        return {};
    }

    Status sizeOf (Handle handle, std::int64_t& size) override
    {
        struct stat info;

        if (::fstat (fdOf (handle), &info) != 0)
            return lastError();

        size = (std::int64_t) info.st_size;
        return {};
    }

    Status readAt (Handle handle, std::int64_t offset, void* data, size_t numBytes) override
    {
        auto* bytes = static_cast<char*> (data);

        while (numBytes > 0)
        {
            const auto n = ::pread (fdOf (handle), bytes, numBytes, (off_t) offset);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return lastError();

            if (n == 0)
                return problemOf (Problem::other, EIO);   // shorter than it was

            bytes += n;
            offset += n;
            numBytes -= (size_t) n;
        }

        return {};
    }

    Status writeAt (Handle handle, std::int64_t offset, const void* data, size_t numBytes) override
    {
        auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto n = ::pwrite (fdOf (handle), bytes, numBytes, (off_t) offset);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return lastError();

            bytes += n;
            offset += n;
            numBytes -= (size_t) n;
        }

        return {};
    }

    Status reserve (Handle handle, std::int64_t numBytes) override
    {
        if (numBytes <= 0)
            return {};

        // A process may be kept from writing past a length, whatever room there is.
        struct rlimit limit;

        if (::getrlimit (RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && (rlim_t) numBytes > limit.rlim_cur)
            return statusOf (EFBIG);

        // Blocks already there are kept; missing ones are allocated, or the call fails
        // with no room and the file as it was. Some file systems allocate only past the
        // end of a file without moving the end, which serves as well.
        for (const int mode : { 0, FALLOC_FL_KEEP_SIZE })
        {
            int result;

            do
                result = ::fallocate (fdOf (handle), mode, 0, (off_t) numBytes);
            while (result != 0 && errno == EINTR);

            if (result == 0)
                return {};

            if (errno != EOPNOTSUPP)
                break;
        }

        if (errno == EOPNOTSUPP || errno == ENOSYS)
            return problemOf (Problem::unsupported, errno);

        return lastError();
    }

    Status setLength (Handle handle, std::int64_t numBytes) override
    {
        if (::ftruncate (fdOf (handle), (off_t) numBytes) != 0)
            return lastError();

        return {};
    }

    Status takeOwnerOf (Handle handle, const juce::File& model) override
    {
        struct stat wanted, current;

        if (::stat (pathOf (model).c_str(), &wanted) != 0 || ::fstat (fdOf (handle), &current) != 0)
            return lastError();

        if (wanted.st_uid == current.st_uid && wanted.st_gid == current.st_gid)
            return {};

        if (::fchown (fdOf (handle), wanted.st_uid, wanted.st_gid) != 0)
            return lastError();

        return {};
    }

    Status takePermissionsOf (Handle handle, const juce::File& model) override
    {
        struct stat wanted;

        if (::stat (pathOf (model).c_str(), &wanted) != 0 || ::fchmod (fdOf (handle), wanted.st_mode & 07777) != 0)
            return lastError();

        return {};
    }

    Status takeAccessRulesOf (Handle handle, const juce::File& model) override
    {
        const auto path = pathOf (model);
        const auto source = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (source < 0)
        {
            // A file that this user may write but not read: the rules are read from the open
            // file, so it may have none beyond its bits.
            const auto error = errno;
            return error == EACCES && ::listxattr (path.c_str(), nullptr, 0) == 0 ? Status() : statusOf (error);
        }

        // The list (with the bits) and then every other attribute but the list, which libattr
        // leaves to libacl, and those that its system-wide table says are not to be copied.
        FirstError failed;
        auto copied = ::perm_copy_fd (path.c_str(), source, "", fdOf (handle), &failed) == 0;

        if (copied)
            copied = ::attr_copy_fd (path.c_str(), source, "", fdOf (handle), nullptr, &failed) == 0;

        ::close (source);

        if (copied)
            return {};

        return statusOf (failed.number != 0 ? failed.number : EIO);
    }

    Status flush (Handle handle) override
    {
        if (::fsync (fdOf (handle)) != 0)
            return lastError();

        return {};
    }

    Status close (Handle& handle) override
    {
        const auto fd = fdOf (handle);
        handle = {};

        if (::close (fd) != 0)
            return lastError();

        return {};
    }

    //==============================================================================
    Status replace (Handle&, const juce::File& from, const juce::File& to) override
    {
        if (::rename (pathOf (from).c_str(), pathOf (to).c_str()) != 0)
            return lastError();

        return {};
    }

    Status moveWithoutReplacing (const juce::File& from, const juce::File& to) override
    {
        const auto source = pathOf (from), target = pathOf (to);

        if (::renameat2 (AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return {};

        // A file system without the no-replace rename: look first, then rename.
        if (errno != EINVAL && errno != ENOSYS)
            return lastError();

        struct stat info;

        if (::lstat (target.c_str(), &info) == 0)
            return statusOf (EEXIST);

        if (std::rename (source.c_str(), target.c_str()) != 0)
            return lastError();

        return {};
    }

    Status flushFolder (const juce::File& folder) override
    {
        const auto fd = ::open (pathOf (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd < 0)
            return lastError();

        // Some file systems keep no record of a folder to flush, and say so.
        auto status = ::fsync (fd) == 0 || errno == EINVAL ? Status() : lastError();
        ::close (fd);
        return status;
    }

    Status remove (const juce::File& file) override
    {
        if (::unlink (pathOf (file).c_str()) != 0)
            return lastError();

        return {};
    }

    bool removeIfAbandoned (const juce::File& file) override
    {
        const auto path = pathOf (file);
        const auto fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

        if (fd < 0)
            return false;

        struct stat info;

        // Held by its writer, alive, as long as the lock cannot be had.
        const bool abandoned = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && lockAsOurs (fd, path);
        const bool removed = abandoned && ::unlink (path.c_str()) == 0;
        ::close (fd);
        return removed;
    }

private:
    static Status readOpened (int fd, std::int64_t maxBytes, juce::MemoryBlock& bytes)
    {
        struct stat info;

        if (::fstat (fd, &info) != 0)
            return lastError();

        if (S_ISDIR (info.st_mode))
            return problemOf (Problem::folder, EISDIR);

        if (! S_ISREG (info.st_mode))
            return problemOf (Problem::notRegular, EINVAL);

        if (maxBytes < 0 || info.st_size > maxBytes)
            return problemOf (Problem::tooLarge, EFBIG);

        // One byte more than allowed tells a file that grew meanwhile, or one that holds more
        // than its size says.
        juce::MemoryBlock block ((size_t) maxBytes + 1);
        size_t total = 0;

        for (;;)
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + total, block.getSize() - total);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return lastError();

            if (n == 0)
                break;

            total += (size_t) n;

            if (total == block.getSize())
                return problemOf (Problem::tooLarge, EFBIG);
        }

        block.setSize (total);
        bytes = std::move (block);
        return {};
    }
};
} // namespace

FileSystem& FileSystem::native()
{
    static PosixFileSystem fileSystem;
    return fileSystem;
}

} // namespace quorlo
