/*
 * Checks LevelMeterSource's window sizing, ring-averaged RMS, peak hold, clip flag, time-driven
 * decay, resizing, channel bounds, allocation-free processing and thread safety. The fixture
 * attaches a ManualClock before any measurement, so every block and decay step happens at a
 * millisecond the test chooses. Expected values follow from the source's rules as the tests pin
 * them down: RMS is the mean of the ring's slots, peaks are held for 500 ms, and decay runs only
 * after 100 ms without an update. The concurrency test instead uses a shared atomic clock that
 * advances on each read.
 */
#include <gtest/gtest.h>

#include "level_meter/LevelMeterSource.h"
#include "level_meter/MeterTestSupport.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace
{

using lumetra::LevelMeterSource;

using lumetra::test::ManualClock;
using lumetra::test::squareBlock;
using lumetra::test::spikeBlock;

// Attaching the clock in SetUp, before the first measurement, means no block is ever stamped with
// real time.
struct LevelMeterSourceTest : public ::testing::Test
{
    void SetUp() override { clock.attachTo (source); }

    // The clock is set before measuring because measureBlock records the block's time; that time
    // both starts the peak hold and postpones the next decay step.
    void measureAt (juce::int64 ms, const juce::AudioBuffer<float>& block)
    {
        clock.ms = ms;
        source.measureBlock (block);
    }

    // decayLevelsIfDue acts only if 100 ms have passed since the last block or decay step, so the
    // time chosen here decides whether anything changes.
    void decayAt (juce::int64 ms)
    {
        clock.ms = ms;
        source.decayLevelsIfDue();
    }

    ManualClock clock;
    LevelMeterSource source;
};

} // namespace

//==============================================================================
TEST (LevelMeterSourceWindow, WholeBlocksInOneTenthOfASecond)
{
    // The expected count is the whole number of blocks that fit in 100 ms: e.g. 44100 * 0.1 = 4410
    // samples / 512 = 8.61, truncated to 8; 192000 * 0.1 / 1 = 19200.
    struct Case { double sampleRate; int blockSize; std::size_t expected; };
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Non-positive, NaN or infinite rates and non-positive block sizes all give 0 rather than a
    // division by zero or an unbounded window.
    const Case cases[] = {
        { 44100.0, 512, 8 },     // 8.61 blocks, truncated
        { 48000.0, 480, 10 },
        { 48000.0, 4800, 1 },
        { 44100.0, 4410, 1 },
        { 44100.0, 8192, 0 },    // one block lasts longer than 100 ms
        { 192000.0, 1, 19200 },
        { 44100.0, 0, 0 },       // would divide by zero
        { 44100.0, -64, 0 },
        { 0.0, 512, 0 },
        { -44100.0, 512, 0 },
        { nan, 512, 0 },
        { inf, 512, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LevelMeterSource::rmsWindowFor (c.sampleRate, c.blockSize), c.expected)
            << c.sampleRate << " Hz, " << c.blockSize << " samples";
}

//==============================================================================
TEST_F (LevelMeterSourceTest, RmsIsTheMeanOverTheRing)
{
    // With a ring of 8, each 0.5 square block stores a mean square of 0.25; four of them give (4 *
    // 0.25) / 8 = 0.125, so slots not yet written count as zero and the divisor is the whole ring
    // length.
    source.resize (1, 8);

    for (int i = 0; i < 4; ++i)
        measureAt (10000, squareBlock (1, 0.5f));

    EXPECT_NEAR (source.getRMSLevel (0), std::sqrt (0.125f), 1e-6f);   // half the ring filled

    for (int i = 0; i < 4; ++i)
        measureAt (10000, squareBlock (1, 0.5f));

    EXPECT_NEAR (source.getRMSLevel (0), 0.5f, 1e-6f);

    // Silent blocks overwrite the oldest slots first, so after four zeros only the later four 0.25
    // entries remain and the mean is 0.125 again.
    for (int i = 0; i < 4; ++i)
        measureAt (10000, squareBlock (1, 0.0f));

    EXPECT_NEAR (source.getRMSLevel (0), std::sqrt (0.125f), 1e-6f);

    for (int i = 0; i < 4; ++i)
        measureAt (10000, squareBlock (1, 0.0f));

    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
}

TEST_F (LevelMeterSourceTest, RmsIsLimitedToFullScale)
{
    // Window 0 still needs one block, hence the jmax. An amplitude of 2.0 gives an RMS of 2.0,
    // which is clamped to 1.0 whatever the ring length.
    for (const auto window : { (std::size_t) 0, (std::size_t) 1, (std::size_t) 4 })
    {
        source.resize (1, window);

        for (std::size_t i = 0; i < juce::jmax ((std::size_t) 1, window); ++i)
            measureAt (10000, squareBlock (1, 2.0f));

        EXPECT_FLOAT_EQ (source.getRMSLevel (0), 1.0f) << "window " << window;
    }
}

TEST_F (LevelMeterSourceTest, EmptyRingReadsTheLastBlock)
{
    // With no ring the RMS is that of the latest block alone; the earlier 0.25 block has no effect
    // on the reading.
    source.resize (1, 0);
    measureAt (10000, squareBlock (1, 0.25f));
    measureAt (10000, squareBlock (1, 0.5f));
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.5f);
}

