/*
 * Tests quorlo::SettingsScreen's handling of a settings file: accepting it, setting it aside, or
 * finding nothing there. isAcceptable is driven by a table of byte documents placed on either side
 * of each limit. screenFile and setAside run against every kind of entry inside a private
 * temporary folder, with a fixed time so the set-aside names are predictable. open and
 * saveIfNeeded are checked end to end, including paths whose names leave no room for a set-aside
 * sibling. The helpers build documents as text, raw UTF-8 or little-endian UTF-16 bytes.
 */
#include "app/SettingsScreen.h"
#include "app/blankApplication.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using quorlo::SettingsScreen;
using Outcome = quorlo::SettingsScreen::Outcome;

namespace
{
// Four values: a number, a plain string, one with character references that must decode, and one
// whose value is an element rather than an attribute.
const juce::String goodSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<PROPERTIES>\n"
                                 "  <VALUE name=\"windowX\" val=\"120\"/>\n"
                                 "  <VALUE name=\"filterState\" val=\"9.VC2!abc\"/>\n"
                                 "  <VALUE name=\"note\" val=\"Caf&#233; &amp; &quot;Bar&quot;\"/>\n"
                                 "  <VALUE name=\"audioSetup\">\n"
                                 "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n"
                                 "  </VALUE>\n"
                                 "</PROPERTIES>\n");

// repeated ("<a>", 2) gives "<a><a>"; zero or a negative count gives an empty string.
juce::String repeated (const juce::String& s, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << s;

    return out.toUTF8();
}

/** Writes straight to the file: JUCE's replaceWithText needs room for a longer temporary name. */
bool writeText (const juce::File& file, const juce::String& text)
{
    // Plain UTF-8 with no byte-order mark, and a null line ending leaves line breaks untouched;
    // true only if the stream opened and the write succeeded.
    juce::FileOutputStream out (file);
    return out.openedOk() && out.writeText (text, false, false, nullptr);
}

juce::String withValue (const juce::String& valueElement)
{
    // A bare PROPERTIES root with no XML declaration around the given VALUE elements.
    return "<PROPERTIES>" + valueElement + "</PROPERTIES>";
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The UTF-8 bytes without the terminating null, as a file on disk holds them.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

juce::MemoryBlock utf16LittleEndian (const juce::String& text)
{
    juce::MemoryOutputStream out;
    // 0xff then 0xfe is the UTF-16 little-endian byte-order mark.
    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xfe);

    // writeShort stores little-endian, matching the mark, and each code point becomes one 16-bit
    // unit, so the text must stay below 0x10000, as goodSettings does.
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        out.writeShort ((short) t.getAndAdvance());

    return out.getMemoryBlock();
}

juce::String nested (int depth)
{
    // nested (2) gives <a><a></a></a>, adding depth levels below wherever it is placed.
    return repeated ("<a>", depth) + repeated ("</a>", depth);
}

// juce::Time counts months from zero, so 11 appears as 12 in the expected set-aside names; the
// hour, minutes and seconds appear as given.
const auto fixedTime = juce::Time (2026, 11, 12, 18, 30, 5);

/** A folder of its own for each test, removed at the end. */
struct Folder
{
    // getNonexistentChildFile picks an unused name, so tests never share a folder; the destructor
    // removes it with everything inside.
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("quorlo-settings-screen", {}, false);
};

juce::Array<juce::File> setAsideFiles (const juce::File& file)
{
    // Set-aside copies are named after the file plus .bad- and a suffix; the search is not
    // recursive, skips hidden entries and also matches folders, because a folder can be set aside.
    return file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                     false, file.getFileName() + ".bad-*");
}

bool isFifo (const juce::File& f)
{
    struct stat info;
    // lstat rather than stat, so a link to a pipe is not taken for a pipe; a failing call counts
    // as not a pipe.
    return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
}
} // namespace

