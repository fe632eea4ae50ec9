/*
 * Tests ResponseTable, a frequency-ordered list of points, each holding a frequency f, a linear
 * level rms and a db relative to the lowest measured point. It also tracks firstMeasured and
 * lastMeasured, which bound the measured range, and lastIndex, which names the last point written;
 * unmeasured points hold NaN. The helpers build starting tables without addPoint or setPoint, so
 * each test checks one operation from a known state. Table-driven tests wrap each case in
 * SCOPED_TRACE so a failure names its case.
 */
#include <gtest/gtest.h>

#include "engine/ResponseTable.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float unmeasured = std::numeric_limits<float>::quiet_NaN();

/** A table of unmeasured points at 100, 200, ... Hz. */
ResponseTable unmeasuredTable (int size)
{
    ResponseTable t;
    for (int i = 0; i < size; ++i)
        t.addPoint ({ 100.0f * (float) (i + 1), unmeasured, 0.0f });
    return t;
}

/** A table whose points from `first` on hold the given dB values, set directly. */
ResponseTable tableWithDecibels (int first, const std::vector<float>& dbs, int size = 10)
{
    auto t = unmeasuredTable (size);
    for (size_t k = 0; k < dbs.size(); ++k)
    {
        // Writes rms and db straight into the points, so nothing is recomputed against a reference
        // and any curve can be set up. rms is the matching linear level, 10^(db/20): 1.0 for 0 dB,
        // about 1.995 for 6 dB. first + dbs.size() must not exceed size.
        auto& p = t.points.getReference (first + (int) k);
        p.rms = std::pow (10.0f, dbs[k] / 20.0f);
        p.db = dbs[k];
    }
    // With first 3 and three values this leaves firstMeasured 3, lastMeasured 5 and lastIndex 5,
    // as a run of stores would.
    t.firstMeasured = first;
    t.lastMeasured = first + (int) dbs.size() - 1;
    t.lastIndex = t.lastMeasured;
    return t;
}

std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    // Compares bit patterns because a NaN never equals itself, so EXPECT_EQ on the floats could
    // not check which NaN is held.
    std::memcpy (&b, &v, sizeof (b));
    return b;
}

void expectEmpty (const ResponseTable& t)
{
    // Empty means firstMeasured above lastMeasured, the largest int against 0, so the measured
    // range holds no index.
    EXPECT_EQ (t.points.size(), 0);
    EXPECT_EQ (t.lastIndex, -1);
    EXPECT_EQ (t.firstMeasured, 2147483647);
    EXPECT_EQ (t.lastMeasured, 0);
    EXPECT_FALSE (t.hasData());
}
} // namespace

TEST (ResponseTable, NewAndClearedTablesAreEmpty)
{
    ResponseTable t;
    expectEmpty (t);

    t.addPoint ({ 40.0f, 0.5f, 0.0f });
    t.addPoint ({ 50.0f, 0.25f, 0.0f });
    t.clear();
    expectEmpty (t);
}

TEST (ResponseTable, UnmeasuredPointsCarryTheCanonicalNaN)
{
    auto t = unmeasuredTable (3);
    EXPECT_FALSE (t.hasData());
    EXPECT_EQ (t.lastIndex, -1);

    for (auto& p : t.points)
    {
        EXPECT_TRUE (std::isnan (p.rms));
        EXPECT_EQ (bitsOf (p.db), 0xffc00000u);
    }

    t.setPoint (1, { 200.0f, 0.5f, 0.0f });
    // clearMeasured writes the same pattern over rms and db of a measured point but keeps its
    // frequency, and resets the range and lastIndex.
    t.clearMeasured();
    EXPECT_EQ (bitsOf (t.points[1].rms), 0xffc00000u);
    EXPECT_EQ (bitsOf (t.points[1].db), 0xffc00000u);
    EXPECT_EQ (t.points[1].f, 200.0f);
    EXPECT_FALSE (t.hasData());
    EXPECT_EQ (t.lastIndex, -1);
}

TEST (ResponseTable, DecibelsUseSinglePrecisionQuotient)
{
    const float rms = 0.3f, ref = 0.7f;
    const float q = rms / ref;
    // The quotient is formed in float and only the log runs in double; the check is exact, and a
    // quotient formed in double need not give the same bits.
    EXPECT_EQ (ResponseTable::decibels (rms, ref), 20.0f * (float) std::log10 ((double) q));
    EXPECT_EQ (ResponseTable::decibels (0.5f, 0.5f), 0.0f);
}

