/*
 * Builds and writes the curve export. columnsFor picks which tables become columns, createText
 * merges their points into one row per rounded frequency, and write hands the UTF-8 bytes to
 * ReplacingFileWriter. Rows live in a map ordered by rowKey, so lines come out in ascending
 * frequency whatever order the columns give their points.
 */
#include "window/ExportTable.h"

#include "window/PlotSlot.h"
#include "guard/ReplacingFileWriter.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>

namespace quorlo
{

namespace
{

struct Row
{
    float frequency = 0.0f;
    // One dB value per column; NaN marks a cell the row has no value for.
    std::array<float, ExportTable::maxColumns> values;
};

const char* const newLine = "\r\n";

} // namespace

std::vector<ExportTable::Column> ExportTable::columnsFor (const ResponseTable& liveCopy,
                                                         const std::vector<PlotSlot*>& slots)
{
    std::vector<Column> columns;

    if (liveCopy.hasData())
        columns.push_back ({ liveTitle, &liveCopy });

    // The limit keeps one column for the live curve, so at most four slots are looked at: with six
    // slots only the first four are checked, whether or not the live curve has data.
    for (size_t i = 0; i < slots.size() && i + 1 < (size_t) maxColumns; ++i)
        if (slots[i] != nullptr && ! slots[i]->isEmpty && slots[i]->table != nullptr)
            columns.push_back ({ slots[i]->name, slots[i]->table.get() });

    return columns;
}

juce::String ExportTable::createText (const std::vector<Column>& columns)
{
    // Clamped to maxColumns so a longer list cannot index past a row's values array.
    const auto numColumns = juce::jmin ((int) columns.size(), maxColumns);
    std::map<double, Row> rows;

    juce::MemoryOutputStream out;
    out << "Frequency, (Hz)";

    for (int c = 0; c < numColumns; ++c)
    {
        out << "\t" << cleanTitle (columns[(size_t) c].title);

        if (columns[(size_t) c].table == nullptr)
            continue;

        for (const auto& point : columns[(size_t) c].table->points)
        {
            if (! std::isfinite (point.db) || ! std::isfinite (point.f))
                continue;

            // Worked: 999.9996 Hz and 1000.0004 Hz both give key 1000000 and share one line, which
            // keeps the frequency of whichever point created it.
            auto [row, isNew] = rows.try_emplace (rowKey (point.f));

            if (isNew)
            {
                row->second.frequency = point.f;
                row->second.values.fill (std::numeric_limits<float>::quiet_NaN());
            }

            row->second.values[(size_t) c] = point.db;
        }
    }

    out << newLine;

    for (const auto& [key, row] : rows)
    {
        out << juce::String (row.frequency, 2);

        for (int c = 0; c < numColumns; ++c)
        {
            out << "\t";

            // NaN can only mean an unset cell here, since non-finite dB values were skipped when
            // the rows were filled; the tab is still written so later columns stay aligned.
            if (! std::isnan (row.values[(size_t) c]))
                out << juce::String (row.values[(size_t) c], 4);
        }

        out << newLine;
    }

    return out.toUTF8();
}

juce::String ExportTable::cleanTitle (const juce::String& title)
{
    juce::MemoryOutputStream cleaned;

    for (auto p = title.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // C0 controls, DEL and the C1 range all become spaces; every other character passes
        // unchanged.
        const bool isControl = c < 0x20 || (c >= 0x7f && c <= 0x9f);
        cleaned.appendUTF8Char (isControl ? (juce::juce_wchar) ' ' : c);
    }

    return cleaned.toUTF8();
}

double ExportTable::rowKey (float frequency) noexcept
{
    return std::round ((double) frequency * 1000.0);
}

juce::Result ExportTable::write (const juce::File& target, const juce::String& text)
{
    return ReplacingFileWriter::replaceWith (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result ExportTable::exportCurves (const juce::File& target, const ResponseTable& liveCopy,
                                const std::vector<PlotSlot*>& slots)
{
    return write (target, createText (columnsFor (liveCopy, slots)));
}

} // namespace quorlo
