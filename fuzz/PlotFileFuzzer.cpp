// Feeds arbitrary bytes to the plot-file reader. Whatever it accepts must be a sound
// table, and saving it must give a file that reads back to the same name and points.

#include "window/PlotFile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}

void require (bool condition)
{
    if (! condition)
        std::abort();
}

void checkTable (const ResponseTable& t)
{
    const auto size = t.points.size();
    require (size <= quorlo::PlotFile::maxPoints);
    require (t.lastIndex == -1);

    for (int i = 1; i < size; ++i)
        require (! (t.points.getReference (i).f < t.points.getReference (i - 1).f));

    if (t.hasData())
    {
        require (t.firstMeasured >= 0 && t.lastMeasured < size);

        for (int i = 0; i < size; ++i)
            if (i < t.firstMeasured || i > t.lastMeasured)
                require (std::isnan (t.points.getReference (i).rms));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto contents = quorlo::PlotFile::readFromData (data, size);

    if (! contents.has_value())
        return 0;

    require (contents->table != nullptr);
    checkTable (*contents->table);

    juce::MemoryOutputStream saved;
    quorlo::PlotFile::createXml (contents->name, "fuzz", *contents->table)->writeTo (saved, {});

    const auto again = quorlo::PlotFile::readFromData (saved.getData(), saved.getDataSize());
    require (again.has_value());
    require (again->name == contents->name);

    const auto& a = contents->table->points;
    const auto& b = again->table->points;
    require (a.size() == b.size());

    // Points of equal frequency may come back in another order (the table inserts an
    // equal point after whichever equal one its search meets), so levels are compared
    // only where a frequency is unique.
    for (int i = 0; i < a.size(); ++i)
    {
        require (a.getReference (i).f == b.getReference (i).f);

        const bool unique = (i == 0 || a.getReference (i - 1).f < a.getReference (i).f)
                            && (i + 1 == a.size() || a.getReference (i).f < a.getReference (i + 1).f);

        if (unique)
        {
            require (bitsOf (a.getReference (i).f) == bitsOf (b.getReference (i).f));
            require (bitsOf (a.getReference (i).rms) == bitsOf (b.getReference (i).rms));
        }
    }

    return 0;
}
