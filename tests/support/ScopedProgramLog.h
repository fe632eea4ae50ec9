#pragma once

#include "app/ProgramLog.h"

#include <juce_core/juce_core.h>

namespace quorlo::test
{

/** The program's log on a file of the test's own (never the user's), installed as JUCE's
    current logger for as long as it exists, as the application installs it at start.
*/
class ScopedProgramLog
{
public:
    explicit ScopedProgramLog (const juce::File& file) : log (file)
    {
        juce::Logger::setCurrentLogger (&log);
    }

    ~ScopedProgramLog() { juce::Logger::setCurrentLogger (nullptr); }

    /** What the log's file holds. */
    juce::String read() const { return log.getFile().loadFileAsString(); }

    ScopedProgramLog (const ScopedProgramLog&) = delete;
    ScopedProgramLog& operator= (const ScopedProgramLog&) = delete;

private:
    ProgramLog log;
};

} // namespace quorlo::test
