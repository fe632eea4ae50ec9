/*
 * Drives PluginProcessor through prepare, its frequency table and window lengths, and whole
 * loopback sweeps, then checks what it measures and stores. Loopback feeds each output block back
 * as input through a filter. A gain of one half must therefore read as a flat 0 dB curve, and a
 * biquad must read as its own magnitude relative to the first point. Between blocks the tests set
 * the processor's flags, counters, smoothers and requests directly, then check how a single
 * processBlock call takes them up. ScopedAllocationCount confirms that a table reset on the audio
 * thread allocates nothing.
 */
#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "support/Biquad.h"
#include "support/AllocationCounter.h"
#include "support/Loopback.h"

#include <algorithm>
#include <cmath>

using quorlo::PluginProcessor;
using namespace quorlo::test;

namespace
{
// Upper bound on blocks for runUntil. At 48000 Hz with 512-sample blocks it comes to about 427
// seconds of audio.
constexpr int enoughBlocksForASweep = 40000;

/** Runs a loopback sweep over the default range until the top has been stored. */
ResponseTable sweepOnce (PluginProcessor& p, Loopback& loop)
{
    loop.prepare();
    switchOn (p);
    // sweepState 1 is the fade-out at the top of the range, as the fade-out test shows, so this
    // waits until the highest point has been stored. runUntil gives a count of 0 or less when it
    // hits the limit.
    const int blocks = loop.runUntil ([&] { return p.sweepState == 1; }, enoughBlocksForASweep);
    EXPECT_GT (blocks, 0) << "the sweep never reached the top of its range";
    return copyLiveTable (p);
}
} // namespace

TEST (MeasurementCycle, PreparedFigures)
{
    struct Case { double rate; int block; int settle; int phase; };
    // The settle figures are a quarter second of blocks rounded up: 44100 × 0.25 / 512 = 21.5
    // gives 22, 48000 × 0.25 / 480 = 25 exactly, and 48000 × 0.25 / 512 = 23.4 gives 24. The
    // latency phases come to a little over 0.4 s each: 35, 41 and 38 blocks.
    for (auto c : { Case { 44100.0, 512, 22, 35 }, Case { 48000.0, 480, 25, 41 }, Case { 48000.0, 512, 24, 38 } })
    {
        SCOPED_TRACE (c.rate);
        PluginProcessor p;
        // Sets one input channel, one output channel, the rate and the block size before prepare,
        // as a host would.
        p.setPlayConfigDetails (1, 1, c.rate, c.block);
        p.prepareToPlay (c.rate, c.block);
        EXPECT_EQ (p.settleBlocks, c.settle);
        EXPECT_EQ (p.latencyPhaseBlocks, c.phase);
        EXPECT_EQ (p.preparedBlockSize, c.block);
        EXPECT_TRUE (p.latencyTestPending);
        EXPECT_FALSE (p.latencyTestRunning);
        EXPECT_FALSE (p.resetTableRequested.load());
        EXPECT_EQ (p.liveTable.points.size(), 270);
        EXPECT_EQ (p.currentIndex.load(), 0);
        // 239 is the index of the 9819 Hz point, where the default range ends.
        EXPECT_EQ (p.lastIndexCache.load(), 239);
    }

    // Ramp lengths at 44100 Hz: the envelope takes 8820 samples, the level and the input gain 4410.
    PluginProcessor p;
    p.prepareToPlay (44100.0, 512);

    // Counts the samples a smoother needs to reach its target from a set start. The cap of 100000
    // makes a ramp that never ends fail the test instead of hanging it.
    const auto rampLength = [] (juce::SmoothedValue<float>& ramp, float from, float to)
    {
        ramp.setCurrentAndTargetValue (from);
        ramp.setTargetValue (to);
        int samples = 0;
        for (; ramp.isSmoothing() && samples < 100000; ++samples)
            ramp.skip (1);
        return samples;
    };

    // 8820 samples is 0.2 s at 44100 Hz, and 4410 is 0.1 s.
    EXPECT_EQ (rampLength (p.envelope, 0.0f, 1.0f), 8820);
    EXPECT_EQ (rampLength (p.outputLevelSmoother, 0.25f, 0.5f), 4410);
    EXPECT_EQ (rampLength (p.inputGainSmoother, 1.0f, 0.5f), 4410);
}

