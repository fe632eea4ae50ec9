#include <benchmark/benchmark.h>

#include "host/PluginHolder.h"
#include "support/AllocationCounter.h"

#include <vector>

namespace
{

/** An inner callback that only touches what it is given. */
struct SumCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override
    {
        if (numIns > 0 && numOuts > 0)
            out[0][numSamples - 1] = in[0][0];
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

/** One device block of 4096 samples cut by the block-size limiter into chunks of 256:
    time per block, and heap allocations per block (must be 0).
*/
void BM_BlockSizeLimiter (benchmark::State& state)
{
    SumCallback inner;
    quorlo::PluginHolder::CallbackMaxSizeEnforcer limiter (inner);
    limiter.prepare (256, 2, 2);

    std::vector<float> a (4096), b (4096), c (4096), d (4096);
    const float* ins[] = { a.data(), b.data() };
    float* outs[] = { c.data(), d.data() };

    quorlo::test::ScopedAllocationCount allocations;

    for (auto _ : state)
    {
        limiter.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 4096, {});
        benchmark::ClobberMemory();
    }

    state.counters["allocations/block"] = benchmark::Counter ((double) allocations.allocations() / (double) state.iterations());
}

BENCHMARK (BM_BlockSizeLimiter);

} // namespace