//==============================================================================
TEST_F (LevelMeterSourceTest, PeakIsHeldForHalfASecond)
{
    source.resize (1, 8);

    struct Step { juce::int64 ms; float peak; float expectedMaxLevel; };
    // The hold lasts 500 ms from the last peak at least as high as the held one; it ends only when
    // the time is strictly past that point, and then the level drops straight to the block's own
    // peak with no gradual fall.
    const Step steps[] = {
        { 10000, 0.5f, 0.5f },   // rises: held until 10500
        { 10400, 0.3f, 0.5f },   // lower, inside the hold
        { 10450, 0.5f, 0.5f },   // equal: held again until 10950
        { 10900, 0.2f, 0.5f },   // still inside the renewed hold
        { 10950, 0.2f, 0.5f },   // at the end of the hold, not yet past it
        { 10951, 0.2f, 0.2f },   // past the hold: drops at once to the block's peak
        { 10960, 0.1f, 0.1f },   // ... and follows without a new hold
        { 10970, 0.3f, 0.3f },   // rises: held until 11470
        { 11000, 0.1f, 0.3f },
        { 11471, 0.0f, 0.0f },
        { 11500, 1.5f, 1.0f },   // never above full scale
    };

    for (const auto& s : steps)
    {
        measureAt (s.ms, spikeBlock (s.peak));
        EXPECT_FLOAT_EQ (source.getMaxLevel (0), s.expectedMaxLevel) << "at " << s.ms << " ms";
    }

    // The overall maximum is not clamped, unlike the displayed max level, so it keeps the 1.5 that
    // was shown as 1.0.
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 1.5f);
}

TEST_F (LevelMeterSourceTest, ClipFlagFollowsEachBlock)
{
    source.resize (1, 8);

    struct Case { juce::AudioBuffer<float> block; bool clipped; const char* what; };
    // The flag is set or cleared by each block rather than latched: a block under the threshold
    // clears it. The sign of the sample does not matter, so -0.99 clips.
    const Case cases[] = {
        { spikeBlock (0.98f), true, "peak of exactly 0.98 as a float is above the double 0.98" },
        { spikeBlock (0.97f), false, "the next block below the threshold clears it" },
        { spikeBlock (1.5f), true, "peak above full scale" },
        { squareBlock (1, 0.0f), false, "silence" },
        { squareBlock (1, 0.985f), true, "RMS above the threshold" },
        { spikeBlock (-0.99f), true, "negative peak" },
        { squareBlock (1, 0.979f), false, "just below" },
    };

    for (const auto& c : cases)
    {
        measureAt (10000, c.block);
        EXPECT_EQ (source.getClipFlag (0), c.clipped) << c.what;
    }
}

