#pragma once

#include <juce_core/juce_core.h>

namespace quorlo
{

/** Replaces a file's contents so that a failure never leaves it half written.

    The bytes go to a temporary file beside the target; only when all of them have been
    written and flushed without error does the temporary file take the target's place.
    A folder, or a file that may not be written, is refused and left as it is.
*/
class ReplacingFileWriter
{
public:
    /** Returns true when the target now holds exactly the given bytes; false leaves the
        target as it was and no temporary file behind.
    */
    static bool replaceWith (const juce::File& target, const void* data, size_t numBytes);

    /** The same for a block of memory. */
    static bool replaceWith (const juce::File& target, const juce::MemoryBlock& block);

    ReplacingFileWriter() = delete;
};

} // namespace quorlo
