#include <gtest/gtest.h>
#include "window/Plotter.h"
#include "PlotterTestTables.h"

#include <atomic>
#include <thread>

// The live table is written by another thread under its lock while the plot reads it:
// the plot must read it only under that lock (the ThreadSanitizer build checks this) and
// must draw whatever consistent state it finds.
TEST (PlotterConcurrency, PaintAndTimerReadTheLiveTableOnlyUnderItsLock)
{
    auto table = quorlo::test::unmeasuredSweepTable();
    juce::SpinLock lock;
    std::atomic<bool> stop { false };
    std::atomic<int> sweeps { 0 };

    quorlo::Plotter plotter;
    quorlo::CurveInfo live;
    live.colour = juce::Colour (0xffff0000);
    live.table = &table;
    live.tableLock = &lock;
    plotter.setCurve (quorlo::Plotter::liveCurveKey, live);
    plotter.setSize (900, 381);

    // Stores points as the engine does and, after every sweep, swaps in a rebuilt array.
    std::thread writer ([&]
    {
        while (! stop.load())
        {
            for (int i = 0; i < 270 && ! stop.load(); ++i)
            {
                const auto rms = (i % 17 == 16) ? 0.0f : 0.1f + 0.001f * (float) i;
                const juce::SpinLock::ScopedLockType hold (lock);
                table.setPoint (i, { table.points[i].f, rms, 0.0f });
                table.despike (i - 2);
            }

            auto rebuilt = quorlo::test::unmeasuredSweepTable().points;
            {
                const juce::SpinLock::ScopedLockType hold (lock);
                table.points.swapWith (rebuilt);
                table.lastIndex = -1;
                table.firstMeasured = ResponseTable::noFirstMeasured;
                table.lastMeasured = 0;
            }
            ++sweeps;
        }
    });

    juce::Image image (juce::Image::ARGB, 900, 381, true);

    for (int i = 0; i < 200 || sweeps.load() < 2; ++i)
    {
        juce::Graphics g (image);
        plotter.paint (g);
        plotter.timerCallback();
    }

    stop.store (true);
    writer.join();
    SUCCEED();
}
