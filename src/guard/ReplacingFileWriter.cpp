#include "guard/ReplacingFileWriter.h"

#include "guard/FileSystem.h"

namespace quorlo
{

namespace
{
using Problem = FileSystem::Problem;
using Status = FileSystem::Status;

const juce::String temporaryPrefix ("quorlo-"), temporarySuffix (".tmp");

// The reasons that more than one step gives.
const juce::String mayNotBeWritten ("The file may not be written"),
                   leftAsItWas ("The file could not be written and was left as it was");

juce::File newTemporaryBeside (const juce::File& file)
{
    return file.getSiblingFile (temporaryPrefix + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                + temporarySuffix);
}

/** Writes the bytes over the file itself, for when no temporary file may be made beside it
    or the replaced file could not keep its owner.

    The room for the new bytes is taken before any old byte is touched, and the bytes that
    the new ones cover are kept, so a write that fails all the same puts them back: the file
    then holds what it held before, never a part of the new bytes.
*/
juce::Result writeInPlace (FileSystem& fs, const juce::File& path, const void* data, size_t numBytes)
{
    FileSystem::Handle handle;
    auto status = fs.openForUpdate (path, handle);

    if (! status.ok())
        return FileSystem::failure (mayNotBeWritten, status);

    std::int64_t oldLength = 0;
    status = fs.sizeOf (handle, oldLength);
    juce::MemoryBlock covered;

    if (status.ok())
    {
        covered.setSize ((size_t) juce::jmin (oldLength, (std::int64_t) numBytes));
        status = fs.readAt (handle, 0, covered.getData(), covered.getSize());
    }

    if (status.ok())
        status = fs.reserve (handle, (std::int64_t) numBytes);

    if (! status.ok())
    {
        fs.close (handle);

        if (status.problem == Problem::unsupported)
            return FileSystem::failure ("It cannot be replaced, and its file system cannot make room to write it in place "
                                        "safely; it was left as it was", status);

        return FileSystem::failure (leftAsItWas, status);
    }

    status = fs.writeAt (handle, 0, data, numBytes);

    if (status.ok() && (std::int64_t) numBytes < oldLength)
        status = fs.setLength (handle, (std::int64_t) numBytes);

    if (status.ok())
        status = fs.flush (handle);

    if (status.ok())
    {
        fs.close (handle);
        return juce::Result::ok();
    }

    auto restored = fs.writeAt (handle, 0, covered.getData(), covered.getSize());

    if (restored.ok())
        restored = fs.setLength (handle, oldLength);

    restored = fs.flushAndClose (handle, restored);

    if (restored.ok())
        return FileSystem::failure (leftAsItWas, status);

    return FileSystem::failure ("It cannot be replaced, so it was written in place; writing failed and the file may now "
                                "be damaged", status);
}
} // namespace

bool ReplacingFileWriter::isTemporaryName (const juce::String& name)
{
    if (! name.startsWith (temporaryPrefix) || ! name.endsWith (temporarySuffix))
        return false;

    const auto hex = name.substring (temporaryPrefix.length(), name.length() - temporarySuffix.length());
    return hex.isNotEmpty() && hex.length() <= 16 && hex.containsOnly ("0123456789abcdef");
}

int ReplacingFileWriter::removeLeftoversBeside (const juce::File& target)
{
    auto& fs = FileSystem::get();
    juce::File path;

    if (target == juce::File() || ! fs.followLinks (target, maxLinks, path).ok())
        return 0;

    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (path.getParentDirectory(), false,
                                                            temporaryPrefix + "*" + temporarySuffix,
                                                            juce::File::findFiles))
    {
        const auto& file = entry.getFile();

        if (isTemporaryName (file.getFileName()) && fs.removeIfAbandoned (file))
            ++removed;
    }

    return removed;
}

juce::Result ReplacingFileWriter::replaceWith (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return juce::Result::fail ("No file was chosen.");

    auto& fs = FileSystem::get();
    juce::File path;
    auto status = fs.followLinks (target, maxLinks, path);

    if (! status.ok())
        return FileSystem::failure ("Its symbolic links do not lead to a file", status);

    const auto existing = fs.lookAt (path, true);

    if (existing.kind == FileSystem::Kind::unknown)
        return FileSystem::failure ("The file cannot be reached", existing.status);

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
            return FileSystem::failure (mayNotBeWritten, status);
    }

    // A file of more than one name (hard links) is written in place: a new file would take
    // only this name, and the others would keep the old bytes.
    if (exists && existing.numNames > 1)
        return writeInPlace (fs, path, data, numBytes);

    if (fs.lookAt (path.getParentDirectory(), true).kind != FileSystem::Kind::folder)
        return juce::Result::fail ("Its folder does not exist.");

    removeLeftoversBeside (path);

    juce::File temporary;
    FileSystem::Handle handle;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = newTemporaryBeside (path);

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

        return FileSystem::failure ("No file may be made in its folder", status);
    }

    if (exists)
    {
        // The file keeps its owner and group and the rules beyond its bits (an access control
        // list, which may keep others out that the bits alone would let in) and its other
        // attributes, or it is not replaced at all: where this user may not give them, it is
        // written in place, which keeps them. The rules come before the first byte.
        status = fs.takeOwnerOf (handle, path);
        auto keepsAll = status.problem != Problem::denied;

        if (keepsAll && status.ok())
            keepsAll = fs.takeAccessRulesOf (handle, path).ok();

        if (! keepsAll)
        {
            fs.close (handle);
            fs.remove (temporary);
            return writeInPlace (fs, path, data, numBytes);
        }
    }
    else
    {
        // A new file belongs to whoever owns its folder, where this user may give it (root
        // writing in a user's home); otherwise it is this user's.
        fs.takeOwnerOf (handle, path.getParentDirectory());
    }

    if (status.ok())
        status = fs.writeAt (handle, 0, data, numBytes);

    // A new file has the usual bits (0666 less the umask); a replaced one keeps its own.
    // Only after the owner and the write, which clear the set-user and set-group bits.
    if (status.ok() && exists)
        status = fs.takePermissionsOf (handle, path);

    // On the disk before the rename, so that a crash cannot leave an empty file in its place.
    if (status.ok())
        status = fs.flush (handle);

    // Still open, and so locked, until it has taken the target's place (where the platform
    // lets the file be replaced while it is open).
    if (status.ok())
        status = fs.replace (handle, temporary, path);

    if (status.ok())
        fs.flushFolder (path.getParentDirectory());

    if (handle.isValid())
        fs.close (handle);

    if (status.ok())
        return juce::Result::ok();

    fs.remove (temporary);

    if (! exists)
        return FileSystem::failure ("The file could not be made", status);

    return FileSystem::failure (leftAsItWas, status);
}

juce::Result ReplacingFileWriter::replaceWith (const juce::File& target, const juce::MemoryBlock& block)
{
    return replaceWith (target, block.getData(), block.getSize());
}

} // namespace quorlo
