#pragma once

#include <juce_core/juce_core.h>

namespace quorlo
{

/** Replaces a file's contents so that a failure never leaves it half written.

    The bytes go to a temporary file beside the target; only when all of them have been
    written and flushed to the disk without error does the temporary file take the target's
    place, with the owner, group and permission bits, the access control list and the
    extended attributes that the target had (the temporary file is never more open to others
    than the target while it exists). A target that is a
    symbolic link replaces the file at the end of its chain of links, and the links stay as
    they are; a link whose file does not exist yet creates that file. A file that did not
    exist takes the owner and group of its folder where this user may give them (root
    writing in a user's folder), so that the user may go on writing it.

    The target is written in place instead, keeping the file itself and so its owner, when
    no temporary file may be made beside it (its folder is not writable) or when this user
    may not give the temporary file the target's owner and group (a file of another user
    that this one may write) or its access control list and attributes (one that only root
    may set): a replaced file never silently changes hands or opens to others. A file of
    more than one name (hard links) is written in place too, so that every name sees the
    new bytes. In place, the
    room for the new bytes is taken on the disk before any old byte is touched, and a write
    that fails all the same puts the old bytes back, so the file never ends up shorter or
    holding a mix of old and new. A file system that cannot promise the room is not written
    in place, and the reason says so.

    A folder, a file that is not a regular file and a file that may not be written are
    refused and left as they are.

    Each temporary file is locked while its writer has it open. One left behind by a writer
    that was killed is removed by the next write beside it (and by removeLeftoversBeside),
    while another copy of the program's temporary file, still locked, is left alone.
*/
class ReplacingFileWriter
{
public:
    /** Returns success when the target now holds exactly the given bytes; otherwise the
        reason, a sentence for the user, and the target as it was, with no temporary file
        left behind. (Only when putting the old bytes back after a failed write in place
        fails too, does the reason say that the file may be damaged.)
    */
    static juce::Result replaceWith (const juce::File& target, const void* data, size_t numBytes);

    /** The same for a block of memory. */
    static juce::Result replaceWith (const juce::File& target, const juce::MemoryBlock& block);

    /** Removes the temporary files that writers which did not finish left beside the target
        (beside the file at the end of its links); returns how many. Those that a live
        writer holds, and anything not named as this program names them, are left alone.
    */
    static int removeLeftoversBeside (const juce::File& target);

    /** True for the names the program gives its temporary files: "quorlo-", 1 to 16 hex
        digits in lower case, ".tmp".
    */
    static bool isTemporaryName (const juce::String& name);

    /** Longest chain of symbolic links followed from a target, as the system allows. */
    static constexpr int maxLinks = 40;

    ReplacingFileWriter() = delete;
};

} // namespace quorlo
