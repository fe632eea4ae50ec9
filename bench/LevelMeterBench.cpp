#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "level_meter/LevelMeter.h"
#include "level_meter/LevelMeterLookAndFeel.h"
#include "support/AllocationCounter.h"

namespace
{

/** One paint of the editor's meter (one channel, minimal upright layout, 10 x 216) into an image,
    with the bar half full, a peak line and the clip light lit.
*/
void BM_LevelMeterPaint (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    lumetra::LevelMeterLookAndFeel lnf;
    lnf.setColour (lumetra::LevelMeter::backgroundColourId, juce::Colour (0x00ffffff));
    lnf.setColour (lumetra::LevelMeter::meterOutlineColourId, juce::Colour (0x00ffffff));

    lumetra::LevelMeterSource source;
    source.resize (1, 8);
    juce::AudioBuffer<float> block (1, 512);

    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (i % 2 == 0) ? 0.99f : -0.03f);

    source.measureBlock (block);

    lumetra::LevelMeter meter ((lumetra::LevelMeter::MeterFlags) 0xa0);
    meter.setLookAndFeel (&lnf);
    meter.setMeterSource (&source);
    meter.setBounds (0, 0, 10, 216);

    juce::Image image (juce::Image::ARGB, 10, 216, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        benchmark::ClobberMemory();
    }

    meter.setLookAndFeel (nullptr);
}

/** Measuring one 512-sample stereo block, as the audio thread does, and checking it allocates nothing. */
void BM_LevelMeterSourceMeasureBlock (benchmark::State& state)
{
    lumetra::LevelMeterSource source;
    source.resize (2, 8);
    juce::AudioBuffer<float> block (2, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (ch, i, 0.5f * std::sin ((float) i * 0.1f));

    quorlo::test::ScopedAllocationCount allocations;

    for (auto _ : state)
        source.measureBlock (block);

    state.counters["allocations"] = (double) allocations.allocations();
}

} // namespace

BENCHMARK (BM_LevelMeterPaint)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LevelMeterSourceMeasureBlock)->Unit (benchmark::kMicrosecond);
