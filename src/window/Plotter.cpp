/*
 * Draws every registered curve against a log-frequency axis and a level axis in dB, with grid
 * lines, axis labels, and a ring on the live curve's newest point. Curves sit in a map keyed by
 * string; curveKeyLess orders the live curve's key after all others, and the code treats the map's
 * last entry as the live curve. A 333 ms timer repaints when setCurve or removeCurve has raised
 * needsRepaint, or when the live curve's current point has moved. paint copies each locked table
 * under its spin lock, takes the frequency range from the data, thins the points and builds the
 * paths, takes the level range from the kept vertices, and then draws the grid, labels and curves
 * from those two ranges.
 */
#include "window/Plotter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace quorlo
{

namespace
{
    // Start value for the min and max searches, so that the first real value replaces it.
    constexpr float largestFloat = std::numeric_limits<float>::max();
    constexpr float highestPlotFrequency = 20000.0f;
    // The frequency axis reaches 3% past its top frequency; the assertion below keeps
    // Plotter::highestFrequency equal to the same product.
    constexpr float topFrequencyMargin = 1.03f;
    static_assert (Plotter::highestFrequency == highestPlotFrequency * topFrequencyMargin);
    // The level axis always reaches at least ±1.5 dB, so a flat curve still gets a span to draw
    // in.
    constexpr float minimumLevelSpan = 1.5f;
    // Each end of the level axis is widened by 5% of the span.
    constexpr float levelMargin = 0.05f;

    const juce::Colour frameColour { 0xff808080 };
    const juce::Colour gridColour { 0xff555555 };
    const juce::Colour labelColour { 0xffd3d3d3 };
    constexpr float labelFontHeight = 14.0f;
    constexpr float curveThickness = 3.0f;

    // Candidate spacings for the level grid, tried from the finest up.
    constexpr float levelSteps[] { 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f };
    // Frequencies that may carry an axis label, in increasing order; frequencyLabelsFor relies on
    // this order to stop early.
    constexpr int labelFrequencies[] { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 12000, 15000, 20000 };

    // Every field is NaN, which marks "no point"; isNewCurrentPoint and the unset checks test only
    // f.
    ResponsePoint unsetPoint() noexcept
    {
        const auto nan = std::numeric_limits<float>::quiet_NaN();
        ResponsePoint p;
        p.f = nan;
        p.rms = nan;
        p.db = nan;
        return p;
    }

    /** std::floor and std::ceil to an int, without the library calls that they cost per point;
        for values well inside the int range.
    */
    int floorToInt (float v) noexcept   { const auto i = (int) v; return (float) i > v ? i - 1 : i; }
    // A cast truncates toward zero, so a negative non-integer lands one too high and floorToInt
    // steps it down (−1.5 casts to −1, giving −2); ceilToInt steps a positive one up (1.5 casts to
    // 1, giving 2).
    int ceilToInt (float v) noexcept    { const auto i = (int) v; return (float) i < v ? i + 1 : i; }

    bool isUsableFrequency (float f) noexcept
    {
        // Zero, negative values, NaN and infinities are refused, because a log axis can place none
        // of them.
        return std::isfinite (f) && f > 0.0f;
    }

    /** Copies what the plot reads of a table; the storage is reserved by the caller so that
        the copy made under a lock need not allocate.
    */
    void copyTable (const ResponseTable& source, ResponseTable& dest)
    {
        // clearQuick empties the array without freeing it, keeping the storage that paint reserved
        // before locking.
        dest.points.clearQuick();
        dest.points.addArray (source.points);
        dest.lastIndex = source.lastIndex;
        dest.firstMeasured = source.firstMeasured;
        dest.lastMeasured = source.lastMeasured;
    }
}

const juce::String Plotter::liveCurveKey { "active-plot" };

bool Plotter::curveKeyLess (const juce::String& a, const juce::String& b) noexcept
{
    // The live key is less than no key, and every other key is less than it, so it sorts last;
    // other keys compare as plain strings. Two live keys compare equal, which keeps the ordering
    // strict.
    if (a == liveCurveKey)
        return false;

    return b == liveCurveKey || a.compare (b) < 0;
}

//==============================================================================
Plotter::Plotter()
    : lastPoint (unsetPoint())
{
    // Repaints are driven only from this timer, at most about three times a second.
    startTimer (333);
}

Plotter::~Plotter() = default;

void Plotter::setCurve (juce::String key, CurveInfo info)
{
    // operator[] inserts or overwrites, so setting an existing key replaces its info.
    curves[key] = info;
    // The repaint itself waits for the next timer tick, which clears this flag.
    needsRepaint.store (true);
}

void Plotter::removeCurve (juce::String key)
{
    // The repaint is asked for only when a curve was actually removed.
    if (curves.erase (key) > 0)
        needsRepaint.store (true);
}

void Plotter::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    plotArea = layout.plotArea;
    bottomStrip = layout.bottomStrip;
    leftStrip = layout.leftStrip;
}

