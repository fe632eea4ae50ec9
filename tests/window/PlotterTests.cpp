#include <gtest/gtest.h>
#include "window/Plotter.h"
#include "PlotterTestTables.h"
#include "RepaintCounter.h"

#include <algorithm>
#include <functional>
#include <limits>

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

    /** A table of numPoints points straight from pointAt, all of them counted as measured. */
    ResponseTable tableOf (int numPoints, const std::function<ResponsePoint (int)>& pointAt)
    {
        ResponseTable table;

        for (int i = 0; i < numPoints; ++i)
            table.points.add (pointAt (i));

        table.firstMeasured = 0;
        table.lastMeasured = numPoints - 1;
        return table;
    }

    /** A pixel that the red curve covers at least half: the curve's edge lies beyond it. */
    bool halfCovered (juce::Colour p)
    {
        return (int) p.getRed() - juce::jmax ((int) p.getGreen(), (int) p.getBlue()) > 120;
    }

    /** The plot with a slot curve drawn as a plain path through every drawable point: the
        plot itself draws the same curve invisibly, so that grid, labels and axes are the
        same, and the path is stroked over it as the plot strokes its curves.
    */
    juce::Image fullDetailRender (const ResponseTable& table, juce::Colour colour, int width, int height)
    {
        Plotter plotter;
        plotter.setCurve ("slot", curveFor (table, juce::Colours::transparentBlack));
        auto image = render (plotter, width, height);
        const auto area = plotter.getPlotArea();

        Plotter::CurveMap curves;
        curves["slot"] = curveFor (table, colour);
        const auto frequencies = Plotter::frequencyRangeOf (curves);

        juce::Path path;
        auto lowest = std::numeric_limits<float>::max(), highest = -lowest;

        for (const auto& run : Plotter::runsOf (table))
            for (int i = run.first; i <= run.last; ++i)
            {
                const auto& p = table.points[i];
                const juce::Point<float> v (frequencies.toProportion (p.f), p.db);
                (i == run.first) ? path.startNewSubPath (v) : path.lineTo (v);
                lowest = juce::jmin (lowest, p.db);
                highest = juce::jmax (highest, p.db);
            }

        const auto levels = Plotter::levelRangeFor (lowest, highest);
        const auto w = (float) area.getWidth(), h = (float) area.getHeight();
        const auto span = levels.top - levels.bottom;

        juce::Graphics g (image);
        g.reduceClipRegion (area);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt),
                      juce::AffineTransform (w, 0.0f, (float) area.getX(), 0.0f, -h / span, (float) area.getY() + h * levels.top / span));
        return image;
    }

    /** The topmost and bottommost row of each pixel column that matches, or -1, -1. */
    std::vector<std::pair<int, int>> columnExtents (const juce::Image& image, juce::Rectangle<int> area,
                                                    const std::function<bool (juce::Colour)>& matches)
    {
        std::vector<std::pair<int, int>> extents;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            std::pair<int, int> extent { -1, -1 };

            for (int y = area.getY(); y < area.getBottom(); ++y)
                if (matches (image.getPixelAt (x, y)))
                {
                    if (extent.first < 0)
                        extent.first = y;

                    extent.second = y;
                }

            extents.push_back (extent);
        }

        return extents;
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

