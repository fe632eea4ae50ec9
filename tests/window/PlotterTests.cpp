#include <gtest/gtest.h>
#include "window/Plotter.h"
#include "PlotterTestTables.h"
#include "RepaintCounter.h"

#include <functional>

using quorlo::Plotter;
using quorlo::CurveInfo;

namespace
{
    const juce::Colour liveColour { 0xffff0000 };
    const juce::Colour slotColour { 0xff0000ff };
    const juce::Colour gridColour { 0xff555555 };
    const juce::Colour labelColour { 0xffd3d3d3 };

    CurveInfo curveFor (const ResponseTable& table, juce::Colour colour, juce::SpinLock* lock = nullptr)
    {
        CurveInfo info;
        info.name = "DUT";
        info.colour = colour;
        info.minFrequency = 40.0f;
        info.maxFrequency = 19591.0f;
        info.table = &table;
        info.tableLock = lock;
        return info;
    }

    juce::Image render (Plotter& plotter, int width = 900, int height = 381)
    {
        plotter.setSize (width, height);
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        plotter.paint (g);
        return image;
    }

    int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (matches (image.getPixelAt (x, y)))
                    ++n;

        return n;
    }

    int countOutside (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& matches)
    {
        return countPixels (image, image.getBounds(), matches) - countPixels (image, area, matches);
    }

    std::function<bool (juce::Colour)> exactly (juce::Colour c)
    {
        return [c] (juce::Colour p) { return p.getARGB() == c.getARGB(); };
    }

    bool reddish (juce::Colour p)
    {
        return (int) p.getRed() > (int) p.getGreen() + 60 && (int) p.getRed() > (int) p.getBlue() + 60;
    }
}

//==============================================================================
class PlotterRepaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plotter.setBounds (0, 0, 600, 400);
        plotter.setVisible (true);
        plotter.setCachedComponentImage (new quorlo::test::RepaintCounter (repaints));
    }

    /** Drives the plot's timer by hand and returns the repaints it asked for. */
    int ticks (int n = 1)
    {
        const auto before = repaints;
        for (int i = 0; i < n; ++i)
            plotter.timerCallback();
        return repaints - before;
    }

    void store (int index, float rms)
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        table.setPoint (index, { table.points[index].f, rms, 0.0f });
    }

    int repaints = 0;
    ResponseTable table = quorlo::test::unmeasuredSweepTable();
    juce::SpinLock lock;
    Plotter plotter;
};

TEST_F (PlotterRepaint, NothingChangesNothingRepaints)
{
    EXPECT_EQ (ticks(), 1);         // the first tick always repaints
    EXPECT_EQ (ticks (10), 0);      // no curve at all

    plotter.setCurve (Plotter::liveCurveKey, curveFor (table, liveColour, &lock));
    EXPECT_EQ (ticks(), 1);
    EXPECT_EQ (ticks (10), 0);      // nothing measured

    store (0, 0.1f);
    EXPECT_EQ (ticks(), 1);
    EXPECT_EQ (ticks (10), 0);      // the sweep stands still
}

TEST_F (PlotterRepaint, LivePointMovesRepaint)
{
    plotter.setCurve (Plotter::liveCurveKey, curveFor (table, liveColour, &lock));
    ticks();
    store (0, 0.1f);
    store (1, 0.2f);
    EXPECT_EQ (ticks(), 1);

    const auto levelBy = [] (float rms, float db) { return rms * std::pow (10.0f, db / 20.0f); };

    struct Step { const char* what; std::function<void()> change; int repaints; };
    const Step steps[] {
        { "0.0005 dB at the same point", [&] { store (1, levelBy (0.2f, 0.0005f)); }, 0 },
        { "0.002 dB at the same point", [&] { store (1, levelBy (0.2f, 0.0025f)); }, 1 },
        { "the next point", [&] { store (2, 0.2f); }, 1 },
        { "digital silence", [&] { store (3, 0.0f); }, 1 },
        { "silence again", [&] { store (3, 0.0f); }, 0 },
        { "table cleared", [&] { const juce::SpinLock::ScopedLockType hold (lock); table.clearMeasured(); }, 1 },
        { "still cleared", [] {}, 0 },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (ticks(), step.repaints) << step.what;
        EXPECT_EQ (ticks (3), 0) << step.what << ": repainted more than once";
    }
}

TEST_F (PlotterRepaint, AddingAndRemovingCurvesRepaints)
{
    const auto measured = quorlo::test::measuredSweepTable();
    const ResponseTable slot (measured);        // a captured copy: no last written point
    ticks();

    plotter.setCurve ("slot", curveFor (slot, slotColour));
    EXPECT_EQ (ticks(), 1);
    plotter.setCurve ("slot", curveFor (slot, liveColour));    // replaced
    EXPECT_EQ (ticks(), 1);
    plotter.removeCurve ("not held");
    EXPECT_EQ (ticks(), 0);
    plotter.removeCurve ("slot");
    EXPECT_EQ (ticks(), 1);
    plotter.removeCurve ("slot");
    EXPECT_EQ (ticks(), 0);
}

