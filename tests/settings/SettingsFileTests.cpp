/*
 * Tests how SettingsFile opens, sorts and saves the program's settings file on POSIX. Opening
 * gives an outcome: absent, accepted, setAside or unusable. A refused or unreadable file moves to
 * a sibling with a .bad- suffix and a time stamp, and a file that cannot be moved is neither read
 * nor written. Saves must keep links, modes and owners, leave no temporary file, copy aside once
 * whatever they would drop, and write bytes SettingsScreen::read accepts. Every open passes the
 * fixed time so set-aside names can be predicted, and most pass a negative delay so nothing is
 * saved until asked for or at destruction.
 */
#include "app/blankApplication.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsScreen.h"
#include "support/MessagePump.h"
#include "support/ScopedProgramLog.h"
#include "support/ScratchFiles.h"
#include "support/SettingsTestFiles.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using quorlo::SettingsFile;
using quorlo::SettingsScreen;
using quorlo::test::ScratchFolder;
using namespace quorlo::test;
using Outcome = quorlo::SettingsFile::Outcome;

namespace
{
// Holds a plain value, one with an escaped ampersand that must come back unescaped, and one whose
// value is an element rather than an attribute; an accepted copy of it opens with exactly these
// three keys.
const juce::String goodSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<PROPERTIES>\n"
                                 "  <VALUE name=\"windowX\" val=\"120\"/>\n"
                                 "  <VALUE name=\"someoneElsesKey\" val=\"kept &amp; sound\"/>\n"
                                 "  <VALUE name=\"audioSetup\">\n"
                                 "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n"
                                 "  </VALUE>\n"
                                 "</PROPERTIES>\n");

// JUCE's Time counts months from zero, so set-aside names show the month one higher than the
// argument here.
const auto fixedTime = juce::Time (2026, 11, 12, 18, 30, 5);
// A single character outside ASCII, so text built from it is longer in UTF-8 bytes than in
// characters.
const auto omega = juce::String::charToString (0x3a9);

juce::String repeated (const juce::String& s, int times)
{
    return juce::String::repeatedString (s, times);
}

// Set-aside files and kept copies are siblings named like the file plus .bad- and a suffix; the
// search is not recursive and skips hidden files.
juce::Array<juce::File> setAsideFiles (const juce::File& file)
{
    return file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                     false, file.getFileName() + ".bad-*");
}

// stat describes where a link leads and lstat the link itself; a failed call leaves info zeroed,
// so its mode matches no file type.
struct stat statOf (const juce::File& f, bool followLinks)
{
    struct stat info {};

    if (followLinks)
        ::stat (f.getFullPathName().toRawUTF8(), &info);
    else
        ::lstat (f.getFullPathName().toRawUTF8(), &info);

    return info;
}

bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // JUCE compares empty blocks through memcmp on null.
    return a.getSize() == b.getSize() && (a.isEmpty() || a == b);
}

// Starts from the application's storage options so files open as the program opens them; JUCE's
// properties file saves after a non-negative delay and, for a negative one, only when asked or at
// destruction.
juce::PropertiesFile::Options optionsWithDelay (int milliseconds)
{
    auto options = blankApplication::getStorageOptions();
    options.millisecondsBeforeSaving = milliseconds;
    return options;
}

/** What a quit stores: the program's four keys. */
void storeAsAtQuit (juce::PropertySet& settings, int x)
{
    // The number is stored as text, so a reopened file gives it back as, for example, "300".
    settings.setValue ("windowX", x);
    settings.setValue ("windowY", 200);
    settings.setValue ("filterState", "4.VC2!" + repeated ("A", 600));
    // Stored as plain text, though it reads like an element.
    settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"&#937;\"/>");
}
} // namespace