void Plotter::timerCallback()
{
    // exchange reads the flag and clears it in one step, so each request gives one repaint; the
    // point check is skipped on that tick because the repaint draws the newest point anyway.
    if (needsRepaint.exchange (false))
    {
        repaint();
        return;
    }

    // hasNewCurrentPoint reads rbegin(), which needs at least one curve in the map.
    if (! curves.empty() && hasNewCurrentPoint())
        repaint();
}

bool Plotter::hasNewCurrentPoint()
{
    // The map's last entry is taken as the live curve (see curveKeyLess).
    const auto& live = curves.rbegin()->second;
    auto current = unsetPoint();

    if (live.table != nullptr)
    {
        // The lock is held only while one point is read; a table given without a lock is read
        // directly.
        if (live.tableLock != nullptr)
        {
            const juce::SpinLock::ScopedLockType lock (*live.tableLock);
            current = currentPointOf (*live.table);
        }
        else
        {
            current = currentPointOf (*live.table);
        }
    }

    // Remembering the point means the timer repaints only when the point changes, not on every
    // tick.
    if (! isNewCurrentPoint (current, lastPoint))
        return false;

    lastPoint = current;
    return true;
}

//==============================================================================
void Plotter::paint (juce::Graphics& g)
{
    // Work from copies of the tables that another thread writes, taken under their locks,
    // so the lock is held only for the copy and never while drawing.
    std::vector<std::unique_ptr<ResponseTable>> copies;
    CurveMap snapshot;

    for (const auto& [key, info] : curves)
    {
        // The entry is copied so that the snapshot can point at a private table without touching
        // curves.
        auto entry = info;

        if (info.table != nullptr && info.tableLock != nullptr)
        {
            auto copy = std::make_unique<ResponseTable>();
            // 512 points are reserved before the lock is taken, so copyTable usually needs no
            // allocation while the spin lock is held.
            copy->points.ensureStorageAllocated (512);

            {
                const juce::SpinLock::ScopedLockType lock (*info.tableLock);
                copyTable (*info.table, *copy);
            }

            entry.table = copy.get();
            // The snapshot's entry needs no lock, because its table is the private copy.
            entry.tableLock = nullptr;
            // copies owns the private tables until paint returns, which keeps every entry.table in
            // the snapshot valid during drawing.
            copies.push_back (std::move (copy));
        }

        // Keys arrive in map order, so each insert goes at the end and the hint makes it constant
        // time.
        snapshot.emplace_hint (snapshot.end(), key, entry);
    }

    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (frameColour);
    g.drawRect (plotArea, 1);

    // The ranges are kept in members because drawGrid, strokePaths and pixelPosition read them.
    // The frequency range must come first; the level range exists only after buildPaths has
    // collected the vertices.
    frequencies = frequencyRangeOf (snapshot);
    const auto built = buildPaths (snapshot, frequencies, plotArea);
    levels = built.levels;

    // The grid spacing is chosen from the span of the level axis.
    drawGrid (g, levelStepFor (levels.top - levels.bottom));
    drawAxisTitle (g);

    g.setColour (labelColour);
    g.setFont (labelFontHeight);

    // Frequency labels go in the bottom strip, 3 pixels below its top.
    for (const auto& label : frequencyLabelsFor (frequencies, plotArea))
        g.drawText (label.text,
                    juce::Rectangle<float> (label.x, (float) bottomStrip.getY() + 3.0f,
                                            labelWidth, (float) bottomStrip.getHeight() - 3.0f),
                    juce::Justification::centredTop, true);

    // The curves are drawn last so that they lie over the grid and the labels.
    strokePaths (g, built, snapshot);
}