TEST (MeasurementCycle, FrequencyTable)
{
    juce::Array<ResponsePoint> points;
    // fillFrequencyTable returns the number of points it wrote, which is always 270.
    ASSERT_EQ (PluginProcessor::fillFrequencyTable (points, 100), 270);

    EXPECT_EQ (points.getFirst().f, 40.0f);
    EXPECT_EQ (points.getLast().f, 19591.0f);
    EXPECT_EQ (points[239].f, 9819.0f);

    // The low end is listed in full: one point per whole hertz up to 50, then 52 and 53, with 51
    // left out.
    const float start[] = { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 52, 53 };
    for (int i = 0; i < (int) std::size (start); ++i)
        EXPECT_EQ (points[i].f, start[i]) << i;

    EXPECT_EQ (points[268].f, 19145.0f);

    for (int i = 1; i < points.size(); ++i)
    {
        // A neighbour ratio above 1.013 keeps every two points more than 1.3% apart. For example,
        // 19145 to 19591 Hz is a ratio of 1.023.
        EXPECT_GT (points[i].f / points[i - 1].f, 1.013f) << i;   // every step moves the tone
        // A fresh table holds NaN rms at every point, which marks a point as not yet measured.
        EXPECT_TRUE (std::isnan (points[i].rms));
    }
}

TEST (MeasurementCycle, WindowLengths)
{
    struct Case { float f; double rate; int samples; };
    // The figures fit 60 cycles up to 800 Hz, 120 up to 2000 Hz and 240 above, rounded to whole
    // samples. For example, 60 / 798 × 44100 = 3315.8 gives 3316, 120 / 817 × 44100 = 6477.4 gives
    // 6477, and 240 / 2001 × 48000 = 5757.1 gives 5757.
    for (auto c : { Case { 40.0f, 44100.0, 66150 }, Case { 798.0f, 44100.0, 3316 }, Case { 817.0f, 44100.0, 6477 },
                    Case { 2005.0f, 44100.0, 5279 }, Case { 10048.0f, 44100.0, 1053 }, Case { 40.0f, 48000.0, 72000 },
                    Case { 800.0f, 48000.0, 3600 }, Case { 2000.0f, 48000.0, 2880 }, Case { 2001.0f, 48000.0, 5757 } })
        EXPECT_EQ (PluginProcessor::windowLengthFor (c.f, c.rate, 60), c.samples) << c.f << " Hz at " << c.rate;
}

TEST (MeasurementCycle, WindowLengthUsesThePreparedRate)
{
    PluginProcessor p;
    // With two different rates set, a result of 72000 (the 40 Hz window at 48000 Hz) rather than
    // 66150 (at 44100 Hz) shows that the rate given to prepareToPlay is used.
    p.setPlayConfigDetails (1, 1, 44100.0, 512);   // the rate the holder sets before any device runs
    p.prepareToPlay (48000.0, 512);                 // the device's own rate
    EXPECT_EQ (p.getWindowLength(), 72000);
}

