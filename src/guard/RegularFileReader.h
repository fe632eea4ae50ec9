#pragma once

#include <juce_core/juce_core.h>

#include "guard/FileSystem.h"

#include <optional>

namespace quorlo
{

/** The one way in for files from outside: the settings file and plot files.

    Only a regular file is read (a symbolic link counts as the file it names). The file is
    opened without blocking, so a named pipe or a device put in place between a look at the
    path and the open is never waited on, and what was opened is checked again before a byte
    is read. A file larger than the bound is refused before it is read, and one that grows
    past it while it is read is refused too.
*/
class RegularFileReader
{
public:
    /** The bytes of a file, or why there are none. */
    struct Contents
    {
        std::optional<juce::MemoryBlock> bytes;
        FileSystem::Status status;   ///< what kept the bytes from being read

        bool wasRead() const noexcept { return bytes.has_value(); }
    };

    /** The whole file, or the reason when it is missing (a link to nothing included), a
        folder, not a regular file, may not be read, cannot be read or holds more than
        maxBytes bytes (tooLarge).
    */
    static Contents read (const juce::File& file, juce::int64 maxBytes);

    RegularFileReader() = delete;
};

} // namespace quorlo
