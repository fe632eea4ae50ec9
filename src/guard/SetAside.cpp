#include "guard/SetAside.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlo
{

namespace
{
bool existsWithoutFollowingLinks (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/** Writes all the bytes to a file that must not exist yet; false (and no file) otherwise,
    with errno telling why the name could not be had.
*/
bool writeNewFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto path = target.getFullPathName();
    const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
        return false;

    auto* data = static_cast<const char*> (bytes.getData());
    auto remaining = bytes.getSize();
    bool ok = true;

    while (ok && remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        ok = written > 0;

        if (ok)
        {
            data += written;
            remaining -= (size_t) written;
        }
    }

    ok = ::fsync (fd) == 0 && ok;
    ok = ::close (fd) == 0 && ok;

    if (! ok)
    {
        ::unlink (path.toRawUTF8());
        errno = EIO;
    }

    return ok;
}
} // namespace

juce::File SetAside::asideName (const juce::File& file, juce::Time now, int attempt)
{
    const auto baseName = file.getFileName() + ".bad-" + now.formatted ("%Y%m%d-%H%M%S");
    return file.getSiblingFile (attempt <= 1 ? baseName : baseName + "-" + juce::String (attempt));
}

juce::File SetAside::moveAside (const juce::File& file, juce::Time now)
{
    const auto from = file.getFullPathName();

    for (int attempt = 1; attempt <= maxAttempts; ++attempt)
    {
        const auto target = asideName (file, now, attempt);

        if (::renameat2 (AT_FDCWD, from.toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
            return target;

        if (errno == EEXIST)
            continue;

        // A file system without the no-replace rename: look first, then rename.
        if (errno != EINVAL && errno != ENOSYS)
            return {};

        if (existsWithoutFollowingLinks (target))
            continue;

        return std::rename (from.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0 ? target : juce::File();
    }

    return {};
}

juce::File SetAside::copyAside (const juce::File& file, const juce::MemoryBlock& bytes, juce::Time now)
{
    for (int attempt = 1; attempt <= maxAttempts; ++attempt)
    {
        const auto target = asideName (file, now, attempt);

        if (writeNewFile (target, bytes))
            return target;

        if (errno != EEXIST)
            return {};
    }

    return {};
}

} // namespace quorlo
