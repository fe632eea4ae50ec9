#pragma once

#include <juce_core/juce_core.h>

#include "engine/ResponseTable.h"

#include <vector>

namespace quorlo
{

class PlotSlot;

/** The tab-separated table of dB values that the window exports: one line per
    frequency, one column per exported curve.

    The first line is "Frequency, (Hz)" followed by a tab and a title per column; each
    further line holds a frequency with two decimals and, per column, a tab and the
    curve's dB value with four decimals, or nothing where the curve has no value.
    Lines end with "\r\n". Frequencies that round to the same thousandth of a hertz
    share a line, which keeps the frequency that made it.
*/
class ExportTable
{
public:
    /** One exported curve: its title (before cleaning) and its table, owned elsewhere. */
    struct Column
    {
        juce::String title;
        const ResponseTable* table = nullptr;
    };

    /** A line holds at most this many values: the live curve and four plot slots. */
    static constexpr int maxColumns = 5;

    /** The live curve's name: its column's title here, and its name in the plot. */
    static constexpr const char* liveTitle = "DUT";

    /** The columns to export, packed in this order: the live curve (a copy taken under
        its lock) titled liveTitle when it has data, then every filled slot, shown or
        hidden, titled with its name. At most maxColumns candidates are looked at.
    */
    static std::vector<Column> columnsFor (const ResponseTable& liveCopy, const std::vector<PlotSlot*>& slots);

    /** Builds the whole table from the columns in order; columns past maxColumns are
        left out. Points whose dB or frequency is not a finite number make no line and
        set no value; when two points of one curve share a line the later one wins.
    */
    static juce::String createText (const std::vector<Column>& columns);

    /** A column title as written in the header: every control character (line breaks
        and tabs included) becomes a space, so a title cannot break the table apart.
    */
    static juce::String cleanTitle (const juce::String& title);

    /** The key a frequency is filed under: the frequency in thousandths of a hertz,
        rounded to the nearest whole number.
    */
    static double rowKey (float frequency) noexcept;

    /** Writes the text as UTF-8 (no byte-order mark) through ReplacingFileWriter: the
        target changes only once the whole table has been written. A failure gives the
        reason, the target untouched.
    */
    static juce::Result write (const juce::File& target, const juce::String& text);

    /** The whole export: the table of columnsFor() written to the target with write().
        A failure gives the reason, the target untouched.
    */
    static juce::Result exportCurves (const juce::File& target, const ResponseTable& liveCopy,
                              const std::vector<PlotSlot*>& slots);

    ExportTable() = delete;
};

} // namespace quorlo
