/*
 * Reads a whole regular file through the file system in use, returning its bytes only on success
 * and otherwise the status that says why.
 */
#include "guard/RegularFileReader.h"

namespace quorlo
{

RegularFileReader::Contents RegularFileReader::read (const juce::File& file, juce::int64 maxBytes)
{
    Contents contents;

    // An empty path is refused as missing without asking the file system.
    if (file == juce::File())
    {
        contents.status = { FileSystem::Problem::missing, "No file was chosen" };
        return contents;
    }

    juce::MemoryBlock bytes;
    contents.status = FileSystem::get().readRegularFile (file, maxBytes, bytes);

    if (contents.status.ok())
        contents.bytes = std::move (bytes);

    return contents;
}

} // namespace quorlo