TEST_F (LevelMeterSourceTest, ClearedBufferMeasuresAsSilence)
{
    // A one-slot ring makes the RMS that of this block alone, so a block cleared to zeros must
    // read zero everywhere.
    source.resize (1, 1);
    auto block = squareBlock (1, 0.9f);
    block.clear();
    measureAt (10000, block);
    EXPECT_EQ (source.getMaxLevel (0), 0.0f);
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
    EXPECT_FALSE (source.getClipFlag (0));
}

TEST_F (LevelMeterSourceTest, MaxOverallLevelAfterAClear)
{
    // clearMaxOverallLevels sets the marker -100, and the next block replaces it with that block's
    // peak (0.4), not the 0.7 seen before the clear.
    source.resize (1, 8);
    measureAt (10000, spikeBlock (0.7f));
    measureAt (10000, spikeBlock (0.4f));
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.7f);

    source.clearMaxOverallLevels();
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), -100.0f);
    measureAt (10000, spikeBlock (0.4f));
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.4f);

    source.clearMaxOverallLevels();
    // A decay step that runs after a clear leaves the overall maximum at 0 instead of -100, even
    // though the held max level is still 0.4.
    decayAt (10100);
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.0f);
}

//==============================================================================
TEST_F (LevelMeterSourceTest, DecaysOnlyAfterAHundredMillisecondsWithoutBlocks)
{
    // A ring of two 0.99 entries; each decay step silences one slot, so one step gives sqrt(0.99^2
    // / 2) = 0.99 / sqrt(2).
    source.resize (1, 2);
    measureAt (10000, squareBlock (1, 0.99f));
    measureAt (10000, squareBlock (1, 0.99f));
    ASSERT_TRUE (source.getClipFlag (0));

    decayAt (10099);   // too early: nothing changes
    EXPECT_TRUE (source.getClipFlag (0));
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.99f);

    decayAt (10100);   // first step: clip cleared, one ring entry silenced, peak still held
    EXPECT_FALSE (source.getClipFlag (0));
    EXPECT_NEAR (source.getRMSLevel (0), 0.99f / std::sqrt (2.0f), 1e-6f);
    EXPECT_FLOAT_EQ (source.getMaxLevel (0), 0.99f);

    decayAt (10150);   // less than 100 ms after the last step
    EXPECT_NEAR (source.getRMSLevel (0), 0.99f / std::sqrt (2.0f), 1e-6f);

    decayAt (10200);   // the ring is silent after as many steps as it is long
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
    EXPECT_FLOAT_EQ (source.getMaxLevel (0), 0.99f);

    // The hold started at 10000 and ends at 10500; a step exactly there keeps the peak, while the
    // step at 10600 drops it to 0.
    decayAt (10500);   // hold ends at 10500; not yet past it
    EXPECT_FLOAT_EQ (source.getMaxLevel (0), 0.99f);

    decayAt (10600);
    EXPECT_EQ (source.getMaxLevel (0), 0.0f);
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.99f);   // kept until cleared
    // With nothing measured, the reduction level reads 1.0.
    EXPECT_FLOAT_EQ (source.getReductionLevel (0), 1.0f);
}

TEST_F (LevelMeterSourceTest, BlocksPostponeTheDecay)
{
    source.resize (1, 0);
    measureAt (10000, squareBlock (1, 0.5f));
    // The block at 10090 restarts the 100 ms wait, so the decay at 10150 is only 60 ms later and
    // does nothing; 10190 is the first time it can run.
    measureAt (10090, squareBlock (1, 0.5f));
    decayAt (10150);
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.5f);

    decayAt (10190);   // with an empty ring one step silences the RMS
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
}

TEST_F (LevelMeterSourceTest, ClockSteppingBackwardsDelaysTheDecay)
{
    source.resize (1, 0);
    measureAt (10000, squareBlock (1, 0.5f));

    // A time before the last update neither decays nor becomes the new reference, so 10100 is
    // still measured against 10000.
    decayAt (5000);
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.5f);
    decayAt (10099);
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.5f);
    decayAt (10100);
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
}

