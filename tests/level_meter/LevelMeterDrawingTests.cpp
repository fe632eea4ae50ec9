/*
 * Renders LevelMeter and LevelMeterLookAndFeel into ARGB images and checks the colours of single
 * pixels. The EditorMeter fixture builds a 10 x 216 one-channel meter with flat, distinct colours
 * and a LevelMeterSource attached to a ManualClock. A test measures a block, calls render and
 * reads pixels at rows predicted by peakRowFor's decibel mapping. Threshold tests use gainsAround
 * to pick the float gains at and just above a decibel boundary. The free-standing tests call the
 * look-and-feel draw functions directly on plain images, some through NegativeFillCounter, which
 * counts fills with a negative size.
 */
#include <gtest/gtest.h>

#include "level_meter/LevelMeter.h"
#include "level_meter/LevelMeterLookAndFeel.h"
#include "level_meter/MeterTestSupport.h"

#include <cmath>
#include <set>

namespace
{

using lumetra::LevelMeter;
using lumetra::LevelMeterLookAndFeel;
using lumetra::LevelMeterSource;
using lumetra::test::argbAt;
using lumetra::test::blockWith;
using lumetra::test::ManualClock;
using lumetra::test::spikeBlock;
using lumetra::test::squareBlock;
using Rect = juce::Rectangle<float>;

using lumetra::test::flagsOf;

// Opaque colours far apart, so an exact ARGB comparison tells which element painted a pixel.
constexpr juce::uint32 backgroundArgb = 0xff050505, meterBackgroundArgb = 0xff555555,
                       barArgb = 0xff00ff00, clipArgb = 0xffff0000;

/** The editor's meter: minimal upright layout (plus a bit the meter ignores), 10 x 216, one channel,
    drawn with colours that are easy to tell apart.
*/
struct EditorMeter : public ::testing::Test
{
    EditorMeter()
    {
        lnf.setColour (LevelMeter::backgroundColourId, juce::Colour (backgroundArgb));
        lnf.setColour (LevelMeter::meterBackgroundColourId, juce::Colour (meterBackgroundArgb));
        lnf.setColour (LevelMeter::clipLightColourId, juce::Colour (clipArgb));

        // All three gradient stops get the same colour, so the bar is one flat colour and a filled
        // row can be compared exactly.
        for (auto id : { LevelMeter::gradientLowColourId, LevelMeter::gradientMidColourId, LevelMeter::gradientTopColourId })
            lnf.setColour (id, juce::Colour (barArgb));

        lnf.setColour (LevelMeter::peakNormalColourId, juce::Colour (0xff0000ff));
        lnf.setColour (LevelMeter::peakWarnColourId, juce::Colour (0xffffff00));
        lnf.setColour (LevelMeter::peakOverColourId, juce::Colour (0xffff00ff));

        // The clock is attached before the source is sized and handed to the meter, so the decay
        // test can move time forward through clock.ms.
        clock.attachTo (source);
        source.resize (1, 0);
        meter.setLookAndFeel (&lnf);
        meter.setMeterSource (&source);
        meter.setBounds (0, 0, 10, 216);
    }

    // Detaches the look-and-feel before the meter member is destroyed.
    ~EditorMeter() override { meter.setLookAndFeel (nullptr); }

    juce::Image render()
    {
        // A fresh transparent image on each call, so nothing from an earlier render can show
        // through.
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        return image;
    }

    // The bar of this meter, snapped to whole pixels: columns 2 to 7, rows 7 to 213.
    static constexpr int barLeft = 2, barRight = 8, barTop = 7, barHeight = 207, barBottom = barTop + barHeight;

    static int peakRowFor (float peak)
    {
        // Maps the peak to its fraction of the 60 dB scale, measured down from the top, with -60
        // dB as the floor. A peak of 0.1 is -20 dB, so p = 1/3 and the row is round(7 + 69) = 76.
        // Above full scale p is negative, and jmax holds the row at barTop.
        const auto p = juce::Decibels::gainToDecibels (peak, -60.0f) / -60.0f;
        return juce::roundToInt ((float) barTop + juce::jmax (0.0f, p * (float) barHeight));
    }