void Plotter::drawGrid (juce::Graphics& g, float step) const
{
    g.setColour (gridColour);

    // Vertical lines are skipped when the plot area has no height.
    if (plotArea.getHeight() > 0)
        for (auto f : gridFrequenciesFor (frequencies))
        {
            // A frequency's x is its proportion of the log axis times the width, plus the area's
            // left edge; the cast to int truncates.
            const auto x = frequencies.toProportion (f) * (float) plotArea.getWidth() + (float) plotArea.getX();
            g.drawVerticalLine ((int) x, (float) plotArea.getY(), (float) plotArea.getBottom());
        }

    g.setFont (labelFontHeight);

    for (const auto& label : levelLabelsFor (levels, step))
    {
        // Each level label is centred on its line's y, placed in the left strip and right-aligned
        // 3 pixels short of the plot area.
        const auto y = levels.toProportion (label.level) * (float) plotArea.getHeight() + (float) plotArea.getY();

        g.setColour (gridColour);

        if (plotArea.getWidth() > 0)
            g.drawHorizontalLine ((int) y, (float) plotArea.getX(), (float) plotArea.getRight());

        g.setColour (labelColour);
        g.drawText (label.text,
                    juce::Rectangle<float> ((float) leftStrip.getX(), y - labelHeight * 0.5f,
                                            (float) leftStrip.getWidth() - 3.0f, labelHeight),
                    juce::Justification::centredRight, true);
    }
}

void Plotter::drawAxisTitle (juce::Graphics& g) const
{
    // The title is centred in the left strip below its top margin, the margin capped at the
    // strip's height.
    const auto s = leftStrip.withTrimmedTop (juce::jmin ((int) plotMargin, leftStrip.getHeight()));
    const auto cx = leftStrip.getX() + leftStrip.getWidth() / 2;
    const auto cy = s.getY() + s.getHeight() / 2;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (labelColour);
    // The rotation is a quarter turn anticlockwise about a point 5 pixels right of the strip's
    // centre, so the text reads upward. The rectangle is given before rotation: its width is the
    // trimmed strip's height and its height the strip's width.
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, (float) (cx + 5), (float) cy));
    g.setFont (labelFontHeight);
    g.drawText ("amplitude, db",
                juce::Rectangle<int> (cx + 5 - s.getHeight() / 2, cy - leftStrip.getWidth() / 2,
                                      s.getHeight(), leftStrip.getWidth()),
                juce::Justification::centredTop, true);
}

