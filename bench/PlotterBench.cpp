#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "window/Plotter.h"

#include <array>
#include <cmath>

namespace
{
    /** A full sweep table of 270 measured points with a resonance-like shape. */
    ResponseTable fullSweep (float peakHz, float offsetDb)
    {
        ResponseTable table;

        for (int i = 0; i < 270; ++i)
        {
            const auto f = (float) std::round (40.0 * std::pow (10.0, i / 100.0));
            const auto shape = 1.0f / (1.0f + std::pow (std::log10 (f / peakHz) * 4.0f, 2.0f));
            table.addPoint ({ f, 0.1f * std::pow (10.0f, (offsetDb + 12.0f * shape) / 20.0f), 0.0f });
        }

        return table;
    }

    /** A slot curve of numPoints measured points spread evenly on the log axis from 20 Hz
        to 20 kHz: the same resonance shape with a fine ripple, as a densely stepped
        measurement read from a plot file shows.
    */
    ResponseTable denseSweep (int numPoints, float peakHz, float offsetDb)
    {
        ResponseTable table;
        table.points.ensureStorageAllocated (numPoints);

        for (int i = 0; i < numPoints; ++i)
        {
            const auto f = (float) (20.0 * std::pow (1000.0, i / (double) (numPoints - 1)));
            const auto shape = 1.0f / (1.0f + std::pow (std::log10 (f / peakHz) * 4.0f, 2.0f));
            const auto ripple = 0.05f * std::sin ((float) i * 2.3f);
            table.points.add ({ f, 0.1f * std::pow (10.0f, (offsetDb + 12.0f * shape + ripple) / 20.0f), 0.0f });
        }

        table.firstMeasured = 0;
        table.lastMeasured = numPoints - 1;

        for (auto& p : table.points)
            p.db = ResponseTable::decibels (p.rms, table.points.getReference (0).rms);

        return table;
    }

    /** Enters four slot curves in the plot, one in each slot colour. */
    void addSlots (quorlo::Plotter& plotter, std::array<ResponseTable, 4>& slots)
    {
        const juce::uint32 slotColours[] { 0xff00ff00, 0xff00ffff, 0xffffff00, 0xffff00ff };

        for (size_t i = 0; i < slots.size(); ++i)
        {
            quorlo::CurveInfo info;
            info.colour = juce::Colour (slotColours[i]);
            info.minFrequency = slots[i].points.getFirst().f;
            info.maxFrequency = slots[i].points.getLast().f;
            info.table = &slots[i];
            plotter.setCurve (juce::String ("slot-") + juce::String ((int) i), info);
        }
    }
}

// One paint of the plot at 1200 x 800 with the live curve (under its lock) and four full
// slot curves, 270 points each.
static void BM_PlotterPaintLiveAndFourSlots (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI juceInit;

    auto live = fullSweep (5000.0f, 0.0f);
    live.lastIndex = 269;
    juce::SpinLock lock;
    std::array<ResponseTable, 4> slots { fullSweep (3000.0f, -3.0f), fullSweep (4000.0f, -1.0f),
                                         fullSweep (6000.0f, 1.0f), fullSweep (8000.0f, 3.0f) };

    quorlo::Plotter plotter;
    plotter.setSize (1200, 800);
    addSlots (plotter, slots);

    quorlo::CurveInfo liveInfo;
    liveInfo.name = "DUT";
    liveInfo.colour = juce::Colour (0xffff0000);
    liveInfo.minFrequency = 40.0f;
    liveInfo.maxFrequency = 19591.0f;
    liveInfo.table = &live;
    liveInfo.tableLock = &lock;
    plotter.setCurve (quorlo::Plotter::liveCurveKey, liveInfo);

    juce::Image image (juce::Image::ARGB, 1200, 800, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        plotter.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PlotterPaintLiveAndFourSlots)->Unit (benchmark::kMillisecond);

// One paint at 1200 x 800 of four slot curves of 270 points (a sweep as the engine makes it)
// or of 10 000 points (the most a plot file holds), side by side: the dense curves must
// paint in about the time of the sparse ones.
static void BM_PlotterPaintFourSlots (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI juceInit;

    const auto numPoints = (int) state.range (0);
    const float peaks[] { 3000.0f, 4000.0f, 6000.0f, 8000.0f };
    const float offsets[] { -3.0f, -1.0f, 1.0f, 3.0f };
    std::array<ResponseTable, 4> slots;

    for (size_t i = 0; i < slots.size(); ++i)
        slots[i] = numPoints == 270 ? fullSweep (peaks[i], offsets[i]) : denseSweep (numPoints, peaks[i], offsets[i]);

    quorlo::Plotter plotter;
    plotter.setSize (1200, 800);
    addSlots (plotter, slots);

    juce::Image image (juce::Image::ARGB, 1200, 800, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        plotter.paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_PlotterPaintFourSlots)->Arg (270)->Arg (10000)->Unit (benchmark::kMillisecond);