TEST (SettingsScreen, AcceptsOnlyPropertiesDocumentsThatJuceReadsSafelyAndWhole)
{
    // Four mark bytes, a huge value count and one key/value pair; the mark alone must get the
    // document refused before that count is ever used.
    const auto binaryMark = [] (const char* mark)
    {
        juce::MemoryOutputStream out;
        out.write (mark, 4);
        out.writeInt (0x7fffffff);   // the number of values JUCE's binary reader would loop for
        out.write ("key\0value\0", 10);
        return out.getMemoryBlock();
    };

    // An accent written by an editor in Latin-1: JUCE's walk would take the quote after it
    // as part of a character.
    const char latin1[] = "<PROPERTIES><VALUE name=\"note\" val=\"Caf\xe9\"/></PROPERTIES>";

    // JUCE decides from its first 8 KB whether the root is a properties element.
    const auto longRootTag = "<PROPERTIES note=\"" + repeated ("x", 9000) + "\"></PROPERTIES>";
    // Here the root tag closes early and only the first value runs past 8 KB, which is accepted.
    const auto longFirstValue = withValue ("<VALUE name=\"note\" val=\"" + repeated ("x", 9000) + "\"/>");

    // The file may be 1 MiB in bytes, whatever its characters.
    const auto overSizeInBytes = withValue ("<VALUE name=\"note\"><t>" + repeated (juce::String::charToString (0xe9), 530000)
                                            + "</t></VALUE>");

    // One input and whether isAcceptable must accept it; pairs such as 1024/1025 references and
    // 65536/65537 characters sit either side of a limit.
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // Element counts include the root: 999 values plus PROPERTIES make the accepted 1000, and 1000
    // values make the refused 1001.
    const Case cases[] {
        { "a settings file as the program writes it", bytesOf (goodSettings), true },
        { "with a UTF-8 byte-order mark", bytesOf (juce::String::fromUTF8 ("\xef\xbb\xbf") + goodSettings), true },
        { "in UTF-16 with its byte-order mark", utf16LittleEndian (goodSettings), true },
        { "an empty set", bytesOf ("<PROPERTIES/>"), true },
        { "a long first value", bytesOf (longFirstValue), true },
        { "1024 references", bytesOf (withValue ("<VALUE name=\"n\" val=\"" + repeated ("&amp;", 1024) + "\"/>")), true },
        { "attribute of 65536 characters", bytesOf (withValue ("<VALUE name=\"n\" val=\"" + repeated ("x", 65536) + "\"/>")), true },
        { "text before a value", bytesOf ("<PROPERTIES>note<VALUE name=\"n\" val=\"1\"/></PROPERTIES>"), true },
        { "text after an element in a value", bytesOf (withValue ("<VALUE name=\"n\"><x><y><z/></y>tail</x></VALUE>")), true },
        { "1000 elements", bytesOf ("<PROPERTIES>" + repeated ("<VALUE name=\"n\" val=\"1\"/>", 999) + "</PROPERTIES>"), true },

        { "empty", {}, false },
        { "only a UTF-8 byte-order mark", juce::MemoryBlock ("\xef\xbb\xbf", 3), false },
        { "cut short", bytesOf (goodSettings.substring (0, goodSettings.length() / 2)), false },
        { "another root", bytesOf ("<plot><VALUE name=\"windowX\" val=\"1\"/></plot>"), false },
        { "JUCE's binary form", binaryMark ("PROP"), false },
        { "JUCE's compressed binary form", binaryMark ("CPRP"), false },
        { "a self-referencing entity", bytesOf ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]>" + goodSettings.fromFirstOccurrenceOf ("?>", false, false)), false },
        { "an external entity", bytesOf ("<!DOCTYPE PROPERTIES [<!ENTITY s SYSTEM \"/etc/passwd\">]>"
                                         + withValue ("<VALUE name=\"n\" val=\"&s;\"/>")), false },
        { "nested 30000 deep", bytesOf (withValue ("<VALUE name=\"n\">" + nested (30000) + "</VALUE>")), false },
        { "1025 references", bytesOf (withValue ("<VALUE name=\"n\" val=\"" + repeated ("&amp;", 1025) + "\"/>")), false },
        { "attribute of 65537 characters", bytesOf (withValue ("<VALUE name=\"n\" val=\"" + repeated ("x", 65537) + "\"/>")), false },
        { "1001 elements", bytesOf ("<PROPERTIES>" + repeated ("<VALUE name=\"n\" val=\"1\"/>", 1000) + "</PROPERTIES>"), false },
        // JUCE's one-line writer passes a null line break to strlen for such an element.
        { "an element after text in a value", bytesOf (withValue ("<VALUE name=\"n\"><x><w>text<y><z/></y></w></x></VALUE>")), false },
        { "a byte that is not UTF-8", juce::MemoryBlock (latin1, sizeof (latin1) - 1), false },
        { "root tag beyond JUCE's first look", bytesOf (longRootTag), false },
        { "over the size in bytes", bytesOf (overSizeInBytes), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // For the empty block the pointer may be null with a size of zero, and it must still be
        // refused.
        EXPECT_EQ (SettingsScreen::isAcceptable (c.bytes.getData(), c.bytes.getSize()), c.accepted);
    }
}

TEST (SettingsScreen, SetsAsideAnythingItRefusesAndLeavesWhatReads)
{
    const Folder home;
    const auto good = home.folder.getChildFile ("good.xml");
    // A real file for the link cases to point at.
    ASSERT_TRUE (good.replaceWithText (goodSettings));

    // What screening each kind of entry must yield; keepsBytes is set only for regular files,
    // whose set-aside copy must match byte for byte.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        Outcome outcome;
        bool keepsBytes;
    };

    // A link to a good file stays in place, while a dangling link or a link to a device is moved
    // as the link itself, not its target.
    const Case cases[] {
        { "nothing there", [] (const juce::File&) {}, Outcome::absent, false },
        { "a good file", [] (const juce::File& f) { f.replaceWithText (goodSettings); }, Outcome::accepted, false },
        { "a link to a good file", [&] (const juce::File& f) { good.createSymbolicLink (f, true); }, Outcome::accepted, false },
        { "a refused file", [] (const juce::File& f) { f.replaceWithText ("<!DOCTYPE x>" + goodSettings); }, Outcome::setAside, true },
        { "an empty file", [] (const juce::File& f) { f.create(); }, Outcome::setAside, true },
        { "a named pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, Outcome::setAside, false },
        { "a folder", [] (const juce::File& f) { f.getChildFile ("inside").create(); }, Outcome::setAside, false },
        { "a dangling link", [&] (const juce::File& f) { home.folder.getChildFile ("gone").createSymbolicLink (f, true); },
          Outcome::setAside, false },
        { "a link to a device", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); },
          Outcome::setAside, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own subfolder named after it, so set-aside siblings from one case
        // never count in another.
        const auto file = home.folder.getChildFile (c.name).getChildFile ("Quorlo.settings");
        file.getParentDirectory().createDirectory();
        c.make (file);

        juce::MemoryBlock before;

        // Captured before screening, because a set-aside file is no longer at its old path.
        if (c.keepsBytes)
            file.loadFileAsData (before);

        EXPECT_EQ (SettingsScreen::screenFile (file, fixedTime), c.outcome);

        const auto aside = setAsideFiles (file);
        const auto moved = c.outcome == Outcome::setAside;
        // ASSERT rather than EXPECT, because aside[0] is read below only when exactly one copy
        // exists.
        ASSERT_EQ (aside.size(), moved ? 1 : 0);
        // Links are tested separately because exists follows them and reports false for a dangling
        // one; only an accepted entry may remain.
        EXPECT_EQ (file.exists() || file.isSymbolicLink(), c.outcome == Outcome::accepted);

        if (moved)
            EXPECT_EQ (aside[0].getFileName(), "Quorlo.settings.bad-20261212-183005");

        if (c.keepsBytes)
        {
            juce::MemoryBlock after;
            ASSERT_TRUE (aside[0].loadFileAsData (after));
            EXPECT_TRUE (after.getSize() == before.getSize() && (before.isEmpty() || after == before));   // JUCE compares empty blocks through memcmp on null
        }
    }

    // What was moved is what was there: the pipe is still a pipe, the folder keeps its file.
    EXPECT_TRUE (isFifo (home.folder.getChildFile ("a named pipe/Quorlo.settings.bad-20261212-183005")));
    // The folder was moved whole, contents included, not emptied or copied.
    EXPECT_TRUE (home.folder.getChildFile ("a folder/Quorlo.settings.bad-20261212-183005/inside").existsAsFile());
}

