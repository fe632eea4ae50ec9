/*
 * Tests for the static arithmetic that Plotter uses to turn response tables into a picture, each
 * fed a table of cases with hand-worked answers. A frequency range comes from the curves in a
 * CurveMap. It then places the grid frequencies and the frequency labels, and converts each
 * point's frequency to a proportion of the width. A level range comes from the lowest and highest
 * drawn levels. It picks a grid step and gives the level labels. Tables are split into runs of
 * drawable points, thinned per pixel column and widened into the envelope a stroked line covers.
 * The timer uses the current-point comparison to decide whether the live curve moved.
 */
#include <gtest/gtest.h>
#include "window/Plotter.h"
#include "PlotterTestTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

using quorlo::Plotter;
using quorlo::CurveInfo;

namespace
{
    // NaN and infinity stand for values that cannot be placed on either axis. largest with its
    // negation is the empty range, where lowest starts above highest as if nothing had been
    // accumulated.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float largest = std::numeric_limits<float>::max();

    // Reduces labels to their texts, so that whole label lists compare with EXPECT_EQ and print
    // readably on failure.
    std::vector<juce::String> textsOf (const std::vector<Plotter::LevelLabel>& labels)
    {
        std::vector<juce::String> texts;
        for (const auto& l : labels)
            texts.push_back (l.text);
        return texts;
    }

    std::vector<juce::String> textsOf (const std::vector<Plotter::FrequencyLabel>& labels)
    {
        std::vector<juce::String> texts;
        for (const auto& l : labels)
            texts.push_back (l.text);
        return texts;
    }

    // Builds a range as frequencyRangeOf must, with logSpan = log10 (fMax / fMin), which the test
    // at 163 checks; for example 20 .. 20000 gives 3. Both ends must be positive.
    Plotter::FrequencyRange rangeOf (float fMin, float fMax)
    {
        return { fMin, fMax, std::log10 (fMax / fMin) };
    }
}

TEST (PlotterArithmetic, KeysOrderByCodePointWithTheLiveCurveLast)
{
    // Each case says whether a must come before b. "active-plot" sorts after every other key, even
    // "~" and "active-plot0", and is not less than itself, which keeps the ordering strict.
    struct Case { const char* a; const char* b; bool less; };
    const Case cases[] {
        { "a", "b", true },
        { "b", "a", false },
        { "Z", "a", true },                         // code points, not letter case
        { "zzz", "active-plot", true },
        { "~", "active-plot", true },
        { "active-plot", "0", false },
        { "active-plot", "active-plot", false },
        { "", "active-plot", true },
        { "active-plos", "active-plot", true },
        { "active-plot0", "active-plot", true },
        { "z", "\xc3\xa9", true },                  // U+00E9 orders after "z"
    };

    // fromUTF8 makes the two bytes of the last case one code point, U+00E9 (0xE9), which is above
    // 'z' (0x7A).
    for (const auto& c : cases)
        EXPECT_EQ (Plotter::curveKeyLess (juce::String::fromUTF8 (c.a), juce::String::fromUTF8 (c.b)), c.less)
            << c.a << " < " << c.b;

    // Iterating the map must follow curveKeyLess, so digits come before letters and the live key
    // comes last.
    Plotter::CurveMap map;
    for (auto key : { "active-plot", "f47ac10b-58cc-4372-a567-0e02b2c3d479", "ffff", "0000" })
        map[key] = CurveInfo();

    std::vector<juce::String> order;
    for (const auto& entry : map)
        order.push_back (entry.first);

    EXPECT_EQ (order, (std::vector<juce::String> { "0000", "f47ac10b-58cc-4372-a567-0e02b2c3d479", "ffff", "active-plot" }));
}

