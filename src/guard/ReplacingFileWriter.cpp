#include "guard/ReplacingFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace quorlo
{

namespace
{

juce::Result failure (const juce::String& sentence, int error)
{
    return juce::Result::fail (sentence + " (" + juce::String (std::generic_category().message (error)) + ").");
}

/** The file that a path names once its chain of symbolic links has been followed; the file
    need not exist. Nothing when the chain is longer than maxLinks or a link cannot be read.
*/
std::optional<std::string> followLinks (std::string path, int& error)
{
    for (int followed = 0;; ++followed)
    {
        struct stat info;

        if (lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        if (followed == ReplacingFileWriter::maxLinks)
        {
            error = ELOOP;
            return {};
        }

        std::error_code readError;
        const auto linked = std::filesystem::read_symlink (path, readError);

        if (readError)
        {
            error = readError.value();
            return {};
        }

        path = linked.is_absolute() ? linked.string()
                                    : (std::filesystem::path (path).parent_path() / linked).string();
    }
}

/** Writes all the bytes, going on after short writes; false with the error otherwise. */
bool writeAll (int fd, const void* data, size_t numBytes, int& error)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;

            error = errno;
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

/** Writes the bytes over the file itself, for when no temporary file can be made beside it. */
juce::Result writeInPlace (const std::string& path, const void* data, size_t numBytes)
{
    const auto fd = ::open (path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);

    if (fd < 0)
        return failure ("The file may not be written", errno);

    int error = 0;
    bool ok = writeAll (fd, data, numBytes, error);

    if (ok && ::fsync (fd) != 0)
    {
        error = errno;
        ok = false;
    }

    if (::close (fd) != 0 && ok)
    {
        error = errno;
        ok = false;
    }

    if (! ok)
        return failure ("Its folder allows no temporary file, so the file was written in place; "
                        "writing failed and the file may now be cut short", error);

    return juce::Result::ok();
}

} // namespace

juce::Result ReplacingFileWriter::replaceWith (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return juce::Result::fail ("No file was chosen.");

    int error = 0;
    const auto followed = followLinks (target.getFullPathName().toStdString(), error);

    if (! followed.has_value())
        return failure ("Its symbolic links do not lead to a file", error);

    const auto& path = *followed;
    struct stat existing;
    const bool exists = ::stat (path.c_str(), &existing) == 0;

    if (! exists && errno != ENOENT)
        return failure ("The file cannot be reached", errno);

    if (exists && S_ISDIR (existing.st_mode))
        return juce::Result::fail ("It is a folder, not a file.");

    if (exists && ! S_ISREG (existing.st_mode))
        return juce::Result::fail ("It is not an ordinary file.");

    // A rename would replace a write-protected file, which the user asked to keep.
    if (exists && ::faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return failure ("The file may not be written", errno);

    const auto folder = std::filesystem::path (path).parent_path().string();
    struct stat folderInfo;

    if (::stat (folder.c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return juce::Result::fail ("Its folder does not exist.");

    std::string temporary;
    int fd = -1;

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = folder + "/quorlo-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).toStdString() + ".tmp";
        // Never more open than the file it replaces while the bytes go in: a private file's
        // contents are not readable by others from the temporary file.
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (existing.st_mode & 0777) : 0666);

        if (fd < 0 && errno != EEXIST)
            break;
    }

    if (fd < 0)
    {
        const auto reason = errno;

        if (exists && (reason == EACCES || reason == EPERM))
            return writeInPlace (path, data, numBytes);

        return failure ("No file may be made in its folder", reason);
    }

    bool ok = true;

    const auto fail = [&] (int e)
    {
        error = e;
        ok = false;
    };

    if (! writeAll (fd, data, numBytes, error))
        ok = false;

    // A new file has the usual bits (0666 less the umask); a replaced one keeps its own.
    // Only after the write, which clears the set-user and set-group bits of anyone but root.
    if (ok && exists && ::fchmod (fd, existing.st_mode & 07777) != 0)
        fail (errno);

    // On the disk before the rename, so that a crash cannot leave an empty file in its place.
    if (ok && ::fsync (fd) != 0)
        fail (errno);

    if (::close (fd) != 0 && ok)
        fail (errno);

    if (ok && ::rename (temporary.c_str(), path.c_str()) != 0)
        fail (errno);

    if (ok)
        return juce::Result::ok();

    ::unlink (temporary.c_str());
    return failure ("The file could not be written and was left as it was", error);
}

juce::Result ReplacingFileWriter::replaceWith (const juce::File& target, const juce::MemoryBlock& block)
{
    return replaceWith (target, block.getData(), block.getSize());
}

} // namespace quorlo