TEST (SettingsScreen, SetAsideNeverReplacesAnEarlierOne)
{
    const Folder home;
    const auto file = home.folder.getChildFile ("Quorlo.settings");
    // Earlier copies already hold the plain name and the -2 suffix, so the next must take -3 and
    // neither may be overwritten.
    const auto first = home.folder.getChildFile ("Quorlo.settings.bad-20261212-183005");
    const auto second = home.folder.getChildFile ("Quorlo.settings.bad-20261212-183005-2");
    ASSERT_TRUE (first.replaceWithText ("first"));
    ASSERT_TRUE (second.replaceWithText ("second"));
    ASSERT_TRUE (file.replaceWithText ("third"));

    EXPECT_EQ (SettingsScreen::setAside (file, fixedTime), home.folder.getChildFile ("Quorlo.settings.bad-20261212-183005-3"));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (first.loadFileAsString(), "first");
    EXPECT_EQ (second.loadFileAsString(), "second");
    EXPECT_EQ (home.folder.getChildFile ("Quorlo.settings.bad-20261212-183005-3").loadFileAsString(), "third");

    // A name with no room for the suffix cannot be moved.
    const auto longName = home.folder.getChildFile (repeated ("n", 250));
    ASSERT_TRUE (writeText (longName, "kept"));
    // An empty juce::File means nothing moved: 250 characters plus .bad- and the 15-character time
    // make 270, past the usual 255-byte name limit.
    EXPECT_EQ (SettingsScreen::setAside (longName, fixedTime), juce::File());
    EXPECT_EQ (longName.loadFileAsString(), "kept");
}