TEST (SettingsFile, SetsAsideAnythingItRefusesWithItsBytesAndOpensWhatReads)
{
    const ScratchFolder home;
    const auto good = home.file ("good.xml");
    ASSERT_TRUE (good.replaceWithText (goodSettings));

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        Outcome outcome;
        // Set only where the file holds bytes that can be loaded before the open and compared with
        // the set-aside copy.
        bool keepsBytes;
    };

    // The block is captured by value, so each case owns its bytes after the temporary passed in is
    // gone.
    const auto withBytes = [] (juce::MemoryBlock bytes)
    {
        return [bytes] (const juce::File& f) { f.replaceWithData (bytes.getData(), bytes.getSize()); };
    };

    // A pipe, a folder, a loop of links and a link to a device are set aside with no bytes to
    // compare; the link to the good file is accepted through the link.
    const Case cases[] {
        { "nothing there", [] (const juce::File&) {}, Outcome::absent, false },
        { "a good file", withBytes (bytesOf (goodSettings)), Outcome::accepted, false },
        { "a link to a good file", [&] (const juce::File& f) { good.createSymbolicLink (f, true); }, Outcome::accepted, false },
        { "a refused file", withBytes (bytesOf ("<!DOCTYPE x>" + goodSettings)), Outcome::setAside, true },
        { "a file whose written form would be too large", withBytes (bytesOf (settingsOfBigValues ("xxxxxxxxx\t", 15))), Outcome::setAside, true },
        { "an empty file", [] (const juce::File& f) { f.create(); }, Outcome::setAside, true },
        { "a named pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, Outcome::setAside, false },
        { "a folder", [] (const juce::File& f) { f.getChildFile ("inside").create(); }, Outcome::setAside, false },
        { "a loop of links", [] (const juce::File& f) { f.createSymbolicLink (f, true); }, Outcome::setAside, false },
        { "a link to a device", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, Outcome::setAside, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a folder named after it, so one case's set-aside siblings never show up
        // in another's search.
        const auto file = home.file (c.name).getChildFile ("Quorlo.settings");
        file.getParentDirectory().createDirectory();
        c.make (file);

        juce::MemoryBlock before;

        if (c.keepsBytes)
            file.loadFileAsData (before);

        const auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        EXPECT_EQ (settings->getOutcome(), c.outcome);
        EXPECT_EQ (settings->getFile(), file);
        // Only an accepted file gives values; absent and set-aside files leave the set empty.
        EXPECT_EQ (settings->getAllProperties().size(), c.outcome == Outcome::accepted ? 3 : 0);

        const auto aside = setAsideFiles (file);
        const auto moved = c.outcome == Outcome::setAside;
        ASSERT_EQ (aside.size(), moved ? 1 : 0);
        // isSymbolicLink is asked as well because exists follows links: the accepted link counts
        // as present, while a moved loop of links must leave nothing at the path.
        EXPECT_EQ (file.exists() || file.isSymbolicLink(), c.outcome == Outcome::accepted);

        if (moved)
            EXPECT_EQ (aside[0].getFileName(), "Quorlo.settings.bad-20261212-183005");

        if (c.keepsBytes)
        {
            juce::MemoryBlock after;
            ASSERT_TRUE (aside[0].loadFileAsData (after));
            EXPECT_TRUE (sameBytes (after, before));
        }
    }

    // Reopening the good file shows that the escaped ampersand comes back as one and that the
    // element-valued audioSetup comes back as its XML text.
    const auto settings = SettingsFile::open (good, optionsWithDelay (-1), fixedTime);
    EXPECT_EQ (settings->getValue ("someoneElsesKey"), "kept & sound");
    EXPECT_EQ (settings->getValue ("audioSetup"), "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
}

TEST (SettingsFile, ALinkToAFileNotMadeYetStaysAndTheFirstSaveMakesTheFile)
{
    struct Case
    {
        const char* what;
        const char* linked;   // in the home; absolute when it starts with a slash
        bool saved;
    };

    // Only the last case fails, because its link leads into a folder that is not there and the
    // save must not make it.
    const Case cases[] {
        { "a link beside it", "real.settings", true },
        { "a relative link into another folder", "../elsewhere/real.settings", true },
        { "an absolute link", "/elsewhere/real.settings", true },
        { "a link into a folder that is not there", "../gone/real.settings", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScratchFolder home;
        ASSERT_TRUE (home.file ("elsewhere").createDirectory());
        const auto file = home.file (".Quorlo/Quorlo.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());

        const juce::String linked (c.linked);
        // An absolute case is prefixed with the scratch folder, so the link still leads inside it.
        const auto linkText = linked.startsWith ("/") ? home.folder.getFullPathName() + linked : linked;
        // symlink stores the text as given, so relative cases stay relative.
        ASSERT_EQ (::symlink (linkText.toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
        // getChildFile resolves a relative text against the link's folder and keeps an absolute
        // one as it is, giving where the link leads.
        const auto real = file.getParentDirectory().getChildFile (linkText);

        auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        // A link whose target is missing opens as absent, not as something to set aside.
        EXPECT_EQ (settings->getOutcome(), Outcome::absent);
        settings->setValue ("windowX", 7);
        EXPECT_EQ (settings->saveIfNeeded().wasOk(), c.saved);

        // After the save the path is still the same link and nothing was moved aside, so the save
        // wrote through the link instead of replacing it.
        EXPECT_EQ (file.getLinkedTarget(), real);
        EXPECT_TRUE (S_ISLNK (statOf (file, false).st_mode));
        EXPECT_TRUE (setAsideFiles (file).isEmpty());
        EXPECT_EQ (real.existsAsFile(), c.saved);
        EXPECT_EQ (real.getParentDirectory().isDirectory(), c.saved);   // no folder made where the link leads

        if (c.saved)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (real.loadFileAsData (bytes));
            // Only bytes SettingsScreen::read accepts give a value here.
            const auto values = SettingsScreen::read (bytes.getData(), bytes.getSize());
            ASSERT_TRUE (values.has_value());
            EXPECT_EQ ((*values)["windowX"], "7");
        }
    }
}

TEST (SettingsFile, ARefusedFileThatCannotBeMovedIsNeitherReadNorWritten)
{
    const ScratchFolder home;

    // A name too long for a set-aside sibling.
    const auto unmovable = [&] (const char* folder)
    {
        const auto file = home.file (folder).getChildFile (repeated ("s", 250));
        file.getParentDirectory().createDirectory();
        return file;
    };

    // Both files should be set aside, one refused for its doctype and one not a regular file, but
    // neither can be moved.
    const auto refused = unmovable ("refused");
    const auto text = "<!DOCTYPE x><PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>";
    {
        juce::FileOutputStream out (refused);
        // Written through a stream, because replaceWithText would go through a temporary sibling
        // whose longer name cannot be made.
        ASSERT_TRUE (out.openedOk() && out.writeText (text, false, false, nullptr));
    }

    const auto pipe = unmovable ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& file : { refused, pipe })
    {
        SCOPED_TRACE (file.getParentDirectory().getFileName());
        const auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        EXPECT_EQ (settings->getOutcome(), Outcome::unusable);
        // An unusable set reports an empty File instead of the path.
        EXPECT_EQ (settings->getFile(), juce::File());
        EXPECT_FALSE (settings->containsKey ("windowX"));
        settings->setValue ("windowX", 1);
        // The save fails rather than writing; the checks after the loop find both paths unchanged.
        EXPECT_FALSE (settings->saveIfNeeded().wasOk());
    }

    EXPECT_EQ (refused.loadFileAsString(), text);
    EXPECT_TRUE (S_ISFIFO (statOf (pipe, false).st_mode));
}

TEST (SettingsFile, WhatOneStartAcceptsTheNextStartReadsAfterTheQuitsSave)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    // Covers non-ASCII runs of 1024 and 1025, many tabs, characters XML escapes, text starting
    // with a bracket, a size just under the bound, UTF-16, and a value full of character
    // references.
    const Case cases[] {
        { "1024 characters outside ASCII", bytesOf (settingsWithText ({ { "note", repeated (omega, 1024) } })) },
        { "1025 characters outside ASCII", bytesOf (settingsWithText ({ { "note", repeated (omega, 1025) } })) },
        { "1100 tabs", bytesOf (settingsWithText ({ { "note", repeated ("\t", 1100) } })) },
        { "quotes, brackets, carets and backticks", bytesOf (settingsWithText ({ { "note", repeated ("\"'<>&^`", 2000) } })) },
        { "text that starts with a bracket", bytesOf (settingsWithText ({ { "a", "<3 R&D" }, { "b", "<none>" }, { "c", "< 5 ms" } })) },
        { "a file just under the size bound", bytesOf (settingsOfBigValues ("x", 15)) },
        { "a large file in UTF-16", utf16 (settingsOfBigValues (juce::String::fromUTF8 ("\xd0\x96"), 1)) },
        { "a processor state in thousands of references", bytesOf (settingsWithText ({ { "filterState", repeated (omega, 5000) } })) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder home;
        const auto file = home.file ("Quorlo.settings");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // What SettingsScreen::read gives for the same bytes is what the accepted set must hold.
        const auto read = SettingsScreen::read (c.bytes.getData(), c.bytes.getSize());
        ASSERT_TRUE (read.has_value());

        auto expected = *read;

        {
            // No save is called, so the destruction at the end of this block is the quit's save.
            auto first = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
            ASSERT_EQ (first->getOutcome(), Outcome::accepted);
            EXPECT_EQ (first->getAllProperties(), *read);
            storeAsAtQuit (*first, 300);
            // addArray overwrites keys already there, so expected becomes the original values with
            // the quit's four keys replaced or added.
            expected.addArray (first->getAllProperties());
        }

        const auto second = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        EXPECT_EQ (second->getOutcome(), Outcome::accepted);
        // A file the program wrote must be accepted as it is, with nothing moved aside.
        EXPECT_TRUE (setAsideFiles (file).isEmpty());
        EXPECT_EQ (second->getAllProperties(), expected);
        EXPECT_EQ (second->getValue ("windowX"), "300");
    }
}

TEST (SettingsFile, AStartParsesTheFileOnceAndTheQuitsSaveParsesOnlyWhatItWrites)
{
    // false makes the keys case-sensitive.
    juce::StringPairArray programs (false);
    programs.set ("windowX", "120");
    programs.set ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");

    struct Case
    {
        const char* name;
        juce::String text;
        bool copiedAside;
    };

    // Of these, only the comment is dropped by a save, so only that case gets a copy aside.
    const Case cases[] {
        { "as the program writes it", SettingsScreen::write (programs)->toString(), false },
        { "written by hand", goodSettings, false },
        { "with a comment", goodSettings.replace ("<PROPERTIES>\n", "<PROPERTIES>\n  <!-- mine -->\n"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder home;
        const auto file = home.file ("Quorlo.settings");
        ASSERT_TRUE (file.replaceWithData (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()));

        std::unique_ptr<SettingsFile> settings;

        {
            // The log records the text of each parse made while it lives, so scoping it to the
            // open counts only the open's parses.
            const quorlo::XmlGate::ParseLog log;
            settings = SettingsFile::open (file, optionsWithDelay (3000), fixedTime);
            int timesParsed = 0;

            // Only parses of exactly the file's text count, so parses of other texts during the
            // open are not counted.
            for (const auto& t : log.getTexts())
                timesParsed += t == c.text ? 1 : 0;

            EXPECT_EQ (timesParsed, 1) << "the file's text parsed at the start";
        }

        ASSERT_EQ (settings->getOutcome(), Outcome::accepted);

        // The quit stores every key anew; values of text only, so that nothing but the file
        // goes through the gate.
        storeAsAtQuit (*settings, 300);
        settings->setValue ("audioSetup", "");

        {
            const quorlo::XmlGate::ParseLog log;
            ASSERT_TRUE (settings->saveIfNeeded().wasOk());
            // The single parse is of the text now on disk, so the save parses what it wrote and
            // not the old file again.
            ASSERT_EQ (log.getTexts().size(), 1) << "texts parsed at the quit's save";
            EXPECT_EQ (log.getTexts()[0], file.loadFileAsString());
        }

        EXPECT_EQ (setAsideFiles (file).size(), c.copiedAside ? 1 : 0);
    }
}

TEST (SettingsFile, EverySaveKeepsLinksAndModesAndWritesWhatReadsBack)
{
    const ScratchFolder home;
    const auto target = home.file ("elsewhere/settings.xml");
    target.getParentDirectory().createDirectory();
    ASSERT_TRUE (target.replaceWithText (goodSettings));
    // A narrow mode that every save must keep on the target.
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);

    const auto file = home.file ("Quorlo.settings");
    ASSERT_TRUE (target.createSymbolicLink (file, true));

    // As root (a start with the user's home), the file stays the user's.
    const bool root = ::geteuid() == 0;
    // As root, the owner is set to ordinaryId so a save that kept the owner can be told apart from
    // one that made the file root's.
    const auto owner = root ? quorlo::test::ordinaryId : (int) ::geteuid();
    const auto group = root ? quorlo::test::ordinaryId : (int) ::getegid();
    ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), (uid_t) owner, (gid_t) group), 0);

    // What a save killed on its way left beside the file goes at the next start.
    const auto leftover = target.getSiblingFile ("quorlo-0badcafe.tmp");
    ASSERT_TRUE (leftover.replaceWithText ("<PROPERTIES>"));

    const auto expectSaved = [&] (const juce::String& expectedX)
    {
        EXPECT_TRUE (S_ISLNK (statOf (file, false).st_mode));
        // stat follows the link, so mode, owner and group are the target's and must be those set
        // before any save.
        EXPECT_EQ (statOf (target, true).st_mode & 07777, 0600u);
        EXPECT_EQ ((int) statOf (target, true).st_uid, owner);
        EXPECT_EQ ((int) statOf (target, true).st_gid, group);
        // One child in the target's folder, the target itself: the leftover is gone and no
        // temporary file remains.
        EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (home.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);   // no temporary file, nothing aside

        juce::MemoryBlock bytes;
        ASSERT_TRUE (target.loadFileAsData (bytes));
        const auto values = SettingsScreen::read (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (values.has_value());
        EXPECT_EQ ((*values)["windowX"], expectedX);
        EXPECT_EQ ((*values)["someoneElsesKey"], "kept & sound");
        EXPECT_EQ ((*values)["note"], "<3 R&D " + repeated (omega, 1025));
    };

    {
        SCOPED_TRACE ("the delayed save after a change");
        // A 1 ms delay makes the set save itself soon after a change; the loop pumps for at most
        // 500 slices of 10 ms.
        auto settings = SettingsFile::open (file, optionsWithDelay (1), fixedTime);
        // The leftover is removed by the open itself, before any save.
        EXPECT_FALSE (leftover.exists());
        settings->setValue ("note", "<3 R&D " + repeated (omega, 1025));
        settings->setValue ("windowX", 1);

        for (int i = 0; i < 500 && settings->needsToBeSaved(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        EXPECT_FALSE (settings->needsToBeSaved());
        expectSaved ("1");
    }

    {
        SCOPED_TRACE ("the save as the set goes");
        auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        settings->setValue ("windowX", 2);
        // Releasing the set runs its destructor, which saves the pending change.
        settings = nullptr;
        expectSaved ("2");
    }

    {
        SCOPED_TRACE ("the save at quit");
        // The 3000 ms timed save has not run yet, so saveIfNeeded does the writing.
        auto settings = SettingsFile::open (file, optionsWithDelay (3000), fixedTime);
        settings->setValue ("windowX", 3);
        EXPECT_TRUE (settings->saveIfNeeded().wasOk());
        expectSaved ("3");
    }
}

TEST (SettingsFile, WhatRootSavesInAUsersHomeIsTheUsersToReadAndSaveNextTime)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to save in another user's home";

    for (const bool folderThere : { false, true })
    {
        SCOPED_TRACE (folderThere ? "the settings folder is there" : "no settings folder");
        const ScratchFolder scratch;
        const auto home = scratch.file ("home");
        const auto folder = home.getChildFile (".Quorlo");
        const auto file = folder.getChildFile ("Quorlo.settings");
        // In one round only the home exists and the save must make .Quorlo; in the other the
        // folder is already there.
        ASSERT_TRUE (folderThere ? folder.createDirectory() : home.createDirectory());

        // The owner and group given here are the ones the made folder and file must then carry.
        for (const auto& f : { home, folder })
            if (f.isDirectory())
                ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), (uid_t) ordinaryId, (gid_t) otherId), 0);

        {
            // A start as root that keeps the user's home.
            auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
            storeAsAtQuit (*settings, 300);
            EXPECT_TRUE (settings->saveIfNeeded().wasOk());
        }

        for (const auto& made : { folder, file })
        {
            SCOPED_TRACE (made.getFileName());
            // Read with lstat; both must belong to the user and the user's group, not to root.
            EXPECT_EQ ((int) statOf (made, false).st_uid, ordinaryId);
            EXPECT_EQ ((int) statOf (made, false).st_gid, otherId);
        }

        // The user's own next start.
        ASSERT_TRUE (asUser (ordinaryId, otherId, [&]
        {
            // As the user, chmod only succeeds on a file the user owns.
            ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
            auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
            EXPECT_EQ (settings->getOutcome(), Outcome::accepted);
            EXPECT_EQ (settings->getValue ("windowX"), "300");
            storeAsAtQuit (*settings, 400);
            EXPECT_TRUE (settings->saveIfNeeded().wasOk());
        }));

        // Back as root, the value the user saved is read.
        EXPECT_EQ (SettingsFile::open (file, optionsWithDelay (-1), fixedTime)->getValue ("windowX"), "400");
    }
}

TEST (SettingsFile, WhatCannotBeWrittenIsLeftOutAndAnythingElseItWouldLoseIsKeptAside)
{
    const ScratchFolder home;
    const auto file = home.file ("Quorlo.settings");

    {
        SCOPED_TRACE ("a value too long for any file is left out; the rest is written");
        auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        // A 65537-character value must be left out while the other keys are still written.
        settings->setValue ("tooLong", repeated ("x", 65537));
        settings->setValue ("someoneElsesKey", "kept");
        storeAsAtQuit (*settings, 5);
        // The save succeeds although one value was dropped.
        EXPECT_TRUE (settings->save().wasOk());

        const auto next = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        EXPECT_EQ (next->getOutcome(), Outcome::accepted);
        EXPECT_FALSE (next->containsKey ("tooLong"));
        EXPECT_EQ (next->getValue ("someoneElsesKey"), "kept");
        EXPECT_EQ (next->getValue ("windowX"), "5");
        EXPECT_TRUE (setAsideFiles (file).isEmpty());
    }

    {
        SCOPED_TRACE ("program values that no longer fit beside the others: the others are kept aside, once");
        const auto original = bytesOf ("<!-- mine -->" + settingsOfBigValues ("x", 15));
        ASSERT_TRUE (file.replaceWithData (original.getData(), original.getSize()));

        auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        ASSERT_EQ (settings->getOutcome(), Outcome::accepted);
        storeAsAtQuit (*settings, 6);
        // Two 60000-character values do not fit beside the old file's big values; the save keeps
        // the program's keys and copies the old file aside byte for byte.
        settings->setValue ("filterState", repeated ("A", 60000));
        settings->setValue ("audioSetup", repeated ("B", 60000));
        EXPECT_TRUE (settings->save().wasOk());

        const auto aside = setAsideFiles (file);
        ASSERT_EQ (aside.size(), 1);
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside[0].loadFileAsData (kept));
        EXPECT_TRUE (sameBytes (kept, original));

        const auto next = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        EXPECT_EQ (next->getOutcome(), Outcome::accepted);
        // Only the quit's four keys remain; the old file's big values were dropped.
        EXPECT_EQ (next->getAllProperties().getAllKeys().size(), 4);
        EXPECT_EQ (next->getValue ("filterState"), repeated ("A", 60000));
        EXPECT_EQ (next->getValue ("windowX"), "6");
    }
}

