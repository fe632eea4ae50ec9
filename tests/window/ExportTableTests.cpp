/*
 * Tests the export of response curves as tab-separated text. columnsFor picks the columns: the
 * live curve while it has measured data, then the filled slots (the fifth candidate slot is never
 * one, even when the live curve gives none). createText writes a header of cleaned titles, then
 * one CRLF-ended row per frequency, keyed on rounded thousandths of a hertz. Each row has at most
 * five curve cells, with the dB printed to four places and empty cells for gaps. The write and
 * exportCurves paths replace a file whole, or on failure leave the old file and nothing beside it.
 */
#include <gtest/gtest.h>

#include "PlotFileTestSupport.h"
#include "window/ExportTable.h"
#include "window/PlotSlot.h"

using quorlo::ExportTable;
using quorlo::test::ScratchFolder;

namespace
{
// A point with no measurement; the tables below use it for both the magnitude and the dB field,
// and an empty cell results.
constexpr float unmeasured = std::numeric_limits<float>::quiet_NaN();
constexpr float infinite = std::numeric_limits<float>::infinity();

/** A table holding exactly the given points, dB values as given. */
ResponseTable tableOf (std::initializer_list<ResponsePoint> points)
{
    ResponseTable t;

    for (const auto& p : points)
        t.points.add (p);

    // Marks the whole table as measured, from index 0 to the last point; for an empty list
    // lastMeasured becomes -1.
    t.firstMeasured = 0;
    t.lastMeasured = t.points.size() - 1;
    return t;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // Copies the UTF-8 bytes without a terminating zero, so the result compares equal to a file's
    // raw contents.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace

TEST (ExportTable, ExactBytesForTwoSlotsOneHiddenOneWithATabInItsName)
{
    // The live curve has no data, so the first filled slot takes the first column;
    // 1000 and 1000.0005 Hz share a row that keeps the first frequency; an unmeasured
    // point leaves its cell empty; a line ends with a tab when its last cell is empty.
    ResponseTable live;
    // Its magnitude is not a number, so the live curve has no measured data and gets no column.
    live.addPoint ({ 40.0f, ResponseTable::notANumber(), 0.0f });

    quorlo::PlotSlot s1 (juce::Colours::cyan), s2 (juce::Colours::green), s3 (juce::Colours::white),
        s4 (juce::Colours::yellow);
    s2.setData ("neck\tpickup", "k2", std::make_unique<ResponseTable> (
        tableOf ({ { 40.0f, 1.0f, 0.0f }, { 1000.0f, 0.5f, -6.0206f }, { 2000.0f, unmeasured, unmeasured } })));
    // Hidden only on the plot: the expected text shows that its column is still written.
    s2.isHidden = true;
    // An empty name still gives a column, with an empty title; that is the tab at the end of the
    // header below.
    s4.setData ("", "k4", std::make_unique<ResponseTable> (
        tableOf ({ { 1000.0005f, 1.0f, 0.0f }, { 2000.0f, 2.0f, 6.0206f }, { 19591.0f, 0.1f, -3.14159265f } })));

    // Cells print the third field to four places, so -3.14159265 gives -3.1416, and frequencies to
    // two places. At 2000 Hz, s2 is unmeasured, so its cell is empty, while s4 gives 6.0206. The
    // row at 19591 Hz comes from s4 alone.
    const juce::String expected = "Frequency, (Hz)\tneck pickup\t\r\n"
                                  "40.00\t0.0000\t\r\n"
                                  "1000.00\t-6.0206\t0.0000\r\n"
                                  "2000.00\t\t6.0206\r\n"
                                  "19591.00\t\t-3.1416\r\n";
    EXPECT_EQ (ExportTable::createText (ExportTable::columnsFor (live, { &s1, &s2, &s3, &s4 })), expected);

    // Written over a longer file, nothing of the old contents is left.
    ScratchFolder scratch;
    const auto file = scratch.file ("export.csv");
    // A thousand lines of old text, far longer than the export, so any bytes left over would show
    // in the comparison.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("old line\n", 1000)));
    ASSERT_TRUE (ExportTable::exportCurves (file, live, { &s1, &s2, &s3, &s4 }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes, bytesOf (expected));
    // Only the exported file is in the folder afterwards, with no temporary or part file left
    // beside it.
    EXPECT_EQ (scratch.numEntries(), 1);
}

TEST (ExportTable, ColumnsAreTheLiveCurveWithDataThenEveryFilledSlot)
{
    ResponseTable live;
    live.addPoint ({ 100.0f, 0.5f, 0.0f });

    std::vector<std::unique_ptr<quorlo::PlotSlot>> slots;
    std::vector<quorlo::PlotSlot*> pointers;

    for (int i = 0; i < 5; ++i)
    {
        // Five slots, all empty at first, so only the live curve gives a column.
        slots.push_back (std::make_unique<quorlo::PlotSlot> (juce::Colours::white));
        pointers.push_back (slots.back().get());
    }

    auto titles = [&]
    {
        juce::StringArray result;

        for (const auto& c : ExportTable::columnsFor (live, pointers))
            result.add (c.title);

        return result;
    };

    EXPECT_EQ (titles(), juce::StringArray ({ "DUT" }));

    // Empty tables are enough: a slot gives a column once data has been set on it, whatever its
    // table holds, and columns follow slot order, not the order of filling.
    slots[2]->setData ("third", "k", std::make_unique<ResponseTable>());
    slots[0]->setData ("first", "k", std::make_unique<ResponseTable>());
    // The fifth slot is not a column, either while the live curve has data or after it has been
    // cleared.
    slots[4]->setData ("beyond the five candidates", "k", std::make_unique<ResponseTable>());
    EXPECT_EQ (titles(), juce::StringArray ({ "DUT", "first", "third" }));

    // With no measured data the live column is dropped and the slots move up. Entry 1 is then the
    // third slot's own table, compared by pointer.
    live.clearMeasured();
    EXPECT_EQ (titles(), juce::StringArray ({ "first", "third" }));
    EXPECT_EQ (ExportTable::columnsFor (live, pointers)[1].table, slots[2]->table.get());
}

TEST (ExportTable, NothingToExportWritesTheHeaderAlone)
{
    // With no columns, only the first header cell is written, still ending in CRLF.
    EXPECT_EQ (ExportTable::createText ({}), "Frequency, (Hz)\r\n");

    ScratchFolder scratch;
    const auto file = scratch.file ("empty.csv");
    ASSERT_TRUE (ExportTable::write (file, ExportTable::createText ({})));
    EXPECT_EQ (file.loadFileAsString(), "Frequency, (Hz)\r\n");
}

TEST (ExportTable, RowsAreKeyedOnRoundedThousandthsOfAHertz)
{
    struct Case
    {
        const char* what;
        std::vector<ResponsePoint> a, b;
        const char* rows; // the lines after the header
    };

    // Each case exports two curves, titled a and b. The points give frequency, magnitude and dB,
    // and the cells show the dB. For example, 70 and 70.0001 Hz both round to 70000 thousandths,
    // so they share one row, and the later value 3 is written.
    const Case cases[] = {
        { "0.0005 Hz apart share a row, keyed by the first",
          { { 1000.0f, 1, 1.0f } }, { { 1000.0005f, 1, 2.0f } }, "1000.00\t1.0000\t2.0000\r\n" },
        { "0.002 Hz apart are two rows",
          { { 1000.0f, 1, 1.0f } }, { { 1000.002f, 1, 2.0f } }, "1000.00\t1.0000\t\r\n1000.00\t\t2.0000\r\n" },
        { "only the second curve has a value", {}, { { 50.0f, 1, -1.5f } }, "50.00\t\t-1.5000\r\n" },
        { "NaN in every curve makes no line", { { 60.0f, unmeasured, unmeasured } }, { { 60.0f, unmeasured, unmeasured } }, "" },
        { "later point of one curve wins",
          { { 70.0f, 1, 1.0f }, { 70.0001f, 1, 3.0f } }, {}, "70.00\t3.0000\t\r\n" },
        { "non-finite dB and frequency are gaps",
          { { 80.0f, 0, -infinite }, { infinite, 1, 0.0f }, { unmeasured, 1, 0.0f }, { 90.0f, 1, 0.5f } }, {}, "90.00\t0.5000\t\r\n" },
        { "rows in ascending order, zero and negative included",
          { { 300.0f, 1, 0.0f }, { -5.0f, 1, 0.0f }, { 0.0f, 1, 0.0f } }, {},
          "-5.00\t0.0000\t\r\n0.00\t0.0000\t\r\n300.00\t0.0000\t\r\n" },
    };

    for (const auto& c : cases)
    {
        ResponseTable a, b;
        // The points go in unsorted and as given; the last case shows the rows still come out in
        // ascending frequency.
        a.points.addArray (c.a.data(), (int) c.a.size());
        b.points.addArray (c.b.data(), (int) c.b.size());

        EXPECT_EQ (ExportTable::createText ({ { "a", &a }, { "b", &b } }),
                   juce::String ("Frequency, (Hz)\ta\tb\r\n") + c.rows) << c.what;
    }
}

TEST (ExportTable, AtMostFiveColumnsAreWritten)
{
    const auto t = tableOf ({ { 100.0f, 1.0f, 1.0f } });
    // Seven identical columns; only five titles and five cells are written.
    std::vector<ExportTable::Column> columns (7, { "c", &t });
    EXPECT_EQ (ExportTable::createText (columns),
               "Frequency, (Hz)\tc\tc\tc\tc\tc\r\n100.00\t1.0000\t1.0000\t1.0000\t1.0000\t1.0000\r\n");
}

TEST (ExportTable, EveryControlCharacterInATitleBecomesASpace)
{
    struct Case { juce::String title, cleaned; };
    // Each control character becomes one space, DEL and the C1 NEL included, so CR LF gives two
    // spaces. Printable characters outside ASCII pass through unchanged.
    const Case cases[] = {
        { "plain", "plain" },
        { "tab\there", "tab here" },
        { "two\r\nlines", "two  lines" },
        { juce::String::fromUTF8 ("bell\x07" "del\x7f" "nel\xc2\x85" "end"), "bell del nel end" },
        { juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x80\x94 ok"), juce::String::fromUTF8 ("caf\xc3\xa9 \xe2\x80\x94 ok") },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ExportTable::cleanTitle (c.title), c.cleaned) << c.title;

    const auto t = tableOf ({ { 100.0f, 1.0f, 1.0f } });
    // createText cleans titles too: the newline in the title does not split the header, so the
    // text has exactly three lines.
    const auto text = ExportTable::createText ({ { "a\nb", &t } });
    EXPECT_EQ (juce::StringArray::fromLines (text).size(), 3); // header, one row, empty tail
}

TEST (ExportTable, AFailedWriteLeavesTheOldFile)
{
    ScratchFolder scratch;
    const auto file = scratch.file ("kept.csv");
    ASSERT_TRUE (file.replaceWithText ("old table"));

    const auto t = tableOf ({ { 100.0f, 1.0f, 1.0f } });
    std::vector<ExportTable::Column> columns (5, { "column", &t });
    auto text = ExportTable::createText (columns);

    // Doubled until it is over 3000 bytes, well past the 1000-byte limit set below.
    while (text.getNumBytesAsUTF8() < 3000)
        text << text;

    // Small enough for the stream's buffer, so the failure only shows when it flushes.
    {
        quorlo::test::ScopedFileSizeLimit limit (1000);
        EXPECT_FALSE (ExportTable::write (file, text));
    }

    // The failed write left the old contents in place and no other file beside it.
    EXPECT_EQ (file.loadFileAsString(), "old table");
    EXPECT_EQ (scratch.numEntries(), 1);

    const auto folder = scratch.file ("chosen folder");
    ASSERT_TRUE (folder.createDirectory());
    // A folder as the target fails too, and the folder is left as it was.
    EXPECT_FALSE (ExportTable::write (folder, text));
    EXPECT_TRUE (folder.isDirectory());
}
