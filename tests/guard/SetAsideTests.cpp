/*
 * Tests SetAside, which moves or copies a file to a sibling name built from the file name, a
 * ".bad-" date and time stamp and, after the first attempt, a "-N" counter. No earlier set-aside
 * file is overwritten, and what is moved keeps its type and contents. Each failure returns an
 * empty juce::File and can fill a FileSystem::Status with a problem kind and the system's text. A
 * WatchedFileSystem records calls so the tests can check the copy's mode and the order of write,
 * flush, close and folder flush.
 */
#include <gtest/gtest.h>

#include "guard/SetAside.h"
#include "support/ScratchFiles.h"
#include "support/WatchedFileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

using quorlo::SetAside;
using quorlo::test::ScratchFolder;

namespace
{
// juce::Time months count from zero, so month 11 is December and the stamp reads
// "20261212-183005".
const auto fixedTime = juce::Time (2026, 11, 12, 18, 30, 5);

/** Writes straight to the file: JUCE's replaceWithText needs room for a longer temporary name. */
bool writeText (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file);
    return out.openedOk() && out.writeText (text, false, false, nullptr);
}

bool isFifo (const juce::File& f)
{
    struct stat info;
    // lstat looks at the entry itself rather than anything a link points to, so a moved pipe is
    // judged as it sits on disk.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}
} // namespace

TEST (SetAside, NeverReplacesAnEarlierOneAndKeepsWhatItMovesAsItWas)
{
    const ScratchFolder scratch;
    const auto file = scratch.file ("Quorlo.settings");
    // The first attempt has no counter and later attempts add "-2", "-3" and so on.
    const auto first = scratch.file ("Quorlo.settings.bad-20261212-183005");
    const auto second = scratch.file ("Quorlo.settings.bad-20261212-183005-2");
    const auto third = scratch.file ("Quorlo.settings.bad-20261212-183005-3");
    ASSERT_TRUE (first.replaceWithText ("first"));
    ASSERT_TRUE (second.replaceWithText ("second"));

    // Moved: the name after the two taken.
    ASSERT_TRUE (file.replaceWithText ("third"));
    // With the bare name and "-2" taken, the move lands on attempt 3.
    EXPECT_EQ (SetAside::moveAside (file, fixedTime), third);
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (third.loadFileAsString(), "third");

    // Copied: the next free name, the original untouched.
    ASSERT_TRUE (file.replaceWithText ("fourth, still here"));
    const juce::MemoryBlock copy ("copied", 6);
    // Attempt 3 now holds "third", so the copy takes "-4".
    EXPECT_EQ (SetAside::copyAside (file, copy, fixedTime), scratch.file ("Quorlo.settings.bad-20261212-183005-4"));
    EXPECT_EQ (scratch.file ("Quorlo.settings.bad-20261212-183005-4").loadFileAsString(), "copied");
    EXPECT_EQ (file.loadFileAsString(), "fourth, still here");

    EXPECT_EQ (first.loadFileAsString(), "first");
    EXPECT_EQ (second.loadFileAsString(), "second");

    // What is moved is what was there: a pipe stays a pipe, a folder keeps its file.
    const auto pipe = scratch.file ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // moveAside returns the new path, so the pipe is checked where it now lives.
    EXPECT_TRUE (isFifo (SetAside::moveAside (pipe, fixedTime)));

    const auto folder = scratch.file ("folder");
    ASSERT_TRUE (folder.getChildFile ("inside").create());
    EXPECT_TRUE (SetAside::moveAside (folder, fixedTime).getChildFile ("inside").existsAsFile());

    // A name with no room for the suffix can be neither moved nor copied.
    const auto longName = scratch.file (juce::String::repeatedString ("n", 250));
    ASSERT_TRUE (writeText (longName, "kept"));
    EXPECT_EQ (SetAside::moveAside (longName, fixedTime), juce::File());
    EXPECT_EQ (SetAside::copyAside (longName, copy, fixedTime), juce::File());
    EXPECT_EQ (longName.loadFileAsString(), "kept");
}

