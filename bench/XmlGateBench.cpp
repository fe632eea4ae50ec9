#include <benchmark/benchmark.h>

#include "guard/XmlGate.h"

namespace
{
/** A root whose one attribute holds the given number of references. */
juce::String valueOfReferences (benchmark::IterationCount numReferences)
{
    juce::MemoryOutputStream out;
    out << "<r a=\"";

    for (benchmark::IterationCount i = 0; i < numReferences; ++i)
        out << "x&gt;";

    out << "\"/>";
    return out.toUTF8();
}
} // namespace

// A value of n references, through the gate with the plot-file limits.
static void BM_XmlGateParseValueOfReferences (benchmark::State& state)
{
    const auto text = valueOfReferences (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (quorlo::XmlGate::parse (text, quorlo::XmlGate::forPlotFiles()));

    state.SetComplexityN (state.range (0));
}

BENCHMARK (BM_XmlGateParseValueOfReferences)->RangeMultiplier (4)->Range (1 << 11, 1 << 19)->Complexity()
    ->Unit (benchmark::kMillisecond);

// The same text given to JUCE's parser directly, for comparison.
static void BM_JuceParseValueOfReferences (benchmark::State& state)
{
    const auto text = valueOfReferences (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));

    state.SetComplexityN (state.range (0));
}

BENCHMARK (BM_JuceParseValueOfReferences)->RangeMultiplier (4)->Range (1 << 11, 1 << 17)->Complexity()
    ->Unit (benchmark::kMillisecond);
