#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "support/Loopback.h"

#include <cmath>
#include <functional>

using quorlo::PluginProcessor;
using namespace quorlo::test;

namespace
{
/** Runs a whole latency test step by step at 44100 Hz with 512-sample blocks
    (35 blocks per phase). levelAt (phase, block) gives the input peak of each
    block, phases counted from 0 (silent), blocks from 1. A test that saw no
    onset is due again.
*/
void runLatencyTest (PluginProcessor& p, const std::function<float (int, int)>& levelAt, bool onsetSeen)
{
    p.prepareToPlay (44100.0, 512);
    p.startLatencyTest (0.1f);

    for (int phase = 0; phase < 7; ++phase)
    {
        for (int block = 1; block <= p.latencyPhaseBlocks; ++block)
        {
            ASSERT_TRUE (p.latencyTestRunning);
            ASSERT_EQ (p.latencySilentPhase, phase % 2 == 0);
            p.measuredLevel = levelAt (phase, block);
            p.latencyTestStep();
        }
    }

    EXPECT_FALSE (p.latencyTestRunning);
    EXPECT_EQ (p.latencyTestPending, ! onsetSeen);
    EXPECT_EQ (p.toneDoesNotComeBack.load(), ! onsetSeen);
}

/** A level that crosses the threshold from the given block of each sounding phase on (0: never). */
std::function<float (int, int)> onsetsAfter (int first, int second, int third)
{
    return [=] (int phase, int block)
    {
        const int onset[] = { 0, first, 0, second, 0, third, 0 };
        return onset[phase] > 0 && block >= onset[phase] ? 0.2f : 0.0f;
    };
}
} // namespace

TEST (LatencyTest, SettlingTimeFromOnsets)
{
    // With no onset the settling time falls back to a quarter second, and the test is due again.
    constexpr int quarterSecond = 22;
    struct Case { const char* name; std::function<float (int, int)> level; float meanDelay; int settleBlocks; };
    const Case cases[] = {
        { "onsets after 2, 2 and 3 blocks", onsetsAfter (2, 2, 3), 7.0f / 3.0f, 3 },
        { "one onset only, after 4 blocks", onsetsAfter (0, 4, 0), 4.0f, 4 },
        { "every onset in the first block", onsetsAfter (1, 1, 1), 1.0f, 1 },
        { "no onset: 0.25 s of blocks",     onsetsAfter (0, 0, 0), (float) (44100.0 * 0.25 / 512.0), quarterSecond },
        { "onset in the last block counts", onsetsAfter (35, 0, 0), 35.0f, 35 },
        { "loud silent phases are not counted",
          [] (int phase, int block) { return phase % 2 == 0 ? (block < 35 ? 0.5f : 0.0f) : (block >= 3 ? 0.2f : 0.0f); }, 3.0f, 3 },
        { "a second crossing in a phase is not counted",
          [] (int phase, int block) { return phase % 2 == 1 && (block == 2 || block == 9) ? 0.2f : 0.0f; }, 2.0f, 2 },
        { "a level equal to the threshold is no onset",
          [] (int phase, int) { return phase % 2 == 1 ? 0.1f : 0.0f; }, (float) (44100.0 * 0.25 / 512.0), quarterSecond },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        runLatencyTest (p, c.level, c.settleBlocks != quarterSecond);
        EXPECT_NEAR (p.latencyMeanDelay, c.meanDelay, 1.0e-5f);
        EXPECT_EQ (p.settleBlocks, c.settleBlocks);
        EXPECT_EQ (p.settleCounter.load(), -2 - c.settleBlocks);
    }
}

TEST (LatencyTest, LoopbackDelayBecomesTheSettlingTime)
{
    for (int k : { 1, 4 })
    {
        SCOPED_TRACE (k);
        PluginProcessor p;
        Loopback loop (p, 48000.0, 512, k, [] (float x) { return 0.5f * x; });
        loop.prepare();
        switchOn (p);

        ASSERT_GT (loop.runUntil ([&] { return p.latencyTestRunning; }, 2000), 0);
        EXPECT_FALSE (copyLiveTable (p).hasData());   // the window that started the test is not stored

        // Silent phases are silent, whatever else is going on.
        int steps = 0;
        while (p.latencyTestRunning && steps++ < 1000)
        {
            const bool silent = p.latencySilentPhase;
            const auto& out = loop.runBlock();
            if (silent && p.latencySilentPhase && p.latencyTestRunning)
                for (float s : out)
                    ASSERT_EQ (s, 0.0f);
        }

        EXPECT_EQ (steps, 7 * p.latencyPhaseBlocks);
        EXPECT_EQ (p.settleBlocks, k);
        EXPECT_EQ (p.latencyOnsetCount, 3);

        // Then the first window is stored at once with 0 dB and the sweep moves on.
        ASSERT_GT (loop.runUntil ([&] { return p.liveTable.hasData(); }, 2000), 0);
        EXPECT_EQ (p.liveTable.points[0].db, 0.0f);
        EXPECT_EQ (p.currentIndex.load(), 1);
    }
}

TEST (LatencyTest, NoReturnFallsBackToAQuarterSecond)
{
    PluginProcessor p;
    Loopback loop (p, 44100.0, 512, 1, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);
    ASSERT_GT (loop.runUntil ([&] { return p.latencyTestRunning; }, 2000), 0);

    loop.setFilter ([] (float) { return 0.0f; });
    ASSERT_GT (loop.runUntil ([&] { return ! p.latencyTestRunning; }, 1000), 0);
    EXPECT_EQ (p.latencyOnsetCount, 0);
    EXPECT_EQ (p.settleBlocks, 22);
}

TEST (LatencyTest, PausesWhileTheGeneratorIsOffAndResumes)
{
    PluginProcessor p;
    Loopback loop (p, 44100.0, 512, 2, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);
    ASSERT_GT (loop.runUntil ([&] { return p.latencyTestRunning; }, 2000), 0);
    loop.runBlocks (50);   // into the first sounding phase

    const int phasesLeft = p.latencyPhasesLeft;
    const int blocksLeft = p.latencyBlocksLeft;
    p.generatorOnFlag = false;
    loop.runBlocks (60);
    EXPECT_EQ (p.latencyPhasesLeft, phasesLeft);
    EXPECT_EQ (p.latencyBlocksLeft, blocksLeft);
    EXPECT_TRUE (p.latencyTestRunning);

    p.generatorOnFlag = true;
    ASSERT_GT (loop.runUntil ([&] { return ! p.latencyTestRunning; }, 1000), 0);
    EXPECT_EQ (p.settleBlocks, 2);

    // A new prepare makes it due again.
    loop.prepare();
    EXPECT_TRUE (p.latencyTestPending);
    EXPECT_EQ (p.settleBlocks, 22);
}