TEST (ResponseTable, AddPointSortsAndComputesDecibelsAgainstTheLowestPoint)
{
    ResponseTable t;
    // The first measured point is the 0 dB reference; the others get 20 log10(rms / 0.5), so 0.25
    // gives -6.0206 and 1.0 gives +6.0206.
    t.addPoint ({ 100.0f, 0.5f, 99.0f });   // the caller's dB is replaced
    t.addPoint ({ 200.0f, 0.25f, 99.0f });
    t.addPoint ({ 300.0f, 1.0f, 99.0f });

    EXPECT_EQ (t.points[0].db, 0.0f);
    EXPECT_FLOAT_EQ (t.points[1].db, -6.0206f);
    EXPECT_FLOAT_EQ (t.points[2].db, 6.0206f);
    EXPECT_EQ (t.firstMeasured, 0);
    EXPECT_EQ (t.lastMeasured, 2);
    EXPECT_EQ (t.lastIndex, 2);

    // Equal frequency: the new point goes after the one already held.
    t.addPoint ({ 200.0f, unmeasured, 0.0f });
    EXPECT_EQ (t.points[2].f, 200.0f);
    EXPECT_TRUE (std::isnan (t.points[2].rms));
    EXPECT_EQ (t.points[1].rms, 0.25f);
}

TEST (ResponseTable, AddPointBelowTheLowestMeasuredPointStartsAfresh)
{
    ResponseTable t;
    t.addPoint ({ 200.0f, 0.5f, 0.0f });
    t.addPoint ({ 300.0f, 0.25f, 0.0f });
    // 100 Hz sorts below the 200 Hz reference, so it becomes the new 0 dB reference, the two older
    // readings are cleared to NaN, and range and lastIndex collapse to index 0.
    t.addPoint ({ 100.0f, 0.1f, 0.0f });

    ASSERT_EQ (t.points.size(), 3);
    EXPECT_EQ (t.points[0].f, 100.0f);
    EXPECT_EQ (t.points[0].db, 0.0f);
    EXPECT_TRUE (std::isnan (t.points[1].rms));
    EXPECT_TRUE (std::isnan (t.points[2].db));
    EXPECT_EQ (t.firstMeasured, 0);
    EXPECT_EQ (t.lastMeasured, 0);
    EXPECT_EQ (t.lastIndex, 0);
}

TEST (ResponseTable, AddPointInsideTheMeasuredRangeKeepsTheIndicesOnTheirPoints)
{
    // A hand-edited plot file can list points out of order.
    ResponseTable t;
    t.addPoint ({ 100.0f, 1.0f, 0.0f });
    t.addPoint ({ 300.0f, 0.5f, 0.0f });
    t.addPoint ({ 400.0f, unmeasured, 0.0f });
    // 200 Hz lands at index 1 inside the range; 300 Hz moves to 2 and lastMeasured follows it,
    // while lastIndex names the inserted point.
    t.addPoint ({ 200.0f, 0.25f, 0.0f });

    EXPECT_EQ (t.firstMeasured, 0);
    EXPECT_EQ (t.lastMeasured, 2);
    EXPECT_EQ (t.points[2].f, 300.0f);
    EXPECT_EQ (t.lastIndex, 1);

    t.addPoint ({ 50.0f, unmeasured, 0.0f });  // unmeasured, below everything
    // An unmeasured point below the reference does not start afresh: every index moves up by one
    // and the reference keeps its 0 dB.
    EXPECT_EQ (t.firstMeasured, 1);
    EXPECT_EQ (t.lastMeasured, 3);
    EXPECT_EQ (t.lastIndex, 2);
    EXPECT_EQ (t.points[t.firstMeasured].db, 0.0f);
    EXPECT_EQ (t.points[t.lastMeasured].f, 300.0f);

    // Unmeasured, just below the highest measured point: that point moves up and stays the last.
    t.addPoint ({ 250.0f, unmeasured, 0.0f });
    EXPECT_EQ (t.firstMeasured, 1);
    EXPECT_EQ (t.lastMeasured, 4);
    EXPECT_EQ (t.points[t.lastMeasured].f, 300.0f);
    EXPECT_EQ (t.lastIndex, 2);
}