TEST (MeasurementCycle, WindowCountsEverySampleOfEveryBlock)
{
    // Blocks that differ only in where their energy lies: a sample left out at either
    // end of a block changes the level by far more than rounding does.
    struct Case { const char* what; int blockSize; int loudSample; float value; float expected; };
    // One loud sample of 1.0 in a block of 32 gives a mean square of 1/32, so the RMS is
    // sqrt(1/32) ≈ 0.177. Every block is the same, so the three blocks together give the same
    // figure.
    const Case cases[] = {
        { "first sample of 32",  32,  0,   1.0f, std::sqrt (1.0f / 32.0f) },
        { "last sample of 32",   32,  31,  1.0f, std::sqrt (1.0f / 32.0f) },
        { "every sample of 32",  32,  -1,  0.5f, 0.5f },
        { "first sample of 512", 512, 0,   1.0f, std::sqrt (1.0f / 512.0f) },
        { "last sample of 512",  512, 511, 1.0f, std::sqrt (1.0f / 512.0f) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginProcessor p;
        p.setPlayConfigDetails (1, 1, 48000.0, c.blockSize);
        p.prepareToPlay (48000.0, c.blockSize);

        // Measuring at once: the generator on, every ramp over and nothing left to settle.
        switchOn (p, false);
        // Setting the engine flag, the ramps and the settle counter by hand skips the fade-in and
        // settling, so the very first block already counts toward the window.
        p.engineGeneratorOn = true;
        p.envelope.setCurrentAndTargetValue (1.0f);
        p.outputLevelSmoother.setCurrentAndTargetValue (0.25f);
        p.inputGainSmoother.setCurrentAndTargetValue (1.0f);
        p.settleCounter = 0;

        juce::AudioBuffer<float> buffer (1, c.blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            for (int i = 0; i < c.blockSize; ++i)
                if (c.loudSample < 0 || i == c.loudSample)
                    buffer.setSample (0, i, c.value);

            p.processBlock (buffer, midi);
        }

        // The window must hold exactly 3 × blockSize samples. One sample missing at either end of
        // a block would show up both here and in the level.
        ASSERT_EQ (p.windowSamples, 3u * (juce::uint32) c.blockSize);   // a window of 72000 has begun
        // measuredLevel is the RMS of the window so far. For one loud sample per 512-sample block
        // it is sqrt(1/512) ≈ 0.0442.
        EXPECT_FLOAT_EQ (p.measuredLevel.load(), c.expected);
    }
}

TEST (MeasurementCycle, InputMeterReadsTheReturnAfterTheInputGain)
{
    PluginProcessor p;
    p.setPlayConfigDetails (1, 1, 44100.0, 512);
    p.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;

    // A steady return of 0.05, long enough for the gain's ramp to end and the meter's
    // 100 ms of blocks to fill.
    const auto runSteadyReturn = [&]
    {
        // 30 blocks of 512 samples at 44100 Hz last about 0.35 s, longer than the 0.1 s gain ramp
        // plus the meter's 100 ms.
        for (int block = 0; block < 30; ++block)
        {
            std::fill (buffer.getWritePointer (0), buffer.getWritePointer (0) + 512, 0.05f);
            p.processBlock (buffer, midi);
        }
    };

    // The knob turned from one setting to the next, as the user would.
    for (const float db : { 0.0f, -20.0f, -6.0f, 6.0f, 20.0f, 0.0f })
    {
        SCOPED_TRACE (db);
        setParameter (p, "inputGain", db);
        runSteadyReturn();
        // The meter must read the return multiplied by the gain. For example, -6 dB gives 0.05 ×
        // 0.501 = 0.0251.
        const float expected = 0.05f * std::pow (10.0f, db / 20.0f);
        EXPECT_NEAR (p.inputLevelSource.getRMSLevel (0), expected, expected * 1.0e-5f);
    }
}

TEST (MeasurementCycle, LoopbackAtHalfGainMeasuresAFlatLine)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    const auto table = sweepOnce (p, loop);

    ASSERT_TRUE (table.hasData());
    EXPECT_EQ (table.firstMeasured, 0);
    EXPECT_EQ (table.lastMeasured, 239);
    EXPECT_EQ (p.liveTable.lastIndex, 239);
    // The tone peaks at 0.25, the loop halves it to 0.125, and a sine's RMS is its peak over √2,
    // so the expected reading is about 0.0884.
    EXPECT_NEAR (table.points[0].rms, 0.25f * 0.5f / std::sqrt (2.0f), 1.0e-4f);

    for (int i = 0; i < table.points.size(); ++i)
    {
        // Points up to 239 lie in the default range and read 0 dB relative to the first point.
        // Points above it were never measured, so they stay NaN.
        if (i <= 239)
            EXPECT_NEAR (table.points[i].db, 0.0f, 0.01f) << table.points[i].f << " Hz";
        else
            EXPECT_TRUE (std::isnan (table.points[i].rms)) << table.points[i].f << " Hz";
    }

    // A return of 0.088 RMS does not trip the warning, while the 0.0088 in the weak-loopback test
    // does.
    EXPECT_FALSE (p.signalTooLow.load());
}