TEST (SettingsScreen, OpensWhatReadsWithAllItsKeysAndNeverReadsOrWritesWhatCannotBeMoved)
{
    const Folder home;
    // The application's own storage options, so open builds the PropertiesFile as at start-up.
    const auto options = blankApplication::getStorageOptions();

    {
        SCOPED_TRACE ("a good file keeps every key, known or not");
        const auto file = home.folder.getChildFile ("good/Quorlo.settings");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (goodSettings);

        const auto settings = SettingsScreen::open (file, options);
        EXPECT_EQ (settings->getFile(), file);
        // All four keys of goodSettings survive, including audioSetup, whose value is an element.
        EXPECT_EQ (settings->getAllProperties().size(), 4);
        // The references in the file come back as the characters they stand for.
        EXPECT_EQ (settings->getValue ("note"), juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Bar\""));
        // An element value comes back as its one-line XML text.
        EXPECT_EQ (settings->getValue ("audioSetup"), "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
    }

    {
        SCOPED_TRACE ("a refused file is set aside and the set starts empty on its path");
        const auto file = home.folder.getChildFile ("refused/Quorlo.settings");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<!DOCTYPE x>" + goodSettings);

        const auto settings = SettingsScreen::open (file, options);
        EXPECT_EQ (settings->getFile(), file);
        // The set still points at the original path, so a later save writes a fresh file there.
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        EXPECT_EQ (setAsideFiles (file).size(), 1);
    }

    // Names too long for a set-aside sibling: the file can be neither used nor moved.
    const auto unmovable = [&] (const char* folder) { return home.folder.getChildFile (folder).getChildFile (repeated ("s", 250)); };

    {
        SCOPED_TRACE ("a refused file that cannot be moved is not read, and not written over");
        const auto file = unmovable ("refused and stuck");
        file.getParentDirectory().createDirectory();
        const auto text = "<!DOCTYPE x>" + withValue ("<VALUE name=\"windowX\" val=\"7\"/>");   // JUCE would read it
        ASSERT_TRUE (writeText (file, text));

        const auto settings = SettingsScreen::open (file, options);
        // The refused file's value must not leak in, even though JUCE itself would parse it.
        EXPECT_FALSE (settings->containsKey ("windowX"));
        settings->setValue ("windowX", 1);
        // The save reports false and the unmovable file keeps its bytes, even after a value
        // changed.
        EXPECT_FALSE (SettingsScreen::saveIfNeeded (*settings));
        EXPECT_EQ (file.loadFileAsString(), text);
    }

    {
        SCOPED_TRACE ("a named pipe that cannot be moved is not opened");
        const auto file = unmovable ("pipe and stuck");
        file.getParentDirectory().createDirectory();
        ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0);

        // Opening a pipe for reading waits for a writer, so the test would hang if open tried to
        // read it.
        const auto settings = SettingsScreen::open (file, options);
        EXPECT_EQ (settings->getAllProperties().size(), 0);
        settings->setValue ("windowX", 1);
        EXPECT_FALSE (SettingsScreen::saveIfNeeded (*settings));
        EXPECT_TRUE (isFifo (file));
    }
}

