#include <benchmark/benchmark.h>

#include "settings/SettingsScreen.h"

namespace
{
/** A settings file as the program writes it, with n further values of 1000 characters
    outside ASCII (each written as references).
*/
juce::MemoryBlock settingsWithValues (benchmark::IterationCount n)
{
    juce::StringPairArray values (false);
    values.addArray (quorlo::SettingsScreen::largestProgramValues());

    for (benchmark::IterationCount i = 0; i < n; ++i)
        values.set ("note" + juce::String ((int) i), juce::String::repeatedString (juce::String::charToString (0x3a9), 1000));

    return *quorlo::SettingsScreen::write (values);
}
} // namespace

/** Runs a look the start takes at a file of n such values, for every size asked for. */
template <typename Look>
void benchmarkStartLook (benchmark::State& state, Look look)
{
    const auto bytes = settingsWithValues (state.range (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (look (bytes.getData(), bytes.getSize()));

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes.getSize());
    state.counters["file bytes"] = (double) bytes.getSize();
}

// The start's look at the settings file: decoding, the gate, and the writes it checks for
// the quit; n values of 1000 characters outside ASCII (about 7 KB each once written).
static void BM_SettingsStartRead (benchmark::State& state)
{
    benchmarkStartLook (state, quorlo::SettingsScreen::read);
}

BENCHMARK (BM_SettingsStartRead)->Arg (0)->Arg (10)->Arg (140)->Unit (benchmark::kMillisecond);

// The start's second look: whether the file holds more than the program would write back of it.
static void BM_SettingsStartHoldsMore (benchmark::State& state)
{
    benchmarkStartLook (state, quorlo::SettingsScreen::holdsMoreThanItsValues);
}

BENCHMARK (BM_SettingsStartHoldsMore)->Arg (0)->Arg (10)->Arg (140)->Unit (benchmark::kMillisecond);

// What a start does: both looks from one decoding and one pass of the file through the gate.
static void BM_SettingsStartReadAll (benchmark::State& state)
{
    benchmarkStartLook (state, [] (const void* data, size_t numBytes)
    {
        return quorlo::SettingsScreen::readAll (data, numBytes).holdsMoreThanItsValues;
    });
}

BENCHMARK (BM_SettingsStartReadAll)->Arg (0)->Arg (10)->Arg (140)->Unit (benchmark::kMillisecond);
