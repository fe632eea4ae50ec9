#pragma once

#include <juce_core/juce_core.h>

namespace quorlo
{

/** Replaces a file's contents so that a failure never leaves it half written.

    The bytes go to a temporary file beside the target; only when all of them have been
    written and synced without error does the temporary file take the target's place, with
    the permission bits the target had. A target that is a symbolic link replaces the file
    at the end of its chain of links, and the links stay as they are; a link whose file does
    not exist yet creates that file.

    Where no temporary file may be made beside the target (its folder is not writable) but
    the target itself may be written, it is written in place: a failure then can leave it
    cut short, and the reason says so.

    A folder, a file that is not a regular file and a file that may not be written are
    refused and left as they are.
*/
class ReplacingFileWriter
{
public:
    /** Returns success when the target now holds exactly the given bytes; otherwise the
        reason, a sentence for the user, and the target as it was (apart from the in-place
        case above) with no temporary file left behind.
    */
    static juce::Result replaceWith (const juce::File& target, const void* data, size_t numBytes);

    /** The same for a block of memory. */
    static juce::Result replaceWith (const juce::File& target, const juce::MemoryBlock& block);

    /** Longest chain of symbolic links followed from a target, as the system allows. */
    static constexpr int maxLinks = 40;

    ReplacingFileWriter() = delete;
};

} // namespace quorlo
