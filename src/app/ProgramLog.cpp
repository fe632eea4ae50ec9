#include "app/ProgramLog.h"

#include "guard/FileSystem.h"
#include "guard/RegularFileReader.h"
#include "guard/ReplacingFileWriter.h"

namespace quorlo
{

namespace
{
/** Whether the path may take the log: nothing there yet, or a regular file of one name. */
bool mayHoldTheLog (const juce::File& file)
{
    const auto entry = FileSystem::get().lookAt (file, false);
    return entry.kind == FileSystem::Kind::none
        || (entry.kind == FileSystem::Kind::regular && entry.numNames == 1);
}

/** The message as one line of UTF-8 after the time, cut (at a character) to fit the bound. */
juce::MemoryBlock lineFor (const juce::String& message, size_t maxBytes)
{
    const auto text = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S  ") + message;
    juce::MemoryBlock line (text.toRawUTF8(), text.getNumBytesAsUTF8());

    if (line.getSize() + 1 > maxBytes)
    {
        auto length = maxBytes > 0 ? maxBytes - 1 : 0;
        const auto* bytes = static_cast<const juce::uint8*> (line.getData());

        while (length > 0 && (bytes[length] & 0xc0) == 0x80)
            --length;

        line.setSize (length);
    }

    line.append ("\n", 1);
    return line;
}
} // namespace

ProgramLog::ProgramLog (const juce::File& f, size_t bound)
    : file (f), maxBytes (juce::jmax ((size_t) 1, bound))
{
    if (! mayHoldTheLog (file))
        return;

    // What an earlier run left goes on, as long as it is within the bound.
    if (auto read = RegularFileReader::read (file, (juce::int64) maxBytes); read.wasRead())
    {
        lines = std::move (*read.bytes);

        if (lines.getSize() > 0 && lines[lines.getSize() - 1] != '\n')
            lines.append ("\n", 1);
    }
}

juce::File ProgramLog::besideSettings (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (fileName);
}

juce::MemoryBlock ProgramLog::getBytes() const
{
    const juce::ScopedLock sl (lock);
    return lines;
}

void ProgramLog::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    const auto line = lineFor (message, maxBytes);
    lines.append (line.getData(), line.getSize());

    // The oldest whole lines go; the newest line always fits, and ends with a line break.
    if (lines.getSize() > maxBytes)
    {
        const auto* bytes = static_cast<const char*> (lines.getData());
        auto end = lines.getSize() - maxBytes - 1;

        while (bytes[end] != '\n')
            ++end;

        lines.removeSection (0, end + 1);
    }

    if (const auto stored = store(); stored.failed())
        juce::Logger::outputDebugString (message + " (the log " + file.getFullPathName() + " was not written: "
                                         + stored.getErrorMessage() + ")");
}

juce::Result ProgramLog::store()
{
    if (! mayHoldTheLog (file))
        return juce::Result::fail ("Something other than the log is in its place.");

    if (const auto folder = FileSystem::get().makeFolder (file.getParentDirectory()); ! folder.ok())
        return FileSystem::failure ("Its folder cannot be made", folder);

    return ReplacingFileWriter::replaceWith (file, lines);
}

} // namespace quorlo