TEST (PlotterPaint, ACurveThePlotCannotScaleLeavesTheFrequencyLabels)
{
    // Alone in the plot, a curve at one frequency or beyond the plot's once took the
    // frequency axis away with it.
    const auto infinity = std::numeric_limits<float>::infinity();

    for (auto f : { infinity, 1.0e30f, 30000.0f, Plotter::highestFrequency })
    {
        ResponseTable table;
        table.addPoint ({ f, 0.1f, 0.0f });
        table.addPoint ({ f, 0.2f, 0.0f });

        // A slot asks for the range of its own points.
        auto info = curveFor (table, liveColour);
        info.minFrequency = info.maxFrequency = f;

        Plotter plotter;
        plotter.setCurve ("slot", info);
        const auto image = render (plotter);
        const auto background = image.getPixelAt (450, 370);

        EXPECT_GT (countPixels (image, { 60, 351, 840, 30 }, [&] (juce::Colour p) { return p != background; }), 0) << f;
        EXPECT_GT (countPixels (image, plotter.getPlotArea(), exactly (gridColour)), 7 * plotter.getPlotArea().getWidth()) << f;
    }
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

//==============================================================================
TEST (PlotterPaint, SweepCurvesAreDrawnThroughEveryPoint)
{
    // The engine's density at the window's size, as slots with no last written point, so
    // that no ring is drawn over them.
    auto slot = quorlo::test::measuredSweepTable (0, 269, 0.1f);
    auto wavy = quorlo::test::measuredSweepTable (0, 269);

    for (int i = 0; i < 270; ++i)
        wavy.setPoint (i, { wavy.points[i].f, 0.1f * (1.0f + 0.5f * std::sin ((float) i * 0.7f)), 0.0f });

    slot.lastIndex = -1;
    wavy.lastIndex = -1;

    for (const auto* table : { &slot, &wavy })
    {
        Plotter plotter;
        plotter.setCurve ("slot", curveFor (*table, liveColour));
        const auto drawn = render (plotter);
        const auto expected = fullDetailRender (*table, liveColour, 900, 381);

        EXPECT_GT (countPixels (drawn, drawn.getBounds(), exactly (liveColour)), 100);

        int differing = 0;

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                differing += drawn.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << (table == &slot ? "sweep" : "wavy sweep");
    }
}

TEST (PlotterPaint, DenseCurvesStayWithinAPixelOfEveryPoint)
{
    // 10 000 points, the most a plot file holds, with a ripple from point to point; the curve
    // runs past both ends of the plot, where it is clipped.
    const auto dense = tableOf (10000, [] (int i) -> ResponsePoint
    {
        const auto f = (float) (10.0 * std::pow (4000.0, i / 9999.0));
        const auto shape = 1.0f / (1.0f + std::pow (std::log10 (f / 3000.0f) * 4.0f, 2.0f));
        return { f, 0.1f, 12.0f * shape + 0.05f * std::sin ((float) i * 2.3f) };
    });

    for (const auto size : { juce::Point<int> (900, 381), juce::Point<int> (1200, 800) })
    {
        Plotter plotter;
        plotter.setCurve ("slot", curveFor (dense, liveColour));
        const auto drawn = render (plotter, size.x, size.y);
        const auto expected = fullDetailRender (dense, liveColour, size.x, size.y);
        const auto area = plotter.getPlotArea();

        const auto drawnExtents = columnExtents (drawn, area, halfCovered);
        const auto expectedExtents = columnExtents (expected, area, halfCovered);
        int columnsOff = 0;

        for (size_t i = 0; i < drawnExtents.size(); ++i)
        {
            const auto& d = drawnExtents[i];
            const auto& e = expectedExtents[i];
            ASSERT_GE (e.first, 0) << "column " << i << ": the curve spans the whole plot";

            if (d.first < 0 || std::abs (d.first - e.first) > 1 || std::abs (d.second - e.second) > 1)
            {
                ++columnsOff;
                ADD_FAILURE() << size.x << " x " << size.y << ", column " << i << ": rows " << d.first << ".." << d.second
                              << " instead of " << e.first << ".." << e.second;
            }

            if (columnsOff > 5)
                break;
        }

        EXPECT_EQ (countOutside (drawn, area, reddish), 0);
    }
}

TEST (PlotterPaint, DenseCurveGoingBackInFrequencyIsNotFilledIn)
{
    // A file may hold two sweeps one after the other, the second 6 dB higher: two lines, with
    // the plot's background between them.
    const auto twice = tableOf (10000, [] (int i) -> ResponsePoint
    {
        return { (float) (20.0 * std::pow (1000.0, (i % 5000) / 4999.0)), 0.1f,
                 6.0f * (float) (i / 5000) + 0.05f * std::sin ((float) i * 2.3f) };
    });

    Plotter plotter;
    plotter.setCurve ("slot", curveFor (twice, liveColour));
    const auto image = render (plotter);
    const auto area = plotter.getPlotArea();

    // At 3 dB, halfway between the lines, only the line from the end of the first sweep back
    // to the start of the second crosses.
    const auto levels = Plotter::levelRangeFor (-0.05f, 6.05f);
    const auto y = (int) (levels.toProportion (3.0f) * (float) area.getHeight() + (float) area.getY());
    EXPECT_LT (countPixels (image, { area.getX(), y, area.getWidth(), 1 }, reddish), 20);
    EXPECT_GT (countPixels (image, area, reddish), 2 * area.getWidth());
}

TEST (PlotterPaint, DenseRunAtOneFrequencyIsAsWideAsTheLine)
{
    // Many levels at one frequency, as a file may hold: a bar the width of the line.
    const auto table = tableOf (1000, [] (int i) -> ResponsePoint { return { 1000.0f, 0.1f, 10.0f * std::sin ((float) i) }; });

    Plotter plotter;
    plotter.setCurve ("slot", curveFor (table, liveColour));
    const auto image = render (plotter);
    const auto area = plotter.getPlotArea();
    const auto extents = columnExtents (image, area, halfCovered);
    const auto drawnColumns = std::count_if (extents.begin(), extents.end(), [] (auto e) { return e.first >= 0; });

    EXPECT_GE (drawnColumns, 3);
    EXPECT_LE (drawnColumns, 4);
}