TEST (SettingsScreen, RemovesBeforeTheSaveOnlyValuesThatJuceCouldNotParseOrWriteBackSafely)
{
    const juce::String goodSetup ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");

    struct Case
    {
        const char* name;
        juce::String value;
        bool kept;
    };

    // The text case starts with a letter and is kept whatever markup follows; each refused value
    // starts, after optional white space, with a DOCTYPE or an element that breaks a limit.
    const Case cases[] {
        { "a number", "120", true },
        { "text with every markup character but no tag first", "a < b & \"c\" > d <!DOCTYPE x [<!ENTITY a \"&a;\">]>", true },
        { "a device set-up", goodSetup, true },
        { "a device set-up after white space", "  \n" + goodSetup, true },
        { "an entity after white space", " <!DOCTYPE x [<!ENTITY a \"&a;\">]><x>&a;</x>", false },
        { "laughs", "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><x>&b;&b;</x>", false },
        { "an external entity", "<!DOCTYPE x [<!ENTITY s SYSTEM \"/etc/passwd\">]><x>&s;</x>", false },
        { "nested 33 deep", nested (33), false },
        { "an element after text", "<x>text<y><z/></y></x>", false },
        { "1025 references", "<x a=\"" + repeated ("&amp;", 1025) + "\"/>", false },
    };

    const Folder home;
    const auto file = home.folder.getChildFile ("Quorlo.settings");
    // A plain PropertiesFile rather than one from open, so every value goes in unscreened.
    auto settings = std::make_unique<juce::PropertiesFile> (file, blankApplication::getStorageOptions());

    for (const auto& c : cases)
        settings->setValue (c.name, c.value);

    // True because the name is movable; the unsafe values are removed from the in-memory set as
    // part of the save.
    EXPECT_TRUE (SettingsScreen::saveIfNeeded (*settings));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (settings->containsKey (c.name), c.kept);
    }

    // What was saved reads at the next start, with the values it kept.
    settings = SettingsScreen::open (file, blankApplication::getStorageOptions());
    EXPECT_TRUE (setAsideFiles (file).isEmpty());
    EXPECT_EQ (settings->getValue ("a number"), "120");
    EXPECT_EQ (settings->getValue ("text with every markup character but no tag first"),
               cases[1].value);
    EXPECT_EQ (settings->getValue ("a device set-up"), goodSetup);
    // Four keys: the three checked above plus the device set-up after white space.
    EXPECT_EQ (settings->getAllProperties().size(), 4);
}
