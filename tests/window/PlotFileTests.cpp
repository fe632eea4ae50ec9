/*
 * Exercises PlotFile through gtest cases. They cover writing a captured table and reading it back,
 * the text form of numbers, and odd but readable XML. Further cases cover refused and over-limit
 * input, the messages read gives when it fails, failed saves, saving from a PlotSlot and the save
 * dialog's starting file. Helpers in the anonymous namespace build a plot document around a list
 * of points and wrap read into an optional. ScratchFolder supplies the files the tests write.
 * bitsOf lets floats, NaNs included, be compared by bit pattern rather than by value.
 */
#include <gtest/gtest.h>

#include "PlotFileTestSupport.h"
#include "window/PlotFile.h"
#include "window/PlotSlot.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using quorlo::PlotFile;
using quorlo::test::bitsOf;
using quorlo::test::ScratchFolder;

namespace
{
// The declaration and blank line a written file is expected to begin with, CR LF ends included;
// plotText puts it in front of every document it builds.
constexpr const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

// Builds a whole plot document in the written layout around the given pt elements, so a case need
// list only its points; the name defaults to "probe", which the read tests expect back whenever a
// file loads.
juce::String plotText (const juce::String& points, const juce::String& name = "probe")
{
    return juce::String (header) + "<plot name=\"" + name + "\" uuid=\"x\">\r\n  <data>\r\n" + points
           + "  </data>\r\n</plot>\r\n";
}

/** The file's contents, or nothing when it is refused. */
std::optional<PlotFile::Contents> readPlot (const juce::File& file)
{
    PlotFile::Contents contents;

    // On failure the contents are dropped; read leaves the object it was given as it was, which
    // AFileThatIsNotReadSaysWhyAndLeavesTheContents checks.
    if (PlotFile::read (file, contents).failed())
        return std::nullopt;

    return contents;
}

// Gives count attributes with different names and empty values, e.g. count 2 gives ` a0="" a1=""`,
// for the case one past the bound on distinct names.
juce::String distinctAttributes (int count)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
        out << " a" << i << "=\"\"";

    return out.toUTF8();
}

// Joins times copies of s through a memory stream; used to build inputs sized exactly at, or one
// past, PlotFile's bounds.
juce::String repeated (const juce::String& s, int times)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < times; ++i)
        out << s;

    return out.toUTF8();
}
} // namespace

