#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"

#include <cmath>

using quorlo::PluginProcessor;
using namespace quorlo::test;

namespace
{
/** A prepared processor past its latency test, measuring at the given index. */
std::unique_ptr<PluginProcessor> evaluatingProcessor (int index, bool sweeping = true)
{
    auto p = std::make_unique<PluginProcessor>();
    p->setPlayConfigDetails (1, 1, 48000.0, 512);
    p->prepareToPlay (48000.0, 512);
    p->latencyTestPending = false;
    p->engineSweeping = sweeping;
    p->currentIndex = index;
    p->currentFrequency = p->liveTable.points[index].f;
    p->inputGainSmoother.setCurrentAndTargetValue (1.0f);   // past the gain ramp of the prepare
    return p;
}

float levelAtDecibels (float db) { return 0.1f * std::pow (10.0f, db / 20.0f); }

/** Stores points at 0.1 * 10^(db/20) from the given index on, as earlier sweeps would have. */
void storePoints (PluginProcessor& p, int first, std::initializer_list<float> dbs)
{
    int i = first;
    for (float db : dbs)
    {
        p.liveTable.setPoint (i, { p.liveTable.points[i].f, levelAtDecibels (db), 0.0f });
        ++i;
    }
}

/** Evaluates windows with the same reading until one is stored; returns how many it took. */
int windowsUntilStored (PluginProcessor& p, float level, int limit = 20)
{
    const int index = p.currentIndex.load();
    p.liveTable.lastIndex = -1;

    for (int windows = 1; windows <= limit; ++windows)
    {
        p.measuredLevel = level;
        p.evaluateWindow();
        if (p.liveTable.lastIndex == index)
            return windows;
    }
    return -1;
}
} // namespace