    LevelMeterLookAndFeel lnf;
    ManualClock clock;
    LevelMeterSource source;
    LevelMeter meter { (LevelMeter::MeterFlags) 0xa0 };
};

/** The float gains either side of a decibel threshold: the largest at or below it, the smallest above. */
std::pair<float, float> gainsAround (float thresholdDb)
{
    // Gains at or below -60 dB read as -60, the same floor the meter uses.
    auto dB = [] (float g) { return juce::Decibels::gainToDecibels (g, -60.0f); };
    auto g = juce::Decibels::decibelsToGain (thresholdDb);

    // decibelsToGain can round to a gain whose decibels lie just above the threshold; step down
    // until it reads at or below it.
    while (dB (g) > thresholdDb)
        g = std::nextafter (g, 0.0f);

    // Then step up while the next float still reads at or below the threshold, which leaves g as
    // the largest such float.
    while (dB (std::nextafter (g, 2.0f)) <= thresholdDb)
        g = std::nextafter (g, 2.0f);

    return { g, std::nextafter (g, 2.0f) };
}

/** A software renderer that notes every rectangle it is asked to fill with a negative size,
    the kind of call that trips the graphics assertions in a debug build.
*/
class NegativeFillCounter : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Each fill override notes the rectangle and then forwards it, so the image is still drawn and
    // only the count is added.
    void fillRect (const juce::Rectangle<int>& r, bool replace) override
    {
        note (r.toFloat());
        LowLevelGraphicsSoftwareRenderer::fillRect (r, replace);
    }

    void fillRect (const juce::Rectangle<float>& r) override
    {
        note (r);
        LowLevelGraphicsSoftwareRenderer::fillRect (r);
    }

    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (auto& r : list)
            note (r);

        LowLevelGraphicsSoftwareRenderer::fillRectList (list);
    }

    int negativeFills = 0;

private:
    // A rectangle counts once if either side is negative; zero-sized ones are not counted.
    void note (Rect r) { negativeFills += (r.getWidth() < 0.0f || r.getHeight() < 0.0f) ? 1 : 0; }
};

} // namespace

//==============================================================================
TEST_F (EditorMeter, BarFillsTheRowsOfItsLevel)
{
    // firstFullRow is the first row expected entirely in bar colour. For -30 dB the top lies half
    // of the 207 rows below row 7, at 110.5, so the first full row is 111.
    struct Case { const char* what; float rms; float peak; int firstFullRow; };
    const Case cases[] = {
        { "full scale", 1.0f, 1.0f, barTop },
        { "-30 dB: half the bar", juce::Decibels::decibelsToGain (-30.0f), 0.1f, 111 },   // top at 110.5
        { "-15 dB", juce::Decibels::decibelsToGain (-15.0f), 0.5f, 59 },                   // top at 58.75
        { "-60 dB: the floor, empty", 0.001f, 0.1f, barBottom },
        { "silence", 0.0f, 0.0f, barBottom },
    };

    for (const auto& c : cases)
    {
        // A new source for each case, so levels held or decaying from the previous case cannot
        // show. It runs on the same clock and is swapped into the meter.
        LevelMeterSource fresh;
        clock.attachTo (fresh);
        fresh.resize (1, 0);
        fresh.measureBlock (blockWith (c.rms, c.peak));
        meter.setMeterSource (&fresh);

        const auto image = render();
        // Silence draws no peak line, so no row is skipped for it.
        const auto peakRow = c.peak > 0.0f ? peakRowFor (c.peak) : -1;

        for (int y = barTop; y < barBottom; ++y)
        {
            // The row the level's top cuts through is only partly covered, and the peak line has
            // its own colour, so both rows are left out of the exact check.
            if (y == peakRow || y == c.firstFullRow - 1)   // the line, and the row the level cuts
                continue;

            const auto expected = y >= c.firstFullRow ? barArgb : meterBackgroundArgb;

            for (int x = barLeft; x < barRight; ++x)
                ASSERT_EQ (argbAt (image, x, y), expected) << c.what << " at " << x << ", " << y;
        }

        // The bar stays one pixel inside its background's outline.
        for (int y = barTop; y < barBottom; ++y)
        {
            ASSERT_NE (argbAt (image, barLeft - 1, y), barArgb) << c.what << " row " << y;
            ASSERT_NE (argbAt (image, barRight, y), barArgb) << c.what << " row " << y;
        }
    }

    meter.setMeterSource (&source);
}

