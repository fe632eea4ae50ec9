#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "engine/ResponseTable.h"

namespace quorlo
{

/** One curve of the plot: what to draw and where its points live.

    The plot never owns the table: whoever adds the entry keeps the table (and its lock)
    alive until the entry is removed or replaced. A lock is given only when another thread
    writes the table; the plot then reads the table only while holding it.
*/
struct CurveInfo
{
    juce::String name;                      ///< display name, kept with the entry but not drawn
    juce::Colour colour { 0x00000000 };     ///< stroke colour
    float minFrequency = 20.0f;             ///< lower end of the range the curve asks for, Hz
    float maxFrequency = 20000.0f;          ///< upper end of the range the curve asks for, Hz
    const ResponseTable* table = nullptr;   ///< the curve's points, not owned
    juce::SpinLock* tableLock = nullptr;    ///< guards table when another thread writes it, not owned
};

} // namespace quorlo
