/*
 * Tests of SettingsScreen's contract for the settings file: which bytes a start accepts
 * (isAcceptable), what read returns, what write produces for the quit, and whether a file holds
 * more than its values. Most tests are tables of named byte blocks with the expected outcome, each
 * run under SCOPED_TRACE so a failure names its case. Reading and writing are checked against each
 * other: what write emits must read back value for value and hold nothing extra, and a file is
 * accepted only when its written form, with the program's own values added at quit, stays within
 * the size bound. Separate tables cover strict UTF-8, UTF-16 surrogates, characters XML forbids
 * and their references. readAll is checked to agree with read and holdsMoreThanItsValues while
 * passing the file's text through the XML gate once.
 */
#include "settings/SettingsScreen.h"
#include "support/SettingsTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

using quorlo::SettingsScreen;
using namespace quorlo::test;

namespace
{
// A file in the form the program writes. It holds a plain number, an opaque state string, a value
// that needs references (the é as &#233;, an ampersand and quotes), and audioSetup stored as a
// child element rather than a val attribute. It reads to the four values checked at 276.
const juce::String goodSettings ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<PROPERTIES>\n"
                                 "  <VALUE name=\"windowX\" val=\"120\"/>\n"
                                 "  <VALUE name=\"filterState\" val=\"9.VC2!abc\"/>\n"
                                 "  <VALUE name=\"note\" val=\"Caf&#233; &amp; &quot;Bar&quot;\"/>\n"
                                 "  <VALUE name=\"audioSetup\">\n"
                                 "    <DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>\n"
                                 "  </VALUE>\n"
                                 "</PROPERTIES>\n");

juce::String repeated (const juce::String& s, int times)
{
    return juce::String::repeatedString (s, times);
}

// Wraps VALUE elements in a bare root with no declaration, so a case differs from a minimal file
// only in the part under test.
juce::String withValue (const juce::String& valueElement)
{
    return "<PROPERTIES>" + valueElement + "</PROPERTIES>";
}

// Takes the block by value and returns the copy with raw bytes added. Each int keeps only its low
// eight bits as a char, so for example { 0x00, 0xd8 } after little-endian UTF-16 adds the code
// unit 0xD800.
juce::MemoryBlock withBytesAppended (juce::MemoryBlock block, std::initializer_list<int> bytes)
{
    for (auto b : bytes)
    {
        const auto c = (char) b;
        block.append (&c, 1);
    }

    return block;
}

// U+03A9, one character but two bytes in UTF-8, used where a count of characters and a count of
// bytes must differ.
const auto omega = juce::String::charToString (0x3a9);
} // namespace