TEST (ResponseTable, SetPointCases)
{
    // Empty table: the point becomes the reference and the only measured point.
    {
        auto t = unmeasuredTable (5);
        t.setPoint (2, { 300.0f, 0.4f, 7.0f });
        EXPECT_EQ (t.points[2].db, 0.0f);
        EXPECT_EQ (t.points[2].rms, 0.4f);
        EXPECT_EQ (t.firstMeasured, 2);
        EXPECT_EQ (t.lastMeasured, 2);
        EXPECT_EQ (t.lastIndex, 2);
    }
    // Below the lowest measured point: every other measurement is dropped.
    {
        auto t = tableWithDecibels (3, { 0.0f, 1.0f, 2.0f });
        t.setPoint (1, { 200.0f, 0.3f, 0.0f });
        EXPECT_EQ (t.points[1].db, 0.0f);
        for (int i : { 3, 4, 5 })
        {
            EXPECT_TRUE (std::isnan (t.points[i].rms));
            EXPECT_TRUE (std::isnan (t.points[i].db));
        }
        EXPECT_EQ (t.firstMeasured, 1);
        EXPECT_EQ (t.lastMeasured, 1);
        EXPECT_EQ (t.lastIndex, 1);
    }
    // At the lowest measured point: its rms changes, its dB stays 0, the others keep theirs.
    {
        auto t = tableWithDecibels (3, { 0.0f, 1.0f, 2.0f });
        t.setPoint (3, { 400.0f, 0.9f, 0.0f });
        EXPECT_EQ (t.points[3].rms, 0.9f);
        EXPECT_EQ (t.points[3].db, 0.0f);
        EXPECT_EQ (t.points[4].db, 1.0f);
        EXPECT_EQ (t.points[5].db, 2.0f);
        EXPECT_EQ (t.lastIndex, 3);
    }
    // Above: dB against the lowest measured point, range grows, gaps allowed.
    {
        auto t = tableWithDecibels (1, { 0.0f });
        // tableWithDecibels left rms 1.0 for 0 dB; 0.5 makes the reading 0.25 at index 4 come out
        // as 20 log10(0.25 / 0.5) = -6.0206 dB, with indices 2 and 3 still unmeasured.
        t.points.getReference (1).rms = 0.5f;
        t.setPoint (4, { 500.0f, 0.25f, 0.0f });
        EXPECT_FLOAT_EQ (t.points[4].db, -6.0206f);
        EXPECT_EQ (t.firstMeasured, 1);
        EXPECT_EQ (t.lastMeasured, 4);
        EXPECT_EQ (t.lastIndex, 4);
    }
    // A NaN level makes the point unmeasured and leaves the indices alone.
    {
        auto t = tableWithDecibels (3, { 0.0f, 1.0f, 2.0f });
        t.setPoint (5, { 600.0f, unmeasured, 0.0f });
        EXPECT_TRUE (std::isnan (t.points[5].db));
        EXPECT_EQ (t.firstMeasured, 3);
        EXPECT_EQ (t.lastMeasured, 5);
        EXPECT_EQ (t.lastIndex, 5);
    }
}

TEST (ResponseTable, CopyKeepsPointsAndRangeButForgetsTheLastWrittenPoint)
{
    auto t = tableWithDecibels (2, { 0.0f, 3.0f });
    ASSERT_EQ (t.lastIndex, 3);

    ResponseTable copy (t);
    EXPECT_EQ (copy.points.size(), t.points.size());
    EXPECT_EQ (copy.points[3].db, 3.0f);
    EXPECT_EQ (copy.firstMeasured, 2);
    EXPECT_EQ (copy.lastMeasured, 3);
    EXPECT_EQ (copy.lastIndex, -1);

    ResponseTable assigned;
    assigned = t;
    EXPECT_EQ (assigned.points.size(), t.points.size());
    EXPECT_EQ (assigned.lastIndex, -1);

    copy.points.getReference (3).db = 9.0f;   // copies own their points
    EXPECT_EQ (t.points[3].db, 3.0f);
}

