#include "window/ReplacingFileWriter.h"

namespace quorlo
{

bool ReplacingFileWriter::replaceWith (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // A rename would replace a write-protected file, which the user asked to keep.
    if (target.exists() && ! target.hasWriteAccess())
        return false;

    if (! target.getParentDirectory().isDirectory())
        return false;

    juce::TemporaryFile temporary (target);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return false;

        const bool written = numBytes == 0 || out.write (data, numBytes);
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write while the stream empties its buffer is not reported as an error,
    // so the size on disk has the last word.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool ReplacingFileWriter::replaceWith (const juce::File& target, const juce::MemoryBlock& block)
{
    return replaceWith (target, block.getData(), block.getSize());
}

} // namespace quorlo
