#pragma once

#include "engine/ResponseTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace quorlo::test
{

/** The engine's frequency table: 100 steps per decade from 40 Hz, rounded to whole hertz,
    all unmeasured.
*/
inline ResponseTable unmeasuredSweepTable (int numPoints = 270)
{
    ResponseTable table;

    for (int i = 0; i < numPoints; ++i)
    {
        const auto f = (float) std::round (40.0 * std::pow (10.0, i / 100.0));
        table.addPoint ({ f, ResponseTable::notANumber(), 0.0f });
    }

    return table;
}

/** A sweep table measured as the engine stores points: a gentle rise with level, every
    point from `first` to `last`.
*/
inline ResponseTable measuredSweepTable (int first = 0, int last = 269, float slopePerPoint = 0.01f)
{
    auto table = unmeasuredSweepTable();

    for (int i = first; i <= last; ++i)
        table.setPoint (i, { table.points[i].f, 0.1f * std::pow (10.0f, slopePerPoint * (float) i / 20.0f), 0.0f });

    return table;
}

/** A table built straight from a pattern, one character per point at 100 Hz steps:
    '.' unmeasured, 'x' measured at 0 dB, '-' level minus infinity, '+' level plus
    infinity, 'n' NaN level with a measured rms, 'z' frequency 0, 'h' level far beyond any
    measurable one. The indices follow the characters that are not '.'.
*/
inline ResponseTable patternTable (const std::string& pattern)
{
    const auto nan = ResponseTable::notANumber();
    const auto inf = std::numeric_limits<float>::infinity();
    ResponseTable table;

    for (size_t i = 0; i < pattern.size(); ++i)
    {
        ResponsePoint p { 100.0f * (float) (i + 1), 0.1f, 0.0f };

        switch (pattern[i])
        {
            case '.': p.rms = nan; p.db = nan; break;
            case '-': p.rms = 0.0f; p.db = -inf; break;
            case '+': p.db = inf; break;
            case 'n': p.db = nan; break;
            case 'z': p.f = 0.0f; break;
            case 'h': p.db = 1.0e30f; break;
            default: break;
        }

        table.points.add (p);

        if (pattern[i] != '.')
        {
            table.firstMeasured = std::min (table.firstMeasured, (int) i);
            table.lastMeasured = std::max (table.lastMeasured, (int) i);
            table.lastIndex = (int) i;
        }
    }

    return table;
}

} // namespace quorlo::test
