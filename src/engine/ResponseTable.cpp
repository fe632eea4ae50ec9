/*
 * Keeps a frequency response in ascending frequency and tracks which indices hold the measured
 * part as points are inserted, rewritten or cleared. addPoint and setPoint work out each stored dB
 * against the rms at firstMeasured and move firstMeasured, lastMeasured and lastIndex so they stay
 * on the same points after an insert. A measurement placed below the reference drops the earlier
 * ones through clearMeasured, and getDeviation and despike read the stored dB values within the
 * measured range.
 */
#include "engine/ResponseTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// Orders points by f alone for the binary search in addPoint; equal frequencies compare as 0.
struct FrequencyOrder
{
    static int compareElements (const ResponsePoint& a, const ResponsePoint& b) noexcept
    {
        return a.f < b.f ? -1 : (b.f < a.f ? 1 : 0);
    }
};
} // namespace

// lastIndex is not copied and keeps its default of -1.
ResponseTable::ResponseTable (const ResponseTable& other)
    : points (other.points),
      firstMeasured (other.firstMeasured),
      lastMeasured (other.lastMeasured)
{
}

ResponseTable& ResponseTable::operator= (const ResponseTable& other)
{
    if (this != &other)
    {
        points = other.points;
        lastIndex = -1;
        firstMeasured = other.firstMeasured;
        lastMeasured = other.lastMeasured;
    }

    return *this;
}

float ResponseTable::notANumber() noexcept
{
    const std::uint32_t bits = 0xffc00000u;
    float result;
    std::memcpy (&result, &bits, sizeof (result));
    return result;
}

float ResponseTable::decibels (float rms, float reference)
{
    const float ratio = rms / reference;
    // Example: rms 2 against reference 1 gives 20 × log10 2 ≈ 6.02 dB, while rms 0 gives minus
    // infinity.
    return 20.0f * (float) std::log10 ((double) ratio);
}

float ResponseTable::decibelsAgainstReference (float rms) const
{
    return decibels (rms, points.getReference (firstMeasured).rms);
}

void ResponseTable::resetIndices() noexcept
{
    lastIndex = -1;
    firstMeasured = noFirstMeasured;
    lastMeasured = 0;
}

void ResponseTable::clear()
{
    points.clear();
    resetIndices();
}

void ResponseTable::clearMeasured()
{
    if (hasData())
    {
        const auto nan = notANumber();

        // Only the range between the two indices is overwritten; unmeasured points inside it are
        // already NaN, so writing them again changes nothing.
        for (int i = firstMeasured; i <= lastMeasured; ++i)
        {
            auto& p = points.getReference (i);
            p.rms = nan;
            p.db = nan;
        }
    }

    resetIndices();
}

void ResponseTable::addPoint (ResponsePoint p)
{
    FrequencyOrder order;
    const int index = juce::findInsertIndexInSortedArray (order, points.begin(), p, 0, points.size());

    if (std::isnan (p.rms))
    {
        p.db = notANumber();
        points.insert (index, p);

        // Points at or above the insertion index moved up by one: keep the indices on them.
        if (hasData())
        {
            // Example: measured range 1..2 with an unmeasured point inserted at 1 becomes 2..3.
            if (index <= firstMeasured)
                ++firstMeasured;

            if (index <= lastMeasured)
                ++lastMeasured;
        }

        if (lastIndex >= index)
            ++lastIndex;

        return;
    }

    // A point that lands at or below the lowest measured one sorts before it, so it
    // becomes the new reference and the earlier measurements are dropped.
    if (hasData() && index <= firstMeasured)
        clearMeasured();

    if (! hasData())
    {
        p.db = 0.0f;
        points.insert (index, p);
        lastIndex = firstMeasured = lastMeasured = index;
        return;
    }

    p.db = decibelsAgainstReference (p.rms);
    points.insert (index, p);

    if (index <= lastMeasured)
        ++lastMeasured;               // the measured points above moved up by one

    lastIndex = index;
    // Example: with measured range 0..2, a point inserted at 3 leaves lastMeasured at 2 in the
    // step above, and this raises it to 3; a point inserted at 1 already made it 3 there.
    lastMeasured = juce::jmax (lastMeasured, index);
}

void ResponseTable::setPoint (int index, ResponsePoint p)
{
    auto& target = points.getReference (index);

    if (std::isnan (p.rms))
    {
        target = { p.f, p.rms, notANumber() };
        return;
    }

    if (! hasData())
    {
        p.db = 0.0f;
    }
    else if (index < firstMeasured)
    {
        // clearMeasured sets firstMeasured to noFirstMeasured and lastMeasured to 0, so the jmin
        // and jmax at the end both give index.
        clearMeasured();
        p.db = 0.0f;
    }
    else if (index == firstMeasured)
    {
        // The reference goes back to 0 dB, but the points above keep dB values worked out against
        // its former rms.
        p.db = 0.0f;
    }
    else
    {
        p.db = decibelsAgainstReference (p.rms);
    }

    target = p;
    lastIndex = index;
    firstMeasured = juce::jmin (firstMeasured, index);
    lastMeasured = juce::jmax (lastMeasured, index);
}

float ResponseTable::getDeviation (float rms, int index) const
{
    if (! hasData() || index <= firstMeasured)
        return 0.0f;

    const float n = decibelsAgainstReference (rms);
    const float below = points.getReference (index - 1).db;

    if (index == firstMeasured + 1)
        return std::abs (n - below);

    // Example: db 1 at index - 2 and 3 at index - 1 give a slope of 2 and a predicted 5, so a
    // reading of 6 dB deviates by 1.
    const float slope = below - points.getReference (index - 2).db;

    if (std::isnan (slope))
        return 1.0f;

    return std::abs (n - below - slope);
}

void ResponseTable::despike (int index)
{
    for (int i = index;; --i)
    {
        // Requiring i + 1 < lastMeasured keeps i + 2 inside the measured range, which the read of
        // g below needs.
        if (i <= firstMeasured || i + 1 >= lastMeasured)
            return;

        const float c = points.getReference (i - 1).db;
        const float d = points.getReference (i).db;
        const float e = points.getReference (i + 1).db;

        if (std::isnan (c) || std::isnan (d) || std::isnan (e))
            return;

        // Example: c 0, d 1, e 2 is a straight run with inner 0 and quotient 0, so the walk stops;
        // c 0, d 4, e 0 gives inner -8 over 0, an infinite quotient that goes on.
        const float inner = (e - d) - (d - c);

        // A quotient that is not a number (an even run) does not stop here.
        if (std::abs (inner) / std::abs (e - c) < 0.8f)
            return;

        if (i == firstMeasured + 1)
        {
            points.getReference (i).db = (e + c) * 0.5f;
            return;
        }

        const float b = points.getReference (i - 2).db;
        const float g = points.getReference (i + 2).db;

        if (std::isnan (b) || std::isnan (g))
            return;

        // Continuing with b and g also 0: outer is -8, equal to inner, so the quotient is 0 and d
        // becomes 0; the loop then tests the point below using this new value.
        const float outer = (g - d) - (d - b);

        // A quotient that is not a number stops here.
        if (! (std::abs ((outer - inner) / inner) < 0.5f))
            return;

        points.getReference (i).db = (e + c) * 0.5f;
    }
}