TEST (SettingsScreen, AcceptsOnlyWhatItReadsWholeAndCanWriteBackForTheNextStart)
{
    // Builds a header that a binary reader would trust: a four-byte mark, a value count of
    // 0x7fffffff, then a single key and value. The file must be refused from its bytes alone.
    const auto binaryMark = [] (const char* mark)
    {
        juce::MemoryOutputStream out;
        out.write (mark, 4);
        out.writeInt (0x7fffffff);   // the number of values JUCE's binary reader would loop for
        // Ten bytes: "key", NUL, "value", NUL, leaving out the literal's own terminator.
        out.write ("key\0value\0", 10);
        return out.getMemoryBlock();
    };

    // An accent written by an editor in Latin-1.
    const char latin1[] = "<PROPERTIES><VALUE name=\"note\" val=\"Caf\xe9\"/></PROPERTIES>";

    // Fifteen values of 65 000 characters: within every bound as it lies on disk.
    const auto bigPlain = settingsOfBigValues ("x", 15);
    // The same file with a tab in every tenth character: the quit would write each tab as a
    // reference and the file would grow past the bound.
    const auto bigWithTabs = settingsOfBigValues ("xxxxxxxxx\t", 15);

    const auto utf16Text = goodSettings + "<!--" + repeated ("-", 9000) + "-->";   // past JUCE's first 8 KB look

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };

    // Accepted cases come first, then refused ones; utf16's flag is true for big-endian, as the
    // names show. Several bounds are pinned from both sides. 999 VALUE elements plus the root make
    // 1000 and pass, while 1000 plus the root make 1001 and fail. An attribute of 65536 characters
    // passes and one of 65537 fails. Zero bytes are refused, but the empty root "<PROPERTIES/>" is
    // accepted.
    const Case cases[] {
        { "a settings file as the program writes it", bytesOf (goodSettings), true },
        { "with a UTF-8 byte-order mark", bytesOf (juce::String::fromUTF8 ("\xef\xbb\xbf") + goodSettings), true },
        { "in UTF-16, little-endian", utf16 (goodSettings, false), true },
        { "in UTF-16, big-endian, past 8 KB", utf16 (utf16Text, true), true },
        { "in UTF-16 with a character beyond 16 bits", utf16 (settingsWithText ({ { "n", juce::String::charToString (0x1f3b8) } }), false), true },
        { "an empty set", bytesOf ("<PROPERTIES/>"), true },
        { "a root tag longer than 8 KB", bytesOf ("<PROPERTIES note=\"" + repeated ("x", 9000) + "\"></PROPERTIES>"), true },
        { "1025 characters outside ASCII", bytesOf (settingsWithText ({ { "n", repeated (omega, 1025) } })), true },
        { "65536 quotes", bytesOf (settingsWithText ({ { "n", repeated ("\"", 65536) } })), true },
        { "attribute of 65536 characters", bytesOf (settingsWithText ({ { "n", repeated ("x", 65536) } })), true },
        { "1000 elements", bytesOf ("<PROPERTIES>" + repeated ("<VALUE name=\"n\" val=\"1\"/>", 999) + "</PROPERTIES>"), true },
        { "text before a value", bytesOf ("<PROPERTIES>note<VALUE name=\"n\" val=\"1\"/></PROPERTIES>"), true },
        { "text after an element in a value", bytesOf (withValue ("<VALUE name=\"n\"><x><y><z/></y>tail</x></VALUE>")), true },
        { "a file near the size bound that its written form keeps within it", bytesOf (bigPlain), true },

        { "empty", {}, false },
        { "only a UTF-8 byte-order mark", juce::MemoryBlock ("\xef\xbb\xbf", 3), false },
        { "only a UTF-16 byte-order mark", juce::MemoryBlock ("\xff\xfe", 2), false },
        { "UTF-16 with an odd byte at the end", withBytesAppended (utf16 (goodSettings, false), { 0x20 }), false },
        { "UTF-16 with a lone high surrogate", withBytesAppended (utf16 (goodSettings, false), { 0x00, 0xd8, 0x20, 0x00 }), false },
        // Its low surrogate would lie past the end of the file.
        { "UTF-16 ending in a high surrogate", withBytesAppended (utf16 (goodSettings, false), { 0x3d, 0xd8 }), false },
        { "UTF-16, big-endian, ending in a high surrogate", withBytesAppended (utf16 (goodSettings, true), { 0xd8, 0x3d }), false },
        { "UTF-16 with a lone low surrogate", withBytesAppended (utf16 (goodSettings, false), { 0x00, 0xdc }), false },
        { "UTF-16 with a NUL", withBytesAppended (utf16 (goodSettings, false), { 0x00, 0x00, 0x20, 0x00 }), false },
        { "a NUL after the root", withBytesAppended (bytesOf (goodSettings), { 0x00, '<', 'x', '/', '>' }), false },
        { "cut short", bytesOf (goodSettings.substring (0, goodSettings.length() / 2)), false },
        { "another root", bytesOf ("<plot><VALUE name=\"windowX\" val=\"1\"/></plot>"), false },
        { "JUCE's binary form", binaryMark ("PROP"), false },
        { "JUCE's compressed binary form", binaryMark ("CPRP"), false },
        { "a self-referencing entity", bytesOf ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;\">]>" + goodSettings.fromFirstOccurrenceOf ("?>", false, false)), false },
        { "an external entity", bytesOf ("<!DOCTYPE PROPERTIES [<!ENTITY s SYSTEM \"/etc/passwd\">]>"
                                         + withValue ("<VALUE name=\"n\" val=\"&s;\"/>")), false },
        { "nested 30000 deep", bytesOf (withValue ("<VALUE name=\"n\">" + repeated ("<a>", 30000) + repeated ("</a>", 30000) + "</VALUE>")), false },
        { "attribute of 65537 characters", bytesOf (settingsWithText ({ { "n", repeated ("x", 65537) } })), false },
        { "1001 elements", bytesOf ("<PROPERTIES>" + repeated ("<VALUE name=\"n\" val=\"1\"/>", 1000) + "</PROPERTIES>"), false },
        // JUCE's one-line writer passes a null line break to strlen for such an element.
        { "an element after text in a value", bytesOf (withValue ("<VALUE name=\"n\"><x><w>text<y><z/></y></w></x></VALUE>")), false },
        { "a byte that is not UTF-8", juce::MemoryBlock (latin1, sizeof (latin1) - 1), false },
        { "over the size in bytes", bytesOf (withValue ("<VALUE name=\"note\"><t>" + repeated (juce::String::charToString (0xe9), 530000)
                                                        + "</t></VALUE>")), false },
        { "a file near the size bound that its written form would pass", bytesOf (bigWithTabs), false },
    };

    // Both big files lie under maxFileSize as bytes on disk. So the refusal of bigWithTabs can
    // only come from its written form, in which each tab becomes a longer reference.
    ASSERT_LT (bigPlain.getNumBytesAsUTF8(), (size_t) SettingsScreen::maxFileSize);
    ASSERT_LT (bigWithTabs.getNumBytesAsUTF8(), (size_t) SettingsScreen::maxFileSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Only acceptance is judged here; the values read are compared below.
        EXPECT_EQ (SettingsScreen::isAcceptable (c.bytes.getData(), c.bytes.getSize()), c.accepted);
    }

    // Every encoding reads to the same values.
    const auto expected = SettingsScreen::read (goodSettings.toRawUTF8(), goodSettings.getNumBytesAsUTF8());
    ASSERT_TRUE (expected.has_value());
    // windowX, filterState, note and audioSetup: the element value counts as one value, like the
    // attributes.
    EXPECT_EQ (expected->size(), 4);
    // The references are decoded: &#233; gives é (UTF-8 c3 a9), and &amp; and &quot; give the
    // plain characters.
    EXPECT_EQ ((*expected)["note"], juce::String::fromUTF8 ("Caf\xc3\xa9 & \"Bar\""));
    // The element value comes back as its one-line text, without the indentation and line breaks
    // it had in the file.
    EXPECT_EQ ((*expected)["audioSetup"], "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");

    // Both UTF-16 forms must give exactly the UTF-8 values. That includes the big-endian one
    // padded past 8 KB with a comment, which adds no value.
    for (const auto& bytes : { utf16 (goodSettings, false), utf16 (utf16Text, true) })
    {
        const auto values = SettingsScreen::read (bytes.getData(), bytes.getSize());
        ASSERT_TRUE (values.has_value());
        EXPECT_EQ (*values, *expected);
    }

    // U+1F3B8 takes a surrogate pair in UTF-16; reading must join the pair into one character.
    const auto astral = utf16 (settingsWithText ({ { "n", juce::String::charToString (0x1f3b8) } }), false);
    EXPECT_EQ ((*SettingsScreen::read (astral.getData(), astral.getSize()))["n"], juce::String::charToString (0x1f3b8));
}