TEST (SetAside, WhatCannotBeKeptSaysWhy)
{
    const ScratchFolder scratch;
    const juce::MemoryBlock copy ("copied", 6);

    // Every kept name taken: the name is taken.
    const auto file = scratch.file ("Quorlo.settings");
    ASSERT_TRUE (file.replaceWithText ("here"));

    // asideName gives the same candidate names the moves use, so filling attempts 1 to maxAttempts
    // leaves no free name.
    for (int attempt = 1; attempt <= SetAside::maxAttempts; ++attempt)
        ASSERT_TRUE (SetAside::asideName (file, fixedTime, attempt).replaceWithText ("taken"));

    // A name with no room for the suffix: the system's words for that.
    const auto longName = scratch.file (juce::String::repeatedString ("n", 250));
    ASSERT_TRUE (writeText (longName, "kept"));

    struct Case { const char* what; juce::File file; bool copied; quorlo::FileSystem::Problem problem; const char* systemText; };
    const Case cases[] {
        { "moved, every name taken",  file,     false, quorlo::FileSystem::Problem::exists, "File exists" },
        { "copied, every name taken", file,     true,  quorlo::FileSystem::Problem::exists, "File exists" },
        { "moved, name too long",     longName, false, quorlo::FileSystem::Problem::other,  "File name too long" },
        { "copied, name too long",    longName, true,  quorlo::FileSystem::Problem::other,  "File name too long" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        quorlo::FileSystem::Status failure;
        // The optional last argument receives the failure details.
        const auto kept = c.copied ? SetAside::copyAside (c.file, copy, fixedTime, &failure)
                                   : SetAside::moveAside (c.file, fixedTime, &failure);
        EXPECT_EQ (kept, juce::File());
        EXPECT_EQ (failure.problem, c.problem);
        EXPECT_EQ (failure.systemText, c.systemText);
    }

    // Failed attempts must leave both sources as they were.
    EXPECT_EQ (file.loadFileAsString(), "here");
    EXPECT_EQ (longName.loadFileAsString(), "kept");
}

TEST (SetAside, WhatIsKeptIsPrivateFromTheStartItsOwnersAndOnTheDisk)
{
    const ScratchFolder scratch;
    const auto file = scratch.file ("Quorlo.settings");
    ASSERT_TRUE (file.replaceWithText ("the user's settings"));
    // 0644 differs from the 0600 expected of the copy, so its mode cannot have come from the
    // source.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0644), 0);

    const bool root = ::geteuid() == 0;

    // As root the copy would otherwise be owned by root either way, so the source is handed to
    // another id to show ownership follows the source.
    if (root)
        ASSERT_EQ (::chown (file.getFullPathName().toRawUTF8(), quorlo::test::ordinaryId, quorlo::test::ordinaryId), 0);

    // A 022 umask alone would let new files be created 0644, so seeing 0600 shows the mode is set
    // when the copy is made.
    const auto previousMask = ::umask (022);
    quorlo::test::WatchedFileSystem watch;

    {
        SCOPED_TRACE ("copied");
        const juce::MemoryBlock bytes ("the user's settings", 19);
        const auto copy = SetAside::copyAside (file, bytes, fixedTime);
        ASSERT_NE (copy, juce::File());

        // Looked at as it is made, written, flushed and closed.
        const auto calls = watch.callsOn (copy);
        ASSERT_FALSE (calls.empty());

        // Every recorded call on the copy, from creation on, already sees mode 0600.
        for (const auto& call : calls)
            EXPECT_EQ (call.mode, 0600) << call.what;

        // Data is flushed after the last write and before close, and the folder is flushed after
        // close so the new entry itself is on disk.
        EXPECT_GT (watch.last ("flush", copy), watch.last ("write", copy));
        EXPECT_LT (watch.last ("flush", copy), watch.last ("close", copy));
        EXPECT_GT (watch.last ("flushFolder", scratch.folder), watch.last ("close", copy));

        struct stat info;
        ASSERT_EQ (::stat (copy.getFullPathName().toRawUTF8(), &info), 0);
        // As root the copy belongs to the ordinary id given to the source; otherwise it belongs to
        // the current user.
        EXPECT_EQ ((int) info.st_uid, root ? quorlo::test::ordinaryId : (int) ::geteuid());
    }

    {
        SCOPED_TRACE ("moved");
        const auto moved = SetAside::moveAside (file, fixedTime);
        ASSERT_NE (moved, juce::File());
        // The folder is flushed after the rename so the move is on disk.
        EXPECT_GT (watch.last ("flushFolder", scratch.folder), watch.last ("move", file));
    }

    ::umask (previousMask);
}
