#pragma once

#include <juce_core/juce_core.h>

#include "guard/FileSystem.h"

namespace quorlo
{

/** Keeps a file that the program will not use, beside itself, instead of losing it.

    The kept file is named after the original with ".bad-", the time and, when that name is
    taken, "-2", "-3"..., so an earlier one is never replaced. What is kept is on the disk
    when the call returns. A copy is readable by its owner alone, from the moment it exists,
    and belongs to the original's owner where this user may give it.
*/
class SetAside
{
public:
    /** Renames whatever is at this path (file, folder, pipe, link) to the kept name. Returns
        the new path, or an empty File when it could not be moved; the failure, when given,
        then says why.
    */
    static juce::File moveAside (const juce::File& file, juce::Time now, FileSystem::Status* failure = nullptr);

    /** Writes these bytes as a new file under the kept name, leaving the original where it
        is. Returns the new path, or an empty File when it could not be written whole; the
        failure, when given, then says why.
    */
    static juce::File copyAside (const juce::File& file, const juce::MemoryBlock& bytes, juce::Time now,
                                 FileSystem::Status* failure = nullptr);

    /** The kept name for this file: ".bad-" and the time, then "-N" for the Nth attempt. */
    static juce::File asideName (const juce::File& file, juce::Time now, int attempt);

    /** Attempts at a free name before giving up. */
    static constexpr int maxAttempts = 100;

    SetAside() = delete;
};

} // namespace quorlo
