#include "guard/ReplacingFileWriter.h"

#include "guard/FileSystem.h"

namespace quorlo
{

namespace
{
using Problem = FileSystem::Problem;
using Status = FileSystem::Status;

juce::Result failure (const juce::String& sentence, const Status& status)
{
    return juce::Result::fail (sentence + " (" + status.systemText + ").");
}

/** Writes the bytes over the file itself, for when no temporary file can be made beside it. */
juce::Result writeInPlace (FileSystem& fs, const juce::File& path, const void* data, size_t numBytes)
{
    FileSystem::Handle handle;
    auto status = fs.openForUpdate (path, handle);

    if (! status.ok())
        return failure ("The file may not be written", status);

    status = fs.setLength (handle, 0);

    if (status.ok())
        status = fs.writeAt (handle, 0, data, numBytes);

    status = fs.flushAndClose (handle, status);

    if (! status.ok())
        return failure ("Its folder allows no temporary file, so the file was written in place; "
                        "writing failed and the file may now be cut short", status);

    return juce::Result::ok();
}
} // namespace

juce::Result ReplacingFileWriter::replaceWith (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return juce::Result::fail ("No file was chosen.");

    auto& fs = FileSystem::get();
    juce::File path;
    auto status = fs.followLinks (target, maxLinks, path);

    if (! status.ok())
        return failure ("Its symbolic links do not lead to a file", status);

    const auto existing = fs.lookAt (path, true);

    if (existing.kind == FileSystem::Kind::unknown)
        return failure ("The file cannot be reached", existing.status);

    if (existing.kind == FileSystem::Kind::folder)
        return juce::Result::fail ("It is a folder, not a file.");

    const bool exists = existing.kind != FileSystem::Kind::none;

    if (exists && existing.kind != FileSystem::Kind::regular)
        return juce::Result::fail ("It is not an ordinary file.");

    // A rename would replace a write-protected file, which the user asked to keep.
    if (exists)
    {
        status = fs.mayWrite (path);

        if (! status.ok())
            return failure ("The file may not be written", status);
    }

    if (fs.lookAt (path.getParentDirectory(), true).kind != FileSystem::Kind::folder)
        return juce::Result::fail ("Its folder does not exist.");

    juce::File temporary;
    FileSystem::Handle handle;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = path.getSiblingFile ("quorlo-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()) + ".tmp");

        // Never more open than the file it replaces while the bytes go in: a private file's
        // contents are not readable by others from the temporary file.
        status = fs.createNew (temporary, exists ? FileSystem::Access::noMoreThanModel : FileSystem::Access::usual, path, handle);

        if (status.problem != Problem::exists)
            break;
    }

    if (! handle.isValid())
    {
        if (exists && status.problem == Problem::denied)
            return writeInPlace (fs, path, data, numBytes);

        return failure ("No file may be made in its folder", status);
    }

    status = fs.writeAt (handle, 0, data, numBytes);

    // A new file has the usual bits (0666 less the umask); a replaced one keeps its own.
    // Only after the write, which clears the set-user and set-group bits of anyone but root.
    if (status.ok() && exists)
        status = fs.takePermissionsOf (handle, path);

    // On the disk before the rename, so that a crash cannot leave an empty file in its place.
    status = fs.flushAndClose (handle, status);

    if (status.ok())
        status = fs.replace (temporary, path);

    if (status.ok())
        return juce::Result::ok();

    fs.remove (temporary);
    return failure ("The file could not be written and was left as it was", status);
}

juce::Result ReplacingFileWriter::replaceWith (const juce::File& target, const juce::MemoryBlock& block)
{
    return replaceWith (target, block.getData(), block.getSize());
}

} // namespace quorlo
