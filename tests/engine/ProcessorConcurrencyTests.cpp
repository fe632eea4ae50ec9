/*
 * Runs the processor's audio engine on one thread while the test thread acts like the editor
 * window. The window side reads the live response table, meters and flags and changes parameters
 * and request flags. A loopback halves the output and feeds it back as input. `expectConsistent`
 * checks that each copied table is internally whole. The atomics hand off between threads, so the
 * engine keeps running until the window's script ends and a point has been stored after that.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "support/Loopback.h"

#include <atomic>
#include <cmath>
#include <thread>

using quorlo::PluginProcessor;
using namespace quorlo::test;

namespace
{
/** Checks what a reader of the live curve relies on: whole points, and indices that
    describe the points they came with.
*/
void expectConsistent (const ResponseTable& t, const juce::Array<ResponsePoint>& frequencies)
{
    // An empty table means nothing has been measured yet, which is a valid state to read.
    if (t.points.isEmpty())
        return;

    ASSERT_EQ (t.points.size(), frequencies.size());

    for (int i = 0; i < t.points.size(); ++i)
    {
        const auto& p = t.points.getReference (i);
        ASSERT_EQ (p.f, frequencies.getReference (i).f) << i;
        // `rms` and `db` must be NaN together, so a reader never sees half-written points.
        ASSERT_EQ (std::isnan (p.rms), std::isnan (p.db)) << i;

        if (! std::isnan (p.rms))
        {
            ASSERT_TRUE (t.hasData()) << i;
            ASSERT_GE (i, t.firstMeasured);
            ASSERT_LE (i, t.lastMeasured);
        }
    }

    if (t.hasData())
        ASSERT_EQ (t.points.getReference (t.firstMeasured).db, 0.0f);
}
} // namespace

TEST (ProcessorConcurrency, WindowThreadReadsAndDrivesWhileTheEngineRuns)
{
    PluginProcessor p;
    setParameter (p, "swipeLowFrequency", 2000.0f);
    setParameter (p, "swipeHighFrequency", 4000.0f);

    Loopback loop (p, 48000.0, 256, 1, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);

    juce::Array<ResponsePoint> frequencies;
    PluginProcessor::fillFrequencyTable (frequencies, 100);

    std::atomic<bool> scriptDone { false };
    std::atomic<bool> audioDone { false };
    std::atomic<bool> storedAPoint { false };

    // The engine runs until the window thread has finished its script and a point
    // has been stored since, so the outcome does not depend on the interleaving.
    std::thread audio ([&]
    {
        // The 200000-block cap bounds the audio thread if no point is ever stored, and the test
        // then fails on `storedAPoint`.
        for (int block = 0; block < 200000; ++block)
        {
            loop.runBlock();

            if (scriptDone.load() && p.liveTable.hasData())
            {
                storedAPoint = true;
                break;
            }
        }
        audioDone = true;
    });

    auto readLikeTheWindow = [&]
    {
        expectConsistent (copyLiveTable (p), frequencies);
        (void) p.signalTooLow.load();
        (void) p.noInputChannel.load();
        (void) p.currentFrequency.load();
        (void) p.inputLevelSource.getRMSLevel (0);
        (void) p.outputLevelSource.getMaxLevel (0);
    };

    // What the window's controls and buttons do meanwhile.
    for (int i = 0; i < 4000; ++i)
    {
        readLikeTheWindow();
        // The script repeats in cycles of 400 iterations. On odd cycles (400–799, 1200–1599, …)
        // the slope switch and output level are set to their alternate values, and on even cycles
        // they return to their defaults.
        const bool odd = (i / 400) % 2 == 1;

        switch (i % 400)
        {
            case 50:  setParameter (p, "swipeHighFrequency", 3000.0f); break;
            case 100: setParameter (p, "swipeLowFrequency", 2500.0f); break;
            case 150: setParameter (p, "swipeLowFrequency", 2000.0f); break;
            case 200: setParameter (p, "swipeHighFrequency", 4000.0f); break;
            case 250: p.restartRequested = true; break;
            case 300: setParameter (p, "6dbOctave", odd ? 1.0f : 0.0f); break;
            case 320: setParameter (p, "outputLevel", odd ? 0.3f : 0.25f); break;
            // Fires only at i = 350, 1550, 2750 and 3950, so table resets are rarer than restarts.
            case 350: if (i % 1200 == 350) p.resetTableRequested = true; break;
            default: break;
        }
    }

    scriptDone = true;

    // The window keeps reading until the engine stops, so reads still overlap with the final
    // stores.
    while (! audioDone.load())
        readLikeTheWindow();

    audio.join();

    EXPECT_TRUE (storedAPoint.load());
    expectConsistent (copyLiveTable (p), frequencies);
}