TEST (MeasurementCycle, LoopbackThroughAResonantLowPassMatchesItsMagnitude)
{
    Biquad filter (4000.0, 3.0, 48000.0);
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [&filter] (float x) { return filter.process (x); });
    const auto table = sweepOnce (p, loop);

    ASSERT_EQ (table.firstMeasured, 0);
    ASSERT_EQ (table.lastMeasured, 239);
    // Stored dB values are relative to the first point, so the filter's magnitude is divided by
    // its value at that first frequency before the two are compared.
    const double reference = filter.magnitudeAt (table.points[0].f);
    double largest = 0.0;

    for (int i = 0; i <= 239; ++i)
    {
        const auto& pt = table.points[i];
        const double expected = 20.0 * std::log10 (filter.magnitudeAt (pt.f) / reference);
        largest = std::max (largest, expected);
        EXPECT_NEAR (pt.db, expected, 0.05) << pt.f << " Hz";
    }

    EXPECT_GT (largest, 9.0);   // the resonance peak is in the measured range
}

TEST (MeasurementCycle, SweepFadesOutAtTheTopAndStartsAgainAtTheBottom)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    // A range of 1000 to 1200 Hz keeps the sweep short. Its first table point is 1005 Hz.
    setParameter (p, "swipeLowFrequency", 1000.0f);
    setParameter (p, "swipeHighFrequency", 1200.0f);
    sweepOnce (p, loop);

    const int first = p.getFirstIndex();
    const int last = p.getLastIndex();
    ASSERT_EQ (p.liveTable.points[first].f, 1005.0f);
    const float firstSweepLevel = p.liveTable.points[first].rms;
    // When sweepState turns to 1, the tone is held at the last index in the range.
    ASSERT_EQ (p.currentIndex.load(), last);

    // Fade-out at the top frequency: the block peaks fall to silence.
    float previousPeak = 1.0f;
    int fadeBlocks = 0;
    while (p.sweepState == 1)
    {
        const auto& out = loop.runBlock();
        float peak = 0.0f;
        for (float s : out)
            peak = std::max (peak, std::abs (s));

        // The peak is checked only while the state is still 1, because the block that leaves the
        // fade-out may already carry the fade-in at the bottom.
        if (p.sweepState == 1)
        {
            EXPECT_LE (peak, previousPeak + 1.0e-6f);
            EXPECT_EQ (p.currentFrequency.load(), p.liveTable.points[last].f);
            previousPeak = peak;
            ++fadeBlocks;
        }
        // The bound of 100 blocks stops the loop if the fade-out never ends.
        ASSERT_LT (fadeBlocks, 100);
    }

    // 0.2 s at 48000 Hz in 512-sample blocks is 18.75 blocks. The margin of 2 allows for the block
    // boundaries at each end.
    EXPECT_NEAR (fadeBlocks, 0.2 * 48000 / 512, 2);
    EXPECT_LT (previousPeak, 0.01f);

    // Fade-in at the bottom of the range, then the lowest point is stored again.
    EXPECT_EQ (p.sweepState, 2);
    EXPECT_EQ (p.currentIndex.load(), first);
    EXPECT_EQ (p.currentFrequency.load(), 1005.0f);

    // Read once the fade-in is over and the input has settled, it matches the first sweep's.
    ASSERT_GT (loop.runUntil ([&] { return p.liveTable.lastIndex == first; }, 2000), 0);
    // The new reading must be within 0.01 dB of the first sweep's, which shows the fade-in and
    // settling leave no trace in it.
    EXPECT_NEAR (20.0f * std::log10 (p.liveTable.points[first].rms / firstSweepLevel), 0.0f, 0.01f);
    // The bottom point is the reference for the curve, so its dB value stays exactly 0.
    EXPECT_EQ (p.liveTable.points[first].db, 0.0f);
    EXPECT_EQ (p.liveTable.lastMeasured, last);   // the rest of the curve stays until measured again
}

