/*
 * Tests the LevelMeter component: its repaint timer, how mouse presses on clip lights and the max
 * number reset the attached LevelMeterSource or go to user callbacks, its handling of a missing or
 * destroyed source, its look-and-feel fallback, and painting while another thread measures.
 * pressAt builds synthetic mouse-down events that are passed straight to mouseDown. The
 * ClickedMeter fixture prepares a clipped two-channel source, so each test can check for either a
 * full reset or no change.
 */
#include <gtest/gtest.h>

#include "level_meter/LevelMeter.h"
#include "level_meter/LevelMeterLookAndFeel.h"
#include "level_meter/MeterTestSupport.h"

#include <atomic>
#include <thread>

namespace
{

using lumetra::LevelMeter;
using lumetra::LevelMeterLookAndFeel;
using lumetra::LevelMeterSource;
using lumetra::test::ManualClock;
using lumetra::test::squareBlock;

// Builds a single-click press at a position with the given modifiers, with the meter as both event
// and originating component and the same time for press and event.
juce::MouseEvent pressAt (LevelMeter& meter, juce::Point<int> position, juce::ModifierKeys mods)
{
    const auto pos = position.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &meter, &meter, now, pos, now, 1, false };
}

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

/** A two-channel minimal meter, 90 x 300, both channels clipped and with max levels. */
struct ClickedMeter : public ::testing::Test
{
    // Window 0 plus one 0.99 block clips both channels and sets their overall maxima near 0.99.
    // The 90 x 300 bounds fix where the clip lights and bars fall.
    ClickedMeter()
    {
        clock.attachTo (source);
        source.resize (2, 0);
        source.measureBlock (squareBlock (2, 0.99f));
        meter.setMeterSource (&source);
        meter.setBounds (0, 0, 90, 300);
    }

    // -100 is the marker clearMaxOverallLevels leaves, so this holds only after a reset of both
    // channels.
    bool isReset() const
    {
        return ! source.getClipFlag (0) && ! source.getClipFlag (1)
            && source.getMaxOverallLevel (0) == -100.0f && source.getMaxOverallLevel (1) == -100.0f;
    }

    // The opposite of isReset: both channels still show the fixture's clip and overall maxima
    // above 0.9.
    bool isUntouched() const
    {
        return source.getClipFlag (0) && source.getClipFlag (1)
            && source.getMaxOverallLevel (0) > 0.9f && source.getMaxOverallLevel (1) > 0.9f;
    }

    ManualClock clock;
    LevelMeterSource source;
    LevelMeter meter { LevelMeter::minimal };
};

} // namespace

//==============================================================================
TEST (LevelMeter, RefreshRate)
{
    LevelMeter meter;
    EXPECT_EQ (meter.getRefreshRate(), 30);
    EXPECT_TRUE (meter.isTimerRunning());
    // The timer interval is 1000 / rate with integer division, so 30 Hz gives 33 ms.
    EXPECT_EQ (meter.getTimerInterval(), 33);   // 1000 / 30

    meter.setRefreshRate (10);
    EXPECT_EQ (meter.getTimerInterval(), 100);

    // A rate of zero or below stops the timer, but the value is still stored and returned, and a
    // positive rate restarts the timer.
    meter.setRefreshRate (0);
    EXPECT_FALSE (meter.isTimerRunning());

    meter.setRefreshRate (-5);
    EXPECT_FALSE (meter.isTimerRunning());
    EXPECT_EQ (meter.getRefreshRate(), -5);

    meter.setRefreshRate (10);
    EXPECT_TRUE (meter.isTimerRunning());
}

//==============================================================================
TEST_F (ClickedMeter, LeftClickOnAnyClipLightResetsEveryChannel)
{
    // A press inside channel 0's clip light clears the clip flags and overall maxima of every
    // channel, not only channel 0.
    meter.mouseDown (pressAt (meter, { 35, 5 }, leftButton));   // channel 0's tested area
    EXPECT_TRUE (isReset());

    // Cleared until the next block above the threshold, which clips again.
    source.measureBlock (squareBlock (2, 0.5f));
    EXPECT_FALSE (source.getClipFlag (0));
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.5f);
}

