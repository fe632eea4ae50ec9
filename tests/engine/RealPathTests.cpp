#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "support/Biquad.h"
#include "support/Loopback.h"

#include <algorithm>
#include <cmath>

using quorlo::PluginProcessor;
using namespace quorlo::test;

// What real audio paths do to a measurement: dropouts, long round trips, sample rates
// below twice the top of the range, and a compensation that runs into full scale.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** A loopback whose device reports a dropout count and a latency before every block, as
    the host does, and whose return can lose a block, as a dropout does.
*/
struct ReportingLoop
{
    ReportingLoop (PluginProcessor& processor, Loopback::Filter inner, double sampleRate = rate)
        : p (processor),
          loop (p, sampleRate, blockSize, 1, [this, f = std::move (inner)] (float x)
          {
              // What the device lost never reaches the device under test: it sees a gap.
              const float sent = lostSamples > 0 ? (--lostSamples, 0.0f) : x;
              return f ? f (sent) : sent;
          })
    {
    }

    void prepare() { loop.prepare(); }

    void runBlock()
    {
        p.reportDeviceState (dropouts, latency);
        loop.runBlock();
    }

    int runUntil (const std::function<bool()>& done, int maxBlocks)
    {
        for (int i = 1; i <= maxBlocks; ++i)
        {
            runBlock();
            if (done())
                return i;
        }
        return -1;
    }

    void runBlocks (int count)
    {
        for (int i = 0; i < count; ++i)
            runBlock();
    }

    /** The output of the next block never comes back: the block after it reads silence. */
    void loseNextReturn() { lostSamples = blockSize; }

    PluginProcessor& p;
    int lostSamples = 0;
    int dropouts = 0;
    int latency = -1;
    Loopback loop;
};

float halfGain (float x) { return 0.5f * x; }

/** The largest distance in dB of the measured points from the filter's own response,
    both relative to the lowest measured point.
*/
double worstError (const ResponseTable& table, const Biquad& filter)
{
    if (! table.hasData())
        return 1.0e9;

    const double reference = filter.magnitudeAt (table.points[table.firstMeasured].f);
    double worst = 0.0;

    for (int i = table.firstMeasured; i <= table.lastMeasured; ++i)
    {
        const auto& pt = table.points[i];
        if (! std::isnan (pt.rms))
            worst = std::max (worst, std::abs (pt.db - 20.0 * std::log10 (filter.magnitudeAt (pt.f) / reference)));
    }

    return worst;
}

int measuredPoints (const ResponseTable& table)
{
    int count = 0;
    for (const auto& pt : table.points)
        count += std::isnan (pt.rms) ? 0 : 1;
    return count;
}
} // namespace