TEST (MeasurementCycle, SingleFrequencyRangeRepeatsForever)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    // A high end of 40 Hz narrows the range to the single point at index 0, so each cycle is a
    // fade-out and a fade-in on the same tone.
    setParameter (p, "swipeHighFrequency", 40.0f);
    sweepOnce (p, loop);

    int stores = 0;
    int previousState = p.sweepState;
    int cycles = 0;
    // The cap of 3000 blocks ends the loop if the two cycles never come.
    for (int i = 0; i < 3000 && cycles < 2; ++i)
    {
        loop.runBlock();
        // A cycle is counted each time the state turns to 1 from some other state.
        if (previousState != 1 && p.sweepState == 1)
            ++cycles;
        previousState = p.sweepState;
        // Counts the blocks after which lastIndex is not 0. A total of zero means nothing but
        // index 0 was written.
        stores += (p.liveTable.lastIndex == 0) ? 0 : 1;
    }

    EXPECT_EQ (cycles, 2);
    EXPECT_EQ (stores, 0);
    EXPECT_EQ (p.currentIndex.load(), 0);
    EXPECT_EQ (p.liveTable.lastMeasured, 0);
}

TEST (MeasurementCycle, SettlingDiscardsSettleBlocksPlusTwo)
{
    PluginProcessor p;
    Loopback loop (p, 44100.0, 512, 1, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);
    // 30 blocks is about 0.35 s, which is past the 0.2 s fade-in of 8820 samples.
    loop.runBlocks (30);   // the fade-in is over
    ASSERT_FALSE (p.envelope.isSmoothing());
    ASSERT_EQ (p.settleBlocks, 22);

    p.restartSettling();
    int discarded = 0;
    while (p.windowSamples == 0 && discarded < 100)
    {
        loop.runBlock();
        if (p.windowSamples == 0)
            ++discarded;
    }

    // 24 is settleBlocks 22 plus 2, which matches the settle counter starting at -2 -
    // settleBlocks.
    EXPECT_EQ (discarded, 24);
    // The first block that counts enters the window whole, all 512 of its samples.
    EXPECT_EQ (p.windowSamples, 512u);
}

TEST (MeasurementCycle, AZeroSampleBlockChangesNothing)
{
    PluginProcessor p;
    Loopback loop (p, 44100.0, 512, 1, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);
    loop.runBlocks (60);
    ASSERT_GT (p.windowSamples, 0u);

    const auto counter = p.settleCounter.load();
    const auto samples = p.windowSamples;
    const auto meanSquare = p.windowMeanSquare;
    const auto level = p.measuredLevel.load();

    p.generatorOnFlag = false;      // not even a switch is taken over by an empty block
    p.restartRequested = true;

    // One channel and zero samples.
    juce::AudioBuffer<float> empty (1, 0);
    juce::MidiBuffer midi;
    p.processBlock (empty, midi);

    EXPECT_EQ (p.settleCounter.load(), counter);
    EXPECT_EQ (p.windowSamples, samples);
    EXPECT_EQ (p.windowMeanSquare, meanSquare);
    EXPECT_EQ (p.measuredLevel.load(), level);
    // The engine flag stays on even though generatorOnFlag was cleared, so the switch is left for
    // the next block that has samples.
    EXPECT_TRUE (p.engineGeneratorOn);
    EXPECT_TRUE (p.restartRequested.load());
    // The mean square is still a number, so the empty block put no 0/0 into the average.
    EXPECT_FALSE (std::isnan (p.windowMeanSquare));
}