TEST_F (ClickedMeter, ClicksThatChangeNothing)
{
    struct Case { const char* what; juce::Point<int> position; juce::ModifierKeys mods; };
    // Each case must leave the source as the fixture set it: wrong button, no button, outside
    // every clip light, or on a bar.
    const Case cases[] = {
        { "right button on a clip light", { 10, 5 }, rightButton },
        { "left button beside every tested clip light", { 88, 5 }, leftButton },
        { "left button on a bar", { 10, 200 }, leftButton },
        { "no button", { 10, 5 }, juce::ModifierKeys() },
    };

    for (const auto& c : cases)
    {
        meter.mouseDown (pressAt (meter, c.position, c.mods));
        EXPECT_TRUE (isUntouched()) << c.what;
    }
}

TEST_F (ClickedMeter, CallbacksGetTheChannelAndModifiers)
{
    int clipChannel = -1, numberCalls = 0;
    juce::ModifierKeys seen;
    // Once a clip-light callback is set, it receives the press instead of the default reset, so
    // the source stays untouched; x = 50 falls in channel 1.
    meter.clipLightClickCallback = [&] (LevelMeter& m, int channel, juce::ModifierKeys mods)
    {
        EXPECT_EQ (&m, &meter);
        clipChannel = channel;
        seen = mods;
    };
    meter.maxNumberClickCallback = [&] (LevelMeter&, int, juce::ModifierKeys) { ++numberCalls; };

    const auto shiftClick = leftButton.withFlags (juce::ModifierKeys::shiftModifier);
    meter.mouseDown (pressAt (meter, { 50, 10 }, shiftClick));
    EXPECT_EQ (clipChannel, 1);
    EXPECT_TRUE (seen.isShiftDown());
    EXPECT_EQ (numberCalls, 0);   // this layout shows no number
    EXPECT_TRUE (isUntouched());

    // Clearing the callback does not bring back the reset: the press is skipped entirely.
    meter.clipLightClickCallback = nullptr;   // an empty callback is skipped
    meter.mouseDown (pressAt (meter, { 50, 10 }, leftButton));
    EXPECT_TRUE (isUntouched());
}

TEST_F (ClickedMeter, MaxNumberClickResetsWhereANumberIsShown)
{
    // The maxNumber flag adds a number area, and a left press near the bottom right lands there
    // and resets the source.
    LevelMeter withNumber ((LevelMeter::MeterFlags) (LevelMeter::minimal | LevelMeter::maxNumber));
    withNumber.setMeterSource (&source);
    withNumber.setBounds (0, 0, 90, 300);

    withNumber.mouseDown (pressAt (withNumber, { 80, 290 }, leftButton));
    EXPECT_TRUE (isReset());
}

TEST_F (ClickedMeter, WithoutASourceClicksDoNothing)
{
    int calls = 0;
    meter.clipLightClickCallback = [&] (LevelMeter&, int, juce::ModifierKeys) { ++calls; };
    // With no source, neither clicks nor the clear methods do anything, and the callback is not
    // called.
    meter.setMeterSource (nullptr);
    meter.mouseDown (pressAt (meter, { 10, 5 }, leftButton));
    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (isUntouched());

    meter.clearClipIndicator();
    meter.clearMaxLevelDisplay();
    EXPECT_TRUE (isUntouched());
}