TEST (SettingsScreen, WhatItWritesReadsBackValueForValue)
{
    // A device set-up as the program stores it: JUCE's one-line form.
    juce::XmlElement setupElement ("DEVICESETUP");
    setupElement.setAttribute ("deviceType", "JACK");
    // The omega and the quotes make JUCE's one-line form contain references, so the text differs
    // from the raw attribute value.
    setupElement.setAttribute ("audioInputDeviceName", omega + " \"in\"");
    // singleLine().withoutHeader() gives the form in which the program stores a device set-up.
    const auto setup = setupElement.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    struct Case
    {
        const char* name;
        juce::String value;
        bool asElement;   // stored as a child element rather than as text
    };

    // The table shows that only three values go in as elements, each already one element in JUCE's
    // one-line form. Values that differ from that form only in spacing, or in a character left
    // unescaped, go in as text. So do several elements, an element after text and 33 levels of
    // nesting.
    const Case cases[] {
        { "a number", "-2147483648", false },
        { "1024 characters outside ASCII", repeated (omega, 1024), false },
        { "1025 characters outside ASCII", repeated (omega, 1025), false },
        { "1100 tabs", repeated ("\t", 1100), false },
        { "Cyrillic words", repeated (juce::String::fromUTF8 ("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "), 100), false },
        { "quotes, brackets, carets and backticks", "'\"<>&^`[]{}\r\n\t ", false },
        { "text that starts with a bracket", "<3 R&D", false },
        { "a word in brackets", "<none>", false },
        { "a bracket and a number", "< 5 ms", false },
        { "white space before an element", "  <a/>", false },
        { "a device set-up with a character outside ASCII as it is", setupElement.toString().fromFirstOccurrenceOf ("?>", false, false).trim()
                                                                         .replace ("&#937;", omega), false },
        { "an element not in one-line form", "<a  b='1'/>", false },
        { "an element and more", "<a/><b/>", false },
        { "an element after text", "<x>text<y><z/></y></x>", false },
        { "an entity declaration", "<!DOCTYPE x [<!ENTITY a \"&a;\">]><x>&a;</x>", false },
        { "nested 33 deep", repeated ("<a>", 33) + repeated ("</a>", 33), false },
        { "text after an element", "<x><y/>tail</x>", true },
        { "a device set-up", setup, true },
        { "an element with text", "<a b=\"&quot;\">text &amp; more</a>", true },
        { "the empty text", "", false },
    };

    // false makes keys case-sensitive, so the case names are kept exactly as written.
    juce::StringPairArray values (false);

    for (const auto& c : cases)
        values.set (c.name, c.value);

    // Every case is written into one file, so the cases also check that they do not disturb each
    // other.
    const auto bytes = SettingsScreen::write (values);
    ASSERT_TRUE (bytes.has_value());

    const auto back = SettingsScreen::read (bytes->getData(), bytes->getSize());
    ASSERT_TRUE (back.has_value());

    // The file is parsed on its own with juce::parseXML, so each entry's layout can be checked,
    // not just the round trip.
    const auto document = juce::parseXML (bytes->toString());
    ASSERT_NE (document, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ ((*back)[c.name], c.value);

        // Entries are found by their name attribute, which holds the case name.
        auto* entry = document->getChildByAttribute ("name", c.name);
        ASSERT_NE (entry, nullptr);
        // Each entry has exactly one form: a child element and no val, or a val and no child.
        EXPECT_EQ (entry->getFirstChildElement() != nullptr, c.asElement);
        EXPECT_EQ (entry->hasAttribute ("val"), ! c.asElement);
    }

    // Nothing is added or lost, the empty text included.
    EXPECT_EQ (back->size(), values.size());
    // The program's own file holds nothing beyond its values, so a later start has nothing to copy
    // aside.
    EXPECT_FALSE (SettingsScreen::holdsMoreThanItsValues (bytes->getData(), bytes->getSize()));
}