TEST (MeasurementCycle, RequestsAreConsumedOnce)
{
    // Both requests move the sweep from the middle of its range to the bottom, dropping a
    // half-done average; only the reset empties the curve, and it swallows a restart pending with it.
    struct Case { const char* name; bool reset, restart; };
    const Case cases[] = {
        { "restart", false, true },
        { "reset", true, false },
        { "reset and restart", true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
        setParameter (p, "swipeLowFrequency", 1000.0f);
        setParameter (p, "swipeHighFrequency", 2000.0f);
        loop.prepare();
        switchOn (p);

        const int bottom = p.getFirstIndex();
        ASSERT_EQ (p.liveTable.points[bottom].f, 1005.0f);
        // Waits until the four points from bottom to bottom + 3 are stored, which leaves the tone
        // on bottom + 4.
        ASSERT_GT (loop.runUntil ([&] { return p.liveTable.lastMeasured == bottom + 3; }, 5000), 0);
        ASSERT_EQ (p.currentIndex.load(), bottom + 4);

        // These set up a half-done average and one retry left. The request must drop the average
        // to count 0 but leave retriesLeft at 1.
        p.averageCount = 1;
        p.averageLevel = 0.3f;
        p.retriesLeft = 1;
        p.resetTableRequested = c.reset;
        p.restartRequested = c.restart;
        // A single block must take up and clear both requests.
        loop.runBlock();

        EXPECT_FALSE (p.resetTableRequested.load());
        EXPECT_FALSE (p.restartRequested.load());
        EXPECT_EQ (p.currentIndex.load(), bottom);
        EXPECT_EQ (p.currentFrequency.load(), 1005.0f);
        EXPECT_EQ (p.averageCount, 0);
        EXPECT_EQ (p.retriesLeft, 1);

        const auto table = copyLiveTable (p);
        EXPECT_EQ (table.points.size(), 270);
        // Only the reset empties the table. A restart alone keeps it, with lastIndex left at
        // bottom + 3.
        EXPECT_EQ (table.hasData(), ! c.reset);
        // A lastIndex of -1 marks a table that has been emptied.
        EXPECT_EQ (p.liveTable.lastIndex, c.reset ? -1 : bottom + 3);
    }
}

TEST (MeasurementCycle, TableResetOnTheAudioThreadDoesNotAllocate)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);
    loop.runBlocks (5);

    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    buffer.clear();

    // Three resets in a row, each on its own block, must each allocate nothing and keep the table
    // at 270 points.
    for (int i = 0; i < 3; ++i)
    {
        p.resetTableRequested = true;
        quorlo::test::ScopedAllocationCount count;
        p.processBlock (buffer, midi);
        EXPECT_EQ (count.allocations(), 0u);
        EXPECT_EQ (p.liveTable.points.size(), 270);
    }
}

TEST (MeasurementCycle, RangeChangesMoveTheTone)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    setParameter (p, "swipeLowFrequency", 1000.0f);
    setParameter (p, "swipeHighFrequency", 4000.0f);
    loop.prepare();
    switchOn (p, false);   // holds the point it is on
    loop.runBlocks (3);
    // Moving the index by hand moves the tone. Two blocks later it plays point first + 20, which
    // is 1592 Hz.
    p.currentIndex = p.getFirstIndex() + 20;
    loop.runBlocks (2);
    ASSERT_EQ (p.currentFrequency.load(), 1592.0f);

    // Table points near 1200 Hz: 1180, 1208.
    setParameter (p, "swipeHighFrequency", 1200.0f);
    loop.runBlock();
    // A high end below the current tone moves it to the highest point still in range, 1180 Hz, and
    // settling starts again. One block may already have passed, hence the extra 1 allowed in the
    // counter's bound.
    EXPECT_EQ (p.currentFrequency.load(), 1180.0f);
    EXPECT_LE (p.settleCounter.load(), -2 - p.settleBlocks + 1);

    setParameter (p, "swipeLowFrequency", 1190.0f);
    setParameter (p, "swipeHighFrequency", 2000.0f);
    loop.runBlock();
    // A low end above the current tone moves it to the lowest point in range, 1208 Hz.
    EXPECT_EQ (p.currentFrequency.load(), 1208.0f);
    EXPECT_EQ (p.liveTable.points[p.currentIndex.load()].f, 1208.0f);
}