TEST_F (EditorMeter, PeakLineColourFollowsTheThresholds)
{
    // Each pair straddles one colour threshold: the first gain reads at or below it, the second
    // just above.
    const auto [at49, above49] = gainsAround (-49.0f);
    const auto [at5, above5] = gainsAround (-5.0f);
    const auto [at03, above03] = gainsAround (-0.3f);

    struct Case { float peak; juce::uint32 colour; };
    // A colour of 0 means no line is expected; a peak at or below -49 dB draws none.
    const Case cases[] = {
        { at49, 0 },               // no line
        { above49, 0xff0000ff },   // normal
        { at5, 0xff0000ff },
        { above5, 0xffffff00 },    // warning
        { at03, 0xffffff00 },
        { above03, 0xffff00ff },   // over
        { 1.5f, 0xffff00ff },      // held as full scale: the top row
    };

    for (const auto& c : cases)
    {
        LevelMeterSource fresh;
        clock.attachTo (fresh);
        fresh.resize (1, 0);
        fresh.measureBlock (spikeBlock (c.peak, 4096));   // RMS 36 dB below the peak
        meter.setMeterSource (&fresh);

        const auto image = render();
        std::set<juce::uint32> peakColoursSeen;

        // Only column 4, inside the bar, is scanned. Every peak colour found there is collected,
        // so a second line or a wrong colour shows up as an extra entry.
        for (int y = barTop; y < barBottom; ++y)
            for (auto argb : { 0xff0000ffu, 0xffffff00u, 0xffff00ffu })
                if (argbAt (image, 4, y) == argb)
                    peakColoursSeen.insert (argb);

        if (c.colour == 0)
        {
            EXPECT_TRUE (peakColoursSeen.empty()) << c.peak;
        }
        else
        {
            // For the 1.5 case the peak is about +3.5 dB, above the scale, so peakRowFor gives
            // barTop.
            const auto row = peakRowFor (c.peak);
            EXPECT_EQ (peakColoursSeen, std::set<juce::uint32> { c.colour }) << c.peak;

            for (int x = barLeft; x < barRight; ++x)
                EXPECT_EQ (argbAt (image, x, row), c.colour) << c.peak << " at column " << x;

            // The rows above and below must differ from the line colour, so the line is exactly
            // one pixel high.
            EXPECT_NE (argbAt (image, 4, row - 1), c.colour) << "one pixel high";
            EXPECT_NE (argbAt (image, 4, row + 1), c.colour) << "one pixel high";
        }
    }

    meter.setMeterSource (&source);
}

TEST_F (EditorMeter, ClipLightLightsWhenClipped)
{
    auto clipLight = [this] { return argbAt (render(), 4, 3); };   // inside the light at (0.5, 0.5, 9, 4.5)

    // The light stays unlit at 0.5 and lights at 0.99. clearClipIndicator then turns it off
    // without any new block.
    source.measureBlock (squareBlock (1, 0.5f));
    EXPECT_EQ (clipLight(), meterBackgroundArgb);

    source.measureBlock (squareBlock (1, 0.99f));
    EXPECT_EQ (clipLight(), clipArgb);

    meter.clearClipIndicator();
    EXPECT_EQ (clipLight(), meterBackgroundArgb);
}

TEST_F (EditorMeter, WithoutASourceOnlyTheBackgroundIsDrawn)
{
    meter.setMeterSource (nullptr);
    const auto image = render();

    EXPECT_EQ (argbAt (image, 4, 3), meterBackgroundArgb);    // unlit clip light
    EXPECT_EQ (argbAt (image, 4, 200), meterBackgroundArgb);  // empty bar
}