TEST (WindowEvaluation, FirstMeasurementNeedsASteadyAudibleLevel)
{
    struct Case { const char* name; float level; bool gainRamping; bool tooLow; };
    const Case cases[] = {
        { "0.005 is too low",              0.005f, false, true },
        { "NaN is too low",                std::numeric_limits<float>::quiet_NaN(), false, true },
        { "infinite is refused",           std::numeric_limits<float>::infinity(), false, true },
        { "0.1 while the gain ramps",      0.1f,   true,  true },
        { "0.01f is just below 0.01",      0.01f,  false, true },
        { "0.0101 with the gain at rest",  0.0101f, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = evaluatingProcessor (0);
        if (c.gainRamping)
            p->inputGainSmoother.setTargetValue (2.0f);

        p->measuredLevel = c.level;
        p->evaluateWindow();

        EXPECT_EQ (p->signalTooLow.load(), c.tooLow);
        EXPECT_EQ (p->liveTable.hasData(), ! c.tooLow);
        EXPECT_EQ (p->settleCounter.load(), -2 - p->settleBlocks);   // every window restarts settling
    }
}

TEST (WindowEvaluation, PendingLatencyTestStartsInsteadOfStoring)
{
    auto p = evaluatingProcessor (0);
    p->latencyTestPending = true;
    p->measuredLevel = 0.2f;
    p->evaluateWindow();

    EXPECT_TRUE (p->latencyTestRunning);
    EXPECT_FALSE (p->latencyTestPending);
    EXPECT_EQ (p->latencyThreshold, 0.2f);
    EXPECT_FALSE (p->liveTable.hasData());
    EXPECT_EQ (p->currentIndex.load(), 0);

    // Then the first window is stored at once with 0 dB and the sweep moves up.
    p->latencyTestRunning = false;
    EXPECT_EQ (windowsUntilStored (*p, 0.2f), 1);
    EXPECT_EQ (p->liveTable.points[0].db, 0.0f);
    EXPECT_EQ (p->currentIndex.load(), 1);
}

TEST (WindowEvaluation, RetriesAndAveragesTable)
{
    struct Case
    {
        const char* name;
        int index;               // points 0 and 1 hold 0 and 1 dB
        float readingDb;
        int windows;             // until the point is stored
        float storedDb;
    };

    // Index 2 is 42 Hz (tolerance 0.015 dB); index 90 is 317 Hz (0.033 dB), with
    // its two points below on a line of 1 dB per step.
    const Case cases[] = {
        { "on the line: stored at once",                   2,  2.0f,   1,  2.0f },
        { "0.02 dB off below 300 Hz: averaged",            2,  2.02f,  3,  2.02f },
        { "0.02 dB off from 300 Hz up: stored at once",   90,  2.02f,  1,  2.02f },
        { "0.5 dB off: three retries per accepted window", 2,  2.5f,  12,  2.5f },
        { "just above the lowest point: against 0 dB",     1,  0.01f,  1,  0.01f },
        { "just above the lowest point, 0.3 dB off",       1,  0.3f,   3,  0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = evaluatingProcessor (c.index);
        if (c.index == 90)
            storePoints (*p, 0, { 0.0f }), storePoints (*p, 88, { 0.0f, 1.0f });
        else if (c.index == 2)
            storePoints (*p, 0, { 0.0f, 1.0f });
        else
            storePoints (*p, 0, { 0.0f });

        EXPECT_EQ (windowsUntilStored (*p, levelAtDecibels (c.readingDb)), c.windows);
        EXPECT_NEAR (p->liveTable.points[c.index].db, c.storedDb, 1.0e-4f);
        EXPECT_EQ (p->retriesLeft, p->maxRetries);
        EXPECT_EQ (p->averageCount, 0);
        EXPECT_EQ (p->currentIndex.load(), c.index + 1);
    }
}

TEST (WindowEvaluation, RetryAllowanceSurvivesARestart)
{
    auto p = evaluatingProcessor (2);
    storePoints (*p, 0, { 0.0f, 1.0f });
    p->measuredLevel = levelAtDecibels (3.0f);
    p->evaluateWindow();
    p->evaluateWindow();
    EXPECT_EQ (p->retriesLeft, 1);

    p->restartRequested = true;
    p->restartIfRequested();
    EXPECT_EQ (p->retriesLeft, 1);
}

TEST (WindowEvaluation, SweepingOffMeasuresTheSamePointAgain)
{
    auto p = evaluatingProcessor (5, false);
    storePoints (*p, 0, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });

    for (float db : { 0.0f, 0.001f, -0.001f })
    {
        EXPECT_EQ (windowsUntilStored (*p, levelAtDecibels (db)), 1);
        EXPECT_EQ (p->currentIndex.load(), 5);
        EXPECT_EQ (p->liveTable.lastIndex, 5);
        EXPECT_NEAR (p->liveTable.points[5].db, db, 1.0e-4f);
    }
}

TEST (WindowEvaluation, StoringAPointSmoothsALoneSpikeTwoBelowIt)
{
    // The new point at index 6 is the outer neighbour that shows the 6 dB at index 4 to be a spike.
    auto p = evaluatingProcessor (6);
    storePoints (*p, 0, { 0.0f, 0.0f, 0.0f, 0.0f, 6.0f, 0.0f });
    const float spikeLevel = p->liveTable.points[4].rms;

    EXPECT_EQ (windowsUntilStored (*p, levelAtDecibels (0.0f)), 12);   // far off the line through the spike

    for (int i = 0; i <= 6; ++i)
        EXPECT_NEAR (p->liveTable.points[i].db, 0.0f, 1.0e-4f) << i;

    EXPECT_EQ (p->liveTable.points[4].rms, spikeLevel);   // only the curve is smoothed, not the reading
}

TEST (WindowEvaluation, TopOfTheRangeStartsTheFadeOut)
{
    auto p = evaluatingProcessor (239);
    storePoints (*p, 237, { 0.0f, 0.0f });
    EXPECT_EQ (windowsUntilStored (*p, levelAtDecibels (0.0f)), 1);

    EXPECT_EQ (p->sweepState, 1);
    EXPECT_EQ (p->currentIndex.load(), 239);
    EXPECT_EQ (p->envelope.getTargetValue(), 0.0f);
}

TEST (WindowEvaluation, NotANumberAboveTheReferenceEndsUnmeasured)
{
    auto p = evaluatingProcessor (3);
    storePoints (*p, 0, { 0.0f, 0.0f, 0.0f });
    // A NaN store leaves the last written index alone, so watch the sweep move on.
    int windows = 0;
    while (p->currentIndex.load() == 3 && windows < 20)
    {
        p->measuredLevel = std::numeric_limits<float>::quiet_NaN();
        p->evaluateWindow();
        ++windows;
    }

    EXPECT_EQ (windows, 12);
    EXPECT_TRUE (std::isnan (p->liveTable.points[3].rms));
    EXPECT_EQ (p->liveTable.firstMeasured, 0);
    EXPECT_EQ (p->liveTable.lastMeasured, 2);
}

TEST (WindowEvaluation, NewReferenceNeedsAnAudibleLevelToo)
{
    struct Case { const char* name; int index; float level; bool stored; };
    const Case cases[] = {
        { "silence at the lowest point",    5, 0.0f,   false },
        { "silence below the lowest point", 3, 0.0f,   false },
        { "0.005 below the lowest point",   3, 0.005f, false },
        { "NaN at the lowest point",        5, std::numeric_limits<float>::quiet_NaN(), false },
        { "0.02 below the lowest point",    3, 0.02f,  true },
        { "0.02 at the lowest point",       5, 0.02f,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = evaluatingProcessor (c.index);
        storePoints (*p, 5, { 0.0f, 1.0f, 2.0f });
        p->liveTable.lastIndex = -1;
        p->measuredLevel = c.level;
        p->evaluateWindow();

        EXPECT_EQ (p->signalTooLow.load(), ! c.stored);
        EXPECT_EQ (p->liveTable.lastIndex, c.stored ? c.index : -1);
        EXPECT_EQ (p->liveTable.firstMeasured, c.stored ? c.index : 5);
        for (int i = p->liveTable.firstMeasured; i <= p->liveTable.lastMeasured; ++i)
            EXPECT_FALSE (std::isinf (p->liveTable.points[i].db)) << i;
    }

    // A quiet reading above the reference is judged as usual, not refused.
    auto p = evaluatingProcessor (8);
    storePoints (*p, 5, { 0.0f, 0.0f, 0.0f });
    p->measuredLevel = 0.0f;
    p->evaluateWindow();
    EXPECT_FALSE (p->signalTooLow.load());
}
