#include "window/UuidGenerator.h"

#include <limits>

#include <windows.h>
#include <bcrypt.h>

namespace quorlo
{

bool UuidGenerator::readSystemRandom (std::uint8_t* dest, std::size_t numBytes)
{
    if (numBytes > std::numeric_limits<ULONG>::max())
        return false;

    // The system's preferred generator, which needs no provider to be opened.
    return BCRYPT_SUCCESS (BCryptGenRandom (nullptr, dest, (ULONG) numBytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

} // namespace quorlo
