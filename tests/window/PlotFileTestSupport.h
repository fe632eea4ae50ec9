#pragma once

#include <juce_core/juce_core.h>

#include "engine/ResponseTable.h"
#include "support/ScratchFiles.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace quorlo::test
{

inline std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}

/** The engine's frequency table: 40 Hz upward, 100 steps per decade, whole hertz. */
inline float engineFrequency (int index)
{
    return (float) std::round (40.0 * std::pow (10.0, index / 100.0));
}

/** A 270-point table like one the engine captures: points 20 to 199 measured, with a
    dB value at point 100 that no longer matches its level (as after smoothing).
*/
inline ResponseTable capturedTable()
{
    ResponseTable t;

    for (int i = 0; i < 270; ++i)
        t.addPoint ({ engineFrequency (i), ResponseTable::notANumber(), 0.0f });

    for (int i = 20; i < 200; ++i)
        t.setPoint (i, { engineFrequency (i), 0.01f + 0.3f * std::sin ((float) i * 0.05f) * std::sin ((float) i * 0.05f), 0.0f });

    t.points.getReference (100).db += 1.5f;
    t.lastIndex = -1;
    return t;
}

} // namespace quorlo::test
