/*
 * Holds the shared logic of the file system interface: picking the implementation in use, wording
 * failures, closing after a flush, and making a chain of folders. get returns whatever ScopedUse
 * stored in the atomic pointer, else native(). makeFolder recurses up to the first existing
 * folder, then creates each missing one from the top down through createFolder.
 */
#include "guard/FileSystem.h"

#include <atomic>

namespace quorlo
{

namespace
{
std::atomic<FileSystem*> replacement { nullptr };
}

FileSystem& FileSystem::get() noexcept
{
    if (auto* fs = replacement.load())
        return *fs;

    return native();
}

juce::Result FileSystem::failure (const juce::String& sentence, const Status& status)
{
    return juce::Result::fail (sentence + " (" + status.systemText + ").");
}

FileSystem::Status FileSystem::flushAndClose (Handle& handle, Status soFar)
{
    // Close runs even after an earlier failure, so the handle is always released; its own failure
    // is reported only when nothing failed before.
    if (soFar.ok())
        soFar = flush (handle);

    const auto closed = close (handle);
    return soFar.ok() ? closed : soFar;
}

FileSystem::Status FileSystem::createFolder (const juce::File& path, Handle& handle)
{
    handle = {};

    // Links are not followed here, so a link to nothing counts as a taken name.
    if (lookAt (path, false).kind != Kind::none)
        return { Problem::exists, "File exists" };

    if (const auto result = path.createDirectory(); result.failed())
        return { Problem::other, result.getErrorMessage() };

    return {};
}

FileSystem::Status FileSystem::makeFolder (const juce::File& folder)
{
    const auto entry = lookAt (folder, true);

    if (entry.kind == Kind::folder)
        return {};

    if (entry.kind == Kind::unknown)
        return entry.status;

    const auto parent = folder.getParentDirectory();

    // parent equals folder only at the top of the path, which ends the recursion.
    if (entry.kind != Kind::none || parent == folder)
        return { Problem::exists, "Not a directory" };

    if (auto status = makeFolder (parent); ! status.ok())
        return status;

    Handle handle;
    const auto status = createFolder (folder, handle);

    // Another copy of the program may have made it meanwhile.
    if (status.problem == Problem::exists && lookAt (folder, true).kind == Kind::folder)
        return {};

    if (! status.ok())
        return status;

    // Where another owner may not be given, the folder stays this user's.
    if (handle.isValid())
    {
        takeOwnerOf (handle, parent);
        close (handle);
    }

    return {};
}

// Saving the pointer it replaces lets nested ScopedUse objects restore each other when destroyed
// in reverse order.
FileSystem::ScopedUse::ScopedUse (FileSystem& r)
    : previous (replacement.exchange (&r))
{
}

FileSystem::ScopedUse::~ScopedUse()
{
    replacement.store (previous);
}

} // namespace quorlo