TEST (SettingsScreen, WritesNothingThatTheNextStartWouldNotReadBack)
{
    const auto writes = [] (std::initializer_list<std::pair<const char*, juce::String>> entries)
    {
        juce::StringPairArray values (false);

        for (const auto& [key, value] : entries)
            values.set (key, value);

        return SettingsScreen::write (values).has_value();
    };

    // The writer holds to the reader's 65536-character bound on a value, so it never writes a file
    // the next start would refuse.
    EXPECT_TRUE (writes ({ { "n", repeated ("x", 65536) } }));
    EXPECT_FALSE (writes ({ { "n", repeated ("x", 65537) } }));
    // The reader skips a value with an empty key, so writing it would lose the value; write
    // refuses instead.
    EXPECT_FALSE (writes ({ { "", "a key the reader skips" } }));

    // Values within every bound alone, whose references take the file past its size
    // together: each character is written as a reference of six bytes.
    juce::StringPairArray values (false);

    // Each value is 10000 characters, written as 60000 bytes of references. Eighteen make 1 080
    // 000 bytes, over the mebibyte that the last test shows write allows.
    for (int i = 0; i < 18; ++i)
        values.set ("v" + juce::String (i), repeated (omega, 10000));

    EXPECT_FALSE (SettingsScreen::write (values).has_value());
    // Removing index 0 twice leaves 16 values, 960 000 bytes of references, which fits.
    values.remove (0);
    values.remove (0);
    EXPECT_TRUE (SettingsScreen::write (values).has_value());
}