//==============================================================================
TEST (PlotterPaint, WithoutDataOnlyTheLevelGridAndLabelsAreDrawn)
{
    const auto table = quorlo::test::unmeasuredSweepTable();
    Plotter plotter;
    plotter.setCurve (Plotter::liveCurveKey, curveFor (table, liveColour));

    const auto image = render (plotter);
    const auto plotArea = plotter.getPlotArea();

    // Seven full-width lines for -1.5 .. 1.5 dB and no vertical line.
    EXPECT_EQ (countPixels (image, plotArea, exactly (gridColour)), 7 * plotArea.getWidth());
    const auto zeroRow = (int) ((1.6575f - 0.0f) / 3.3075f * (float) plotArea.getHeight() + (float) plotArea.getY());
    EXPECT_EQ (image.getPixelAt (400, zeroRow), gridColour);

    // No curve, no ring, no frequency label.
    EXPECT_EQ (countPixels (image, image.getBounds(), reddish), 0);
    EXPECT_EQ (countPixels (image, plotArea, exactly (labelColour)), 0);
    const auto background = image.getPixelAt (450, 370);
    EXPECT_EQ (countPixels (image, { 60, 351, 840, 30 }, [&] (juce::Colour p) { return p != background; }), 0);

    // Level labels and the axis title are there.
    EXPECT_GT (countPixels (image, { 0, 0, 60, 351 }, [&] (juce::Colour p) { return p != background; }), 0);
}

TEST (PlotterPaint, LevelsAndFrequenciesThatCannotBePlacedAreGaps)
{
    // Each of these once made the label walk run forever or would throw the scales off:
    // the paint must finish, draw the other points and keep everything inside the plot area.
    struct Case { const char* pattern; bool drawsCurve; };
    const Case cases[] {
        { "xxxxxxxx-", true },      // the live point is digital silence
        { "xxxxxxxxz", true },      // the live point is at 0 Hz
        { "xxxx-xxxx", true },
        { "xxxx+xxxx", true },
        { "xxxxhxxxx", true },
        { "xxxxnxxxx", true },
        { "-", false },
        { "z", false },
        { "--------", false },
        { "zzzzzzzz", false },
    };

    for (const auto& c : cases)
    {
        const auto table = quorlo::test::patternTable (c.pattern);
        juce::SpinLock lock;
        Plotter plotter;
        plotter.setCurve (Plotter::liveCurveKey, curveFor (table, liveColour, &lock));

        const auto image = render (plotter);
        EXPECT_EQ (countPixels (image, plotter.getPlotArea(), reddish) > 0, c.drawsCurve) << c.pattern;
        EXPECT_EQ (countOutside (image, plotter.getPlotArea(), reddish), 0) << c.pattern;
    }

    // The engine's way to get there: a window of silence stored after the first point.
    auto live = quorlo::test::measuredSweepTable (0, 100);
    live.setPoint (101, { live.points[101].f, 0.0f, 0.0f });
    ASSERT_TRUE (std::isinf (live.points[101].db));

    Plotter plotter;
    plotter.setCurve (Plotter::liveCurveKey, curveFor (live, liveColour));
    const auto image = render (plotter);
    EXPECT_GT (countPixels (image, plotter.getPlotArea(), reddish), 0);
    EXPECT_EQ (countOutside (image, plotter.getPlotArea(), reddish), 0);
}

TEST (PlotterPaint, CurvesOutsideTheRangeAreClippedToThePlotArea)
{
    // A slot loaded from a file may reach far below 20 Hz and above 20.6 kHz.
    ResponseTable wide;
    for (auto f : { 1.0f, 5.0f, 100.0f, 1000.0f, 20000.0f, 40000.0f, 1.0e30f })
        wide.addPoint ({ f, 0.1f * (1.0f + f / 40000.0f), 0.0f });

    Plotter plotter;
    plotter.setCurve ("slot", curveFor (wide, liveColour));
    const auto image = render (plotter);

    EXPECT_GT (countPixels (image, plotter.getPlotArea(), reddish), 0);
    EXPECT_EQ (countOutside (image, plotter.getPlotArea(), reddish), 0);
}

TEST (PlotterPaint, LiveCurveIsDrawnOverTheSlotCurves)
{
    const auto live = quorlo::test::measuredSweepTable (0, 269, 0.1f);
    const auto slot = live;

    Plotter plotter;
    plotter.setCurve ("~~~~", curveFor (slot, slotColour));     // sorts after every UUID text
    const auto slotOnly = render (plotter);
    EXPECT_GT (countPixels (slotOnly, slotOnly.getBounds(), exactly (slotColour)), 100);

    plotter.setCurve (Plotter::liveCurveKey, curveFor (live, liveColour));
    const auto both = render (plotter);
    EXPECT_EQ (countPixels (both, both.getBounds(), exactly (slotColour)), 0);
    EXPECT_GT (countPixels (both, both.getBounds(), exactly (liveColour)), 100);
}

TEST (PlotterPaint, SingleLivePointGetsOnlyTheRing)
{
    const auto live = quorlo::test::measuredSweepTable (100, 100);
    Plotter plotter;
    plotter.setCurve (Plotter::liveCurveKey, curveFor (live, liveColour));
    const auto image = render (plotter);
    const auto area = plotter.getPlotArea();

    // 400 Hz on 40 .. 19591 x 1.03 Hz, 0 dB on -1.65 .. 1.6575 dB.
    const auto x = std::log10 (10.0f) / std::log10 (19591.0f * 1.03f / 40.0f) * (float) area.getWidth() + (float) area.getX();
    const auto y = 1.6575f / 3.3075f * (float) area.getHeight() + (float) area.getY();
    const auto ring = juce::Rectangle<float> (x - 4.0f, y - 4.0f, 8.0f, 8.0f).getSmallestIntegerContainer();

    EXPECT_EQ (countPixels (image, image.getBounds(), reddish), 0);        // no run, no curve
    EXPECT_GT (countPixels (image, ring, exactly (labelColour)), 0);
    EXPECT_EQ (countPixels (image, area, exactly (labelColour)), countPixels (image, ring, exactly (labelColour)));
}
