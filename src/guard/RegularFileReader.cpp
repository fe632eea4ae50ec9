#include "guard/RegularFileReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlo
{

std::optional<juce::MemoryBlock> RegularFileReader::read (const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File() || maxBytes < 0)
        return std::nullopt;

    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return std::nullopt;

    std::optional<juce::MemoryBlock> result;
    struct stat info;

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxBytes)
    {
        // One byte more than allowed tells a file that grew meanwhile.
        juce::MemoryBlock block ((size_t) maxBytes + 1);
        size_t total = 0;

        for (;;)
        {
            const auto n = ::read (fd, static_cast<char*> (block.getData()) + total, block.getSize() - total);

            if (n < 0 && errno == EINTR)
                continue;

            if (n > 0)
                total += (size_t) n;

            if (n < 0)
                break;

            if (n == 0)
            {
                block.setSize (total);
                result = std::move (block);
                break;
            }

            if (total == block.getSize())
                break;
        }
    }

    ::close (fd);
    return result;
}

} // namespace quorlo
