#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "window/CurveInfo.h"

#include <atomic>
#include <map>
#include <vector>

namespace quorlo
{

/** The frequency-response plot: level in dB over frequency on a logarithmic axis.

    Every curve is a CurveInfo entry under a text key; the live curve's key "active-plot"
    always sorts last, so it is stroked on top of the others. Axes are never configured
    from outside: each paint derives the frequency range from the curves holding data and
    the level range from the drawn runs. A timer three times a second repaints only when a
    curve was added or removed or when the live curve's current point has moved.

    Points whose level or frequency cannot be placed on the axes (NaN or infinite level,
    frequency not finite or not above 0) are gaps, so the scales always stay finite.

    A curve is drawn with no more detail than the pixels can show: a run denser than the
    plot's pixel columns is filled as the outline of its stroke, so that a paint of curves of
    many thousand points takes about as long as one of a sweep's few hundred.
*/
class Plotter : public juce::Component,
                public juce::Timer
{
public:
    /** Key under which the editor enters the live curve. */
    static const juce::String liveCurveKey;

    /** Orders keys by code point, except that "active-plot" always comes last. */
    static bool curveKeyLess (const juce::String& a, const juce::String& b) noexcept;

    struct CurveKeyOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept { return curveKeyLess (a, b); }
    };

    using CurveMap = std::map<juce::String, CurveInfo, CurveKeyOrder>;

    Plotter();
    ~Plotter() override;

    /** Adds the curve under this key, or replaces the one already there. */
    void setCurve (juce::String key, CurveInfo info);

