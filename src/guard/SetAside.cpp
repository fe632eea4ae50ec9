#include "guard/SetAside.h"

#include "guard/FileSystem.h"

namespace quorlo
{

namespace
{
/** Writes all the bytes to a file that must not exist yet, readable by its owner alone and
    owned, where this user may give it, by the original's owner; on failure no file is left
    and the status says why (exists: the name is taken).
*/
FileSystem::Status writeNewFile (const juce::File& original, const juce::File& target, const juce::MemoryBlock& bytes)
{
    auto& fs = FileSystem::get();
    FileSystem::Handle handle;
    auto status = fs.createNew (target, FileSystem::Access::ownerOnly, {}, handle);

    if (! status.ok())
        return status;

    // A copy that root makes of a user's file stays the user's to read. Where another owner
    // may not be given, the copy is this user's, which is no less private.
    fs.takeOwnerOf (handle, original);

    status = fs.flushAndClose (handle, fs.writeAt (handle, 0, bytes.getData(), bytes.getSize()));

    if (status.ok())
        fs.flushFolder (target.getParentDirectory());

    if (! status.ok())
    {
        fs.remove (target);

        // Never mistaken for a name that is taken.
        if (status.problem == FileSystem::Problem::exists)
            status.problem = FileSystem::Problem::other;
    }

    return status;
}
} // namespace

juce::File SetAside::asideName (const juce::File& file, juce::Time now, int attempt)
{
    const auto baseName = file.getFileName() + ".bad-" + now.formatted ("%Y%m%d-%H%M%S");
    return file.getSiblingFile (attempt <= 1 ? baseName : baseName + "-" + juce::String (attempt));
}

namespace
{
/** Tries the kept names in turn until one is free: the name used, or an empty File with the
    last failure (exists, when every name was taken).
*/
template <typename Attempt>
juce::File keepUnderFreeName (const juce::File& file, juce::Time now, FileSystem::Status* failure, Attempt&& attemptAt)
{
    FileSystem::Status status;

    for (int attempt = 1; attempt <= SetAside::maxAttempts; ++attempt)
    {
        const auto target = SetAside::asideName (file, now, attempt);
        status = attemptAt (target);

        if (status.ok())
            return target;

        if (status.problem != FileSystem::Problem::exists)
            break;
    }

    if (failure != nullptr)
        *failure = status;

    return {};
}
} // namespace

juce::File SetAside::moveAside (const juce::File& file, juce::Time now, FileSystem::Status* failure)
{
    return keepUnderFreeName (file, now, failure, [&] (const juce::File& target)
    {
        const auto status = FileSystem::get().moveWithoutReplacing (file, target);

        if (status.ok())
            FileSystem::get().flushFolder (target.getParentDirectory());

        return status;
    });
}

juce::File SetAside::copyAside (const juce::File& file, const juce::MemoryBlock& bytes, juce::Time now,
                                FileSystem::Status* failure)
{
    return keepUnderFreeName (file, now, failure, [&] (const juce::File& target)
    {
        return writeNewFile (file, target, bytes);
    });
}

} // namespace quorlo