TEST (ResponseTable, DeviationTable)
{
    const float halfDbUp = std::pow (10.0f, 0.5f / 20.0f);

    struct Case
    {
        const char* name;
        int first;
        std::vector<float> dbs;
        float rmsDb;       // the reading, in dB above the reference
        int index;
        float expected;
    };

    // With the reference at level 1.0, the rows trace as follows. With no data, or at or below the
    // lowest point, the result is 0. With one point below, it is the plain dB distance from the
    // reference, 0.5. With two points below, it is the distance from the line through them: points
    // at 1 and 2 dB predict 3 dB, so readings of 3.25 or 2.5 give 0.25 and 0.5.
    const Case cases[] = {
        { "no data",                        -1, {},                   3.0f, 4, 0.0f },
        { "at the lowest point",             2, { 0.0f, 1.0f },       3.0f, 2, 0.0f },
        { "below the lowest point",          2, { 0.0f, 1.0f },       3.0f, 1, 0.0f },
        { "just above the lowest point",     2, { 0.0f },             0.5f, 3, 0.5f },
        { "on the line through two points",  2, { 0.0f, 1.0f },       2.0f, 4, 0.0f },
        { "off the line by 0.25 dB",         2, { 0.0f, 1.0f, 2.0f }, 3.25f, 5, 0.25f },
        { "below the line",                  2, { 0.0f, 1.0f, 2.0f }, 2.5f, 5, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ResponseTable t = c.first < 0 ? unmeasuredTable (10) : tableWithDecibels (c.first, c.dbs);
        if (c.first >= 0)
            t.points.getReference (c.first).rms = 1.0f;

        const float rms = std::pow (10.0f, c.rmsDb / 20.0f);
        EXPECT_NEAR (t.getDeviation (rms, c.index), c.expected, 1.0e-4f);
    }

    // A worked example: a reading 0.5 dB above a lowest point of linear level 0.1.
    auto t = tableWithDecibels (0, { 0.0f });
    t.points.getReference (0).rms = 0.1f;
    // At index 1 only the reference lies below, so the result is 20 log10(0.1 * halfDbUp / 0.1) =
    // 0.5 dB.
    EXPECT_NEAR (t.getDeviation (0.1f * halfDbUp, 1), 0.5f, 1.0e-5f);

    // One of the two points below unmeasured: 1.0 whatever the reading.
    auto gap = tableWithDecibels (2, { 0.0f, 1.0f, 2.0f });
    gap.points.getReference (3).db = unmeasured;
    gap.points.getReference (3).rms = unmeasured;
    // Index 5 is judged from points 3 and 4, and index 4 from points 2 and 3; both pairs include
    // the cleared point 3.
    EXPECT_EQ (gap.getDeviation (0.7f, 5), 1.0f);
    EXPECT_EQ (gap.getDeviation (0.7f, 4), 1.0f);
}

TEST (ResponseTable, DespikeTable)
{
    struct Case
    {
        const char* name;
        std::vector<float> dbs;   // from firstMeasured = 1
        int offset;               // despike at firstMeasured + offset
        std::vector<float> expected;
    };

    // Levels start at index 1 of a 12-point table. A lone peak is flattened to its neighbours,
    // while runs, smooth bends and slopes are kept. Nothing changes at firstMeasured or at the top
    // two measured points. A double spike of 4 and 8 dB is lowered to 1 and 2, while a wider step
    // is kept.
    const Case cases[] = {
        { "lone spike is removed",      { 0, 0, 6, 0, 0 },        2, { 0, 0, 0, 0, 0 } },
        { "even run is never altered",  { 2, 2, 2, 2, 2 },        2, { 2, 2, 2, 2, 2 } },
        { "bottom of a smooth bend",    { 4, 1, 0, 1, 4 },        2, { 4, 1, 0, 1, 4 } },
        { "rising part of a bend",      { 0, 1, 4, 9, 16 },       2, { 0, 1, 4, 9, 16 } },
        { "spike just above the first", { 0, 5, 0, 0 },           1, { 0, 0, 0, 0 } },
        { "walk goes down a double spike", { 0, 0, 0, 4, 8, 0, 0, 0 }, 4, { 0, 0, 0, 1, 2, 0, 0, 0 } },
        { "walk stops at a wide step",   { 0, 4, 0, 4, 0, 0, 0 },  3, { 0, 4, 0, 4, 0, 0, 0 } },
        { "top two points are left",    { 0, 0, 0, 6, 0 },        3, { 0, 0, 0, 6, 0 } },
        { "at the first point",         { 6, 0, 0 },              0, { 6, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto t = tableWithDecibels (1, c.dbs, 12);
        t.despike (1 + c.offset);

        for (size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_FLOAT_EQ (t.points[1 + (int) k].db, c.expected[k]) << "at " << k;

        for (size_t k = 0; k < c.dbs.size(); ++k)   // despike never changes a level
            EXPECT_FLOAT_EQ (t.points[1 + (int) k].rms, std::pow (10.0f, c.dbs[k] / 20.0f));
    }

    // A NaN neighbour stops the walk.
    auto t = tableWithDecibels (1, { 0, 0, 6, 0, 0 });
    t.points.getReference (2).db = unmeasured;
    // With point 2's dB cleared, despike at 3 has no valid lower neighbour and the 6 dB peak
    // stays.
    t.despike (3);
    EXPECT_EQ (t.points[3].db, 6.0f);
}