TEST (SettingsScreen, AFileIsAcceptedOnlyWithRoomForWhatTheProgramStoresAtQuit)
{
    // A file whose written form lies just under the size bound holds no room for the program's
    // own values, which the quit adds; one that leaves that room is accepted.
    const auto withFiller = [] (int fillerCharacters, juce::StringPairArray values = juce::StringPairArray (false))
    {
        // Splits the filler into values of at most 65000 characters, under the per-value bound.
        // For example, 150000 becomes two values of 65000 and one of 20000.
        int i = 0;

        for (; fillerCharacters > 65000; fillerCharacters -= 65000)
            values.set ("v" + juce::String (i++), repeated ("x", 65000));

        values.set ("v" + juce::String (i), repeated ("x", fillerCharacters));
        return *SettingsScreen::write (values);
    };

    // The bytes the quit needs for the program's largest values written alone.
    const auto roomNeeded = SettingsScreen::write (SettingsScreen::largestProgramValues())->getSize();
    // Leaves about twice that room unused, less the markup of the filler values, so the file is
    // accepted.
    const auto fits = withFiller ((int) (SettingsScreen::maxFileSize - 2 * (juce::int64) roomNeeded));
    // Leaves at most 2000 bytes, fewer than roomNeeded: filterState alone passes 4 KB, as checked
    // at 429.
    const auto full = withFiller ((int) (SettingsScreen::maxFileSize - 2000));

    EXPECT_TRUE (SettingsScreen::isAcceptable (fits.getData(), fits.getSize()));
    EXPECT_FALSE (SettingsScreen::isAcceptable (full.getData(), full.getSize()));

    // The device manager gives a stored set-up back as it read it, so a set-up larger than the
    // largest the program makes needs its own room: here it is written with 66 000 characters
    // of references, and the file leaves room for the program's largest values but not for it.
    juce::XmlElement setupElement ("DEVICESETUP");
    // Each omega is written as a six-byte reference, so 11000 of them give the 66 000 characters
    // of references.
    setupElement.setAttribute ("audioOutputDeviceName", repeated (omega, 11000));
    juce::StringPairArray withSetup (false);
    withSetup.set ("audioSetup", setupElement.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    // addArray adds the large set-up to the program's largest values, which is what the quit would
    // write if the file kept that set-up.
    auto setupAtQuit = SettingsScreen::largestProgramValues();
    setupAtQuit.addArray (withSetup);
    const auto setupRoomNeeded = SettingsScreen::write (setupAtQuit)->getSize();
    // The filler leaves roughly setupRoomNeeded less 500 bytes. That is enough for the program's
    // largest values alone (noSetup). With the stored set-up kept as read, the quit's file would
    // pass the bound by about 500 bytes plus markup (bigSetup).
    const auto filler = (int) (SettingsScreen::maxFileSize - (juce::int64) setupRoomNeeded + 500);
    const auto noSetup = withFiller (filler);
    const auto bigSetup = withFiller (filler, withSetup);

    EXPECT_TRUE (SettingsScreen::isAcceptable (noSetup.getData(), noSetup.getSize()));
    EXPECT_FALSE (SettingsScreen::isAcceptable (bigSetup.getData(), bigSetup.getSize()));

    // The largest values are larger than any the program stores.
    EXPECT_GT (SettingsScreen::largestProgramValues()["filterState"].length(), 4 * 1024);
    // The room covers exactly programKeys, so no key the quit adds is left out of it.
    EXPECT_EQ (SettingsScreen::largestProgramValues().getAllKeys(), SettingsScreen::programKeys());
}

TEST (SettingsScreen, TakesOnlyUtf8AndCharactersThatXmlAllows)
{
    // Marks that stand for no character: -1 for bytes that are not UTF-8, -2 for a character XML
    // forbids.
    constexpr juce::juce_wchar notUtf8 = -1, notXml = -2;

    struct Case
    {
        const char* name;
        const char* bytes;
        juce::juce_wchar character;   // what the value reads as, or why the file is refused
    };

    // Three groups. First, characters that pass, at the edges around the surrogates, at U+10FFFF,
    // and DEL. Next, malformed UTF-8: overlong forms, encoded surrogates, code points past
    // U+10FFFF, five- and six-byte forms, stray and cut-short sequences. Last, well-formed UTF-8
    // for characters XML 1.0 forbids.
    const Case cases[] {
        { "U+0080", "\xc2\x80", 0x80 },
        { "U+07FF", "\xdf\xbf", 0x7ff },
        { "U+0800", "\xe0\xa0\x80", 0x800 },
        { "U+D7FF", "\xed\x9f\xbf", 0xd7ff },
        { "U+E000", "\xee\x80\x80", 0xe000 },
        { "U+FFFD", "\xef\xbf\xbd", 0xfffd },
        { "U+10000", "\xf0\x90\x80\x80", 0x10000 },
        { "U+10FFFF", "\xf4\x8f\xbf\xbf", 0x10ffff },
        { "a tab", "\t", '\t' },
        { "DEL", "\x7f", 0x7f },

        { "an overlong slash", "\xc0\xaf", notUtf8 },
        { "an overlong U+007F", "\xc1\xbf", notUtf8 },
        { "an overlong U+07FF", "\xe0\x9f\xbf", notUtf8 },
        { "an overlong U+FFFF", "\xf0\x8f\xbf\xbf", notUtf8 },
        { "a surrogate pair in CESU-8", "\xed\xa0\xbd\xed\xb8\x80", notUtf8 },
        { "a high surrogate", "\xed\xa0\x80", notUtf8 },
        { "a low surrogate", "\xed\xbf\xbf", notUtf8 },
        { "U+110000", "\xf4\x90\x80\x80", notUtf8 },
        { "a lead byte beyond U+10FFFF", "\xf5\x80\x80\x80", notUtf8 },
        { "a five-byte form", "\xf8\x88\x80\x80\x80", notUtf8 },
        { "a six-byte form", "\xfc\x84\x80\x80\x80\x80", notUtf8 },
        { "a six-byte form's lead before three continuation bytes", "\xfc\x84\x80\x80", notUtf8 },
        { "0xFE", "\xfe", notUtf8 },
        { "0xFF", "\xff", notUtf8 },
        { "a stray continuation byte", "\x80", notUtf8 },
        { "a two-byte form cut short", "\xc3", notUtf8 },
        { "a three-byte form cut short", "\xe2\x82", notUtf8 },
        { "a four-byte form cut short", "\xf0\x9f\x8e", notUtf8 },

        { "a control character", "\x01", notXml },
        { "an escape", "\x1b", notXml },
        { "a form feed", "\x0c", notXml },
        { "U+FFFE", "\xef\xbf\xbe", notXml },
        { "U+FFFF", "\xef\xbf\xbf", notXml },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryOutputStream file;
        // The bytes go inside a val attribute, where the parser reads them.
        file << "<PROPERTIES><VALUE name=\"n\" val=\"" << c.bytes << "\"/></PROPERTIES>";

        // decodeText judges only the encoding, so the characters XML forbids still decode; only
        // notUtf8 fails.
        EXPECT_EQ (SettingsScreen::decodeText (file.getData(), file.getDataSize()).has_value(), c.character != notUtf8);

        // The same bytes as the very last of the text.
        juce::MemoryOutputStream atEnd;
        // The same bytes after the root, where a cut-short sequence meets the end of the data.
        atEnd << "<PROPERTIES/>" << c.bytes;
        EXPECT_EQ (SettingsScreen::decodeText (atEnd.getData(), atEnd.getDataSize()).has_value(), c.character != notUtf8);

        const auto values = SettingsScreen::read (file.getData(), file.getDataSize());
        // juce_wchar is unsigned where wchar_t has 16 bits (Windows): the marks are told by name.
        ASSERT_EQ (values.has_value(), c.character != notUtf8 && c.character != notXml);

        // An accepted value reads back as exactly the one character.
        if (values.has_value())
            EXPECT_EQ ((*values)["n"], juce::String::charToString (c.character));
    }

    // At the very end of the file, after the root, where JUCE's parser does not look.
    for (const auto* end : { "\xe2\x82", "\xf0\x9f\x8e", "\xc0\xaf", "\x01" })
    {
        SCOPED_TRACE (end);
        // Bytes after the root must be checked too, since the parser stops looking there.
        auto file = bytesOf ("<PROPERTIES/>");
        file.append (end, std::strlen (end));
        EXPECT_FALSE (SettingsScreen::isAcceptable (file.getData(), file.getSize()));
    }

    // UTF-16 cannot hold a form that is not UTF-8, but it can hold lone surrogates and the
    // characters XML forbids.
    for (const juce::juce_wchar c : { 0x01, 0x1f, 0xfffe, 0xffff, 0xd800, 0xdc00 })
    {
        SCOPED_TRACE (c);
        // The character replaces the value "x", so the value holds just that one code unit or
        // character.
        const auto file = utf16 (settingsWithText ({ { "n", "x" } }).replace ("x", juce::String::charToString (c)));
        // Lone surrogates 0xD800 and 0xDC00 cannot be decoded, while the other four decode.
        // isAcceptable refuses all six.
        EXPECT_EQ (SettingsScreen::decodeText (file.getData(), file.getSize()).has_value(), c < 0xd800 || c >= 0xe000);
        EXPECT_FALSE (SettingsScreen::isAcceptable (file.getData(), file.getSize()));
    }
}

TEST (SettingsScreen, RefusesAReferenceToACharacterThatXmlForbidsWhereverItStands)
{
    // "&#55357;&#56832;" is a surrogate pair written as two references; each stands for a
    // surrogate, so even together they are refused. &#0; and &#x110000; lie outside XML's range.
    const char* forbidden[] { "&#1;", "&#x1F;", "&#xB;", "&#xFFFE;", "&#xFFFF;", "&#xD800;", "&#xDFFF;",
                              "&#55357;&#56832;", "&#0;", "&#x110000;" };
    // The edges XML 1.0 allows: the three white-space controls, DEL and U+0085, the ends around
    // the surrogates and U+FFFE, and U+10000 to U+10FFFF.
    const char* allowed[] { "&#9;", "&#xA;", "&#13;", "&#x7F;", "&#x85;", "&#xD7FF;", "&#xE000;", "&#xFFFD;",
                            "&#x10000;", "&#x10FFFF;" };

    // In a value, in an element stored as a value (attribute and text), and where the program
    // reads nothing.
    const char* places[] { "<PROPERTIES><VALUE name=\"n\" val=\"@\"/></PROPERTIES>",
                           "<PROPERTIES><VALUE name=\"n\"><a b=\"@\"/></VALUE></PROPERTIES>",
                           "<PROPERTIES><VALUE name=\"n\"><a>@</a></VALUE></PROPERTIES>",
                           "<PROPERTIES note=\"@\"/>",
                           "<PROPERTIES><VALUE val=\"@\"/></PROPERTIES>" };

    // A reference is refused even in the root's attribute or in a VALUE without a name, which the
    // program never reads.
    for (const auto* place : places)
    {
        for (const auto* reference : forbidden)
        {
            SCOPED_TRACE (juce::String (place).replace ("@", reference));
            EXPECT_FALSE (SettingsScreen::isAcceptable (bytesOf (juce::String (place).replace ("@", reference)).getData(),
                                                        bytesOf (juce::String (place).replace ("@", reference)).getSize()));
        }

        for (const auto* reference : allowed)
        {
            SCOPED_TRACE (juce::String (place).replace ("@", reference));
            const auto file = bytesOf (juce::String (place).replace ("@", reference));
            EXPECT_TRUE (SettingsScreen::isAcceptable (file.getData(), file.getSize()));
        }
    }
}

TEST (SettingsScreen, NeverWritesACharacterThatXmlForbidsNotEvenAsAReference)
{
    // JUCE's writer turns each of these into a reference that no XML reader takes.
    const juce::String forbiddenText[] {
        // Each text holds a character that JUCE's writer would turn into a forbidden reference.
        // The 0x0b stands between letters so it is not at an edge of the text.
        juce::String::charToString (0x01),
        "a" + juce::String::charToString (0x0b) + "b",
        juce::String::charToString (0xfffe),
        juce::String::charToString (0xffff),
        juce::String::charToString (0xd800),
        juce::String (juce::CharPointer_UTF8 ("\xed\xa0\xbd\xed\xb8\x80")),   // JUCE's reading of CESU-8
    };

    for (const auto& text : forbiddenText)
    {
        // Traced as hex bytes, since the characters do not print.
        SCOPED_TRACE (juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
        juce::StringPairArray values (false);
        values.set ("n", text);
        // write refuses the whole set rather than put such a reference in the file.
        EXPECT_FALSE (SettingsScreen::write (values).has_value());
    }

    // An element that would take such a reference into the file is stored as text, with its
    // references escaped, and reads back as it was.
    juce::StringPairArray values (false);

    // Used as both key and value. Stored as text, each & is escaped, so the regex at 593 finds
    // none of these references.
    for (const auto* element : { "<a b=\"&#1;\"/>", "<a>&#xFFFF;</a>", "<a b=\"&#xD800;\"/>" })
        values.set (element, element);

    // Its tab reference is allowed, so this element is stored as an element and keeps &#9;, the
    // single reference counted at 603.
    values.set ("plain", "<a b=\"&#9;\"/>");

    // Such an element is still read from a value: a device may have such a name.
    EXPECT_NE (SettingsScreen::parseValue ("<DEVICESETUP audioOutputDeviceName=\"&#1;\"/>"), nullptr);
    const auto bytes = SettingsScreen::write (values);
    ASSERT_TRUE (bytes.has_value());
    // read gives back every key and value unchanged, the escaped element texts included.
    EXPECT_EQ (SettingsScreen::read (bytes->getData(), bytes->getSize()), values);

    // Every character reference in the file stands for a character that XML allows.
    const auto text = bytes->toString().toStdString();
    // Group 1 holds "x" for a hexadecimal reference; group 2 holds the digits.
    const std::regex reference ("&#(x?)([0-9A-Fa-f]+);");
    int numReferences = 0;

    for (auto m = std::sregex_iterator (text.begin(), text.end(), reference); m != std::sregex_iterator(); ++m, ++numReferences)
    {
        // The base follows group 1: 16 with "x", 10 without.
        const auto c = std::stoul ((*m)[2].str(), nullptr, (*m)[1].length() > 0 ? 16 : 10);
        // The characters XML 1.0 allows: tab, line feed, carriage return, and the ranges without
        // surrogates, U+FFFE and U+FFFF.
        EXPECT_TRUE (c == 9 || c == 10 || c == 13 || (c >= 0x20 && c < 0xd800) || (c >= 0xe000 && c < 0xfffe)
                     || (c >= 0x10000 && c <= 0x10ffff)) << (*m).str();
    }

    EXPECT_EQ (numReferences, 1);   // the tab in the element stored as one
}

TEST (SettingsScreen, KnowsWhatTheProgramsWritingWouldLeaveOut)
{
    const auto omega = juce::String::charToString (0x3a9);
    juce::StringPairArray values (false);
    values.set ("windowX", "120");
    values.set ("note", omega + " & \"Bar\"");
    values.set ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"><MIDIINPUT name=\"m\"/></DEVICESETUP>");

    // The program's own written form is the base for the spellings below.
    const auto programs = SettingsScreen::write (values)->toString();
    // The text after the declaration, so a case can drop the declaration or put a different one
    // first.
    const auto body = programs.fromFirstOccurrenceOf ("?>", false, false);
    const auto windowX = juce::String ("<VALUE name=\"windowX\" val=\"120\"/>");

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool leavesOut;
    };

    // The first group are spellings a parser reduces to the same values, so nothing is lost. The
    // second group hold something the values cannot carry, such as comments, processing
    // instructions, a repeated or missing name, extra attributes, elements or text. A quit that
    // rewrote such a file would drop it.
    const Case cases[] {
        { "as the program writes it", bytesOf (programs), false },
        { "as JUCE's properties file wrote it", writtenByJucesPropertiesFile (values), false },
        { "with CR LF line breaks", bytesOf (programs.replace ("\n", "\r\n")), false },
        { "with a UTF-8 byte-order mark", bytesOf (juce::String::fromUTF8 ("\xef\xbb\xbf") + programs), false },
        { "in UTF-16", utf16 (programs, false), false },
        { "in UTF-16, big-endian", utf16 (programs, true), false },
        { "without the XML declaration", bytesOf (body), false },
        { "with another XML declaration", bytesOf ("<?xml version='1.0' encoding='ISO-8859-1' standalone='yes'?>" + body), false },
        { "in one line", bytesOf (withValue (windowX)), false },
        { "in single quotes", bytesOf (withValue ("<VALUE name='windowX' val='120'/>")), false },
        { "with attributes in another order", bytesOf (withValue ("<VALUE val=\"120\" name=\"windowX\"/>")), false },
        { "with white space in tags and between elements", bytesOf ("\n<PROPERTIES >\n\t<VALUE\n name = \"windowX\"\tval=\"120\" />\n</PROPERTIES >\n\n"), false },
        { "with references for plain characters", bytesOf (withValue ("<VALUE name=\"&#119;indowX\" val=\"&#x31;20\"/>")), false },
        { "with an element value spelled otherwise", bytesOf (withValue ("<VALUE name=\"a\">\n  <DEVICESETUP deviceType='JACK'></DEVICESETUP>\n</VALUE>")), false },
        { "with a CDATA section in an element value", bytesOf (withValue ("<VALUE name=\"a\"><b><![CDATA[x < y]]></b></VALUE>")), false },
        { "an empty set", bytesOf ("<PROPERTIES/>"), false },

        { "a comment before the root", bytesOf ("<!-- mine -->" + withValue (windowX)), true },
        { "a comment in the root", bytesOf (withValue ("<!-- mine -->" + windowX)), true },
        { "a comment in an element value", bytesOf (withValue ("<VALUE name=\"a\"><DEVICESETUP><!-- mine --></DEVICESETUP></VALUE>")), true },
        { "a comment after the root", bytesOf (withValue (windowX) + "<!-- mine -->"), true },
        { "a processing instruction", bytesOf ("<?mine keep?>" + withValue (windowX)), true },
        { "an instruction named like the declaration", bytesOf ("<?xml-mine keep?>" + withValue (windowX)), true },
        { "a second XML declaration", bytesOf ("<?xml version=\"1.0\"?><?xml mine?>" + withValue (windowX)), true },
        { "a value whose name comes again", bytesOf (withValue (windowX + "<VALUE name=\"windowX\" val=\"7\"/>")), true },
        { "a value without a name", bytesOf (withValue (windowX + "<VALUE val=\"7\"/>")), true },
        { "a value with an empty name", bytesOf (withValue (windowX + "<VALUE name=\"\" val=\"7\"/>")), true },
        { "val beside an element", bytesOf (withValue ("<VALUE name=\"a\" val=\"7\"><DEVICESETUP/></VALUE>")), true },
        { "a second element in a value", bytesOf (withValue ("<VALUE name=\"a\"><DEVICESETUP/><MINE/></VALUE>")), true },
        { "attributes on the root", bytesOf ("<PROPERTIES mine=\"7\">" + windowX + "</PROPERTIES>"), true },
        { "text in the root", bytesOf (withValue ("mine" + windowX)), true },
        { "another element in the root", bytesOf (withValue (windowX + "<MINE/>")), true },
        { "another attribute on a value", bytesOf (withValue ("<VALUE name=\"windowX\" val=\"120\" mine=\"7\"/>")), true },
        { "text before the element of a value", bytesOf (withValue ("<VALUE name=\"a\">mine<b/></VALUE>")), true },
        { "an element after the root", bytesOf (withValue (windowX) + "<MINE/>"), true },
        { "text after the root", bytesOf (withValue (windowX) + "\nmine\n"), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case is acceptable, so leavesOut is judged only on files a start keeps.
        ASSERT_TRUE (SettingsScreen::isAcceptable (c.bytes.getData(), c.bytes.getSize()));
        EXPECT_EQ (SettingsScreen::holdsMoreThanItsValues (c.bytes.getData(), c.bytes.getSize()), c.leavesOut);
    }
}

TEST (SettingsScreen, AStartsReadingGivesWhatReadAndTheHandEditCheckGiveFromOnePassOverTheFile)
{
    juce::StringPairArray programs (false);
    programs.set ("windowX", "120");
    programs.set ("audioSetup", "<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\"/>");
    // Dereferenced directly: write must succeed for these two plain values.
    const auto written = *SettingsScreen::write (programs);
    const auto writtenText = written.toString();
    const juce::String windowX ("<VALUE name=\"windowX\" val=\"120\"/>");

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted, holdsMore;
    };

    // The three refused cases expect holdsMore false: the flag from readAll is only true for an
    // accepted file, as 718 shows.
    const Case cases[] {
        { "as the program writes it", written, true, false },
        { "in UTF-16", utf16 (writtenText), true, false },
        { "spelled otherwise", bytesOf ("<PROPERTIES><VALUE val='120' name='windowX'/></PROPERTIES>"), true, false },
        { "with a comment", bytesOf ("<PROPERTIES><!-- mine -->" + windowX + "</PROPERTIES>"), true, true },
        { "in UTF-16 with a comment", utf16 (writtenText + "<!-- mine -->"), true, true },
        { "with a value whose name comes again", bytesOf ("<PROPERTIES>" + windowX + windowX + "</PROPERTIES>"), true, true },
        { "too large to be written back", bytesOf (settingsOfBigValues ("xxxxxxxxx\t", 15)), false, false },
        { "cut short", bytesOf (writtenText.dropLastCharacters (20)), false, false },
        { "not UTF-8", juce::MemoryBlock ("<PROPERTIES>\xc0\xaf</PROPERTIES>", 27), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto* data = c.bytes.getData();
        const auto size = c.bytes.getSize();

        SettingsScreen::Reading reading;
        juce::StringArray parsed;

        {
            // ParseLog records each text parsed through XmlGate while it lives. The block ends it
            // before the checks, so their own parsing is not counted.
            const quorlo::XmlGate::ParseLog log;
            reading = SettingsScreen::readAll (data, size);
            parsed = log.getTexts();
        }

        // readAll's values equal read's, including nullopt for a refused file.
        EXPECT_EQ (reading.values, SettingsScreen::read (data, size));
        EXPECT_EQ (reading.values.has_value(), c.accepted);
        EXPECT_EQ (reading.holdsMoreThanItsValues, c.holdsMore);
        // The flag matches holdsMoreThanItsValues, but only for accepted files.
        EXPECT_EQ (reading.holdsMoreThanItsValues, c.accepted && SettingsScreen::holdsMoreThanItsValues (data, size));

        // The file's text goes through the gate once; what else is parsed is what the program
        // would write, read back to see that the quit can write these values.
        if (const auto text = SettingsScreen::decodeText (data, size))
        {
            int timesParsed = 0;

            for (const auto& t : parsed)
                timesParsed += t == *text ? 1 : 0;

            // The decoded file text is parsed once. Other parses, such as the written form read
            // back, have different text and are not counted. A file that does not decode, like the
            // "not UTF-8" case, skips this check.
            EXPECT_EQ (timesParsed, 1);
        }
    }
}

TEST (SettingsScreen, AFileOfOneMebibyteIsWrittenAndReadAndOneByteMoreIsNot)
{
    // 2 to the 20th power bytes.
    constexpr size_t mebibyte = 1048576;
    const auto values = valuesWrittenInBytes (mebibyte);
    const auto bytes = SettingsScreen::write (values);
    ASSERT_TRUE (bytes.has_value());
    // The helper's values must write to exactly this size, so the bound is met exactly and not
    // just approached.
    EXPECT_EQ (bytes->getSize(), mebibyte);
    EXPECT_EQ (SettingsScreen::read (bytes->getData(), bytes->getSize()), values);

    // One byte more and write refuses.
    EXPECT_FALSE (SettingsScreen::write (valuesWrittenInBytes (mebibyte + 1)).has_value());

    // Files of two-byte letters, whose characters and written form lie well within the bounds:
    // only the size in bytes counts.
    const auto full = fileOfTwoByteLetters (mebibyte);
    const auto over = fileOfTwoByteLetters (mebibyte + 1);
    // The sizes are checked first, so the acceptance result below rests on the byte count alone.
    ASSERT_EQ (full.getSize(), mebibyte);
    ASSERT_EQ (over.getSize(), mebibyte + 1);
    // Exactly a mebibyte is accepted and one byte more is refused, though the character count is
    // about half the byte count.
    EXPECT_TRUE (SettingsScreen::isAcceptable (full.getData(), full.getSize()));
    EXPECT_FALSE (SettingsScreen::isAcceptable (over.getData(), over.getSize()));
}