TEST_F (EditorMeter, GradientFollowsColourChangesAfterAResize)
{
    lnf.setColour (LevelMeter::gradientLowColourId, juce::Colour (0xff008000));
    lnf.setColour (LevelMeter::gradientMidColourId, juce::Colour (0xfffafad2));
    lnf.setColour (LevelMeter::gradientTopColourId, juce::Colour (0xffff0000));
    // The gradient is rebuilt here after the three colours change, so the first render already
    // uses them.
    lnf.updateMeterGradients();
    source.measureBlock (squareBlock (1, 1.0f));
    source.clearClipFlags();

    auto image = render();
    // The bottom row and row 110 (the -30 dB point) are pure low colour, and the row just under
    // the top is nearly pure red. So the gradient runs from low to top across the bar.
    EXPECT_EQ (argbAt (image, 4, barBottom - 1), 0xff008000u);   // the floor end
    EXPECT_EQ (argbAt (image, 4, 110), 0xff008000u);             // low colour up to -30 dB
    const auto nearTop = juce::Colour (argbAt (image, 4, barTop + 1));
    EXPECT_GT (nearTop.getRed(), 240);
    EXPECT_LT (nearTop.getGreen(), 20);

    // The cached gradient keeps the old colours until the meter is resized...
    lnf.setColour (LevelMeter::gradientTopColourId, juce::Colour (0xff0000ff));
    lnf.setColour (LevelMeter::meterBackgroundColourId, juce::Colour (0xff123456));
    image = render();
    EXPECT_GT (juce::Colour (argbAt (image, 4, barTop + 1)).getRed(), 240);
    EXPECT_EQ (argbAt (image, 4, 3), 0xff123456u);   // other colours apply at once

    // Going to 217 high and back to 216 resizes twice and leaves the layout as it was, but the
    // resize rebuilds the gradient with the blue top colour.
    meter.setSize (10, 217);
    meter.setSize (10, 216);
    image = render();
    const auto newTop = juce::Colour (argbAt (image, 4, barTop + 1));
    EXPECT_LT (newTop.getRed(), 20);
    EXPECT_GT (newTop.getBlue(), 240);
}

TEST_F (EditorMeter, PaintingLetsTheLevelsDecay)
{
    source.measureBlock (squareBlock (1, 0.99f));
    render();
    // No time has passed since the block, so the clip flag still holds after a render.
    EXPECT_TRUE (source.getClipFlag (0));   // less than 100 ms after the block

    // After 100 ms, a single render is enough for the clip flag to drop and the RMS to fall to 0.
    clock.ms += 100;
    render();
    EXPECT_FALSE (source.getClipFlag (0));
    EXPECT_EQ (source.getRMSLevel (0), 0.0f);
}

//==============================================================================
TEST (LevelMeterDrawing, TickLabelsOnlyWhenThereIsRoom)
{
    LevelMeterLookAndFeel lnf;
    const auto flags = flagsOf (LevelMeter::minimal);

    struct Case { float width, height; bool labels; };
    const Case cases[] = {
        { 25, 120, true },    // step 11.8
        { 25, 100, false },   // step 9.8
        { 25, 102, false },   // step exactly 10
        { 20, 200, false },   // not wider than 20
        { 21, 200, true },
    };

    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, (int) c.width, (int) c.height, true);
        {
            juce::Graphics g (image);
            lnf.drawMeterTickMarks (g, flags, { 0, 0, c.width, c.height });
        }

        // The 11 tick lines are expected at round(1 + i x step), dividing the height less 2 into
        // ten steps. For a height of 120 the step is 11.8.
        const auto step = (c.height - 2.0f) * 0.1f;
        std::set<int> lineRows;

        for (int i = 0; i <= 10; ++i)
            lineRows.insert (juce::roundToInt (1.0f + (float) i * step));

        int pixelsOffTheLines = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto onLine = lineRows.count (y) > 0;

            for (int x = 0; x < image.getWidth(); ++x)
            {
                // On the tick rows, every pixel from x = 4 on must be the default tick colour. Any
                // visible pixel off those rows can only be label text, so a non-zero count means
                // labels were drawn.
                const auto alpha = image.getPixelAt (x, y).getAlpha();

                if (! onLine)
                    pixelsOffTheLines += alpha > 0 ? 1 : 0;
                else if (x >= 4)
                    ASSERT_EQ (argbAt (image, x, y), 0xffffa500u) << "tick line at row " << y;
            }
        }

        // The cases give labels only when the step is above 10 and the width above 20. A height of
        // 102 gives a step of exactly 10 and no labels; 20 wide gives none, 21 wide does.
        EXPECT_EQ (pixelsOffTheLines > 0, c.labels) << c.width << " x " << c.height;
    }
}