TEST (MeasurementCycle, RangeWithoutTablePointsHoldsTheTone)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    // The high end is set first. The range 19800 to 20000 Hz holds no table point, because 19591
    // Hz is the top of the table.
    setParameter (p, "swipeHighFrequency", 20000.0f);
    setParameter (p, "swipeLowFrequency", 19800.0f);
    loop.prepare();
    switchOn (p);
    // A currentIndex of -1 marks a range with no point in it.
    EXPECT_EQ (p.currentIndex.load(), -1);

    loop.runBlocks (2000);   // windows complete but nothing is read or stored at index -1
    EXPECT_FALSE (copyLiveTable (p).hasData());

    setParameter (p, "swipeLowFrequency", 19000.0f);
    loop.runBlock();
    // Widening the range to 19000 Hz brings in points 268 and 269, and the tone moves to the lower
    // one, 19145 Hz.
    EXPECT_EQ (p.currentIndex.load(), 268);
    EXPECT_EQ (p.currentFrequency.load(), 19145.0f);
}

TEST (MeasurementCycle, DeviceRestartStopsAndKeepsTheCurveUnlessTheRateChanged)
{
    // A rewired port or a new buffer size restarts the device at the same rate: the points
    // measured so far stay until a new sweep measures over them. Levels read at another rate
    // belong to another curve.
    struct Case { const char* name; double rate; int blockSize; bool kept; };
    const Case cases[] {
        { "same rate and block size", 48000.0, 512, true },
        { "same rate, other block size", 48000.0, 256, true },
        { "another rate", 44100.0, 512, false },
    };

    // Two NaN rms values count as equal here, because NaN never compares equal even to itself.
    const auto sameLevels = [] (const ResponseTable& a, const ResponseTable& b)
    {
        if (a.points.size() != b.points.size() || a.firstMeasured != b.firstMeasured || a.lastMeasured != b.lastMeasured)
            return false;

        for (int i = 0; i < a.points.size(); ++i)
            if (! (a.points[i].rms == b.points[i].rms || (std::isnan (a.points[i].rms) && std::isnan (b.points[i].rms))))
                return false;

        return true;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginProcessor p;
        Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
        loop.prepare();
        switchOn (p);
        ASSERT_GT (loop.runUntil ([&] { return p.liveTable.lastMeasured >= 3; }, 5000), 0);
        const auto measured = copyLiveTable (p);

        // The restarted device returns a quarter of the tone, no longer a half.
        Loopback restarted (p, c.rate, c.blockSize, 1, [] (float x) { return 0.25f * x; });
        // Preparing a second Loopback on the same processor acts as the device restart. It turns
        // off the generator and the sweep and makes the latency test due again.
        restarted.prepare();
        EXPECT_FALSE (p.generatorOnFlag.load());
        EXPECT_FALSE (p.sweepingFlag.load());
        EXPECT_TRUE (p.latencyTestPending);

        // The tone stops at once, with no fade-out (the old stream is gone), and stays off.
        for (int i = 0; i < 40; ++i)
        {
            const auto& out = restarted.runBlock();
            // Every sample must be exactly zero.
            const bool silent = std::all_of (out.begin(), out.end(), [] (float s) { return s == 0.0f; });
            ASSERT_TRUE (silent) << "block " << i << " after the restart";
        }
        EXPECT_EQ (p.sweepState, 0);

        const auto afterRestart = copyLiveTable (p);
        // The curve is kept only when the rate stayed at 48000 Hz, whatever the block size.
        EXPECT_EQ (sameLevels (afterRestart, measured), c.kept);
        EXPECT_EQ (afterRestart.hasData(), c.kept);

        if (! c.kept)
            continue;

        // Start again, as the start button does: the new readings replace the old ones point
        // by point, from the bottom of the range up; what the new sweep has not reached yet stays.
        p.restartRequested = true;
        switchOn (p);
        // Waits until point 1 has been measured again at the new quarter-gain return, which shows
        // as a level below 90% of the old one. The wait is capped at 20000 blocks.
        ASSERT_GT (restarted.runUntil ([&] { return copyLiveTable (p).points[1].rms < 0.9f * measured.points[1].rms; },
                                       20000), 0);
        const auto resumed = copyLiveTable (p);
        // The new level is half the old one because the return gain fell from 0.5 to 0.25. Point
        // 3, which the new sweep has not reached yet, keeps its old value exactly.
        EXPECT_NEAR (resumed.points[0].rms, 0.5f * measured.points[0].rms, 0.002f);
        EXPECT_NEAR (resumed.points[1].rms, 0.5f * measured.points[1].rms, 0.002f);
        EXPECT_EQ (resumed.points[3].rms, measured.points[3].rms);
    }
}