    /** Removes the curve with this key, if there is one. */
    void removeCurve (juce::String key);

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }

    //==============================================================================
    // The plot's arithmetic, as pure functions.

    static constexpr float bottomStripHeight = 30.0f;
    static constexpr float labelWidth = 40.0f;
    static constexpr float leftStripWidth = 60.0f;
    static constexpr float plotMargin = 10.0f;
    static constexpr float labelHeight = 0.66f * bottomStripHeight;

    /** Levels beyond this are treated as gaps. No ratio of two finite float levels comes
        near it (the widest is about 1670 dB), so only values no measurement can produce are
        left out, and the level grid stays a bounded number of lines.
    */
    static constexpr float levelLimit = 2000.0f;

    /** Horizontal positions are kept within this many plot widths of the plot area so that
        far-off points cannot overflow the rasteriser; the plot area is clipped anyway.
    */
    static constexpr float proportionLimit = 1000.0f;

    /** The frequencies the plot can show: its range never reaches beyond them. */
    static constexpr float lowestFrequency = 20.0f;
    static constexpr float highestFrequency = 20000.0f * 1.03f;

    /** True for a frequency within what the plot can show. */
    static bool isShownFrequency (float f) noexcept  { return f >= lowestFrequency && f <= highestFrequency; }

    struct Layout
    {
        juce::Rectangle<int> plotArea, bottomStrip, leftStrip;
    };

    /** The three regions of a plot of this size. */
    static Layout layoutFor (int width, int height) noexcept;

    struct FrequencyRange
    {
        float fMin = 0.0f, fMax = 0.0f, logSpan = 0.0f;

        /** False when no curve holds data that lies in the plot's range. */
        bool isSet() const noexcept { return fMin < fMax; }

        /** 0 at fMin, 1 at fMax. */
        float toProportion (float f) const noexcept { return std::log10 (f / fMin) / logSpan; }
    };

    struct LevelRange
    {
        float bottom = 0.0f, top = 0.0f;

        /** 0 at the top, 1 at the bottom. */
        float toProportion (float db) const noexcept { return top == bottom ? 0.0f : (top - db) / (top - bottom); }
    };

    /** True when a point can be placed on the axes: a finite level within levelLimit and a
        finite frequency above 0.
    */
    static bool isDrawable (const ResponsePoint&) noexcept;

    /** The frequency range spanned by the curves that hold data. When curves hold data but
        none of it lies where the plot can show it, the whole of that is the range, so that
        the plot keeps its frequency axis.
    */
    static FrequencyRange frequencyRangeOf (const CurveMap&) noexcept;

    /** One maximal run of consecutive drawable points, as table indices. */
    struct Run
    {
        int first, last;
        bool operator== (const Run& o) const noexcept { return first == o.first && last == o.last; }
    };

    /** The runs of a table that are drawn: two or more consecutive drawable points. */
    static std::vector<Run> runsOf (const ResponseTable&);

    using Vertices = std::vector<juce::Point<float>>;

    /** Each drawn run of a table with its path vertices, in curve coordinates (x 0..1 over the
        frequency range, y in dB), with no more detail than a plot `columns` pixels wide can
        show: of each stretch of consecutive points that fall into one pixel column only the
        first, the lowest, the highest and the last are kept, in their order. A column that
        holds one or two points of a run keeps them all, so a sweep's curve is drawn through
        every point, while a dense one keeps its outline and its extremes.
    */
    struct ThinnedRun
    {
        Run run;
        Vertices vertices;
    };

    static std::vector<ThinnedRun> curveVertices (const ResponseTable&, FrequencyRange, int columns);

    /** The pixel rows that a line of the given half-thickness with round joints and round
        ends through these vertices covers, as the top and bottom row at a row of sample
        positions x: where the line begins and ends and every pixel column centre between,
        limited to left .. right. The vertices are in pixels and their x must not decrease.
    */
    struct Envelope
    {
        std::vector<float> x, top, bottom;
    };

    static Envelope envelopeOf (const Vertices& pixels, float halfThickness, float left, float right);

    /** The level range for drawn runs whose lowest and highest levels are given; with no run
        pass lowest = +max and highest = -max. It always covers -1.5 to +1.5 dB and adds a
        margin of 5 % below and above.
    */
    static LevelRange levelRangeFor (float lowest, float highest) noexcept;

    /** The level grid step in dB for a level range of this size. */
    static float levelStepFor (float range) noexcept;

    struct LevelLabel
    {
        float level;
        juce::String text;
    };

    /** The horizontal grid lines with their labels, from the bottom up. */
    static std::vector<LevelLabel> levelLabelsFor (LevelRange, float step);

    /** The frequencies that get a vertical grid line. */
    static std::vector<float> gridFrequenciesFor (FrequencyRange);

    struct FrequencyLabel
    {
        float x;                ///< left edge of the label's box
        juce::String text;
    };

    /** The frequency labels that fit along a plot area without overlapping. */
    static std::vector<FrequencyLabel> frequencyLabelsFor (FrequencyRange, juce::Rectangle<int> plotArea);

    /** The timer's change test: whether the live curve's current point differs from the last
        one the plot reacted to.
    */
    static bool isNewCurrentPoint (const ResponsePoint& current, const ResponsePoint& last) noexcept;

    /** The live curve's current point: the point last written, or all NaN when there is none. */
    static ResponsePoint currentPointOf (const ResponseTable&) noexcept;

private:
    /** A run to stroke in curve coordinates, or a dense run's outline to fill, in pixels. */
    struct CurvePath
    {
        juce::Path path;
        juce::Colour colour;
        bool isOutline = false;
    };

    struct CurvePaths
    {
        std::vector<CurvePath> paths;
        LevelRange levels;
    };

    /** The runs of all curves in drawing order, with the level range they need: as paths in
        curve coordinates (x 0..1 over the frequency range, y in dB), thinned to the plot
        area's width, or, for runs denser than its pixels, as the outline of their stroke in
        pixels.
    */
    static CurvePaths buildPaths (const CurveMap&, FrequencyRange, juce::Rectangle<int> plotArea);

    /** Maps curve coordinates to the pixels of the plot area. */
    static juce::AffineTransform curveToPixels (juce::Rectangle<int> plotArea, LevelRange) noexcept;

    bool hasNewCurrentPoint();
    juce::Point<float> pixelPosition (const ResponsePoint&) const noexcept;
    void drawGrid (juce::Graphics&, float step) const;
    void drawAxisTitle (juce::Graphics&) const;
    void strokePaths (juce::Graphics&, const CurvePaths&, const CurveMap&) const;

    CurveMap curves;
    FrequencyRange frequencies;
    LevelRange levels;
    juce::Rectangle<int> plotArea, bottomStrip, leftStrip;
    std::atomic<bool> needsRepaint { true };
    ResponsePoint lastPoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plotter)
};

} // namespace quorlo