TEST (LevelMeter, DestroyedSourceLeavesAnEmptyMeter)
{
    LevelMeter meter { LevelMeter::minimal };
    meter.setBounds (0, 0, 10, 216);
    int calls = 0;
    meter.clipLightClickCallback = [&] (LevelMeter&, int, juce::ModifierKeys) { ++calls; };

    {
        // The source is destroyed at the end of this block while the meter still points to it;
        // painting and clicking afterwards must act as if no source were set.
        LevelMeterSource source;
        source.resize (1, 0);
        source.measureBlock (squareBlock (1, 1.0f));
        meter.setMeterSource (&source);
    }

    juce::Image image (juce::Image::ARGB, 10, 216, true);
    juce::Graphics g (image);
    meter.paintEntireComponent (g, false);
    // The pixel inside the bar area shows only the bar background colour, so no level was drawn
    // from the destroyed source.
    EXPECT_EQ (image.getPixelAt (4, 200).getARGB(), 0xff555555u);   // bar background, no bar

    meter.mouseDown (pressAt (meter, { 4, 2 }, leftButton));
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST (LevelMeter, FallsBackToItsOwnLookAndFeel)
{
    // The stock LookAndFeel_V4 lacks LevelMeter::LookAndFeelMethods, so the meter must fall back
    // to its own look-and-feel whenever the one in effect is not a meter look-and-feel.
    LevelMeterLookAndFeel meterLnf;
    juce::LookAndFeel_V4 plainLnf;
    juce::Component parent;
    LevelMeter meter;

    // The default look-and-feel has no meter operations.
    EXPECT_TRUE (meter.isUsingFallbackLookAndFeel());
    auto* fallback = &meter.getMeterLookAndFeel();
    EXPECT_NE (fallback, nullptr);

    meter.setLookAndFeel (&meterLnf);
    EXPECT_FALSE (meter.isUsingFallbackLookAndFeel());
    EXPECT_EQ (&meter.getMeterLookAndFeel(), static_cast<LevelMeter::LookAndFeelMethods*> (&meterLnf));

    meter.setLookAndFeel (&plainLnf);
    EXPECT_TRUE (meter.isUsingFallbackLookAndFeel());
    EXPECT_NE (&meter.getMeterLookAndFeel(), static_cast<LevelMeter::LookAndFeelMethods*> (&meterLnf));

    // A parent's look-and-feel is found when the meter joins it.
    meter.setLookAndFeel (nullptr);
    parent.setLookAndFeel (&meterLnf);
    // The meter has no look-and-feel of its own, so it inherits the parent's when added and falls
    // back again when removed.
    parent.addAndMakeVisible (meter);
    EXPECT_FALSE (meter.isUsingFallbackLookAndFeel());
    EXPECT_EQ (&meter.getMeterLookAndFeel(), static_cast<LevelMeter::LookAndFeelMethods*> (&meterLnf));

    parent.removeChildComponent (&meter);
    EXPECT_TRUE (meter.isUsingFallbackLookAndFeel());
    parent.setLookAndFeel (nullptr);

    // The fallback is kept while it is needed, not remade.
    auto* current = &meter.getMeterLookAndFeel();
    meter.sendLookAndFeelChange();
    EXPECT_EQ (&meter.getMeterLookAndFeel(), current);
}

//==============================================================================
// Run under ThreadSanitizer by the CI: the meter paints (reading levels, letting them decay and
// clearing them on a click) while the audio thread measures.
TEST (LevelMeterConcurrency, PaintingAndClickingWhileMeasuring)
{
    LevelMeterSource source;
    std::atomic<juce::int64> ms { 0 };
    // Each clock read moves time by 3 ms, so painting can trigger decay steps while blocks arrive.
    source.setClock ([&ms] { return ms.fetch_add (3); });
    source.resize (2, 8);

    LevelMeterLookAndFeel lnf;
    LevelMeter meter { LevelMeter::minimal };
    meter.setLookAndFeel (&lnf);
    meter.setMeterSource (&source);
    meter.setBounds (0, 0, 90, 300);
    juce::Image image (juce::Image::ARGB, 90, 300, true);

    std::atomic<bool> done { false };

    std::thread audio ([&]
    {
        const auto loud = squareBlock (2, 0.99f, 64);
        const auto quiet = squareBlock (2, 0.05f, 64);

        for (int i = 0; i < 5000; ++i)
            source.measureBlock ((i % 4 == 0) ? loud : quiet);

        done = true;
    });

    int paints = 0;

    while (! done.load() || paints < 50)
    {
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);

        // Every tenth paint presses channel 0's clip light, which clears the source while the
        // audio thread is writing to it.
        if (++paints % 10 == 0)
            meter.mouseDown (pressAt (meter, { 10, 5 }, leftButton));
    }

    audio.join();
    meter.setLookAndFeel (nullptr);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GE (source.getMaxLevel (ch), 0.0f);
        EXPECT_LE (source.getMaxLevel (ch), 1.0f);
    }
}