TEST (PlotFile, RoundTripOfACapturedTableKeepsNameFrequenciesAndLevelsBitForBit)
{
    ScratchFolder scratch;
    const auto original = quorlo::test::capturedTable();
    const auto file = scratch.file ("Pickup A.quorlo");
    const juce::String key = "52000800-0000-4000-8380-040200000000";

    // The name mixes XML markup, CR LF, a tab, a control character and a character given as UTF-8
    // bytes, each of which must be escaped on writing and come back unchanged.
    const auto name = juce::String ("Pickup A <neck> & \"bridge\"\r\n\t\x01") + juce::String::fromUTF8 ("\xc3\xa9");
    ASSERT_TRUE (PlotFile::write (file, name, key, original));

    // The text: JUCE's declaration, CR LF line ends, 270 points, 40 Hz as "40.0",
    // unmeasured levels as the table's NaN text.
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith (header));
    // Removing every CR LF pair must leave no bare LF, so every line ends in CR LF.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    EXPECT_TRUE (text.contains ("uuid=\"" + key + "\""));
    EXPECT_TRUE (text.contains ("<pt f=\"40.0\" rms=\"-nan\" db=\"-nan\"/>"));
    EXPECT_TRUE (text.contains ("<pt f=\"19591.0\" rms=\"-nan\" db=\"-nan\"/>"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // One pt element per table point; the captured table has 270.
    EXPECT_EQ (xml->getChildByName ("data")->getNumChildElements(), 270);

    const auto loaded = readPlot (file);
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->name, name);

    const auto& table = *loaded->table;
    ASSERT_EQ (table.points.size(), 270);
    // Measured points run from index 20 to 199; a loaded table's lastIndex is -1, as every read
    // case below also expects.
    EXPECT_EQ (table.firstMeasured, 20);
    EXPECT_EQ (table.lastMeasured, 199);
    EXPECT_EQ (table.lastIndex, -1);

    // The first measured point's level is the reference the loaded dB values are expected to be
    // recomputed against.
    const float reference = original.points[20].rms;

    for (int i = 0; i < 270; ++i)
    {
        const auto& a = original.points.getReference (i);
        const auto& b = table.points.getReference (i);
        // f and rms are compared as bit patterns so that NaNs and the sign of zero count as well.
        EXPECT_EQ (bitsOf (a.f), bitsOf (b.f)) << i;
        EXPECT_EQ (bitsOf (a.rms), bitsOf (b.rms)) << i;

        // The dB values are worked out again from the levels, so the one that had
        // been altered comes back as its level says.
        if (std::isnan (a.rms))
            EXPECT_EQ (bitsOf (b.db), 0xffc00000u) << i;
        else
            EXPECT_EQ (bitsOf (b.db), bitsOf (ResponseTable::decibels (b.rms, reference))) << i;
    }

    // Point 100's stored dB was altered in the captured table, so after recomputation it must
    // differ from the original.
    EXPECT_NE (table.points[100].db, original.points[100].db);

    // Saving what was loaded writes the same points again.
    const auto again = scratch.file ("again.quorlo");
    // Writing the original first and then the loaded table over it checks both that an existing
    // file is replaced and that the loaded table writes all 270 points.
    ASSERT_TRUE (PlotFile::write (again, loaded->name, key, original));
    ASSERT_TRUE (PlotFile::write (again, loaded->name, key, table));
    const auto reread = readPlot (again);
    ASSERT_TRUE (reread.has_value());
    EXPECT_EQ (juce::parseXML (again)->getChildByName ("data")->getNumChildElements(), 270);
}

TEST (PlotFile, StoredDecibelsAreIgnoredAndNaNLevelsBecomeTheTablesNaN)
{
    const auto loaded = PlotFile::readFromText (plotText ("<pt f=\"100.0\" rms=\"0.5\" db=\"99.0\"/>"
                                                          "<pt f=\"200.0\" rms=\"0.25\" db=\"7.0\"/>"
                                                          "<pt f=\"300.0\" rms=\"nan\" db=\"3.0\"/>"
                                                          "<pt f=\"400.0\" rms=\"NaN\"/>"));
    ASSERT_TRUE (loaded.has_value());
    const auto& p = loaded->table->points;
    ASSERT_EQ (p.size(), 4);
    // Stored db attributes are ignored: 0.5 is the first measured level and so the reference,
    // giving 0 dB; 0.25 is half of it, 20·log10(0.5) ≈ -6.0206 dB.
    EXPECT_EQ (p[0].db, 0.0f);
    EXPECT_NEAR (p[1].db, -6.0206f, 1.0e-4f);

    // Both spellings of NaN become the table's own NaN bit pattern in rms, and db follows it even
    // where the point had no db attribute.
    for (int i : { 2, 3 })
    {
        EXPECT_EQ (bitsOf (p[i].rms), 0xffc00000u);
        EXPECT_EQ (bitsOf (p[i].db), 0xffc00000u);
    }

    // So saving it again writes exactly the NaN text an engine-made table gives.
    const auto xml = PlotFile::createXml (loaded->name, "k", *loaded->table);
    // The table's NaN is written "-nan", while an ordinary quiet NaN is written "nan", as
    // NumberTextIsJucesDoubleAttributeForm shows.
    EXPECT_EQ (xml->getChildByName ("data")->getChildElement (2)->getStringAttribute ("rms"), "-nan");
}