TEST_F (LevelMeterSourceTest, WithoutChannelsOnlyTheTimeMoves)
{
    // With zero channels nothing is measured, but the block and decay times are still recorded.
    measureAt (10000, squareBlock (2, 0.5f));
    decayAt (10100);
    source.clearClipFlags();
    source.clearMaxOverallLevels();
    EXPECT_EQ (source.getNumChannels(), 0);

    // The decay at 10100 counted as the last update, so 10150 is too early for the next.
    source.resize (1, 0);
    measureAt (10100, squareBlock (1, 0.5f));
    decayAt (10150);
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.5f);
}

//==============================================================================
TEST_F (LevelMeterSourceTest, ResizeKeepsLevelsAndClearsRings)
{
    // Resize keeps each existing channel's max, overall max, clip flag and hold, but empties every
    // ring, so RMS restarts at zero.
    source.resize (1, 8);
    measureAt (10000, squareBlock (1, 0.99f));

    source.resize (2, 4);
    EXPECT_EQ (source.getNumChannels(), 2);
    EXPECT_FLOAT_EQ (source.getMaxLevel (0), 0.99f);
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.99f);
    EXPECT_TRUE (source.getClipFlag (0));
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);

    // A channel added by resize starts silent, unclipped, with reduction 1.0.
    EXPECT_EQ (source.getMaxLevel (1), 0.0f);
    EXPECT_EQ (source.getMaxOverallLevel (1), 0.0f);
    EXPECT_FALSE (source.getClipFlag (1));
    EXPECT_FLOAT_EQ (source.getReductionLevel (1), 1.0f);
    EXPECT_EQ (source.getRMSLevel (1), 0.0f);

    // The hold survived the resize: a lower peak inside it changes nothing.
    measureAt (10400, squareBlock (2, 0.1f));
    EXPECT_FLOAT_EQ (source.getMaxLevel (0), 0.99f);
    EXPECT_FLOAT_EQ (source.getMaxLevel (1), 0.1f);

    // The new ring is 4 long.
    for (int i = 0; i < 3; ++i)
        measureAt (10400, squareBlock (2, 0.1f));

    EXPECT_NEAR (source.getRMSLevel (1), 0.1f, 1e-6f);
}

TEST_F (LevelMeterSourceTest, MeasuresOnlyTheChannelsBothHave)
{
    source.resize (2, 0);

    // Only channels present in both the source and the block are measured; a mono block leaves
    // channel 1 untouched and a third block channel is ignored.
    juce::AudioBuffer<float> mono = squareBlock (1, 0.5f);
    measureAt (10000, mono);
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.5f);
    EXPECT_EQ (source.getRMSLevel (1), 0.0f);

    auto wide = squareBlock (3, 0.25f);
    measureAt (10000, wide);
    EXPECT_FLOAT_EQ (source.getRMSLevel (1), 0.25f);

    // A buffer with no channels changes nothing, while channels with zero samples measure as
    // silence.
    measureAt (10000, juce::AudioBuffer<float>());   // no channels, no samples
    EXPECT_FLOAT_EQ (source.getRMSLevel (1), 0.25f);

    measureAt (10000, juce::AudioBuffer<float> (2, 0));   // no samples: silence
    EXPECT_EQ (source.getRMSLevel (1), 0.0f);
}

TEST_F (LevelMeterSourceTest, ChannelsOutsideTheSource)
{
    source.resize (2, 8);

    // Bounds are checked on both sides, including the most negative int; every level getter except
    // getReductionLevel throws, and getReductionLevel returns -1 instead.
    for (const auto channel : { -1, 2, std::numeric_limits<int>::min() })
    {
        EXPECT_THROW (source.getMaxLevel (channel), std::out_of_range);
        EXPECT_THROW (source.getMaxOverallLevel (channel), std::out_of_range);
        EXPECT_THROW (source.getRMSLevel (channel), std::out_of_range);
        EXPECT_THROW (source.getClipFlag (channel), std::out_of_range);
        EXPECT_FLOAT_EQ (source.getReductionLevel (channel), -1.0f);
    }
}

