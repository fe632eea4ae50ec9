#include "app/ProgramLog.h"

#include "support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using quorlo::ProgramLog;
using quorlo::test::ScratchFolder;

namespace
{
juce::StringArray linesOf (const juce::File& file)
{
    return juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
}

/** Whether a line starts as the log starts every line: the date and the time. */
bool startsWithTime (const juce::String& line)
{
    return line.length() > 21 && line.substring (0, 21).matchesWildcard ("????-??-?? ??:??:??  ", false);
}
} // namespace

TEST (ProgramLog, NeverHoldsMoreThanItsBoundAndKeepsTheNewestWholeLines)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("Quorlo.log");
    constexpr size_t bound = 300;

    {
        ProgramLog log (file, bound);

        for (int i = 0; i < 40; ++i)
        {
            log.logMessage ("failure " + juce::String (i));
            ASSERT_LE (file.getSize(), (juce::int64) bound) << i;
        }

        EXPECT_EQ (file.loadFileAsString(), log.getBytes().toString());
    }

    auto lines = linesOf (file);
    ASSERT_GE (lines.size(), 5);
    EXPECT_LT (lines.size(), 40);
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  failure 39"));

    for (const auto& line : lines)
        EXPECT_TRUE (startsWithTime (line)) << line;

    // The next run goes on after what this one left, within the same bound.
    {
        ProgramLog log (file, bound);
        log.logMessage ("after a new start");
    }

    lines = linesOf (file);
    EXPECT_LE (file.getSize(), (juce::int64) bound);
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("  failure 39"));
    EXPECT_TRUE (lines[lines.size() - 1].endsWith ("  after a new start"));
    EXPECT_TRUE (startsWithTime (lines[0])) << lines[0];

    // A message longer than the bound is cut, at a whole character, and takes the log alone.
    {
        ProgramLog log (file, bound);
        log.logMessage ("x" + juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 400));
    }

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_LE (bytes.getSize(), bound);
    EXPECT_EQ (bytes[bytes.getSize() - 1], '\n');
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()));
    EXPECT_EQ (linesOf (file).size(), 1);
}

TEST (ProgramLog, LeavesAloneWhatIsNotItsOwnFileAndStartsAfreshOverAnOversizedOne)
{
    ScratchFolder scratch;
    const auto other = scratch.file ("precious.txt");
    ASSERT_TRUE (other.replaceWithText ("not a log\n", false, false, nullptr));

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> make;
    };

    const Case cases[] {
        { "symbolic link", [&] (const juce::File& f) { return ::symlink (other.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0; } },
        { "hard link",     [&] (const juce::File& f) { return ::link (other.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()) == 0; } },
        { "folder",        [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "named pipe",    [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = scratch.file (juce::String ("log-") + c.name);
        ASSERT_TRUE (c.make (file));
        const auto kindOf = [] (const juce::File& f) { return f.isSymbolicLink() ? 1 : f.isDirectory() ? 2 : f.existsAsFile() ? 3 : 0; };
        const auto kindBefore = kindOf (file);

        ProgramLog log (file, 1000);   // never waits on the pipe
        log.logMessage ("a failure");

        EXPECT_EQ (other.loadFileAsString(), "not a log\n");
        EXPECT_EQ (kindOf (file), kindBefore);
        EXPECT_EQ (scratch.numEntries(), (int) (&c - cases) + 2);   // nothing made beside it
    }

    // A file larger than the log ever grows is not read into it; the log starts again.
    const auto oversized = scratch.file ("Quorlo.log");
    ASSERT_TRUE (oversized.replaceWithText (juce::String::repeatedString ("old line\n", 1000), false, false, nullptr));

    {
        ProgramLog log (oversized, 1000);
        log.logMessage ("a failure");
    }

    const auto lines = linesOf (oversized);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].endsWith ("  a failure"));
}

TEST (ProgramLog, AFolderItMayNotWriteLosesTheLineButNothingElse)
{
    ScratchFolder scratch;
    const auto folder = scratch.file ("settings");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    juce::String held;
    const auto logOnce = [&]
    {
        ProgramLog log (folder.getChildFile ("Quorlo.log"), 1000);
        log.logMessage ("a failure");
        held = log.getBytes().toString();
    };

    // Root writes any folder: the log runs as an ordinary user then.
    if (::geteuid() == 0)
        ASSERT_TRUE (quorlo::test::asUser (quorlo::test::ordinaryId, quorlo::test::ordinaryId, logOnce));
    else
        logOnce();

    EXPECT_TRUE (held.endsWith ("  a failure\n")) << held;
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}