TEST (MeasurementWarnings, WeakLoopbackSetsSignalTooLowAndStoresNothing)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.05f * x; });   // RMS 0.0088
    loop.prepare();
    switchOn (p);
    ASSERT_GT (loop.runUntil ([&] { return p.signalTooLow.load(); }, 2000), 0);
    // A further 1000 blocks show that the warning holds and nothing is stored in the meantime.
    loop.runBlocks (1000);

    EXPECT_TRUE (p.signalTooLow.load());
    EXPECT_FALSE (copyLiveTable (p).hasData());
    EXPECT_TRUE (p.latencyTestPending);

    // Raising the input gain lets it through once the gain has stopped changing.
    setParameter (p, "inputGain", 6.0f);
    ASSERT_GT (loop.runUntil ([&] { return ! p.signalTooLow.load(); }, 2000), 0);
    EXPECT_FALSE (p.inputGainSmoother.isSmoothing());
}

TEST (MeasurementWarnings, NoInputChannel)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, {}, 0, 1);
    loop.prepare();
    switchOn (p);
    loop.runBlocks (50);

    EXPECT_TRUE (p.noInputChannel.load());
    // With no input channel, no window ever takes in samples.
    EXPECT_EQ (p.windowSamples, 0u);

    float peak = 0.0f;   // the tone still plays
    for (float s : loop.runBlock())
        peak = std::max (peak, std::abs (s));
    // The tone still plays at its full 0.25 peak.
    EXPECT_NEAR (peak, 0.25f, 0.01f);

    PluginProcessor withInput;
    // A default Loopback has an input channel, so after one block the flag stays clear.
    Loopback other (withInput, 48000.0, 512);
    other.prepare();
    other.runBlock();
    EXPECT_FALSE (withInput.noInputChannel.load());
}

TEST (MeasurementWarnings, SilentReturnNeverBecomesTheReference)
{
    PluginProcessor p;
    Loopback loop (p, 48000.0, 512, 1, [] (float x) { return 0.5f * x; });
    loop.prepare();
    switchOn (p);
    ASSERT_GT (loop.runUntil ([&] { return p.liveTable.lastMeasured >= 5; }, 5000), 0);
    const float reference = p.liveTable.points[0].rms;

    // The cable is pulled and the sweep starts again at its lowest point.
    loop.setFilter ([] (float) { return 0.0f; });
    // The sweep restarts at its lowest point while the return is silent.
    p.restartRequested = true;
    ASSERT_GT (loop.runUntil ([&] { return p.signalTooLow.load(); }, 2000), 0);
    loop.runBlocks (500);

    const auto table = copyLiveTable (p);
    EXPECT_EQ (table.firstMeasured, 0);
    // The silent reading must not replace point 0, which keeps exactly the level measured before.
    EXPECT_EQ (table.points[0].rms, reference);
    EXPECT_EQ (p.currentIndex.load(), 0);
    // Every stored point keeps a finite dB value, so no reading of zero reached the curve.
    for (int i = table.firstMeasured; i <= table.lastMeasured; ++i)
        EXPECT_TRUE (std::isfinite (table.points[i].db)) << i;
}
