#pragma once

#include <juce_core/juce_core.h>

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
    /** The whole file, or nothing when it is missing, not a regular file, cannot be read or
        holds more than maxBytes bytes.
    */
    static std::optional<juce::MemoryBlock> read (const juce::File& file, juce::int64 maxBytes);

    RegularFileReader() = delete;
};

} // namespace quorlo
