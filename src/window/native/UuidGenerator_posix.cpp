/*
 * Fills a buffer from getrandom. It retries after short reads and interrupted calls, and on any
 * other failure reads the whole buffer again from /dev/urandom.
 */
#include "window/UuidGenerator.h"

#include <cerrno>
#include <cstdio>
#include <sys/random.h>

namespace quorlo
{

namespace
{
    bool readFromDevice (std::uint8_t* dest, std::size_t numBytes)
    {
        auto* f = std::fopen ("/dev/urandom", "rb");

        if (f == nullptr)
            return false;

        const auto got = std::fread (dest, 1, numBytes, f);
        std::fclose (f);
        // A short read counts as failure.
        return got == numBytes;
    }
}

bool UuidGenerator::readSystemRandom (std::uint8_t* dest, std::size_t numBytes)
{
    std::size_t got = 0;

    // A zero return from getrandom also sends the read to the device.
    while (got < numBytes)
    {
        const auto n = ::getrandom (dest + got, numBytes - got, 0);

        if (n > 0)
            got += (std::size_t) n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return readFromDevice (dest, numBytes);
    }

    return true;
}

} // namespace quorlo