TEST (Dropouts, AWindowHitByADropoutIsMeasuredAgain)
{
    // The return loses one block of a window. The device's count may tell of it in the block
    // that reads the silence, or a block later, when that block already completed the window.
    struct Case { const char* name; float low, high; int offset; bool inTheLastBlock; int reportDelay; };
    const Case cases[] = {
        { "the reference point",                        40.0f,   10000.0f, 0, false, 0 },
        { "a point mid-sweep",                          1000.0f, 2000.0f,  3, false, 0 },
        { "mid-sweep, reported a block late",           1000.0f, 2000.0f,  3, false, 1 },
        { "the window's last block, reported late",     1000.0f, 2000.0f,  3, true,  1 },
        { "the reference's last block, reported late",  40.0f,   10000.0f, 0, true,  1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        ReportingLoop run (p, halfGain);
        setParameter (p, "swipeLowFrequency", c.low);
        setParameter (p, "swipeHighFrequency", c.high);
        run.prepare();
        switchOn (p);

        const int target = p.getFirstIndex() + c.offset;
        const float clean = 0.25f * 0.5f / std::sqrt (2.0f);

        // Up to the block before the one whose return is lost.
        const auto beforeTheLoss = [&]
        {
            const auto samples = (int) p.windowSamples;
            const int length = p.getWindowLength();
            const bool measuringTarget = p.currentIndex.load() == target && ! p.latencyTestRunning
                                         && ! p.latencyTestPending && samples > 0;
            return measuringTarget && (c.inTheLastBlock ? samples + 2 * blockSize >= length && samples + blockSize < length
                                                        : samples + 4 * blockSize < length);
        };
        ASSERT_GT (run.runUntil (beforeTheLoss, 20000), 0);
        ASSERT_NE (p.liveTable.lastIndex, target);   // not yet stored

        run.loseNextReturn();
        run.runBlock();                 // its output is lost on the way back
        for (int i = 0; i < c.reportDelay; ++i)
            run.runBlock();             // the silence comes in
        ++run.dropouts;

        int fewestRetriesLeft = p.retriesLeft;
        ASSERT_GT (run.runUntil ([&]
        {
            fewestRetriesLeft = std::min (fewestRetriesLeft, p.retriesLeft);
            return p.liveTable.lastIndex == target;
        }, 5000), 0);

        EXPECT_NEAR (p.liveTable.points[target].rms, clean, clean * 5.0e-4f);
        EXPECT_EQ (fewestRetriesLeft, p.maxRetries);   // the lost window used up no retry
    }
}

TEST (Dropouts, RepeatedDropoutsThroughAResonantFilter)
{
    // A block lost every 173 blocks (more than the longest window between them), told at
    // once or a block late by turns: the sweep still ends, and every point reads as it does
    // without dropouts (within 0.002 dB here; 0.04 dB off when the lost blocks reach it).
    Biquad filter (4000.0, 3.0, rate);
    PluginProcessor p;
    ReportingLoop run (p, [&filter] (float x) { return filter.process (x); });
    run.prepare();
    switchOn (p);

    int block = 0;
    int reportIn = -1;
    const auto sweepEnded = [&]
    {
        ++block;
        if (reportIn > 0 && --reportIn == 0)
            ++run.dropouts;
        if (block % 173 == 0)
        {
            run.loseNextReturn();                  // block + 2 reads the silence
            reportIn = (block / 173) % 2 + 1;      // told in block + 2 or block + 3
        }
        return p.sweepState == 1;
    };

    ASSERT_GT (run.runUntil (sweepEnded, 60000), 0);
    const auto table = copyLiveTable (p);
    EXPECT_GT (run.dropouts, 20);
    EXPECT_EQ (table.firstMeasured, 0);
    EXPECT_EQ (measuredPoints (table), 240);
    EXPECT_LT (worstError (table, filter), 0.01);
}

TEST (Dropouts, APointThatNeverGetsACleanWindowIsLeftUnmeasured)
{
    // A dropout every 30 blocks, and windows of 141 blocks at 40 to 45 Hz: the latency test
    // runs on after its restarts, no point is measured, and the sweep still ends.
    PluginProcessor p;
    ReportingLoop run (p, halfGain);
    setParameter (p, "swipeHighFrequency", 45.0f);
    run.prepare();
    switchOn (p);

    int block = 0;
    ASSERT_GT (run.runUntil ([&]
    {
        if (++block % 30 == 0)
            ++run.dropouts;
        return p.sweepState == 1;
    }, 20000), 0);
    EXPECT_FALSE (copyLiveTable (p).hasData());
    EXPECT_FALSE (p.latencyTestRunning);

    // Back at the bottom, dropouts while the generator is off count against no point.
    ASSERT_GT (run.runUntil ([&] { return p.sweepState == 0; }, 2000), 0);
    p.generatorOnFlag = false;
    run.runBlocks (30);
    for (int i = 0; i < 20; ++i)
    {
        ++run.dropouts;
        run.runBlock();
    }
    p.generatorOnFlag = true;

    // Once the dropouts stop, the next sweep measures every point.
    ASSERT_GT (run.runUntil ([&] { return p.sweepState == 1; }, 20000), 0);
    EXPECT_EQ (measuredPoints (copyLiveTable (p)), 6);
}

TEST (Dropouts, DevicesWithoutACountAreMeasuredAsBefore)
{
    // -1 throughout: no report is taken as a dropout and no window waits for one.
    PluginProcessor p;
    ReportingLoop run (p, halfGain);
    run.dropouts = -1;
    setParameter (p, "swipeLowFrequency", 1000.0f);
    setParameter (p, "swipeHighFrequency", 1100.0f);
    run.prepare();
    switchOn (p);

    ASSERT_GT (run.runUntil ([&] { return p.sweepState == 1; }, 5000), 0);
    EXPECT_EQ (p.windowGraceLeft, 0);
    EXPECT_FALSE (p.latencyTestPending);
}

TEST (LongRoundTrip, PhasesGrowUntilTheToneComesBackWithinOne)
{
    // A resonant low-pass behind a delay: a reading taken before the new point has come
    // back shows the point below it, several tenths of a dB off on this slope.
    struct Case { const char* name; double seconds; bool comesBack; int phaseFactor; };
    const Case cases[] = {
        { "0.5 s",  0.5, true,  2 },
        { "2 s",    2.0, true,  8 },
        { "5 s: not even within the longest phase", 5.0, false, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Biquad filter (4000.0, 3.0, rate);
        DelayLine line ((int) (c.seconds * rate), [&filter] (float x) { return filter.process (x); });
        line.setDelay ((int) (c.seconds * rate));
        PluginProcessor p;
        ReportingLoop run (p, [&line] (float x) { return line (x); });
        run.dropouts = -1;
        setParameter (p, "swipeLowFrequency", 3000.0f);
        setParameter (p, "swipeHighFrequency", 4500.0f);
        run.prepare();
        switchOn (p);
        const int basePhase = p.latencyPhaseBlocks;

        const int blocks = run.runUntil ([&] { return p.sweepState == 1; }, 15000);
        const auto table = copyLiveTable (p);

        if (c.comesBack)
        {
            ASSERT_GT (blocks, 0);
            EXPECT_EQ (p.latencyPhaseBlocks, c.phaseFactor * basePhase);
            EXPECT_NEAR (p.settleBlocks, (c.seconds * rate + blockSize) / blockSize, 1.5);   // the loop adds a block
            EXPECT_EQ (measuredPoints (table), p.getLastIndex() - p.getFirstIndex() + 1);
            EXPECT_LT (worstError (table, filter), 0.05);
            EXPECT_FALSE (p.getWarnings().toneDoesNotComeBack);
        }
        else
        {
            EXPECT_EQ (blocks, -1);
            EXPECT_FALSE (table.hasData());
            EXPECT_TRUE (p.getWarnings().toneDoesNotComeBack);
        }
    }
}

TEST (LongRoundTrip, ALatencyGrowingMidSweepIsMeasuredAgain)
{
    // The path grows from no delay to 3000 samples, and the device says so or only drops
    // out: soon after the latency test, well into the sweep, or in the middle of the test.
    struct Case { const char* name; bool reportsLatency; std::function<bool (PluginProcessor&)> when; };
    const auto at = [] (float hz) { return [hz] (PluginProcessor& p) { return p.liveTable.points[p.currentIndex.load()].f >= hz; }; };
    const Case cases[] = {
        { "a new latency just after the test", true,  at (250.0f) },
        { "a dropout at 2 kHz",                false, at (2000.0f) },
        { "a dropout during the test",         false, [] (PluginProcessor& p) { return p.latencyTestRunning && p.latencyPhasesLeft == 4; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Biquad filter (4000.0, 3.0, rate);
        DelayLine line (3000, [&filter] (float x) { return filter.process (x); });
        PluginProcessor p;
        ReportingLoop run (p, [&line] (float x) { return line (x); });
        run.latency = c.reportsLatency ? 1024 : -1;
        setParameter (p, "swipeLowFrequency", 200.0f);
        setParameter (p, "swipeHighFrequency", 8000.0f);
        run.prepare();
        switchOn (p);

        ASSERT_GT (run.runUntil ([&] { return c.when (p); }, 20000), 0);
        const int settleBefore = 1;   // the loop's own block
        line.setDelay (3000);
        if (c.reportsLatency)
            run.latency += 3000;
        else
            ++run.dropouts;

        ASSERT_GT (run.runUntil ([&] { return p.sweepState == 1; }, 20000), 0);
        EXPECT_GE (p.settleBlocks, settleBefore + 3000 / blockSize);
        EXPECT_LT (worstError (copyLiveTable (p), filter), 0.05);
    }
}

TEST (HalfTheSampleRate, NothingAtOrAboveItIsMeasured)
{
    struct Case { double rate; int topIndex; float topFrequency; };
    for (const auto& c : { Case { 22050.0, 244, 11017.0f }, Case { 32000.0, 260, 15924.0f } })
    {
        SCOPED_TRACE (c.rate);
        PluginProcessor p;
        ReportingLoop run (p, halfGain, c.rate);
        setParameter (p, "swipeHighFrequency", 20000.0f);
        run.prepare();
        switchOn (p);

        float highestTone = 0.0f;
        ASSERT_GT (run.runUntil ([&]
        {
            highestTone = std::max (highestTone, p.currentFrequency.load());
            return p.sweepState == 1;
        }, 40000), 0);

        const auto table = copyLiveTable (p);
        EXPECT_EQ (table.lastMeasured, c.topIndex);
        EXPECT_EQ (measuredPoints (table), c.topIndex + 1);
        EXPECT_EQ (highestTone, c.topFrequency);
        EXPECT_LT (highestTone, c.rate / 2.0);
        EXPECT_EQ (p.getWarnings().sampleRateLimit, c.topFrequency);

        // Nor does a range raised past it mid-sweep move the tone there.
        p.restartRequested = true;
        run.runBlocks (50);
        setParameter (p, "swipeLowFrequency", 15000.0f);
        run.runBlocks (50);
        EXPECT_LT (p.currentFrequency.load(), c.rate / 2.0);
        setParameter (p, "swipeLowFrequency", 40.0f);

        // The top of the range within reach: nothing to say.
        setParameter (p, "swipeHighFrequency", 10000.0f);
        EXPECT_EQ (p.getWarnings().sampleRateLimit, 0.0f);

        // A higher rate measures the full range again.
        setParameter (p, "swipeHighFrequency", 20000.0f);
        p.setPlayConfigDetails (1, 1, 48000.0, blockSize);
        p.prepareToPlay (48000.0, blockSize);
        EXPECT_EQ (p.getWarnings().sampleRateLimit, 0.0f);
        EXPECT_EQ (p.getLastIndex(), 269);
    }
}

TEST (CappedTone, PointsPastFullScaleStayOutOfTheCurve)
{
    // A coil of 5 ohms and 1 mH at volume 0.25: from about 3.7 kHz over the 500 Hz reference
    // the compensation asks for more than full scale.
    PluginProcessor p;
    ReportingLoop run (p, halfGain);
    setParameter (p, "fluxetR", 5.0f);
    setParameter (p, "fluxetL", 1.0f);
    setParameter (p, "fluxetLoad", 1.0f);
    setParameter (p, "swipeLowFrequency", 500.0f);
    setParameter (p, "swipeHighFrequency", 6000.0f);
    run.prepare();
    switchOn (p);

    bool warned = false;
    ASSERT_GT (run.runUntil ([&]
    {
        warned = warned || p.getWarnings().toneCapped;
        return p.sweepState == 1;
    }, 20000), 0);
    EXPECT_TRUE (warned);

    auto table = copyLiveTable (p);
    const float reference = table.points[table.firstMeasured].f;
    int capped = 0;

    for (int i = p.getFirstIndex(); i <= p.getLastIndex(); ++i)
    {
        const auto& pt = table.points[i];
        const float wanted = 0.25f * PluginProcessor::fluxetLoadFactor (pt.f, reference, 5.0f, 1.0f);

        if (wanted > 1.0f)
        {
            ++capped;
            EXPECT_TRUE (std::isnan (pt.rms)) << pt.f << " Hz";
        }
        else
        {
            EXPECT_NEAR (pt.db, 20.0f * std::log10 (wanted / 0.25f), 0.02f) << pt.f << " Hz";
        }
    }
    EXPECT_GT (capped, 10);

    // Lowered, the volume leaves room for the whole range, and the warning goes.
    setParameter (p, "outputLevel", 0.05f);
    p.resetTableRequested = true;
    ASSERT_GT (run.runUntil ([&] { return p.sweepState == 0 && p.liveTable.lastMeasured > 0; }, 2000), 0);
    ASSERT_GT (run.runUntil ([&] { return p.sweepState == 1; }, 20000), 0);
    EXPECT_FALSE (p.getWarnings().toneCapped);
    table = copyLiveTable (p);
    EXPECT_EQ (measuredPoints (table), p.getLastIndex() - p.getFirstIndex() + 1);
}