TEST (LevelMeterDrawing, TickMarksBetweenChannelsOnly)
{
    LevelMeterLookAndFeel lnf;
    // A transparent background, so only the bar backgrounds and the ticks land in the image.
    lnf.setColour (LevelMeter::backgroundColourId, juce::Colours::transparentBlack);
    LevelMeterSource stereo;
    stereo.resize (2, 0);

    for (const auto channels : { 1, 2 })
    {
        // The same source is resized to one channel, then two. With one channel there is no gap
        // cell between channels, so no ticks are expected.
        stereo.resize ((std::size_t) channels, 0);
        juce::Image image (juce::Image::ARGB, 90, 300, true);
        {
            juce::Graphics g (image);
            const auto flags = flagsOf (LevelMeter::minimal);
            lnf.drawMeterBarsBackground (g, flags, { 0, 0, 90, 300 }, channels, -1);
        }

        int tickPixels = 0;

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 90; ++x)
                tickPixels += argbAt (image, x, y) == 0xffffa500u ? 1 : 0;

        EXPECT_EQ (tickPixels > 0, channels == 2) << channels << " channels";

        if (channels == 2)
        {
            // The gap cell spans 30 to 60; its tick area starts 0.05 x 30 + 2 from its left edge.
            EXPECT_EQ (argbAt (image, 40, 19), 0xffffa500u);
            EXPECT_EQ (argbAt (image, 20, 19), 0xff555555u);   // channel 0's bar background
        }
    }
}

