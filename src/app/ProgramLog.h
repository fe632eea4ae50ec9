#pragma once

#include <juce_core/juce_core.h>

namespace quorlo
{

/** The program's own log: the failures that it cannot show (at quit, on a background step,
    where no window is there to show them in), a line each, kept in a small file beside the
    settings file. The application installs it as JUCE's current logger, so the code below
    only calls juce::Logger::writeToLog. Never called from the audio thread.

    The file never holds more than maxBytes: the oldest lines go first. What an earlier run
    left is kept as far as the bound allows; a file larger than the bound, which this program
    never writes, is started afresh. Each line replaces the file through the replacing writer
    (never half written). The log is written only as a regular file of one name: a symbolic
    link, a hard link, a folder or anything else at its path is left alone, and the lines go
    to the standard error instead, as they do when the file cannot be written.
*/
class ProgramLog : public juce::Logger
{
public:
    /** The log's name, beside the settings file. */
    static constexpr const char* fileName = "Quorlo.log";

    static constexpr size_t defaultMaxBytes = 64 * 1024;

    explicit ProgramLog (const juce::File& file, size_t maxBytes = defaultMaxBytes);

    /** The log's path in the folder of this settings file. */
    static juce::File besideSettings (const juce::File& settingsFile);

    const juce::File& getFile() const noexcept { return file; }

    /** What the log holds now, as written to its file. */
    juce::MemoryBlock getBytes() const;

    /** Adds the message as a line (after the time) and writes the file. */
    void logMessage (const juce::String& message) override;

private:
    /** Writes the lines to the file, or says why not. */
    juce::Result store();

    const juce::File file;
    const size_t maxBytes;
    juce::MemoryBlock lines;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramLog)
};

} // namespace quorlo