TEST (PlotFile, NumberTextIsJucesDoubleAttributeForm)
{
    struct Case { float value; const char* text; };
    // Floats are written through their double value, so 0.0123f shows every digit of the nearest
    // float rather than "0.0123"; whole numbers keep a trailing ".0".
    const Case cases[] = {
        { 40.0f, "40.0" },
        { 19591.0f, "19591.0" },
        { 0.0f, "0.0" },
        { -3.0f, "-3.0" },
        { 0.0123f, "0.01229999959468842" },
        { 1.0e-7f, "1.000000011686097e-7" },
        { ResponseTable::notANumber(), "-nan" },
        { std::numeric_limits<float>::quiet_NaN(), "nan" },
        { std::numeric_limits<float>::infinity(), "inf" },
        { -std::numeric_limits<float>::infinity(), "-inf" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlotFile::numberText (c.value), c.text) << c.text;

    // Every finite value comes back as the same float.
    juce::Random random (7);

    // Each value is a random fraction in [-0.5, 0.5) scaled by a power of two between about 2^-40
    // and 2^40; the fixed seed makes the run repeatable, and the text must read back through
    // double then float to the same bits.
    for (int i = 0; i < 2000; ++i)
    {
        const auto v = (float) std::ldexp (random.nextDouble() - 0.5, random.nextInt ({ -40, 40 }));
        EXPECT_EQ (bitsOf ((float) PlotFile::numberText (v).getDoubleValue()), bitsOf (v)) << v;
    }
}

TEST (PlotFile, OddButReadableFilesLoadAsWritten)
{
    struct Case
    {
        const char* what;
        juce::String text;
        const char* name;
        std::vector<float> frequencies;
        std::vector<float> levels {};   // the points' rms, where given
    };

    const auto infinity = std::numeric_limits<float>::infinity();

    // Each case gives the whole text without the header. The reader takes any root tag and uses
    // the first data child whose tag is lower-case, skipping other children. It drops points whose
    // frequency falls outside 20 Hz to 20600 Hz, where a missing or non-numeric f reads as 0. It
    // sorts the rest by frequency. Levels with huge exponents or thousands of digits still give
    // the float they denote. For example, 1 followed by 301 zeros, times 10^-300, is 10. Levels
    // beyond float range become infinities of their sign.
    const Case cases[] = {
        { "any root tag", "<curve name=\"n\"><data><pt f=\"50.0\" rms=\"0.1\"/></data></curve>", "n", { 50.0f } },
        { "data in capitals, pt in capitals skipped",
          "<plot><DATA><PT f=\"100.0\" rms=\"0.1\"/><pt f=\"200.0\" rms=\"0.1\"/></DATA></plot>", "", { 200.0f } },
        { "first data child counts", "<plot><data><pt f=\"300.0\"/></data><data><pt f=\"400.0\"/></data></plot>", "", { 300.0f } },
        { "missing or non-numeric f reads as 0, which the plot cannot show",
          "<plot><data><pt rms=\"0.1\"/><pt f=\"abc\" rms=\"0.2\"/><pt f=\"9.0\"/><pt f=\"20.0\"/></data></plot>", "", { 20.0f } },
        { "points out of order are sorted",
          "<plot><data><pt f=\"300.0\" rms=\"0.1\"/><pt f=\"100.0\" rms=\"0.2\"/></data></plot>", "", { 100.0f, 300.0f } },
        { "data without points", "<plot name=\"empty\"><data/></plot>", "empty", {} },
        { "comments, text and other children",
          "<?xml version=\"1.0\"?><!-- c --><plot name=\"a&#10;b&amp;c\"><!-- < > --><data>text<x/><![CDATA[<pt f=\"nan\"/>]]>"
          "<pt f=\"500.0\" rms=\"0.1\"/></data></plot>trailing",
          "a\nb&c", { 500.0f } },
        { "numbers JUCE's own reading would overflow on",
          "<plot><data><pt f=\"100\" rms=\"1e4009842071533\"/><pt f=\"200\" rms=\"-2.5e-99999999999\"/>"
          "<pt f=\"300\" rms=\"0e99999999999\"/><pt f=\"400\" rms=\"1" + juce::String::repeatedString ("0", 2000)
          + "\"/><pt f=\"500\" rms=\"1" + juce::String::repeatedString ("0", 301) + "e-300\"/></data></plot>", "",
          { 100.0f, 200.0f, 300.0f, 400.0f, 500.0f }, { infinity, -0.0f, 0.0f, infinity, 10.0f } },
        { "levels beyond the float range are infinities of their sign",
          "<plot><data><pt f=\"100\" rms=\"-inf\" db=\"-inf\"/><pt f=\"200\" rms=\"-1e39\" db=\"-1e39\"/>"
          "<pt f=\"300\" rms=\"1e39\"/><pt f=\"400\" rms=\"inf\"/><pt f=\"500\" rms=\"1e400\"/></data></plot>", "",
          { 100.0f, 200.0f, 300.0f, 400.0f, 500.0f }, { -infinity, -infinity, infinity, infinity, infinity } },
        { "frequencies the plot cannot show are left out",
          "<plot><data><pt f=\"inf\" rms=\"0.1\"/><pt f=\"1e400\"/><pt f=\"1e308\"/><pt f=\"-inf\"/><pt f=\"-5\"/>"
          "<pt f=\"19.99\"/><pt f=\"20\"/><pt f=\"20600\" rms=\"0.2\"/><pt f=\"20601\"/></data></plot>", "",
          { 20.0f, 20600.0f }, { 0.0f, 0.2f } },
    };

    // Each case checks name, lastIndex, frequencies in order and, where given, levels.
    for (const auto& c : cases)
    {
        const auto loaded = PlotFile::readFromText (c.text);
        ASSERT_TRUE (loaded.has_value()) << c.what;
        EXPECT_EQ (loaded->name, juce::String::fromUTF8 (c.name)) << c.what;
        EXPECT_EQ (loaded->table->lastIndex, -1) << c.what;

        std::vector<float> frequencies;

        for (const auto& p : loaded->table->points)
            frequencies.push_back (p.f);

        EXPECT_EQ (frequencies, c.frequencies) << c.what;

        if (c.levels.empty())
            continue;

        std::vector<float> levels;

        for (const auto& p : loaded->table->points)
            levels.push_back (p.rms);

        EXPECT_EQ (levels, c.levels) << c.what;

        // signbit is compared separately because == treats -0.0 and 0.0 as equal.
        for (size_t i = 0; i < levels.size(); ++i)
            EXPECT_EQ (std::signbit (levels[i]), std::signbit (c.levels[i])) << c.what << " " << i;
    }

    // A UTF-16 file with its byte-order mark reads like the UTF-8 one.
    const auto text = plotText ("<pt f=\"60.0\" rms=\"0.5\"/>", juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    juce::MemoryOutputStream utf16;
    // The two true flags write UTF-16 with a byte-order mark, which readFromData must recognise
    // from the raw bytes.
    utf16.writeText (text, true, true, nullptr);
    const auto loaded = PlotFile::readFromData (utf16.getData(), utf16.getDataSize());
    ASSERT_TRUE (loaded.has_value());
    EXPECT_EQ (loaded->name, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
}

TEST (PlotFile, RefusedFilesReadAsNothing)
{
    ScratchFolder scratch;

    // Each of these must come back empty, and promptly: entity expansion, deep
    // nesting and huge files must never reach the XML parser.
    struct Case { const char* what; juce::String text; };
    // Each entity repeats the one before ten times, so d would expand to 10 000 characters; the
    // document must be refused rather than expanded.
    const juce::String laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE plot [<!ENTITY a \"xxxxxxxxxx\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><plot name=\"&d;\"><data/></plot>";

    // Cases cover text that is not well-formed, plot documents without a usable data element, DTDs
    // and entities, and input one element, attribute, reference or byte past each bound. A NaN
    // frequency refuses the whole file, unlike an infinite one, which only drops its point.
    // Repeated attribute names still count towards maxAttributes. References are counted across
    // the whole document: the name and uuid together hold one more than maxReferences.
    const Case cases[] = {
        { "empty text", "" },
        { "not XML", "just some words" },
        { "not well-formed", "<plot><data></plot>" },
        { "unclosed root", "<plot><data/>" },
        { "mismatched end tag", "<plot><data></datum></plot>" },
        { "no data element", "<plot name=\"n\"><other/></plot>" },
        { "self-closing root", "<plot name=\"n\"/>" },
        { "f is NaN at some point", plotText ("<pt f=\"10.0\" rms=\"0.1\"/><pt f=\"nan\" rms=\"0.1\"/>") },
        { "f is -nan", plotText ("<pt f=\"-nan(ind)\"/>") },
        { "nested entities", laughs },
        { "external entity", "<!DOCTYPE plot SYSTEM \"/etc/passwd\"><plot name=\"&x;\"><data/></plot>" },
        { "entity declared inside", "<plot><!ENTITY x \"y\"><data/></plot>" },
        { "undeclared entity in text", "<plot><data>&<pt f=\"1.0\"/>;</data></plot>" },
        { "unknown entity in attribute", "<plot name=\"&x;\"><data/></plot>" },
        { "deep nesting", repeated ("<a>", 100000) + repeated ("</a>", 100000) },
        { "nesting just past the bound",
          repeated ("<a>", PlotFile::maxNestingDepth + 1) + repeated ("</a>", PlotFile::maxNestingDepth + 1) },
        { "too many points", plotText (repeated ("<pt f=\"1.0\"/>", PlotFile::maxPoints + 1)) },
        { "too many elements", plotText (repeated ("<x/>", PlotFile::maxElements + 1)) },
        { "too many attributes", plotText (repeated ("<pt f=\"1.0\" f=\"1.0\" f=\"1.0\" f=\"1.0\" f=\"1.0\"/>",
                                                      PlotFile::maxAttributes / 5 + 1)) },
        { "too many different names", "<plot" + distinctAttributes (PlotFile::maxDistinctNames) + "><data/></plot>" },
        { "more references than the size cap holds", "<plot name=\"" + repeated ("&amp;", PlotFile::maxReferences / 2) + "\" uuid=\""
                                     + repeated ("&amp;", PlotFile::maxReferences / 2 + 1) + "\"><data/></plot>" },
        { "an attribute longer than the size cap", "<plot name=\"" + repeated ("n", PlotFile::maxAttributeLength + 2) + "\"><data/></plot>" },
        { "processing instruction followed by text", plotText ("<?pi x?>text") },
        { "comment inside a tag", "<plot <!-- > --> ><data/></plot>" },
        { "unquoted attribute", "<plot name=x><data/></plot>" },
        { "character reference to NUL", "<plot name=\"&#0;\"><data/></plot>" },
    };

    // Each case is refused both through readFromText and through read on a file holding the same
    // text.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (PlotFile::readFromText (c.text).has_value()) << c.what;

        const auto file = scratch.file ("case.quorlo");
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_FALSE (readPlot (file).has_value()) << c.what;
    }

    // Just inside the bounds still loads.
    EXPECT_TRUE (PlotFile::readFromText (plotText (repeated ("<pt f=\"1.0\"/>", PlotFile::maxPoints))).has_value());
    // maxNestingDepth - 2 wrapping elements plus plot and data put data exactly at the bound.
    // screenText is asked because the outer a element has no data child and so would not load.
    const auto deepest = repeated ("<a>", PlotFile::maxNestingDepth - 2) + "<plot><data/></plot>"
                         + repeated ("</a>", PlotFile::maxNestingDepth - 2);
    EXPECT_TRUE (PlotFile::screenText (deepest));
}

TEST (PlotFile, EveryNameThatFitsInAFileWithinTheSizeCapReadsBack)
{
    ScratchFolder scratch;
    const auto table = quorlo::test::capturedTable();
    const auto file = scratch.file ("named.quorlo");

    // Every character of these names is written as a reference; the longest fills the
    // file to within a reference of the cap.
    // (A name longer than a line puts the key on a line of its own.)
    ASSERT_TRUE (PlotFile::write (file, repeated ("n", 100), "k", table));
    // The bytes left under the cap after a 100-character name, plus those 100, is the room a name
    // may take.
    const auto room = PlotFile::maxFileSize - file.getSize() + 100;
    const juce::String markup ("<>&\"'");

    struct Case { const char* what; juce::String name; bool fillsTheFile; };
    // The divisors are each character's written length as a reference: 4 for '>' and for the
    // control character, 5 for '&', so a filled name lands within one reference of the cap.
    const Case cases[] = {
        { "20 000 markup characters", repeated (markup, 4000), false },
        { "as many '>' as fit", repeated (">", (int) (room / 4)), true },
        { "as many '&' as fit", repeated ("&", (int) (room / 5)), true },
        { "as many control characters as fit", repeated ("\x01", (int) (room / 4)), true },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (PlotFile::write (file, c.name, "k", table)) << c.what;
        ASSERT_LE (file.getSize(), PlotFile::maxFileSize) << c.what;
        ASSERT_TRUE (! c.fillsTheFile || file.getSize() > PlotFile::maxFileSize - 5) << c.what;

        const auto loaded = readPlot (file);
        ASSERT_TRUE (loaded.has_value()) << c.what;
        EXPECT_EQ (loaded->name, c.name) << c.what;
        EXPECT_EQ (loaded->table->points.size(), table.points.size()) << c.what;
    }
}

TEST (PlotFile, AFileThatIsNotReadSaysWhyAndLeavesTheContents)
{
    ScratchFolder scratch;
    const auto valid = plotText ("<pt f=\"100.0\" rms=\"0.5\"/><pt f=\"200.0\" rms=\"0.4\"/>");
    const unsigned char bom[] = { 0xef, 0xbb, 0xbf };
    const auto notOrdinary = "It is not an ordinary file (it may be a pipe or a device), so it is not a plot file.";
    const auto notAPlot = "It is not a plot file, or it is damaged.";

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* reason;   // nullptr: it loads
    };

    // Each case makes the file its own way before read. read must either fail with the given
    // message and leave contents.name at "kept", or succeed and set it to the file's name,
    // "probe". The pipe and the link to /dev/zero share one message, given for what the path is
    // rather than what it holds.
    const Case cases[] = {
        { "nothing there", [] (const juce::File&) {}, "The file does not exist." },
        { "a link to nothing", [&] (const juce::File& f) { scratch.file ("gone").createSymbolicLink (f, true); }, "The file does not exist." },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "It is a folder, not a plot file." },
        { "a pipe, which would block a reader", [] (const juce::File& f) { mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, notOrdinary },
        { "a link to a device", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, notOrdinary },
        { "an empty file", [] (const juce::File& f) { f.create(); }, "It is empty." },
        // The decoder must not read past it.
        { "a byte-order mark alone", [&] (const juce::File& f) { f.replaceWithData (bom, sizeof (bom)); }, notAPlot },
        { "damaged", [] (const juce::File& f) { f.replaceWithText ("<plot><data>"); }, notAPlot },
        { "over the size cap, refused unread",
          [&] (const juce::File& f) { f.replaceWithText (valid + "<!--" + repeated ("-", (int) PlotFile::maxFileSize) + "-->"); },
          "It is larger than the 4 MiB that a plot file can be." },
        { "well within the size cap",
          [&] (const juce::File& f) { f.replaceWithText (valid + "<!--" + repeated ("-", 1000) + "-->"); }, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.file ("case.quorlo");
        c.make (file);

        PlotFile::Contents contents;
        contents.name = "kept";
        const auto result = PlotFile::read (file, contents);

        EXPECT_EQ (result.wasOk(), c.reason == nullptr);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.reason == nullptr ? "" : c.reason));
        EXPECT_EQ (contents.name, c.reason == nullptr ? "probe" : "kept");

        ::unlink (file.getFullPathName().toRawUTF8());
        file.deleteRecursively();
    }

    // A file of root's that another user may not read.
    if (geteuid() != 0)
        return;

    const auto secret = scratch.file ("secret.quorlo");
    ASSERT_TRUE (secret.replaceWithText (valid));
    // 0600 leaves the file readable only by its owner, root.
    ASSERT_EQ (chmod (secret.getFullPathName().toRawUTF8(), 0600), 0);
    juce::Result result = juce::Result::ok();

    ASSERT_TRUE (quorlo::test::asUser (quorlo::test::ordinaryId, quorlo::test::ordinaryId, [&]
    {
        PlotFile::Contents contents;
        result = PlotFile::read (secret, contents);
    }));

    EXPECT_EQ (result.getErrorMessage(), "You may not read it: its permissions do not allow it.");
}

TEST (PlotFile, ACurveThatWouldDrawNothingIsRefusedWithItsReason)
{
    ScratchFolder scratch;
    const auto outside = "None of its measured points lies between 20 Hz and 20600 Hz, the frequencies the plot shows, "
                         "so there is no curve to draw.";
    const auto undrawable = "Its curve cannot be drawn: it has no two neighbouring measured points with levels the plot can show.";

    struct Case
    {
        const char* what;
        const char* points;
        const char* reason;     // nullptr: it loads, with this many points
        int numPoints;
    };

    // A curve needs two neighbouring measured points between 20 Hz and 20600 Hz, both with levels
    // the plot can show. A level of 0 counts as one it cannot show. A lone measured point, or two
    // separated by an unmeasured one, is refused. Points at unshowable frequencies are dropped
    // first, so the last loading cases keep 2 and 1 points.
    const Case cases[] = {
        { "one infinite frequency", "<pt f=\"inf\" rms=\"0.1\"/>", outside, 0 },
        { "frequencies beyond the plot", "<pt f=\"1e308\" rms=\"0.1\"/><pt f=\"30000\" rms=\"0.1\"/><pt f=\"5\" rms=\"0.1\"/>"
                                         "<pt f=\"1000\" rms=\"nan\"/>", outside, 0 },
        { "a single measured point", "<pt f=\"1000\" rms=\"0.1\"/><pt f=\"2000\" rms=\"nan\"/>", undrawable, 0 },
        { "levels that cannot be drawn", "<pt f=\"1000\" rms=\"0\"/><pt f=\"2000\" rms=\"0.5\"/>", undrawable, 0 },
        { "measured points apart", "<pt f=\"1000\" rms=\"0.1\"/><pt f=\"2000\" rms=\"nan\"/><pt f=\"3000\" rms=\"0.1\"/>", undrawable, 0 },
        { "what can be drawn is kept", "<pt f=\"inf\" rms=\"0.1\"/><pt f=\"1000\" rms=\"0.2\"/><pt f=\"2000\" rms=\"0.1\"/>", nullptr, 2 },
        // Nothing measured: the slot takes the name and draws nothing, as for an engine table never swept.
        { "no point", "", nullptr, 0 },
        { "nothing measured", "<pt f=\"1000\" rms=\"nan\"/><pt f=\"inf\" rms=\"nan\"/>", nullptr, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.file ("case.quorlo");
        ASSERT_TRUE (file.replaceWithText (plotText (c.points)));

        PlotFile::Contents contents;
        contents.name = "kept";
        const auto result = PlotFile::read (file, contents);

        EXPECT_EQ (result.getErrorMessage(), juce::String (c.reason == nullptr ? "" : c.reason));
        EXPECT_EQ (contents.name, c.reason == nullptr ? "probe" : "kept");

        if (c.reason == nullptr)
            EXPECT_EQ (contents.table->points.size(), c.numPoints);
    }
}

TEST (PlotFile, AFailedSaveLeavesTheTargetAsItWas)
{
    ScratchFolder scratch;
    const auto table = quorlo::test::capturedTable();

    const auto target = scratch.file ("kept.quorlo");
    ASSERT_TRUE (target.replaceWithText ("old contents"));

    {
        // The size limit makes the write fail part way; the target must keep its old text and no
        // temporary file may remain.
        quorlo::test::ScopedFileSizeLimit limit (4096); // a saved table is larger
        EXPECT_FALSE (PlotFile::write (target, "name", "key", table));
    }

    EXPECT_EQ (target.loadFileAsString(), "old contents");
    EXPECT_EQ (scratch.numEntries(), 1); // no temporary file left behind

    // A folder is never replaced, even an empty one.
    const auto folder = scratch.file ("folder");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_FALSE (PlotFile::write (folder, "name", "key", table));
    EXPECT_TRUE (folder.isDirectory());

    // Writing into folders that do not exist fails as well.
    EXPECT_FALSE (PlotFile::write (scratch.file ("no/such/folder/x.quorlo"), "name", "key", table));
}

TEST (PlotFile, ASlotIsSavedOnlyWhileItHoldsTheCurveTheDialogWasOpenedFor)
{
    ScratchFolder scratch;
    const auto target = scratch.file ("slot.quorlo");
    quorlo::PlotSlot slot (juce::Colours::cyan);

    EXPECT_FALSE (PlotFile::writeSlot (slot, {}, target)); // empty slot
    EXPECT_FALSE (target.exists());

    slot.setData ("before", "key-1", std::make_unique<ResponseTable> (quorlo::test::capturedTable()));
    // The key the dialog would remember when it opened; writeSlot writes only while the slot still
    // holds that key.
    const auto keyWhenOpened = slot.key;

    slot.clear();
    EXPECT_FALSE (PlotFile::writeSlot (slot, keyWhenOpened, target)); // cleared meanwhile
    slot.setData ("other", "key-2", std::make_unique<ResponseTable>());
    EXPECT_FALSE (PlotFile::writeSlot (slot, keyWhenOpened, target)); // refilled meanwhile
    EXPECT_FALSE (target.exists());

    // Name and key are taken as they are when the user confirms.
    slot.name = "renamed";
    // Only the key decides: a rename after opening does not stop the save and the new name is
    // written; the empty ResponseTable from setData gives a data element with no points.
    ASSERT_TRUE (PlotFile::writeSlot (slot, "key-2", target));
    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "renamed");
    EXPECT_EQ (xml->getStringAttribute ("uuid"), "key-2");
    EXPECT_EQ (xml->getChildByName ("data")->getNumChildElements(), 0);
}

TEST (PlotFile, SaveDialogStartsAtTheSlotsName)
{
    const juce::File documents ("/home/user/Documents");

    struct Case { const char* name; juce::File expected; };
    // Spaces become '-', path, reserved and control characters are dropped, and a name that ends
    // up empty or is ".." gives the folder itself.
    const Case cases[] = {
        { "", documents },
        { "Neck pickup 2", documents.getChildFile ("Neck-pickup-2") },
        { "a/b:c?", documents.getChildFile ("abc") },
        { "  ", documents.getChildFile ("--") },
        { "tab\tnl\ncr\rdel\x7f end", documents.getChildFile ("tabnlcrdel-end") },
        { "..", documents },
        { "\t\n", documents },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PlotFile::saveStartLocation (c.name, documents), c.expected) << c.name;

    // A name in a script of three bytes a character, and one of four, long enough for any
    // file system: cut on a character boundary so that the name with ".quorlo" fits.
    for (const auto* character : { "\xe6\xbc\xa2", "\xf0\x9f\x8e\xb8" })
    {
        const auto name = juce::String::repeatedString (juce::String::fromUTF8 (character), 10000)
                          + juce::String::fromUTF8 ("\xc2\x85");    // C1 "next line"
        // The name plus extension must fit in 255 bytes while one more character would not, and
        // must consist of whole repeated characters, so the trailing control character and any
        // split character are gone.
        const auto proposed = PlotFile::saveStartLocation (name, documents).getFileName();
        const auto numBytes = (int) (proposed + PlotFile::fileExtension).getNumBytesAsUTF8();
        const auto characterBytes = (int) std::strlen (character);
        EXPECT_LE (numBytes, 255) << character;
        EXPECT_GT (numBytes + characterBytes, 255) << character;
        EXPECT_EQ (proposed, juce::String::repeatedString (juce::String::fromUTF8 (character), proposed.length()));
    }
}