TEST (SettingsFile, WhatTheNextSaveWouldDropIsCopiedAsideOnceBeforeIt)
{
    juce::StringPairArray programValues (false);
    programValues.set ("windowX", "120");
    programValues.set ("filterState", "4.VC2!" + repeated ("A", 600));
    programValues.set ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioInputDeviceName=\"&#937; &quot;in&quot;\"/>");
    // The program's own written form of these values, which a save must not copy aside.
    const auto programs = *SettingsScreen::write (programValues);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool copied;
    };

    // The first three hold something a save would drop: a comment, a repeated name, or a second
    // element in a value. The rest are forms read without loss.
    const Case cases[] {
        { "a comment", bytesOf ("<!-- mine -->" + goodSettings.fromFirstOccurrenceOf ("?>", false, false)), true },
        { "a value whose name comes again", bytesOf (goodSettings.replace ("</PROPERTIES>", "<VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>")), true },
        { "a second element in a value", bytesOf (goodSettings.replace ("</DEVICESETUP>", "</DEVICESETUP><MINE/>")
                                                      .replace ("audioOutputDeviceName=\"system\"/>", "audioOutputDeviceName=\"system\"/><MINE/>")), true },
        { "as the program writes it", programs, false },
        { "as JUCE's properties file wrote it", writtenByJucesPropertiesFile (programValues), false },
        { "in UTF-16 with CR LF line breaks", utf16 (programs.toString().replace ("\n", "\r\n")), false },
        { "in one line", bytesOf ("<PROPERTIES><VALUE name=\"windowX\" val=\"1\"/></PROPERTIES>"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const ScratchFolder home;
        const auto file = home.file ("Quorlo.settings");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // Checks the count of set-aside siblings and, when there is one, that it holds the
        // original bytes with mode 0600.
        const auto expectCopies = [&] (int count)
        {
            const auto aside = setAsideFiles (file);
            ASSERT_EQ (aside.size(), count);

            if (count > 0)
            {
                juce::MemoryBlock kept;
                ASSERT_TRUE (aside[0].loadFileAsData (kept));
                EXPECT_TRUE (sameBytes (kept, c.bytes));
                // Masking with 0777 keeps only the permission bits.
                EXPECT_EQ (statOf (aside[0], false).st_mode & 0777, 0600u);
            }
        };

        {
            SCOPED_TRACE ("a start without a save copies nothing");
            const auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
            ASSERT_EQ (settings->getOutcome(), Outcome::accepted);
        }

        // A start without a save copies nothing, because the copy is made only when a save would
        // drop something.
        expectCopies (0);

        {
            SCOPED_TRACE ("the first save copies, once");
            auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
            storeAsAtQuit (*settings, 300);
            EXPECT_TRUE (settings->save().wasOk());
            expectCopies (c.copied ? 1 : 0);
            settings->setValue ("windowX", 301);
            // The second save writes over a file the program wrote, so the count of copies does
            // not grow.
            EXPECT_TRUE (settings->save().wasOk());
        }

        expectCopies (c.copied ? 1 : 0);

        {
            SCOPED_TRACE ("the file the program wrote gets no copy");
            auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
            EXPECT_EQ (settings->getValue ("windowX"), "301");
            storeAsAtQuit (*settings, 302);
            EXPECT_TRUE (settings->save().wasOk());
        }

        expectCopies (c.copied ? 1 : 0);
    }
}

TEST (SettingsFile, WhenWhatItWouldDropCannotBeCopiedTheFileIsNotWritten)
{
    const ScratchFolder home;

    // A name too long for a sibling with the kept name (or JUCE's temporary one).
    const auto file = home.file (repeated ("s", 250));
    const auto writeText = [&] (const char* text)
    {
        juce::FileOutputStream out (file);
        // The stream keeps existing bytes, hence the seek to zero and the truncate before writing.
        return out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.writeText (text, false, false, nullptr);
    };

    const auto text = "<PROPERTIES><!-- mine --><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>";
    ASSERT_TRUE (writeText (text));

    auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
    ASSERT_EQ (settings->getOutcome(), Outcome::accepted);
    storeAsAtQuit (*settings, 8);
    // The comment would be lost and cannot be copied aside, so the save fails instead of writing.
    EXPECT_FALSE (settings->save().wasOk());
    settings = nullptr;

    EXPECT_EQ (file.loadFileAsString(), text);
    // Only the file is left in the folder: no copy and no temporary file.
    EXPECT_EQ (home.numEntries(), 1);

    // A file without anything to keep aside is written under such a name all the same.
    ASSERT_TRUE (writeText ("<PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>"));
    settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
    storeAsAtQuit (*settings, 9);
    // With nothing to copy the save succeeds under the same long name, so the name alone does not
    // stop a write.
    EXPECT_TRUE (settings->save().wasOk());
    EXPECT_EQ (SettingsFile::open (file, optionsWithDelay (-1), fixedTime)->getValue ("windowX"), "9");
}

TEST (SettingsFile, AFileOfOneMebibyteIsReadAndWrittenAndOneByteMoreIsSetAside)
{
    constexpr size_t mebibyte = 1048576;
    const ScratchFolder home;
    const auto file = home.file ("Quorlo.settings");
    const auto values = valuesWrittenInBytes (mebibyte);

    {
        auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        // Changing the array directly does not mark the set as changed.
        settings->getAllProperties().addArray (values);
        settings->setValue ("windowX", values["windowX"]);   // marks the set as changed
        EXPECT_TRUE (settings->save().wasOk());
    }

    // The written file is exactly one mebibyte, the largest size the checks below accept.
    EXPECT_EQ (file.getSize(), (juce::int64) mebibyte);

    {
        const auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        EXPECT_EQ (settings->getOutcome(), Outcome::accepted);
        EXPECT_EQ (settings->getAllProperties(), values);
    }

    // Files that only the size in bytes keeps out.
    for (const auto size : { mebibyte, mebibyte + 1 })
    {
        SCOPED_TRACE ((int) size);
        const auto bytes = fileOfTwoByteLetters (size);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        // Exactly one mebibyte is accepted and one byte more is set aside, so the bound includes
        // its own size.
        EXPECT_EQ (SettingsFile::open (file, optionsWithDelay (-1), fixedTime)->getOutcome(),
                   size == mebibyte ? Outcome::accepted : Outcome::setAside);
    }

    // Only the larger of the two files was set aside.
    EXPECT_EQ (setAsideFiles (file).size(), 1);
}

// The settings then start empty, which the window does not show: the log says which file
// was not used, why, and where it went.
TEST (SettingsFile, AFileItCannotUseAtTheStartIsLoggedWithWhyAndWhereItWent)
{
    const ScratchFolder home, logFolder;

    struct Case
    {
        const char* name;
        std::function<juce::File()> make;
        juce::String reason;     // empty: nothing is logged
        bool movedAside;
    };

    const auto writeFile = [&] (const juce::String& name, const juce::String& text)
    {
        const auto file = home.file (name).getChildFile ("Quorlo.settings");
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        return file;
    };

    // The folder reason ends at the bracket because the system's error text follows it; only the
    // unmovable case is not moved aside.
    const Case cases[] {
        { "accepted", [&] { return writeFile ("accepted", goodSettings); }, {}, false },
        { "absent", [&] { return home.file ("absent").getChildFile ("Quorlo.settings"); }, {}, false },
        { "refused", [&] { return writeFile ("refused", "<!DOCTYPE x>" + goodSettings); },
          "it is not a settings file this program reads", true },
        { "too large", [&] { return writeFile ("large", repeated (" ", (int) SettingsScreen::maxFileSize + 1)); },
          "it is larger than a settings file can be", true },
        { "folder", [&]
          {
              const auto file = home.file ("folder").getChildFile ("Quorlo.settings");
              file.createDirectory();
              return file;
          }, "it could not be read (", true },
        { "unmovable", [&]
          {
              const auto file = home.file ("unmovable").getChildFile (repeated ("s", 250));
              file.getParentDirectory().createDirectory();
              juce::FileOutputStream out (file);
              EXPECT_TRUE (out.openedOk() && out.writeText ("<!DOCTYPE x>" + goodSettings, false, false, nullptr));
              return file;
          }, "it is not a settings file this program reads", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.make();
        const auto logFile = logFolder.file (juce::String (c.name) + ".log");
        const quorlo::test::ScopedProgramLog log (logFile);
        const auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        const auto logged = log.read();

        // Accepted and absent files log nothing.
        if (c.reason.isEmpty())
        {
            EXPECT_EQ (logged, "");
            continue;
        }

        const auto line = "  The settings file \"" + file.getFullPathName() + "\" was not used: " + c.reason;
        EXPECT_TRUE (logged.contains (line)) << logged;
        // The only newline is the last character, so the message is one line.
        EXPECT_EQ (logged.indexOf ("\n"), logged.length() - 1) << "one line";

        if (c.movedAside)
        {
            ASSERT_EQ (setAsideFiles (file).size(), 1);
            EXPECT_TRUE (logged.endsWith (". It was moved aside to \"" + setAsideFiles (file)[0].getFullPathName() + "\".\n")) << logged;
        }
        else
        {
            EXPECT_EQ (settings->getOutcome(), Outcome::unusable);
            // The unmovable file's line ends with the system's reason for the failed move, in
            // brackets.
            EXPECT_TRUE (logged.endsWith (". It could not be moved aside, so no settings are stored this time (File name too long).\n")) << logged;
        }
    }
}

// A save that fails says why; one that nothing on the screen asked for (a delayed save, the
// last one as the set goes) leaves that in the log.
TEST (SettingsFile, ASaveThatFailsSaysWhyAndOneNothingAskedForIsLogged)
{
    const ScratchFolder home, logFolder;
    const quorlo::test::ScopedProgramLog log (logFolder.file ("Quorlo.log"));

    // Its folder cannot be made where a file stands.
    ASSERT_TRUE (home.file ("notAFolder").replaceWithText ("x"));
    // A plain file stands where the folder would be, so making the folder fails.
    const auto file = home.file ("notAFolder").getChildFile ("Quorlo.settings");
    const auto folderReason = juce::String ("The settings folder cannot be made (");
    const auto line = "  The settings were not stored in \"" + file.getFullPathName() + "\": " + folderReason;

    {
        auto settings = SettingsFile::open (file, optionsWithDelay (-1), fixedTime);
        settings->setValue ("windowX", 1);
        // save is called a second time only to print its message.
        EXPECT_TRUE (settings->save().getErrorMessage().startsWith (folderReason)) << settings->save().getErrorMessage();
        EXPECT_EQ (log.read(), "") << "a save that was asked for is not logged";
    }

    // indexOf equal to lastIndexOf means the line appears at most once, written by the save at
    // destruction.
    EXPECT_EQ (log.read().indexOf (line), log.read().lastIndexOf (line)) << log.read();
    EXPECT_TRUE (log.read().contains (line)) << "the last save, as the set goes";

    {
        auto settings = SettingsFile::open (file, optionsWithDelay (1), fixedTime);
        settings->setValue ("windowX", 2);
        // The delayed save writes the same line again, so the wait ends when a second copy
        // appears.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return log.read().indexOf (line) != log.read().lastIndexOf (line); }))
            << "the delayed save: " << log.read();
    }

    // What the file holds beyond its values cannot be copied aside under a name too long.
    const auto longName = home.file (repeated ("s", 250));
    {
        juce::FileOutputStream out (longName);
        ASSERT_TRUE (out.openedOk() && out.writeText ("<PROPERTIES><!-- mine --><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>",
                                                      false, false, nullptr));
    }

    auto kept = SettingsFile::open (longName, optionsWithDelay (-1), fixedTime);
    kept->setValue ("windowX", 8);
    // A save that was asked for returns its reason instead of logging it.
    EXPECT_EQ (kept->save().getErrorMessage(),
               "What the settings file holds beyond its values could not be copied aside (File name too long).");

    // A file that could not be used at the start is never written.
    const auto unmovable = home.file ("u").getChildFile (repeated ("s", 250));
    unmovable.getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out (unmovable);
        ASSERT_TRUE (out.openedOk() && out.writeText ("<!DOCTYPE x>", false, false, nullptr));
    }

    auto unusable = SettingsFile::open (unmovable, optionsWithDelay (-1), fixedTime);
    unusable->setValue ("windowX", 8);
    EXPECT_EQ (unusable->save().getErrorMessage(),
               "The settings file found at the start could not be moved aside, so there is none to write.");
    // The last save runs at destruction and is logged without a path, as an unusable set has no
    // file.
    unusable = nullptr;
    EXPECT_TRUE (log.read().endsWith ("  The settings were not stored: The settings file found at the start could not be moved "
                                      "aside, so there is none to write.\n")) << log.read();
}