TEST (LevelMeterSource, WeakReferencesEndWithTheSource)
{
    // The source can be tracked by juce::WeakReference, which reads null once the source is
    // destroyed.
    auto source = std::make_unique<LevelMeterSource>();
    juce::WeakReference<LevelMeterSource> ref (source.get());
    EXPECT_EQ (ref.get(), source.get());
    source.reset();
    EXPECT_EQ (ref.get(), nullptr);
}

TEST_F (LevelMeterSourceTest, MeasuringAndDecayingDoNotAllocate)
{
    source.resize (2, 8);
    const auto block = squareBlock (2, 0.99f, 512);
    // The first block is measured outside the counting scope, so any first-use cost is not
    // counted.
    measureAt (10000, block);

    {
        quorlo::test::ScopedAllocationCount count;

        for (int i = 0; i < 100; ++i)
            source.measureBlock (block);

        EXPECT_EQ (count.allocations(), 0u);
    }

    // Eight decay steps, 100 ms apart, each of which really runs: the first clears the clip
    // flags, the last leaves the ring silent.
    for (int step = 1; step <= 8; ++step)
    {
        // Steps at 10100 to 10800 are each 100 ms after the previous update, so all eight really
        // run, and eight steps empty the ring of 8.
        clock.ms = 10000 + 100 * step;
        quorlo::test::ScopedAllocationCount count;
        source.decayLevelsIfDue();
        EXPECT_EQ (count.allocations(), 0u) << "decay step " << step;
    }

    EXPECT_FALSE (source.getClipFlag (1));
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
    EXPECT_EQ (source.getRMSLevel (1), 0.0f);
}

//==============================================================================
// Run under ThreadSanitizer by the CI: the audio thread measures while the message thread
// reads, decays and clears, as the meters do.
TEST (LevelMeterSourceConcurrency, MeasuringRacesReadersAndDecay)
{
    LevelMeterSource source;
    std::atomic<juce::int64> ms { 0 };
    // Every clock read advances time by 7 ms, so decay steps fire often while the audio thread
    // measures.
    source.setClock ([&ms] { return ms.fetch_add (7); });   // every read moves time on
    source.resize (2, 8);

    std::atomic<bool> done { false };
    const int numBlocks = 20000;

    std::thread audio ([&]
    {
        auto loud = squareBlock (2, 0.99f, 32);
        auto quiet = squareBlock (2, 0.1f, 32);

        for (int i = 0; i < numBlocks; ++i)
            source.measureBlock ((i % 3 == 0) ? loud : quiet);

        done = true;
    });

    bool levelsInRange = true;
    int reads = 0;

    // At least 1000 read rounds are made even if the audio thread finishes first.
    while (! done.load() || reads < 1000)
    {
        for (int ch = 0; ch < source.getNumChannels(); ++ch)
        {
            const auto maxLevel = source.getMaxLevel (ch);
            const auto rms = source.getRMSLevel (ch);
            levelsInRange = levelsInRange && maxLevel >= 0.0f && maxLevel <= 1.0f && rms >= 0.0f && rms <= 1.0f;
            juce::ignoreUnused (source.getClipFlag (ch), source.getMaxOverallLevel (ch), source.getReductionLevel (ch));
        }

        source.decayLevelsIfDue();

        if (++reads % 50 == 0)
        {
            source.clearClipFlags();
            source.clearMaxOverallLevels();
        }
    }

    audio.join();
    EXPECT_TRUE (levelsInRange);

    // The ring position survived the races: a full ring of one level reads that level.
    for (int i = 0; i < 8; ++i)
        source.measureBlock (squareBlock (2, 0.5f));

    EXPECT_NEAR (source.getRMSLevel (0), 0.5f, 1e-6f);
    EXPECT_NEAR (source.getRMSLevel (1), 0.5f, 1e-6f);
}