void Plotter::strokePaths (juce::Graphics& g, const CurvePaths& built, const CurveMap& snapshot) const
{
    const juce::Graphics::ScopedSaveState saved (g);
    // Outline paths extend past the plot area by a margin, so the clip cuts them and any stroke at
    // its edges.
    g.reduceClipRegion (plotArea);

    // Maps axis proportion and dB level to pixels; only stroked paths use it, because outline
    // paths were already turned into pixels in buildPaths.
    const auto toPixels = curveToPixels (plotArea, levels);
    const juce::PathStrokeType stroke (curveThickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    // The ring takes the colour of the last path drawn, or the label colour when no path was
    // drawn.
    auto colour = labelColour;

    for (const auto& curve : built.paths)
    {
        colour = curve.colour;
        g.setColour (colour);

        if (curve.isOutline)
            g.fillPath (curve.path);
        else
            g.strokePath (curve.path, stroke, toPixels);
    }

    // The ring on the live curve's newest point.
    if (snapshot.empty() || ! frequencies.isSet())
        return;

    const auto* liveTable = snapshot.rbegin()->second.table;

    if (liveTable == nullptr)
        return;

    const auto point = currentPointOf (*liveTable);

    // A current point that cannot be placed gets no ring.
    if (! isDrawable (point))
        return;

    const auto centre = pixelPosition (point);
    g.setColour (colour);
    // The ring is a circle 4 pixels across, drawn with a 3-pixel stroke.
    g.drawEllipse (centre.x - 2.0f, centre.y - 2.0f, 4.0f, 4.0f, 3.0f);
}

juce::Point<float> Plotter::pixelPosition (const ResponsePoint& p) const noexcept
{
    // x is clamped to proportionLimit beyond either edge, as curveVertices clamps the curve, so
    // the ring sits where the curve's end is drawn; y is not clamped.
    const auto x = juce::jlimit (-proportionLimit, 1.0f + proportionLimit, frequencies.toProportion (p.f));
    return { x * (float) plotArea.getWidth() + (float) plotArea.getX(),
             levels.toProportion (p.db) * (float) plotArea.getHeight() + (float) plotArea.getY() };
}

//==============================================================================
Plotter::Layout Plotter::layoutFor (int width, int height) noexcept
{
    // Each strip is capped by the size, and the top and right margins by what the strips leave, so
    // no rectangle has a negative size: a width of 30 with a wider left strip gives l = 30 and r =
    // 0, and the plot area has no width.
    const auto b = juce::jmin (height, (int) bottomStripHeight);
    const auto l = juce::jmin (width, (int) leftStripWidth);
    const auto t = juce::jmin ((int) plotMargin, height - b);
    const auto r = juce::jmin ((int) plotMargin, width - l);

    // In order: the plot area, the bottom strip across the whole width, and the left strip above
    // the bottom strip.
    return { { l, t, width - l - r, height - b - t },
             { 0, height - b, width, b },
             { 0, 0, l, height - b } };
}

bool Plotter::isDrawable (const ResponsePoint& p) noexcept
{
    return isUsableFrequency (p.f) && std::isfinite (p.db) && std::abs (p.db) <= levelLimit;
}

ResponsePoint Plotter::currentPointOf (const ResponseTable& table) noexcept
{
    // A lastIndex of −1, or one past the end, gives the unset point.
    if (juce::isPositiveAndBelow (table.lastIndex, table.points.size()))
        return table.points.getReference (table.lastIndex);

    return unsetPoint();
}

Plotter::FrequencyRange Plotter::frequencyRangeOf (const CurveMap& curves) noexcept
{
    // The bounds start inverted, so the first usable frequency sets each end.
    FrequencyRange range;
    range.fMin = largestFloat;
    range.fMax = -largestFloat;
    bool anyData = false;

    for (const auto& entry : curves)
    {
        const auto& info = entry.second;

        if (info.table == nullptr || ! info.table->hasData())
            continue;

        anyData = true;

        const auto& points = info.table->points;
        const auto takeLow = [&range] (float f) { if (isUsableFrequency (f)) range.fMin = juce::jmin (range.fMin, f); };
        const auto takeHigh = [&range] (float f) { if (isUsableFrequency (f)) range.fMax = juce::jmax (range.fMax, f); };

        // Each curve with data adds its info's frequency bounds and the frequencies of its first
        // and last measured points; unusable values are skipped.
        takeLow (info.minFrequency);
        takeHigh (info.maxFrequency);

        if (juce::isPositiveAndBelow (info.table->firstMeasured, points.size()))
            takeLow (points.getReference (info.table->firstMeasured).f);

        if (juce::isPositiveAndBelow (info.table->lastMeasured, points.size()))
            takeHigh (points.getReference (info.table->lastMeasured).f);
    }

    // The bottom is raised to lowestFrequency at least, and the top is capped at 20 kHz and then
    // widened by 3%. If no frequency was taken, fMax is −largestFloat, which times 1.03 becomes
    // −infinity; the outer jmax keeps it finite.
    range.fMin = juce::jmax (range.fMin, lowestFrequency);
    range.fMax = juce::jmax (-largestFloat, juce::jmin (range.fMax, highestPlotFrequency) * topFrequencyMargin);

    // Data the plot cannot scale (all of it at one frequency, or beyond what the plot shows)
    // leaves the axis as it is for the whole range, rather than taking it away.
    if (anyData && ! range.isSet())
    {
        range.fMin = lowestFrequency;
        range.fMax = highestFrequency;
    }

    // The span in decades that toProportion divides by: 20 Hz to 20.6 kHz is about 3.01.
    range.logSpan = range.isSet() ? std::log10 (range.fMax / range.fMin) : 0.0f;
    return range;
}

std::vector<Plotter::Run> Plotter::runsOf (const ResponseTable& table)
{
    std::vector<Run> runs;
    const auto size = table.points.size();
    int first = -1;

    // i runs one past the end, so the extra pass closes a run that reaches the last point.
    for (int i = 0; i <= size; ++i)
    {
        if (i < size && isDrawable (table.points.getReference (i)))
        {
            if (first < 0)
                first = i;

            continue;
        }

        // A run needs at least two points to draw a line: drawable points at 3, 4, 5 and 7 give
        // the run {3, 5}, and 7 alone is dropped.
        if (first >= 0 && i - 1 > first)
            runs.push_back ({ first, i - 1 });

        first = -1;
    }

    return runs;
}

std::vector<Plotter::ThinnedRun> Plotter::curveVertices (const ResponseTable& table, FrequencyRange range, int columns)
{
    std::vector<ThinnedRun> result;

    if (! range.isSet())
        return result;

    // There is one column per pixel of the plot width, at least one; a point's column is the floor
    // of its proportion times the column count.
    const auto columnWidth = (float) juce::jmax (1, columns);
    const auto columnOf = [columnWidth] (juce::Point<float> v) { return floorToInt (v.x * columnWidth); };

    Vertices points;

    for (const auto& run : runsOf (table))
    {
        ThinnedRun thinned { run, {} };
        points.clear();
        points.reserve ((size_t) (run.last - run.first + 1));
        // Each column keeps at most four vertices, so the kept vertices need no more than four per
        // column, plus room at the ends.
        thinned.vertices.reserve (juce::jmin (points.capacity(), (size_t) (4 * columnWidth + 4)));

        for (int i = run.first; i <= run.last; ++i)
        {
            const auto& p = table.points.getReference (i);
            // x becomes the clamped axis proportion; y stays in dB until curveToPixels is applied.
            points.push_back ({ juce::jlimit (-proportionLimit, 1.0f + proportionLimit, range.toProportion (p.f)), p.db });
        }

        const auto numPoints = points.size();

        for (size_t i = 0; i < numPoints;)
        {
            // The stretch of points from i on that lie in the column of point i, with its extremes.
            const auto column = columnOf (points[i]);
            const auto first = i;
            auto lowest = i, highest = i, last = i;

            for (++i; i < numPoints && columnOf (points[i]) == column; ++i)
            {
                last = i;

                if (points[i].y < points[lowest].y)   lowest = i;
                if (points[i].y > points[highest].y)  highest = i;
            }

            auto previous = numPoints;

            // The first point, the two extremes in index order and the last point are kept, which
            // keeps the zigzag's shape inside one pixel. Indices that repeat are skipped: points
            // 5–9 with the highest at 5 and the lowest at 7 keep 5, 7 and 9.
            for (auto kept : { first, juce::jmin (lowest, highest), juce::jmax (lowest, highest), last })
                if (kept != previous)
                {
                    thinned.vertices.push_back (points[kept]);
                    previous = kept;
                }
        }

        result.push_back (std::move (thinned));
    }

    return result;
}

Plotter::Envelope Plotter::envelopeOf (const Vertices& pixels, float halfThickness, float left, float right)
{
    Envelope envelope;

    if (pixels.empty())
        return envelope;

    // The envelope covers the line's x extent, widened by half the thickness at each end and cut
    // to [left, right].
    const auto from = juce::jmax (left, pixels.front().x - halfThickness);
    const auto to = juce::jmin (right, pixels.back().x + halfThickness);

    // Written as a negation so that a NaN bound also returns an empty envelope.
    if (! (from <= to))
        return envelope;

    // Sample at both ends and at every column centre strictly between them: sample k + 1
    // is the centre firstCentre + k.
    auto firstCentre = std::floor (from) + 0.5f;

    // The first centre must lie strictly after from: from = 10.5 gives 10.5 at first, which moves
    // on to 11.5.
    if (firstCentre <= from)
        firstCentre += 1.0f;

    // This counts the centres strictly below to: with firstCentre 11.5 and to 14.2 it is ceil(2.7)
    // = 3, giving 11.5, 12.5 and 13.5.
    const auto numCentres = (size_t) juce::jmax (0.0f, std::ceil (to - firstCentre));
    envelope.x.reserve (numCentres + 2);
    envelope.x.push_back (from);

    for (size_t k = 0; k < numCentres; ++k)
        envelope.x.push_back (firstCentre + (float) k);

    // to is added only when it differs from from, so a span of zero width has a single sample.
    if (to > from)
        envelope.x.push_back (to);

    const auto numSamples = envelope.x.size();
    // top keeps the smallest y and bottom the largest; the extreme start values let the first
    // cover set both.
    envelope.top.assign (numSamples, largestFloat);
    envelope.bottom.assign (numSamples, -largestFloat);

    // The samples from the first at or after x1 up to the last at or before x2, as [begin, end).
    const auto samplesWithin = [&] (float x1, float x2)
    {
        const auto firstAtOrAfter = [&] (float x) -> size_t
        {
            if (x <= from)
                return 0;

            const auto k = ceilToInt (x - firstCentre);
            // ceilToInt gives the index of the first centre at or after x, which is sample 1 + k:
            // with firstCentre 11.5, x = 12.1 gives k = 1, sample 2 at 12.5. Past the last centre
            // it gives the to sample if x ≤ to, otherwise nothing.
            return k < (int) numCentres ? 1 + (size_t) juce::jmax (0, k) : (x <= to ? numSamples - 1 : numSamples);
        };

        const auto begin = firstAtOrAfter (x1);
        auto end = firstAtOrAfter (x2);

        // The sample found at or after x2 is included only when it lies exactly on x2.
        if (end < numSamples && envelope.x[end] <= x2)
            ++end;

        // If x2 lies before x1 the range is empty.
        return std::make_pair (begin, juce::jmax (begin, end));
    };

    const auto cover = [&envelope] (size_t i, float y)
    {
        envelope.top[i] = juce::jmin (envelope.top[i], y);
        envelope.bottom[i] = juce::jmax (envelope.bottom[i], y);
    };

    const auto coverDisc = [&] (juce::Point<float> centre)
    {
        const auto [begin, end] = samplesWithin (centre.x - halfThickness, centre.x + halfThickness);

        for (auto i = begin; i < end; ++i)
        {
            const auto dx = envelope.x[i] - centre.x;
            // The disc's half-height at a horizontal distance dx, by Pythagoras; jmax keeps
            // rounding at the rim from taking a square root of a negative number.
            const auto dy = std::sqrt (juce::jmax (0.0f, halfThickness * halfThickness - dx * dx));
            cover (i, centre.y - dy);
            cover (i, centre.y + dy);
        }
    };

    // One edge of a segment's band, from left to right.
    const auto coverEdge = [&] (juce::Point<float> a, juce::Point<float> b)
    {
        const auto [begin, end] = samplesWithin (a.x, b.x);
        const auto slope = (b.y - a.y) / (b.x - a.x);

        for (auto i = begin; i < end; ++i)
            cover (i, a.y + (envelope.x[i] - a.x) * slope);
    };

    // A line with round joints is the union of a disc at every vertex and a band along every
    // segment; at each sample the union is one span, from its topmost to its bottommost edge.
    coverDisc (pixels.front());

    for (size_t i = 1; i < pixels.size(); ++i)
    {
        const auto a = pixels[i - 1], b = pixels[i];
        // Each vertex after the first adds its disc; the first was covered before the loop.
        coverDisc (b);

        // A vertical segment's band adds nothing to the discs at its ends.
        if (a.x < b.x)
        {
            // The offset is perpendicular to the segment, with length halfThickness: a segment
            // from (0, 0) to (4, 0) gives (0, halfThickness), so the two edges lie halfThickness
            // above and below it. Both ends move by the same x, so each edge keeps b.x − a.x > 0
            // and coverEdge's slope is finite.
            const auto offset = juce::Point<float> (a.y - b.y, b.x - a.x) * (halfThickness / a.getDistanceFrom (b));
            const auto leftEnd = [] (auto p, auto q) { return p.x < q.x ? std::make_pair (p, q) : std::make_pair (q, p); };
            const auto [a1, b1] = leftEnd (a + offset, b + offset);
            const auto [a2, b2] = leftEnd (a - offset, b - offset);
            coverEdge (a1, b1);
            coverEdge (a2, b2);
        }
    }

    return envelope;
}

juce::AffineTransform Plotter::curveToPixels (juce::Rectangle<int> area, LevelRange levels) noexcept
{
    const auto w = (float) area.getWidth();
    const auto h = (float) area.getHeight();
    const auto span = levels.top - levels.bottom;
    // x = proportion × w + left edge; y = top edge + h × (top − level) / span, so the top level
    // meets the area's top: an area at y 10 with height 100 and levels −10 to 10 puts level 0 at y
    // 60.
    return { w, 0.0f, (float) area.getX(), 0.0f, -h / span, (float) area.getY() + h * levels.top / span };
}

Plotter::CurvePaths Plotter::buildPaths (const CurveMap& curves, FrequencyRange range, juce::Rectangle<int> area)
{
    struct Run
    {
        Vertices vertices;
        juce::Colour colour;
        bool isDense;
    };

    std::vector<Run> runs;
    auto lowest = largestFloat;
    auto highest = -largestFloat;

    for (const auto& entry : curves)
    {
        const auto& info = entry.second;

        if (info.table == nullptr)
            continue;

        // The column count is the plot area's width in pixels.
        for (auto& thinned : curveVertices (*info.table, range, area.getWidth()))
        {
            for (const auto& v : thinned.vertices)
            {
                // The level range spans every kept vertex of every curve, so all curves share one
                // scale.
                lowest = juce::jmin (lowest, v.y);
                highest = juce::jmax (highest, v.y);
            }

            // Where the pixels hold more points than they can show, the run is filled as the
            // outline of its stroke: stroking thousands of sub-pixel zigzags with round joints
            // is what makes dense curves slow. An outline needs the points in frequency order.
            const auto& vertices = thinned.vertices;
            const auto isDense = (int) vertices.size() < thinned.run.last - thinned.run.first + 1
                                  && std::is_sorted (vertices.begin(), vertices.end(), [] (auto a, auto b) { return a.x < b.x; });

            runs.push_back ({ std::move (thinned.vertices), info.colour, isDense });
        }
    }

    CurvePaths result;
    result.levels = levelRangeFor (lowest, highest);
    const auto toPixels = curveToPixels (area, result.levels);

    // Samples outside the plot area are clipped away; a margin keeps the outline's cut
    // ends out of sight.
    const auto left = (float) area.getX() - 2.0f * curveThickness;
    const auto right = (float) area.getRight() + 2.0f * curveThickness;

    for (auto& run : runs)
    {
        CurvePath curve { {}, run.colour, run.isDense };

        if (run.isDense)
        {
            // Dense vertices are turned into pixels here, because envelopeOf works in pixels;
            // sparse ones stay in axis units and are transformed in strokePaths.
            for (auto& v : run.vertices)
                v = v.transformedBy (toPixels);

            const auto envelope = envelopeOf (run.vertices, 0.5f * curveThickness, left, right);
            const auto n = envelope.x.size();

            if (n < 2)      // wholly outside the plot area
                continue;

            curve.path.preallocateSpace (6 * (int) n + 1);
            // The outline runs along the top edge from left to right, comes back along the bottom
            // edge from right to left, and is closed.
            curve.path.startNewSubPath (envelope.x[0], envelope.top[0]);

            for (size_t i = 1; i < n; ++i)
                curve.path.lineTo (envelope.x[i], envelope.top[i]);

            for (size_t i = n; i-- > 0;)
                curve.path.lineTo (envelope.x[i], envelope.bottom[i]);

            curve.path.closeSubPath();
        }
        else
        {
            curve.path.preallocateSpace (3 * (int) run.vertices.size() + 1);
            curve.path.startNewSubPath (run.vertices.front());

            for (size_t i = 1; i < run.vertices.size(); ++i)
                curve.path.lineTo (run.vertices[i]);
        }

        result.paths.push_back (std::move (curve));
    }

    return result;
}

Plotter::LevelRange Plotter::levelRangeFor (float lowest, float highest) noexcept
{
    LevelRange range;
    // With lowest −0.2 and highest 0.3 the range first becomes −1.5 to 1.5; the bottom then moves
    // down by 0.15 to −1.65, and the top moves up by 5% of the widened span 3.15, to 1.6575. With
    // no vertices at all the same ±1.5 results.
    range.bottom = juce::jmin (lowest, -minimumLevelSpan);
    range.top = juce::jmax (highest, minimumLevelSpan);
    range.bottom -= levelMargin * std::abs (range.top - range.bottom);
    range.top += levelMargin * std::abs (range.top - range.bottom);
    return range;
}

float Plotter::levelStepFor (float range) noexcept
{
    for (auto step : levelSteps)
    {
        // The first step that gives 4 to 10 lines wins: a span of 30 tries 0.5 (60 lines), 1 (30),
        // 2 (15) and takes 5 (6 lines). When no step fits, the largest one is used.
        const auto lines = std::floor (range / step);

        if (lines >= 4.0f && lines <= 10.0f)
            return step;
    }

    return levelSteps[std::size (levelSteps) - 1];
}

std::vector<Plotter::LevelLabel> Plotter::levelLabelsFor (LevelRange range, float step)
{
    std::vector<LevelLabel> labels;

    // The levels of drawn runs are bounded by levelLimit; anything beyond that (or not
    // finite) cannot come from buildPaths and would make the walk below unbounded.
    const auto bound = 2.0f * levelLimit;

    if (! (range.top > range.bottom) || ! (step > 0.0f)
         || ! (std::abs (range.bottom) <= bound) || ! (std::abs (range.top) <= bound))
        return labels;

    // The walk starts at the first multiple of step at or above the bottom and stops before the
    // top.
    for (auto k = (int) std::ceil (range.bottom / step);; ++k)
    {
        const auto level = (float) k * step;

        if (! (level < range.top))
            break;

        juce::String text;

        // Zero is written as "0" so that it never shows as "0.00"; fine steps get two decimals,
        // and whole steps get rounded integers.
        if (k == 0)
            text = "0";
        else if (step < 0.99f)
            text = juce::String (level, 2);
        else
            text = juce::String (juce::roundToInt (level));

        labels.push_back ({ level, text });
    }

    return labels;
}

std::vector<float> Plotter::gridFrequenciesFor (FrequencyRange range)
{
    std::vector<float> lines;

    if (! range.isSet())
        return lines;

    const auto add = [&] (int from, int to, int by)
    {
        for (auto f = from; f <= to; f += by)
            if (range.fMin <= (float) f && (float) f <= range.fMax)
                lines.push_back ((float) f);
    };

    // Lines every 10 Hz up to 100, every 100 Hz up to 1 kHz and every 1 kHz up to 20 kHz, each
    // kept only if it lies within the range, ends included.
    add (10, 100, 10);
    add (200, 1000, 100);
    add (2000, 20000, 1000);
    return lines;
}

std::vector<Plotter::FrequencyLabel> Plotter::frequencyLabelsFor (FrequencyRange range, juce::Rectangle<int> area)
{
    std::vector<FrequencyLabel> labels;

    if (! range.isSet())
        return labels;

    auto previousX = -100.0f;
    auto previousWidth = 10.0f;

    for (auto f : labelFrequencies)
    {
        // A frequency equal to fMin gets no label; because labelFrequencies is sorted, the first
        // one above fMax ends the loop.
        if ((float) f <= range.fMin)
            continue;

        if ((float) f > range.fMax)
            break;

        // x is the label's left edge, placed so that the label is centred on its frequency.
        const auto x = range.toProportion ((float) f) * (float) area.getWidth() + (float) area.getX() - labelWidth * 0.5f;

        // A label that would spill past either side of the plot area is skipped.
        if (x < (float) area.getX() || x + labelWidth > (float) area.getRight())
            continue;

        // A label that would overlap the previous one is skipped; the start values set up a
        // previous label ending at −90.
        if (! (x > previousX + previousWidth))
            continue;

        // Below 1000 the text is written in Hz, and otherwise in whole kHz by integer division:
        // 12000 gives "12kHz".
        labels.push_back ({ x, f < 1000 ? juce::String (f) + "Hz" : juce::String (f / 1000) + "kHz" });
        previousX = x;
        previousWidth = labelWidth;
    }

    return labels;
}

bool Plotter::isNewCurrentPoint (const ResponsePoint& current, const ResponsePoint& last) noexcept
{
    const auto currentUnset = std::isnan (current.f);
    const auto lastUnset = std::isnan (last.f);

    // Moving between unset and set counts as new; two unset points do not.
    if (currentUnset || lastUnset)
        return currentUnset != lastUnset;

    if (current.f != last.f)
        return true;

    // At the same frequency, the point is new only if its level moved by more than 0.001 dB,
    // compared in double; rms is not looked at.
    return std::abs ((double) current.db - (double) last.db) > 0.001;
}

} // namespace quorlo