TEST (LevelMeterDrawing, ReductionFillHangsFromTheTop)
{
    LevelMeterLookAndFeel lnf;
    const auto reduction = juce::Decibels::decibelsToGain (-15.0f);   // half the 30 dB scale

    struct Case { int flags; Rect area; Rect expectedFill; };
    // The bar is 97 pixels long, so half is 48.5. Vertically the fill runs down from y = 2;
    // horizontally it ends at 2 + 97 = 99 and so starts at 50.5.
    const Case cases[] = {
        // bar (2, 2, 7, 97): half its height from the top
        { 0, { 0.5f, 0.5f, 10, 100 }, { 2, 2, 7, 48.5f } },
        // bar (2, 2, 97, 7): a fill ending at the right edge, half its width long
        { LevelMeter::horizontal, { 0.5f, 0.5f, 100, 10 }, { 50.5f, 2, 48.5f, 7 } },
    };

    for (const auto& c : cases)
    {
        // Larger than both areas, so any fill outside them would show.
        juce::Image image (juce::Image::ARGB, 110, 110, true);
        {
            juce::Graphics g (image);
            lnf.drawMeterReduction (g, flagsOf (c.flags), c.area, reduction);
        }

        // Whole pixels well inside the expected fill are reduction-coloured, those outside untouched.
        for (int y = 0; y < 110; ++y)
        {
            for (int x = 0; x < 110; ++x)
            {
                // Pixel centres are tested against the expected fill shrunk and grown by one
                // pixel. Pixels in the band around its edge may be partly covered and are not
                // checked.
                const auto cx = (float) x + 0.5f, cy = (float) y + 0.5f;
                const auto inside = c.expectedFill.reduced (1.0f).contains (cx, cy);
                const auto outside = ! c.expectedFill.expanded (1.0f).contains (cx, cy);

                if (inside)
                    ASSERT_EQ (argbAt (image, x, y), 0xffffa500u) << x << ", " << y;
                else if (outside)
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            }
        }
    }

    // No reduction, no fill.
    juce::Image image (juce::Image::ARGB, 20, 110, true);
    {
        juce::Graphics g (image);
        // A reduction gain of 1 is 0 dB, so nothing is filled.
        lnf.drawMeterReduction (g, flagsOf (0), { 0.5f, 0.5f, 10, 100 }, 1.0f);
    }
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (LevelMeterDrawing, AreasTooSmallForTheLayoutAreSkipped)
{
    LevelMeterLookAndFeel lnf;
    LevelMeterSource source;
    source.resize (2, 0);
    source.measureBlock (squareBlock (2, 0.99f));

    using M = LevelMeter;
    // Full and minimal layouts, each with and without other options, are drawn into six areas down
    // to zero size. None of the 60 combinations may issue a fill with a negative size.
    const int layouts[] = { M::minimal, M::minimal | M::horizontal, M::minimal | M::maxNumber,
                            0, M::horizontal, M::withBorder, M::singleChannel, M::reductionMode,
                            M::fullChannelArea, M::minimal | M::withBorder | M::maxNumber };
    const Rect sizes[] = { { 0, 0, 10, 5 }, { 0, 0, 40, 20 }, { 0, 0, 5, 40 }, { 0, 0, 2, 2 },
                           { 0, 0, 0, 0 }, { 0, 0, 70, 3 } };

    for (const auto bits : layouts)
    {
        for (const auto& area : sizes)
        {
            juce::Image image (juce::Image::ARGB, 80, 80, true);
            // All three draw calls go through the counting context, so a negative fill from any of
            // them is caught.
            NegativeFillCounter context (image);
            {
                juce::Graphics g (context);
                const auto flags = flagsOf (bits);
                lnf.drawMeterBackground (g, flags, area);
                lnf.drawMeterBarsBackground (g, flags, area, 2, -1);
                lnf.drawMeterBars (g, flags, area, &source, -1, 0);
            }

            EXPECT_EQ (context.negativeFills, 0) << "flags " << bits << ", area " << area.toString();
        }
    }
}

TEST (LevelMeterDrawing, BorderedMeterDrawsInsideItsInnerArea)
{
    LevelMeterLookAndFeel lnf;
    const auto flags = flagsOf (LevelMeter::withBorder);
    const Rect area { 0, 0, 100, 200 };

    juce::Image image (juce::Image::ARGB, 100, 200, true);
    juce::Graphics g (image);
    // drawMeterBackground returns the area the rest of the meter is drawn in: the inner bounds
    // with a border, the whole area without.
    EXPECT_EQ (lnf.drawMeterBackground (g, flags, area), lnf.meterInnerBounds (area, flags));
    EXPECT_EQ (lnf.drawMeterBackground (g, flagsOf (0), area), area);
}

TEST (LevelMeterDrawing, SingleChannelShowsOnlyAChannelTheSourceHas)
{
    LevelMeterLookAndFeel lnf;
    LevelMeterSource source;
    source.resize (1, 0);
    source.measureBlock (squareBlock (1, 1.0f));
    const auto flags = flagsOf (LevelMeter::singleChannel);

    // The source has one channel, so channel 1 is out of range and -1 selects none; only channel 0
    // gets a bar.
    for (const auto [selected, barDrawn] : { std::pair { 0, true }, { 1, false }, { -1, false } })
    {
        juce::Image image (juce::Image::ARGB, 40, 400, true);
        {
            juce::Graphics g (image);
            lnf.drawMeterBars (g, flags, { 0, 0, 40, 400 }, &source, -1, selected);
        }

        // (10, 300) lies low in the area, where a full-scale bar would be painted.
        EXPECT_EQ (image.getPixelAt (10, 300).getAlpha() > 0, barDrawn) << "channel " << selected;
    }
}

TEST (LevelMeterDrawing, FullChannelAreaDrawsNoBar)
{
    LevelMeterLookAndFeel lnf;
    LevelMeterSource source;
    source.resize (1, 0);
    source.measureBlock (squareBlock (1, 1.0f));
    source.clearClipFlags();

    for (const int bits : { (int) LevelMeter::fullChannelArea, LevelMeter::fullChannelArea | LevelMeter::minimal,
                             LevelMeter::fullChannelArea | LevelMeter::horizontal })
    {
        // Every pixel is compared with the default gradient colours, which any drawn bar at full
        // scale would contain.
        juce::Image image (juce::Image::ARGB, 40, 400, true);
        {
            juce::Graphics g (image);
            lnf.drawMeterBars (g, flagsOf (bits), { 0, 0, 40, 400 }, &source, -1, -1);
        }

        // Only the number box (full layout) may be drawn; the bar's gradient colours never are.
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 40; ++x)
                for (auto barColour : { 0xff008000u, 0xffff0000u, 0xfffafad2u })
                    ASSERT_NE (argbAt (image, x, y), barColour) << "flags " << bits << " at " << x << ", " << y;
    }
}