TEST (PlotterArithmetic, LayoutLeavesStripsForTheLabels)
{
    using R = juce::Rectangle<int>;
    // At 900 x 381 the left strip is 60 wide and the bottom strip 30 high, with 10 px margins
    // above and to the right: 900 - 60 - 10 = 830 and 381 - 10 - 30 = 341. Too small a size keeps
    // the strips and shrinks the plot to zero. At 65 x 35 the bottom strip takes 30 of 35, leaving
    // a 5 px top and no plot. At 40 x 20 the strips are clipped to the component.
    struct Case { int w, h; R plot, bottom, left; };
    const Case cases[] {
        { 900, 381, { 60, 10, 830, 341 }, { 0, 351, 900, 30 }, { 0, 0, 60, 351 } },
        { 1200, 531, { 60, 10, 1130, 491 }, { 0, 501, 1200, 30 }, { 0, 0, 60, 501 } },
        { 65, 35, { 60, 5, 0, 0 }, { 0, 5, 65, 30 }, { 0, 0, 60, 5 } },
        { 40, 20, { 40, 0, 0, 0 }, { 0, 0, 40, 20 }, { 0, 0, 40, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        const auto layout = Plotter::layoutFor (c.w, c.h);
        EXPECT_EQ (layout.plotArea, c.plot) << c.w << " x " << c.h;
        EXPECT_EQ (layout.bottomStrip, c.bottom) << c.w << " x " << c.h;
        EXPECT_EQ (layout.leftStrip, c.left) << c.w << " x " << c.h;
    }

    // setSize must give the same plot area as layoutFor.
    Plotter plotter;
    plotter.setSize (900, 381);
    EXPECT_EQ (plotter.getPlotArea(), R (60, 10, 830, 341));
}

TEST (PlotterArithmetic, FrequencyRangeComesFromTheCurvesWithData)
{
    using namespace quorlo::test;
    const auto sweep = measuredSweepTable();
    const auto lowPart = measuredSweepTable (0, 100);
    const auto highPart = measuredSweepTable (150, 269);
    const auto single = measuredSweepTable (100, 100);      // 400 Hz
    const auto unmeasured = unmeasuredSweepTable();
    const auto gapped = patternTable (".....x.xxx");        // 600, 800, 900, 1000 Hz
    const auto zeroFirst = patternTable ("zxx");            // 0, 200, 300 Hz

    ResponseTable ultrasonic;
    ultrasonic.addPoint ({ 25000.0f, 0.1f, 0.0f });
    ultrasonic.addPoint ({ 30000.0f, 0.1f, 0.0f });

    ResponseTable unscalable;       // a frequency written as "inf" or 1e308 in a file
    unscalable.addPoint ({ infinity, 0.1f, 0.0f });

    ResponseTable atTheTop;         // one frequency, where the range has no width left
    atTheTop.addPoint ({ Plotter::highestFrequency, 0.1f, 0.0f });
    atTheTop.addPoint ({ Plotter::highestFrequency, 0.2f, 0.0f });

    // The sweep's last point is round (40 x 10^2.69) = 19591 Hz. Only the upper end gets the 3 %
    // headroom, so the range is 40 .. 20178.73 Hz.
    const auto top = 19591.0f * 1.03f;

    struct Curve { const ResponseTable* table; float minF, maxF; };
    struct Case { const char* what; std::vector<Curve> curves; bool isSet; float fMin, fMax; };
    // As the cases show, fMin is the smaller of the asked minimum and the lowest data frequency.
    // fMax is the larger of the asked maximum and the highest data frequency, times 1.03. Both are
    // held to 20 .. 20000 before the headroom. In "isolated point widens the range" the asked
    // 10000 .. 1 gives way to the data: min (10000, 600) = 600 and max (1, 1000) x 1.03 = 1030. An
    // asked range alone, without data, sets nothing.
    const Case cases[] {
        { "no curve", {}, false, 0, 0 },
        { "curve without data asks for nothing", { { &unmeasured, 10.0f, 30000.0f } }, false, 0, 0 },
        { "curve without table", { { nullptr, 10.0f, 30000.0f } }, false, 0, 0 },
        { "live sweep", { { &sweep, 40.0f, 19591.0f } }, true, 40.0f, top },
        { "single point below the asked range", { { &single, 1000.0f, 2000.0f } }, true, 400.0f, 2000.0f * 1.03f },
        { "asks beyond the plot's limits", { { &sweep, 5.0f, 50000.0f } }, true, 20.0f, 20000.0f * 1.03f },
        { "isolated point widens the range", { { &gapped, 10000.0f, 1.0f } }, true, 600.0f, 1000.0f * 1.03f },
        { "frequency 0 is no frequency", { { &zeroFirst, 150.0f, 1.0f } }, true, 150.0f, 300.0f * 1.03f },
        { "non-finite asked range is ignored", { { &sweep, notANumber, infinity } }, true, 40.0f, top },
        { "two curves", { { &lowPart, 40.0f, 400.0f }, { &highPart, 566.0f, 19591.0f } }, true, 40.0f, top },
        // Data the plot cannot scale keeps the whole frequency axis.
        { "data wholly above the plot", { { &ultrasonic, 25000.0f, 30000.0f } }, true, 20.0f, 20000.0f * 1.03f },
        { "infinite frequency", { { &unscalable, infinity, infinity } }, true, 20.0f, 20000.0f * 1.03f },
        { "one frequency at the top", { { &atTheTop, 20600.0f, 20600.0f } }, true, 20.0f, 20000.0f * 1.03f },
    };

    // Each curve gets its own numeric key, so no curve replaces another in the map.
    for (const auto& c : cases)
    {
        Plotter::CurveMap map;
        int key = 0;

        for (const auto& curve : c.curves)
        {
            CurveInfo info;
            info.table = curve.table;
            info.minFrequency = curve.minF;
            info.maxFrequency = curve.maxF;
            map[juce::String (key++)] = info;
        }

        const auto range = Plotter::frequencyRangeOf (map);
        EXPECT_EQ (range.isSet(), c.isSet) << c.what;
        // Even an unset range must hold finite numbers, so nothing derived from it becomes NaN.
        EXPECT_TRUE (std::isfinite (range.fMin) && std::isfinite (range.fMax) && std::isfinite (range.logSpan)) << c.what;

        if (c.isSet)
        {
            EXPECT_FLOAT_EQ (range.fMin, c.fMin) << c.what;
            EXPECT_FLOAT_EQ (range.fMax, c.fMax) << c.what;
            EXPECT_FLOAT_EQ (range.logSpan, std::log10 (c.fMax / c.fMin)) << c.what;
            // toProportion is logarithmic and maps the ends to 0 and 1 exactly.
            EXPECT_FLOAT_EQ (range.toProportion (c.fMin), 0.0f) << c.what;
            EXPECT_FLOAT_EQ (range.toProportion (c.fMax), 1.0f) << c.what;
        }
    }
}

TEST (PlotterArithmetic, LevelRangeCoversOnePointFiveDecibelsWithMargins)
{
    // The range first widens to cover at least -1.5 .. 1.5 dB. The bottom then drops by 5 % of
    // that span, and the top rises by 5 % of the widened span. For -100 .. -50 this gives -100 ..
    // 1.5, span 101.5, bottom -105.075, and top 1.5 + 0.05 x 106.575 = 6.82875.
    struct Case { float lowest, highest, bottom, top; };
    const Case cases[] {
        { largest, -largest, -1.65f, 1.6575f },     // no drawn run
        { -0.5f, 0.5f, -1.65f, 1.6575f },
        { -10.0f, 2.0f, -10.6f, 2.63f },
        { -100.0f, -50.0f, -105.075f, 6.82875f },
    };

    for (const auto& c : cases)
    {
        const auto range = Plotter::levelRangeFor (c.lowest, c.highest);
        EXPECT_FLOAT_EQ (range.bottom, c.bottom) << c.lowest << " .. " << c.highest;
        EXPECT_FLOAT_EQ (range.top, c.top) << c.lowest << " .. " << c.highest;
    }

    const auto range = Plotter::levelRangeFor (-10.0f, 2.0f);
    // Level proportions count down from the top, as screen rows do. A range with no height gives 0
    // instead of dividing by zero.
    EXPECT_FLOAT_EQ (range.toProportion (range.top), 0.0f);
    EXPECT_FLOAT_EQ (range.toProportion (range.bottom), 1.0f);
    EXPECT_EQ ((Plotter::LevelRange { 3.0f, 3.0f }).toProportion (1.0f), 0.0f);
}

TEST (PlotterArithmetic, LevelStepGivesFourToTenLines)
{
    struct Case { float range, step; };
    // Every case is met by the smallest of the steps seen here, 0.5, 1, 2, 5, 10, 20 and 50, that
    // gives at most ten lines. For example, 150 dB would need 15 lines at 10 but 7.5 at 20, so the
    // step is 20. When none fits, as at 600 dB, the step is 50.
    const Case cases[] {
        { 3.3f, 0.5f }, { 3.3075f, 0.5f }, { 5.5f, 1.0f }, { 12.0f, 2.0f }, { 45.0f, 5.0f },
        { 22.0f, 5.0f }, { 24.9f, 5.0f },           // four lines exactly: a span typical of a pickup
        { 10.0f, 1.0f }, { 5.0f, 0.5f },            // ten lines exactly
        { 60.0f, 10.0f }, { 100.0f, 10.0f }, { 150.0f, 20.0f }, { 250.0f, 50.0f },
        { 600.0f, 50.0f },                          // no step fits: the largest
        { 4400.0f, 50.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Plotter::levelStepFor (c.range), c.step) << c.range;
}

TEST (PlotterArithmetic, LevelLabelsFromBottomToTop)
{
    using Texts = std::vector<juce::String>;
    // Labels sit at multiples of the step with bottom <= level < top. Zero is written "0", steps
    // below 1 give two decimals, and larger steps give whole numbers.
    struct Case { float bottom, top, step; Texts texts; };
    const Case cases[] {
        { -1.65f, 1.6575f, 0.5f, { "-1.50", "-1.00", "-0.50", "0", "0.50", "1.00", "1.50" } },
        { -1.65f, 1.5f, 0.5f, { "-1.50", "-1.00", "-0.50", "0", "0.50", "1.00" } },    // top itself has no line
        { -10.6f, 2.63f, 2.0f, { "-10", "-8", "-6", "-4", "-2", "0", "2" } },
        { -105.075f, 6.82875f, 20.0f, { "-100", "-80", "-60", "-40", "-20", "0" } },
        { 1.0f, 1.0f, 0.5f, {} },
        { -infinity, 1.6575f, 0.5f, {} },                // never reached through the plot, but must not hang
        { -1.65f, infinity, 0.5f, {} },
        { notANumber, 1.0f, 0.5f, {} },
        { -1.0e30f, 1.0e30f, 50.0f, {} },
    };

    for (const auto& c : cases)
    {
        const auto labels = Plotter::levelLabelsFor ({ c.bottom, c.top }, c.step);
        EXPECT_EQ (textsOf (labels), c.texts) << c.bottom << " .. " << c.top;

        // Every label must lie inside the range, whatever produced it.
        for (const auto& l : labels)
            EXPECT_TRUE (l.level >= c.bottom && l.level < c.top);
    }

    // The widest range drawn runs can produce still gets a bounded, readable grid.
    const auto widest = Plotter::levelRangeFor (-Plotter::levelLimit, Plotter::levelLimit);
    // Because levelStepFor falls back to its largest step, the widest possible range still yields
    // a bounded number of labels.
    const auto step = Plotter::levelStepFor (widest.top - widest.bottom);
    EXPECT_EQ (Plotter::levelLabelsFor (widest, step).size(), 89u);       // -2200 .. 2200 in steps of 50
}

TEST (PlotterArithmetic, GridFrequenciesInsideTheRange)
{
    // The empty range gives no grid lines.
    EXPECT_TRUE (Plotter::gridFrequenciesFor ({ largest, -largest, 0.0f }).empty());

    const auto full = Plotter::gridFrequenciesFor (rangeOf (20.0f, 20600.0f));
    // Lines at 20 .. 90 and 100 make 9 (indices 0 .. 8). Lines at 200 .. 900 and 1000 make 9
    // (indices 9 .. 17). Above that come 2000 .. 9000 and then every kilohertz from 10000 to
    // 20000, which makes 19.
    ASSERT_EQ (full.size(), 9u + 9u + 19u);
    EXPECT_EQ (full.front(), 20.0f);
    EXPECT_EQ (full[8], 100.0f);
    EXPECT_EQ (full[9], 200.0f);
    EXPECT_EQ (full[17], 1000.0f);
    EXPECT_EQ (full[18], 2000.0f);
    EXPECT_EQ (full.back(), 20000.0f);

    const auto sweep = Plotter::gridFrequenciesFor (rangeOf (40.0f, 19591.0f * 1.03f));
    // From 40 Hz the first decade keeps only 40 .. 100, which is 7 lines. 20000 is still below
    // 20178.73.
    EXPECT_EQ (sweep.size(), 7u + 9u + 19u);
    EXPECT_EQ (sweep.front(), 40.0f);

    EXPECT_EQ (Plotter::gridFrequenciesFor (rangeOf (400.0f, 2060.0f)), (std::vector<float> { 400, 500, 600, 700, 800, 900, 1000, 2000 }));
}

TEST (PlotterArithmetic, FrequencyLabelsSkipWhatDoesNotFitOrOverlaps)
{
    using Texts = std::vector<juce::String>;
    struct Case { float fMin, fMax; juce::Rectangle<int> area; Texts texts; };
    const Case cases[] {
        // 12 kHz would overlap 10 kHz and 20 kHz would stick out on the right.
        { 40.0f, 19591.0f * 1.03f, { 60, 10, 1130, 491 },
          { "50Hz", "100Hz", "200Hz", "500Hz", "1kHz", "2kHz", "5kHz", "10kHz", "15kHz" } },
        // 20 Hz is the lower end itself; 20 kHz is only just inside fMax.
        { 20.0f, 20600.0f, { 60, 10, 830, 341 },
          { "50Hz", "100Hz", "200Hz", "500Hz", "1kHz", "2kHz", "5kHz", "10kHz", "15kHz" } },
        { 20.0f, 20600.0f, { 60, 10, 300, 100 }, { "50Hz", "200Hz", "1kHz", "5kHz" } },
        { 400.0f, 2060.0f, { 60, 10, 830, 341 }, { "500Hz", "1kHz" } },        // 2kHz would stick out on the right
        { 400.0f, 2060.0f, { 60, 10, 20, 341 }, {} },
        { largest, -largest, { 60, 10, 830, 341 }, {} },
    };

    for (const auto& c : cases)
    {
        // An empty or inverted range gets logSpan 0, so no logarithm of a negative ratio is taken.
        const Plotter::FrequencyRange range { c.fMin, c.fMax, c.fMin < c.fMax ? std::log10 (c.fMax / c.fMin) : 0.0f };
        EXPECT_EQ (textsOf (Plotter::frequencyLabelsFor (range, c.area)), c.texts) << c.fMin << " .. " << c.fMax;
    }

    // Whatever the width: inside the plot area, in order, never overlapping.
    for (int width = 40; width <= 5000; width += 37)
    {
        // The widths run from 40 to 5000 px in steps of 37, which tests many widths against rules
        // that hold for every one of them.
        const juce::Rectangle<int> area (60, 10, width, 300);
        // Starting far to the left lets the first label pass the overlap check.
        auto previousRight = -1.0e9f;

        for (const auto& label : Plotter::frequencyLabelsFor (rangeOf (40.0f, 20178.73f), area))
        {
            EXPECT_GE (label.x, (float) area.getX()) << width;
            EXPECT_LE (label.x + Plotter::labelWidth, (float) area.getRight()) << width;
            // Strictly greater leaves a gap, so that labels only touching at one x still fail.
            EXPECT_GT (label.x, previousRight) << width;
            previousRight = label.x + Plotter::labelWidth;
        }
    }
}

TEST (PlotterArithmetic, RunsAreConsecutiveDrawablePoints)
{
    using Runs = std::vector<Plotter::Run>;
    struct Case { const char* pattern; Runs runs; };
    // A run is a first and last index of at least two consecutive points that can be drawn. A lone
    // drawable point between gaps forms no run. Unmeasured points, infinite, NaN or huge levels,
    // and 0 Hz all break runs.
    const Case cases[] {
        { "", {} },
        { "x", {} },
        { "xx", { { 0, 1 } } },
        { ".....x.xxx", { { 7, 9 } } },
        { "x.x.x", {} },
        { "xx-xx", { { 0, 1 }, { 3, 4 } } },        // minus infinity (digital silence) is a gap
        { "xxx+x", { { 0, 2 } } },
        { "xnxx", { { 2, 3 } } },
        { "xzxx", { { 2, 3 } } },                   // frequency 0 cannot be placed on a log axis
        { "xhxx", { { 2, 3 } } },
        { "-xx-", { { 1, 2 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Plotter::runsOf (quorlo::test::patternTable (c.pattern)), c.runs) << c.pattern;

    // Every point of a fully measured sweep is drawable, so the sweep is one run.
    EXPECT_EQ (Plotter::runsOf (quorlo::test::measuredSweepTable()), (Runs { { 0, 269 } }));
}

TEST (PlotterArithmetic, ThinningKeepsFirstLowestHighestAndLastOfEachColumn)
{
    // On 1 .. 10 Hz over 100 columns a point at `column` lies in column floor (column).
    struct Point { float column, db; };
    using Kept = std::vector<std::vector<int>>;       // the input indices each drawn run keeps
    struct Case { const char* what; std::vector<Point> points; Kept kept; };

    const Case cases[] {
        { "one point per column", { { 0.5f, 1 }, { 1.5f, 2 }, { 2.5f, 3 } }, { { 0, 1, 2 } } },
        { "two points in a column", { { 0.2f, 1 }, { 0.8f, 2 }, { 1.5f, 0 } }, { { 0, 1, 2 } } },
        { "lowest before highest", { { 0.1f, 0 }, { 0.3f, -2 }, { 0.5f, 5 }, { 0.7f, 1 }, { 0.9f, 0.5f } }, { { 0, 1, 2, 4 } } },
        { "highest before lowest", { { 0.1f, 0 }, { 0.3f, 5 }, { 0.5f, -2 }, { 0.7f, 1 }, { 0.9f, 0.5f } }, { { 0, 1, 2, 4 } } },
        { "first lowest, last highest", { { 0.1f, -3 }, { 0.3f, 0 }, { 0.5f, 1 }, { 0.7f, 2 }, { 0.9f, 4 } }, { { 0, 4 } } },
        { "each column on its own",
          { { 0.1f, 0 }, { 0.3f, 1 }, { 0.5f, 0.5f }, { 0.6f, -1 }, { 0.8f, 0.2f }, { 1.1f, 3 }, { 1.5f, 2 }, { 1.9f, 3 } },
          { { 0, 1, 3, 4, 5, 6, 7 } } },
        { "NaN level is a gap", { { 0.1f, 0 }, { 0.3f, 5 }, { 0.5f, notANumber }, { 0.7f, 1 }, { 0.8f, -1 }, { 0.85f, 0 }, { 0.9f, 2 } },
          { { 0, 1 }, { 3, 4, 6 } } },
        { "beyond 2000 dB is a gap", { { 0.1f, 0 }, { 0.3f, 1 }, { 0.5f, 2500 }, { 0.7f, 1 }, { 0.9f, 2 }, { 1.5f, -2001 }, { 2.5f, 0 } },
          { { 0, 1 }, { 3, 4 } } },
        { "a single point is no run", { { 0.2f, 0 }, { 0.4f, notANumber }, { 0.6f, 1 }, { 0.8f, 2 } }, { { 2, 3 } } },
        // A file may hold frequencies out of order: a column met again later is a stretch of its own.
        { "frequency going back", { { 0.1f, 0 }, { 1.5f, 1 }, { 0.2f, 5 }, { 0.3f, 2 }, { 0.4f, -5 }, { 0.5f, 0 } },
          { { 0, 1, 2, 4, 5 } } },
    };

    // On 1 .. 10 Hz the proportion of 10^(c / 100) Hz is c / 100, so with 100 columns the point
    // lands at column c.
    const auto range = rangeOf (1.0f, 10.0f);

    for (const auto& c : cases)
    {
        ResponseTable table;

        // Using points.add directly places every point exactly where the case asks.
        for (const auto& p : c.points)
            table.points.add ({ std::pow (10.0f, p.column / 100.0f), 0.1f, p.db });

        std::vector<Plotter::Vertices> expected;

        // Vertices pair the horizontal proportion with the level in dB. Scaling to pixels is left
        // for later.
        for (const auto& indices : c.kept)
        {
            expected.emplace_back();

            for (auto i : indices)
                expected.back().push_back ({ range.toProportion (table.points[i].f), table.points[i].db });
        }

        std::vector<Plotter::Vertices> thinned;

        for (const auto& run : Plotter::curveVertices (table, range, 100))
            thinned.push_back (run.vertices);

        EXPECT_EQ (thinned, expected) << c.what;
    }
}

TEST (PlotterArithmetic, EnvelopeIsTheSpanARoundJointLineCovers)
{
    struct Sample { float x, top, bottom; };
    struct Case { const char* what; Plotter::Vertices pixels; float left, right; std::vector<Sample> samples; };
    // r is the line's half width. Each sample gives the band's top and bottom at one x.
    const auto r = 1.5f;
    const auto diagonal = r * std::sqrt (2.0f);         // a 45 degree band's half height
    // Seen from one pixel away, a round joint of radius 1.5 covers sqrt (2.25 - 1) above and below
    // its centre.
    const auto oneOff = std::sqrt (r * r - 1.0f);       // a disc's half height one pixel from its centre

    const Case cases[] {
        { "level line", { { 10, 50 }, { 20, 50 } }, -1.0e6f, 1.0e6f,
          { { 8.5f, 50, 50 }, { 9.5f, 50 - std::sqrt (2.0f), 50 + std::sqrt (2.0f) }, { 10.5f, 48.5f, 51.5f },
            { 15.5f, 48.5f, 51.5f }, { 19.5f, 48.5f, 51.5f }, { 21.5f, 50, 50 } } },
        { "rising line", { { 0, 10 }, { 10, 0 } }, -1.0e6f, 1.0e6f,
          { { 5.5f, 4.5f - diagonal, 4.5f + diagonal } } },
        { "starting straight down", { { 10, 40 }, { 10, 60 }, { 12, 60 } }, -1.0e6f, 1.0e6f,
          { { 9.5f, 40 - std::sqrt (2.0f), 60 + std::sqrt (2.0f) }, { 10.5f, 40 - std::sqrt (2.0f), 60 + r } } },
        { "zigzag in one column, and its spill into the next",
          { { 10, 50 }, { 15.2f, 50 }, { 15.5f, 40 }, { 15.5f, 60 }, { 15.8f, 50 }, { 21, 50 } }, -1.0e6f, 1.0e6f,
          { { 15.5f, 40 - r, 60 + r }, { 16.5f, 40 - oneOff, 60 + oneOff }, { 17.5f, 48.5f, 51.5f } } },
        { "limited to the plot", { { -100, 0 }, { 100, 0 } }, -2.0f, 3.0f,
          { { -2, -r, r }, { -1.5f, -r, r }, { -0.5f, -r, r }, { 0.5f, -r, r }, { 1.5f, -r, r }, { 2.5f, -r, r }, { 3, -r, r } } },
    };

    for (const auto& c : cases)
    {
        const auto envelope = Plotter::envelopeOf (c.pixels, r, c.left, c.right);
        ASSERT_EQ (envelope.x.size(), envelope.top.size()) << c.what;
        ASSERT_EQ (envelope.x.size(), envelope.bottom.size()) << c.what;
        // The envelope reaches from one round cap to the other, cut at left and right.
        EXPECT_EQ (envelope.x.front(), juce::jmax (c.left, c.pixels.front().x - r)) << c.what;
        EXPECT_EQ (envelope.x.back(), juce::jmin (c.right, c.pixels.back().x + r)) << c.what;

        // Samples are never more than a pixel apart, so narrow spikes such as the zigzag are
        // caught.
        for (size_t i = 1; i < envelope.x.size(); ++i)
            EXPECT_LE (envelope.x[i] - envelope.x[i - 1], 1.0f) << c.what << ": samples further apart than a pixel";

        for (const auto& s : c.samples)
        {
            const auto at = std::find (envelope.x.begin(), envelope.x.end(), s.x);
            ASSERT_NE (at, envelope.x.end()) << c.what << ": no sample at " << s.x;
            const auto i = (size_t) (at - envelope.x.begin());
            EXPECT_NEAR (envelope.top[i], s.top, 0.01f) << c.what << " at " << s.x;
            EXPECT_NEAR (envelope.bottom[i], s.bottom, 0.01f) << c.what << " at " << s.x;
        }
    }

    // Samples fall at the pixel centres 8.5 .. 21.5, which is 14 of them. The caps' outer ends are
    // among them, and the half-height at 9.5 is sqrt (2.25 - 0.25) = sqrt 2.
    EXPECT_EQ (Plotter::envelopeOf ({ { 10, 50 }, { 20, 50 } }, r, -1.0e6f, 1.0e6f).x.size(), 14u);
    // A line wholly outside left .. right gives no samples.
    EXPECT_TRUE (Plotter::envelopeOf ({ { 10, 50 }, { 20, 50 } }, r, 30.0f, 40.0f).x.empty());
}

TEST (PlotterArithmetic, CurrentPointChangeTest)
{
    struct Case { float f, db, lastF, lastDb; bool changed; };
    // The point changes when its frequency becomes or stops being NaN, or differs. It also changes
    // when its level moves by 0.002 dB but not by 0.0005. An infinite difference counts, and a NaN
    // difference does not. The rms values differ in every case, so rms alone never signals a
    // change.
    const Case cases[] {
        { notANumber, notANumber, notANumber, notANumber, false },
        { notANumber, 0.0f, notANumber, 5.0f, false },            // only the frequency tells a missing point
        { 100.0f, 0.0f, notANumber, notANumber, true },           // first appearance
        { notANumber, notANumber, 100.0f, 0.0f, true },           // table reset
        { 100.0f, 0.0f, 100.0f, 0.0f, false },
        { 100.0f, 0.0005f, 100.0f, 0.0f, false },
        { 100.0f, -0.0005f, 100.0f, 0.0f, false },
        { 100.0f, 0.002f, 100.0f, 0.0f, true },
        { 100.0f, -0.002f, 100.0f, 0.0f, true },
        { 101.0f, 0.0f, 100.0f, 0.0f, true },
        { 100.0f, -infinity, 100.0f, -infinity, false },
        { 100.0f, -infinity, 100.0f, 0.0f, true },
        { 100.0f, notANumber, 100.0f, 0.0f, false },       // a NaN difference is not greater
    };

    for (const auto& c : cases)
        EXPECT_EQ (Plotter::isNewCurrentPoint ({ c.f, 0.1f, c.db }, { c.lastF, 0.2f, c.lastDb }), c.changed)
            << c.f << " " << c.db << " after " << c.lastF << " " << c.lastDb;

    // currentPointOf reads the point at lastIndex. With lastIndex -1, or in an empty table, it
    // gives a NaN point.
    auto table = quorlo::test::measuredSweepTable (0, 10);
    EXPECT_EQ (Plotter::currentPointOf (table).f, table.points[10].f);
    table.lastIndex = -1;
    EXPECT_TRUE (std::isnan (Plotter::currentPointOf (table).f));
    EXPECT_TRUE (std::isnan (Plotter::currentPointOf (ResponseTable()).db));
}
