#include <benchmark/benchmark.h>

#include "engine/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <chrono>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** One block of a half-gain loopback: the last output comes back as the input. */
void runLoopbackBlock (quorlo::PluginProcessor& p, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.applyGain (0.5f);
    p.processBlock (buffer, midi);
}

/** processBlock in the middle of a running sweep: cost per block as a share of the
    block's real-time budget, and heap allocations per block. With reports, the host
    hands the engine a dropout count and a latency before every block, as a device that
    counts its dropouts does; the count changes every 500 blocks.
*/
void processBlockDuringSweep (benchmark::State& state, bool withDeviceReports)
{
    juce::ScopedJuceInitialiser_GUI juce;
    quorlo::PluginProcessor p;
    p.setPlayConfigDetails (1, 1, sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    p.generatorOnFlag = true;
    p.sweepingFlag = true;

    juce::AudioBuffer<float> buffer (1, blockSize);
    juce::MidiBuffer midi;
    buffer.clear();

    // Past the fade-in, the first window and the latency test, into the sweep.
    int dropouts = 0;
    int block = 0;
    const auto runBlock = [&]
    {
        if (withDeviceReports)
            p.reportDeviceState (++block % 500 == 0 ? ++dropouts : dropouts, 1024);

        runLoopbackBlock (p, buffer, midi);
    };

    for (int i = 0; i < 20000 && p.liveTable.lastMeasured < 20; ++i)
        runBlock();

    if (p.liveTable.lastMeasured < 20)
        state.SkipWithError ("the sweep did not start");

    std::size_t allocations = 0;
    const auto start = std::chrono::steady_clock::now();

    for (auto _ : state)
    {
        quorlo::test::ScopedAllocationCount count;
        runBlock();
        allocations += count.allocations();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double blocks = (double) state.iterations();
    const double budgetSeconds = blocks * blockSize / sampleRate;

    state.counters["budget_percent"] = 100.0 * elapsed.count() / budgetSeconds;
    state.counters["allocs_per_block"] = (double) allocations / blocks;
    state.counters["points_measured"] = (double) (p.liveTable.lastMeasured + 1);
}
} // namespace

BENCHMARK_CAPTURE (processBlockDuringSweep, asToday, false)->Iterations (20000)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockDuringSweep, withDeviceReports, true)->Iterations (20000)->Unit (benchmark::kMicrosecond);
