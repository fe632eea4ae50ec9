/*
 * Lays out and paints level meters and stereo-field views as a JUCE LookAndFeel that holds the
 * colour table and two cached level gradients. Each meter element (bar, clip light, tick strip,
 * max-number box) is placed by its own bounds function in multiples of a margin tied to the
 * channel's thickness. The background pass (drawMeterBarsBackground) and the level pass
 * (drawMeterBars) start from the same inner area and use the same bounds functions, so the levels
 * cover exactly the rectangles the backgrounds fill. The level pass reads RMS, max, reduction and
 * clip state for each channel from a LevelMeterSource. The minimal layout divides the inner area
 * into 2n - 1 cells, with tick strips between channels, while other layouts split it into n or a
 * fixed number of equal strips. Gradients are built lazily from the first bar drawn and rebuilt
 * only after updateMeterGradients.
 */
#include "level_meter/LevelMeterLookAndFeel.h"

#include <cmath>

namespace lumetra
{

namespace
{
    using Flags = LevelMeter::MeterFlags;

    bool has (Flags flags, Flags bit) noexcept          { return (flags & bit) != 0; }
    bool isMinimal (Flags flags) noexcept               { return has (flags, LevelMeter::minimal); }
    bool isHorizontal (Flags flags) noexcept            { return has (flags, LevelMeter::horizontal); }

    /** Every element is laid out in multiples of a margin of 5% of the channel's thickness. */
    float marginFor (juce::Rectangle<float> area, Flags flags) noexcept
    {
        // Horizontal channels are thin in height, so the margin follows height there and width in
        // upright layouts; e.g. a 200-px-wide upright channel gives m = 10, and the 18m-wide
        // minimal bar is then 180 px.
        return 0.05f * (isHorizontal (flags) ? area.getHeight() : area.getWidth());
    }

    float toDecibels (float gain, float floorDb) noexcept
    {
        // Gains at or below the floor, zero and negative ones included, come back as floorDb
        // itself, so ratios of a level to the floor built from this never exceed 1.
        return juce::Decibels::gainToDecibels (gain, floorDb);
    }
}

//==============================================================================
LevelMeterLookAndFeel::LevelMeterLookAndFeel()
{
    // Both colour tables are filled at construction, so the ids the draw methods look up already
    // have entries before the first paint.
    setupDefaultMeterColours();
    setupDefaultStereoFieldColours();
}

LevelMeterLookAndFeel::~LevelMeterLookAndFeel() = default;

//==============================================================================
float LevelMeterLookAndFeel::barFloorDb (MeterFlags flags) noexcept
{
    // The reduction scale spans 30 dB and the level scale 60 dB; drawMeterBar divides a level in
    // dB by this floor to get the empty share of the bar.
    return has (flags, LevelMeter::reductionMode) ? -30.0f : -60.0f;
}

double LevelMeterLookAndFeel::tickScaleBottomDb (MeterFlags flags) noexcept
{
    // Bottom value of the tick labels; labels are fractions of it, so -100 gives label steps of 10
    // dB and -30 gives steps of 3 dB.
    return has (flags, LevelMeter::reductionMode) ? -30.0 : -100.0;
}

juce::Rectangle<float> LevelMeterLookAndFeel::snapBarRectangle (juce::Rectangle<float> area) noexcept
{
    const auto x = (double) area.getX(), y = (double) area.getY();
    const auto w = (double) area.getWidth(), h = (double) area.getHeight();

    // Rounds each edge inward to a whole pixel and then pulls it in one more pixel, keeping the
    // fill inside the 1-px outline drawn on the same bar area; e.g. x = 10.3, w = 20 gives x = 12
    // and width floor(30.3) - ceil(12.3) = 17, ending at 29. Tiny areas can come out with zero or
    // negative size, which callers reject with hasPositiveSize.
    return { (float) (std::ceil (x) + 1.0),
             (float) (std::ceil (y) + 1.0),
             (float) (std::floor (x + w) - std::ceil (x + 2.0)),
             (float) (std::floor (y + h) - (std::ceil (y) + 2.0)) };
}

int LevelMeterLookAndFeel::peakLineColourId (float peakDb) noexcept
{
    // Written as a negated comparison so a NaN level also yields 0; a peak at or below -49 dB gets
    // no line, and 0 tells drawMeterBar to skip it.
    if (! (peakDb > -49.0f))
        return 0;

    // Thresholds are checked from the top down: -3 dB fails > -0.3 but passes > -5 and gets the
    // warn colour, while -10 dB falls through to normal.
    if (peakDb > -0.3f)
        return LevelMeter::peakOverColourId;

    if (peakDb > -5.0f)
        return LevelMeter::peakWarnColourId;

    return LevelMeter::peakNormalColourId;
}

juce::String LevelMeterLookAndFeel::tickLabelText (double valueDb)
{
    // The top label is 0 times a negative scale, a negative zero, which would read "-0".
    return juce::String (valueDb == 0.0 ? 0.0 : valueDb);
}

juce::String LevelMeterLookAndFeel::maxNumberText (float level)
{
    // A level of 0.5 is about -6.02 dB and prints "-6.0 dB"; silence stops at the -100 floor and
    // prints "-100.0 dB".
    return juce::String (toDecibels (level, -100.0f), 1) + " dB";
}

int LevelMeterLookAndFeel::maxNumberColourId (float level) noexcept
{
    // Only a level above unity gain, i.e. above 0 dB, switches to the over colour; exactly 1.0
    // keeps the normal text colour.
    return toDecibels (level, -100.0f) > 0.0f ? LevelMeter::textOverColourId
                                               : LevelMeter::textColourId;
}

juce::Rectangle<float> LevelMeterLookAndFeel::minimalCell (juce::Rectangle<float> inner, MeterFlags flags,
                                                           int numChannels, int cell) noexcept
{
    // Even cells hold channels (channel i in cell 2i) and odd cells hold the tick strip between
    // neighbours; with n = 2 there are 3 cells: channel 0, ticks, channel 1. n = 0 still gives one
    // cell, so the division stays finite.
    const auto numCells = (float) juce::jmax (1, 2 * numChannels - 1);

    // Horizontal meters stack cells along the height, upright meters place them side by side along
    // the width; jmax keeps a negative inner size from giving a negative cell.
    if (isHorizontal (flags))
    {
        const auto ch = inner.getHeight() / numCells;
        return { inner.getX(), inner.getY() + (float) cell * ch, inner.getWidth(), juce::jmax (ch, 0.0f) };
    }

    const auto cw = inner.getWidth() / numCells;
    return { inner.getX() + (float) cell * cw, inner.getY(), juce::jmax (cw, 0.0f), inner.getHeight() };
}

juce::Rectangle<float> LevelMeterLookAndFeel::reductionHalf (juce::Rectangle<float> bar, MeterFlags flags) noexcept
{
    // The overlay covers the top half of a horizontal bar (withHeight keeps the top edge) or the
    // right half of an upright one, leaving the other half showing the level.
    if (isHorizontal (flags))
        return bar.withHeight (bar.getHeight() / 2.0f);

    return bar.withTrimmedLeft (bar.getWidth() / 2.0f);
}

//==============================================================================
void LevelMeterLookAndFeel::setupDefaultMeterColours()
{
    // Default colour for each meter id; callers can replace any with setColour, and the three
    // gradient ids are only read when levelGradientFor rebuilds its cache.
    setColour (LevelMeter::textColourId,            juce::Colour (0xffd3d3d3));
    setColour (LevelMeter::spareTextColourId,       juce::Colour (0xff555555));
    setColour (LevelMeter::textOverColourId,        juce::Colour (0xffffffff));
    setColour (LevelMeter::ticksColourId,           juce::Colour (0xffffa500));
    setColour (LevelMeter::borderColourId,          juce::Colour (0xffffa500));
    setColour (LevelMeter::backgroundColourId,      juce::Colour (0xff050a29));
    setColour (LevelMeter::clipLightColourId,       juce::Colour (0xffff0000));
    setColour (LevelMeter::spareMeterColourId,      juce::Colour (0xff008000));
    setColour (LevelMeter::meterOutlineColourId,    juce::Colour (0xffd3d3d3));
    setColour (LevelMeter::meterBackgroundColourId, juce::Colour (0xff555555));
    setColour (LevelMeter::peakNormalColourId,      juce::Colour (0xffd3d3d3));
    setColour (LevelMeter::peakWarnColourId,        juce::Colour (0xffffa500));
    setColour (LevelMeter::peakOverColourId,        juce::Colour (0xff8b0000));
    setColour (LevelMeter::gradientLowColourId,     juce::Colour (0xff008000));
    setColour (LevelMeter::gradientMidColourId,     juce::Colour (0xfffafad2));
    setColour (LevelMeter::gradientTopColourId,     juce::Colour (0xffff0000));
    setColour (LevelMeter::reductionColourId,       juce::Colour (0xffffa500));
}

void LevelMeterLookAndFeel::updateMeterGradients()
{
    // Emptying both gradients makes levelGradientFor rebuild them on the next bar draw from the
    // current gradient colours and bar position; without it, changed colours or a moved bar keep
    // the old gradient.
    horizontalGradient.clearColours();
    verticalGradient.clearColours();
}

//==============================================================================
juce::Rectangle<float> LevelMeterLookAndFeel::meterInnerBounds (juce::Rectangle<float> area, MeterFlags flags) const
{
    // Without a border the whole area is inner.
    if (! has (flags, LevelMeter::withBorder))
        return area;

    // The inset is 3 px plus 1% of the shorter side, the same amount drawMeterBackground returns,
    // so bars land inside the drawn border; e.g. a 200 x 400 area gives d = 5 and a 190 x 390
    // inner area. Sizes are clamped at zero when the area is smaller than 2d.
    const auto d = 3.0f + 0.01f * juce::jmin (area.getWidth(), area.getHeight());
    return { area.getX() + d, area.getY() + d,
             juce::jmax (area.getWidth() - 2.0f * d, 0.0f), juce::jmax (area.getHeight() - 2.0f * d, 0.0f) };
}

juce::Rectangle<float> LevelMeterLookAndFeel::meterChannelBounds (juce::Rectangle<float> area, MeterFlags flags,
                                                                  int numChannels, int channel) const
{
    // A single-channel meter gives the whole area to the one shown channel, whatever index is
    // asked for.
    if (has (flags, LevelMeter::singleChannel))
        return area;

    // No channels gives an empty rectangle at the area's origin instead of dividing by zero.
    if (numChannels <= 0)
        return area.withSize (0.0f, 0.0f);

    // Channel c of n takes the c-th equal strip across the thickness; e.g. width 300, n = 3, c = 1
    // gives x + 100 and width 100.
    const auto n = (float) numChannels, c = (float) channel;

    if (isHorizontal (flags))
        return { area.getX(), area.getY() + c * area.getHeight() / n,
                 area.getWidth(), juce::jmax (area.getHeight() / n, 0.0f) };

    return { area.getX() + c * area.getWidth() / n, area.getY(),
             juce::jmax (area.getWidth() / n, 0.0f), area.getHeight() };
}

juce::Rectangle<float> LevelMeterLookAndFeel::meterBarBounds (juce::Rectangle<float> area, MeterFlags flags) const
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto m = marginFor (area, flags);

    if (isMinimal (flags))
    {
        // Minimal horizontal: 18m tall leaves one margin above and below (20m is the full height);
        // the length stops 22m before the right edge, 3m short of the clip light at w - 19m.
        if (isHorizontal (flags))
            return { x + m, y + m, w - 23.0f * m, 18.0f * m };

        // Minimal upright: the bar starts 2m below the 9m clip light; with a max number it ends at
        // h - 21m, leaving room for the 10.8m number box that ends one margin above the bottom,
        // otherwise it runs to h - m.
        return { x + m, y + 12.0f * m, 18.0f * m,
                 h - (has (flags, LevelMeter::maxNumber) ? 33.0f : 13.0f) * m };
    }

    // fullChannelArea hands the whole channel to each element; drawMeterBar and the non-minimal
    // tick marks then draw nothing, leaving clip light and number to fill it.
    if (has (flags, LevelMeter::fullChannelArea))
        return area;

    // Horizontal: the bar takes the top row (m to 9m) after a 60-px number column plus 3m and ends
    // 8m before the right edge, 3m short of the clip light; the tick row below (11m to 19m) uses
    // the same x span, so ticks line up with the bar.
    if (isHorizontal (flags))
        return { x + 3.0f * m + 60.0f, y + m, w - 11.0f * m - 60.0f, 8.0f * m };

    // Upright: a 9m column below the clip light (which ends at 5.5m), stopping 2m + 25 px above
    // the bottom to leave the 25-px number box; the ticks take the parallel column at 10m.
    return { x + m, y + 6.5f * m, 9.0f * m, h - 8.5f * m - 25.0f };
}

juce::Rectangle<float> LevelMeterLookAndFeel::meterTickmarksBounds (juce::Rectangle<float> area, MeterFlags flags) const
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto m = marginFor (area, flags);

    if (isMinimal (flags))
    {
        // Minimal ticks reuse the bar rectangle computed for the tick cell, so they share start
        // and length with the neighbouring bars, then are inset 2 px across the thickness.
        const auto bar = meterBarBounds (area, flags);

        if (isHorizontal (flags))
            return { bar.getX(), bar.getY() + 2.0f,
                     juce::jmax (bar.getWidth(), 0.0f), juce::jmax (bar.getHeight() - 4.0f, 0.0f) };

        return { bar.getX() + 2.0f, bar.getY(),
                 juce::jmax (bar.getWidth() - 4.0f, 0.0f), juce::jmax (bar.getHeight(), 0.0f) };
    }

    if (has (flags, LevelMeter::fullChannelArea))
        return area;

    if (isHorizontal (flags))
        return { x + 3.0f * m + 60.0f, y + 11.0f * m, w - 11.0f * m - 60.0f, 8.0f * m };

    // Upright ticks start 2 px lower and end 2 px sooner than the bar beside them.
    return { x + 10.0f * m, y + 6.5f * m + 2.0f, 9.0f * m, h - 8.5f * m - 29.0f };
}

juce::Rectangle<float> LevelMeterLookAndFeel::meterClipLightBounds (juce::Rectangle<float> area, MeterFlags flags) const
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth();
    const auto m = marginFor (area, flags);

    if (isMinimal (flags))
    {
        // An 18m square at the right end, one margin in from the edge.
        if (isHorizontal (flags))
            return { x + w - 19.0f * m, y + m, 18.0f * m, 18.0f * m };

        // A 9m-high box across the top of the cell, above the bar's 12m start.
        return { x + m, y + m, 18.0f * m, 9.0f * m };
    }

    if (has (flags, LevelMeter::fullChannelArea))
        return area;

    // A 4m x 8m box at the right end of the bar row.
    if (isHorizontal (flags))
        return { x + w - 5.0f * m, y + m, 4.0f * m, 8.0f * m };

    // Top of the bar column, 4.5m high.
    return { x + m, y + m, 9.0f * m, 4.5f * m };
}

juce::Rectangle<float> LevelMeterLookAndFeel::meterMaxNumberBounds (juce::Rectangle<float> area, MeterFlags flags) const
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto m = marginFor (area, flags);

    if (isMinimal (flags))
    {
        // An empty rectangle, which the draw code skips and the hit test can never contain.
        if (! has (flags, LevelMeter::maxNumber))
            return {};

        // The same square as the minimal horizontal clip light; drawMeterBars draws the number
        // after the clip light, so where both show, the number lies on top.
        if (isHorizontal (flags))
            return { x + w - 19.0f * m, y + m, 18.0f * m, 18.0f * m };

        // The bottom 10.8m of the column, one margin above the edge.
        return { x + m, y + h - 11.8f * m, 18.0f * m, 10.8f * m };
    }

    if (has (flags, LevelMeter::fullChannelArea))
        return area;

    // A fixed 60 px wide, left of the tick row, matching the 60-px offset of bar and ticks.
    if (isHorizontal (flags))
        return { x + m, y + 11.0f * m, 60.0f, 8.0f * m };

    // A fixed 25 px high at the bottom, spanning both the bar and tick columns (18m).
    return { x + m, y + h - m - 25.0f, 18.0f * m, 25.0f };
}

//==============================================================================
int LevelMeterLookAndFeel::hitTest (juce::Point<int> position, MeterFlags flags, juce::Rectangle<float> area,
                                    const LevelMeterSource* source, bool clipLight) const
{
    // With no source there are no channels to hit.
    if (source == nullptr)
        return -1;

    const auto n = source->getNumChannels();
    const auto px = (float) position.x, py = (float) position.y;

    // The tested areas are those of n equal channel parts, also in the minimal layout.
    for (int i = 0; i < n; ++i)
    {
        const auto channel = meterChannelBounds (area, flags, n, i);
        const auto a = clipLight ? meterClipLightBounds (channel, flags)
                                 : meterMaxNumberBounds (channel, flags);

        // Half-open test: a point on a right or bottom edge belongs to the next channel; the first
        // match wins, so a single-channel layout, where every index gets the whole area, always
        // reports 0.
        if (a.getX() <= px && px < a.getX() + a.getWidth()
             && a.getY() <= py && py < a.getY() + a.getHeight())
            return i;
    }

    return -1;
}

int LevelMeterLookAndFeel::hitTestClipLight (juce::Point<int> position, MeterFlags flags,
                                             juce::Rectangle<float> area, const LevelMeterSource* source) const
{
    return hitTest (position, flags, area, source, true);
}

int LevelMeterLookAndFeel::hitTestMaxNumber (juce::Point<int> position, MeterFlags flags,
                                             juce::Rectangle<float> area, const LevelMeterSource* source) const
{
    return hitTest (position, flags, area, source, false);
}

//==============================================================================
juce::Rectangle<float> LevelMeterLookAndFeel::drawMeterBackground (juce::Graphics& g, MeterFlags flags,
                                                                   juce::Rectangle<float> area)
{
    // Set first because both branches fill with it.
    g.setColour (findColour (LevelMeter::backgroundColourId));

    if (! has (flags, LevelMeter::withBorder))
    {
        if (hasPositiveSize (area))
            g.fillRect (area);

        return area;
    }

    // Corner radius r is 1% of the shorter side; the returned area is reduced by r + 3, the inset
    // meterInnerBounds uses, so either gives the same inner area.
    const auto r = 0.01f * juce::jmin (area.getWidth(), area.getHeight());

    if (hasPositiveSize (area))
    {
        g.fillRoundedRectangle (area, r);

        // The 2-px border sits 3 px inside the filled edge.
        const auto border = area.reduced (3.0f);

        if (hasPositiveSize (border))
        {
            g.setColour (findColour (LevelMeter::borderColourId));
            g.drawRoundedRectangle (border, r, 2.0f);
        }
    }

    return area.reduced (r + 3.0f);
}

void LevelMeterLookAndFeel::drawMeterBarsBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                                     int numChannels, int fixedNumChannels)
{
    // Same inner area as drawMeterBars, so backgrounds and levels line up.
    const auto inner = meterInnerBounds (area, flags);

    if (isMinimal (flags))
    {
        // Even cells get bar and clip-light backgrounds and the odd cell between channels i and i
        // + 1 gets ticks; no number background is drawn here, since drawMaxNumber paints its own
        // fill.
        for (int i = 0; i < numChannels; ++i)
        {
            const auto cell = minimalCell (inner, flags, numChannels, 2 * i);
            drawMeterBarBackground (g, flags, meterBarBounds (cell, flags));

            const auto clip = meterClipLightBounds (cell, flags);

            if (hasPositiveSize (clip))
                drawClipLightBackground (g, flags, clip);

            if (i < numChannels - 1)
            {
                const auto ticks = meterTickmarksBounds (minimalCell (inner, flags, numChannels, 2 * i + 1), flags);

                if (hasPositiveSize (ticks))
                    drawMeterTickMarks (g, flags, ticks);
            }
        }

        return;
    }

    if (has (flags, LevelMeter::singleChannel))
    {
        drawMeterChannelBackground (g, flags, inner);
        return;
    }

    // A fixed count keeps strip widths constant; e.g. fixed 4 with 2 channels draws two
    // quarter-width strips and leaves the rest plain.
    const auto count = fixedNumChannels >= 0 ? fixedNumChannels : numChannels;

    for (int i = 0; i < numChannels; ++i)
        drawMeterChannelBackground (g, flags, meterChannelBounds (inner, flags, count, i));
}

void LevelMeterLookAndFeel::drawMeterChannelBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area)
{
    // All four elements come from the same channel area, and each is drawn only with a positive
    // size, so layouts that leave one empty omit it.
    const auto bar = meterBarBounds (area, flags);
    const auto clip = meterClipLightBounds (area, flags);
    const auto ticks = meterTickmarksBounds (area, flags);
    const auto number = meterMaxNumberBounds (area, flags);

    if (hasPositiveSize (bar))     drawMeterBarBackground (g, flags, bar);
    if (hasPositiveSize (clip))    drawClipLightBackground (g, flags, clip);
    if (hasPositiveSize (ticks))   drawMeterTickMarks (g, flags, ticks);
    if (hasPositiveSize (number))  drawMaxNumberBackground (g, flags, number);
}

void LevelMeterLookAndFeel::drawMeterBars (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                           const LevelMeterSource* source, int fixedNumChannels, int selectedChannel)
{
    // No source draws no levels; the background pass alone shows the empty meter.
    if (source == nullptr)
        return;

    const auto inner = meterInnerBounds (area, flags);
    const auto n = source->getNumChannels();

    if (isMinimal (flags))
    {
        for (int i = 0; i < n; ++i)
        {
            // Channel i uses cell 2i, as in drawMeterBarsBackground, so the level lands on the
            // background drawn there.
            const auto cell = minimalCell (inner, flags, n, 2 * i);
            const auto bar = meterBarBounds (cell, flags);
            // The RMS level fills the bar and getMaxLevel places the peak line.
            drawMeterBar (g, flags, bar, source->getRMSLevel (i), source->getMaxLevel (i));

            const auto reduction = source->getReductionLevel (i);

            // At 1.0 the overlay would have zero length, so it is drawn only below that.
            if (reduction < 1.0f)
                drawMeterReduction (g, flags, reductionHalf (bar, flags), reduction);

            const auto clip = meterClipLightBounds (cell, flags);

            // Repainted from the flag each frame, lit or unlit.
            if (hasPositiveSize (clip))
                drawClipLight (g, flags, clip, source->getClipFlag (i));

            // Upright numbers sit in n equal columns, not in the 2n - 1 cells.
            const auto numberArea = isHorizontal (flags)
                                  ? cell
                                  : juce::Rectangle<float> (inner.getX() + (float) i * inner.getWidth() / (float) n,
                                                            inner.getY(),
                                                            juce::jmax (inner.getWidth() / (float) n, 0.0f),
                                                            inner.getHeight());
            const auto number = meterMaxNumberBounds (numberArea, flags);

            if (hasPositiveSize (number))
                drawMaxNumber (g, flags, number, source->getMaxOverallLevel (i));

            if (i < n - 1)
            {
                const auto ticks = meterTickmarksBounds (minimalCell (inner, flags, n, 2 * i + 1), flags);

                if (hasPositiveSize (ticks))
                    drawMeterTickMarks (g, flags, ticks);
            }
        }

        return;
    }

    if (has (flags, LevelMeter::singleChannel))
    {
        // Only selectedChannel is shown; a negative index leaves the meter empty.
        if (selectedChannel >= 0)
            drawMeterChannel (g, flags, inner, source, selectedChannel);

        return;
    }

    // Same strip count as the background pass, so the two line up.
    const auto count = fixedNumChannels >= 0 ? fixedNumChannels : n;

    for (int i = 0; i < n; ++i)
        drawMeterChannel (g, flags, meterChannelBounds (inner, flags, count, i), source, i);
}

void LevelMeterLookAndFeel::drawMeterChannel (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                              const LevelMeterSource* source, int channel)
{
    // A channel the source doesn't have (a single-channel meter on a narrower source) shows empty.
    if (source == nullptr || ! juce::isPositiveAndBelow (channel, source->getNumChannels()))
        return;

    const auto reductionShown = has (flags, LevelMeter::reductionMode);
    const auto reduction = source->getReductionLevel (channel);
    const auto bar = meterBarBounds (area, flags);

    if (hasPositiveSize (bar))
    {
        if (reductionShown)
        {
            // drawMeterBar's reduction branch returns before the peak line, so the 0 peak is never
            // used.
            drawMeterBar (g, flags, bar, reduction, 0.0f);
        }
        else
        {
            drawMeterBar (g, flags, bar, source->getRMSLevel (channel), source->getMaxLevel (channel));

            // Same overlay rule as the minimal layout: only a reduction below 1.0 is drawn.
            if (reduction < 1.0f)
                drawMeterReduction (g, flags, reductionHalf (bar, flags), reduction);
        }
    }

    const auto clip = meterClipLightBounds (area, flags);

    // Only a set flag is drawn here; the unlit light comes from the background pass.
    if (source->getClipFlag (channel) && hasPositiveSize (clip))
        drawClipLight (g, flags, clip, true);

    const auto number = meterMaxNumberBounds (area, flags);

    if (hasPositiveSize (number))
        drawMaxNumber (g, flags, number, reductionShown ? reduction : source->getMaxOverallLevel (channel));
}

//==============================================================================
const juce::ColourGradient& LevelMeterLookAndFeel::levelGradientFor (juce::Rectangle<float> bar, bool isHorizontalBar)
{
    // One cached gradient per orientation, shared by every bar of that orientation.
    auto& gradient = isHorizontalBar ? horizontalGradient : verticalGradient;

    // An emptied gradient is rebuilt from the bar passed now; later bars of the same orientation
    // reuse these coordinates.
    if (gradient.getNumColours() < 2)
    {
        const auto low = findColour (LevelMeter::gradientLowColourId);
        const auto top = findColour (LevelMeter::gradientTopColourId);

        // Horizontal runs from the low colour at the left to the top colour at the right; upright
        // runs from bottom to top.
        if (isHorizontalBar)
            gradient = juce::ColourGradient (low, bar.getX(), bar.getY(), top, bar.getRight(), bar.getY(), false);
        else
            gradient = juce::ColourGradient (low, bar.getX(), bar.getBottom(), top, bar.getX(), bar.getY(), false);

        // Stops at 0 and 0.5 are both the low colour, so the lower half of the range is solid; it
        // blends to the mid colour at 0.75 and the top colour at the end.
        gradient.addColour (0.5, low);
        gradient.addColour (0.75, findColour (LevelMeter::gradientMidColourId));
    }

    return gradient;
}

void LevelMeterLookAndFeel::drawMeterBar (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                          float rms, float peak)
{
    const auto floorDb = barFloorDb (flags);
    const auto rmsDb = toDecibels (rms, floorDb);
    const auto peakDb = toDecibels (peak, floorDb);
    // f is the empty share of the bar: 0 at 0 dB, 1 at the floor; e.g. floor -60 and rms 0.1 (-20
    // dB) give f = 1/3.
    const auto f = rmsDb / floorDb;

    const auto bar = snapBarRectangle (area);
    const auto left = bar.getX(), top = bar.getY(), width = bar.getWidth(), height = bar.getHeight();
    const auto right = left + width, bottom = top + height;

    // An area too small for a bar leaves nothing to fill.
    if (has (flags, LevelMeter::fullChannelArea) || ! hasPositiveSize (bar))
        return;

    const auto horizontalBar = isHorizontal (flags);

    if (has (flags, LevelMeter::reductionMode))
    {
        g.setColour (findColour (LevelMeter::reductionColourId));

        if (horizontalBar)
        {
            // Reduction grows from the right end (or from the top when upright): a gain of 0.5 is
            // -6.02 dB, f ≈ 0.2 on the -30 floor, so a 200-px bar fills 40 px.
            const auto length = juce::jmax (f * width, 0.0f);
            g.fillRect (right - length, top, length, height);
        }
        else
        {
            g.fillRect (left, top, width, juce::jmax (f * height, 0.0f));
        }

        return;
    }

    g.setGradientFill (levelGradientFor (bar, horizontalBar));

    if (horizontalBar)
    {
        // The level fills from the left up to x1, (1 - f) of the width; f = 1/3 on a 300-px bar
        // gives 200 px.
        const auto x1 = right - f * width;
        g.fillRect (left, top, juce::jmax (x1 - left, 0.0f), height);
    }
    else
    {
        // Upright bars fill from y0 down to the bottom, so the level rises from below; f = 1/3 on
        // 300 px puts y0 100 px below the top with a 200-px fill.
        const auto y0 = top + f * height;
        g.fillRect (left, y0, width, juce::jmax (bottom - y0, 0.0f));
    }

    // The peak line uses the same scale as the fill; jmax(0, …) pins a peak above 0 dB to the
    // right or top edge.
    if (const auto colourId = peakLineColourId (peakDb))
    {
        g.setColour (findColour (colourId));
        const auto p = peakDb / floorDb;

        if (horizontalBar)
            g.drawVerticalLine (juce::roundToInt (right - juce::jmax (0.0f, p * width)), top, bottom);
        else
            g.drawHorizontalLine (juce::roundToInt (top + juce::jmax (0.0f, p * height)), left, right);
    }
}

void LevelMeterLookAndFeel::drawMeterReduction (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area,
                                                float reduction)
{
    const auto bar = snapBarRectangle (area);

    if (! hasPositiveSize (bar))
        return;

    // Reduction always uses a fixed 30 dB scale: 0.5 gives 6.02 / 30 ≈ 0.2 of the half bar, and
    // gains above 1 give a negative fraction that is clamped to 0.
    const auto fraction = -toDecibels (reduction, -30.0f) / 30.0f;
    g.setColour (findColour (LevelMeter::reductionColourId));

    if (isHorizontal (flags))
    {
        const auto length = juce::jmax (fraction * bar.getWidth(), 0.0f);
        g.fillRect (bar.getRight() - length, bar.getY(), length, bar.getHeight());
    }
    else
    {
        g.fillRect (bar.getX(), bar.getY(), bar.getWidth(), juce::jmax (fraction * bar.getHeight(), 0.0f));
    }
}

void LevelMeterLookAndFeel::drawMeterBarBackground (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area)
{
    if (! hasPositiveSize (area))
        return;

    // A 1-px outline over the filled area, the same rectangle drawMeterBar later snaps inward.
    g.setColour (findColour (LevelMeter::meterBackgroundColourId));
    g.fillRect (area);
    g.setColour (findColour (LevelMeter::meterOutlineColourId));
    g.drawRect (area, 1.0f);
}

void LevelMeterLookAndFeel::drawClipLightBackground (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area)
{
    // The unlit light is the same box filled with the meter background colour.
    drawClipLight (g, flags, area, false);
}

void LevelMeterLookAndFeel::drawClipLight (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area, bool clipped)
{
    if (! hasPositiveSize (area))
        return;

    g.setColour (findColour (clipped ? LevelMeter::clipLightColourId : LevelMeter::meterBackgroundColourId));
    g.fillRect (area);
    g.setColour (findColour (LevelMeter::meterOutlineColourId));
    g.drawRect (area, 1.0f);
}

void LevelMeterLookAndFeel::drawMaxNumberBackground (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area)
{
    if (! hasPositiveSize (area))
        return;

    g.setColour (findColour (LevelMeter::meterBackgroundColourId));
    g.fillRect (area);
}

void LevelMeterLookAndFeel::drawMaxNumber (juce::Graphics& g, MeterFlags, juce::Rectangle<float> area, float level)
{
    if (! hasPositiveSize (area))
        return;

    // The box is filled first, so the previous number is covered before the new text is drawn.
    g.setColour (findColour (LevelMeter::meterBackgroundColourId));
    g.fillRect (area);

    g.setColour (findColour (maxNumberColourId (level)));
    // Font height is half the box; the text is fitted on one centred line into the box less 2 px.
    g.setFont (area.getHeight() * 0.5f);
    g.drawFittedText (maxNumberText (level), area.reduced (2.0f).toNearestInt(),
                      juce::Justification::centred, 1, 0.0f);

    g.setColour (findColour (LevelMeter::meterOutlineColourId));
    g.drawRect (area, 1.0f);
}

void LevelMeterLookAndFeel::drawMeterTickMarks (juce::Graphics& g, MeterFlags flags, juce::Rectangle<float> area)
{
    if (! hasPositiveSize (area))
        return;

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto bottomDb = tickScaleBottomDb (flags);

    g.setColour (findColour (LevelMeter::ticksColourId));

    // Skips lines with no length, e.g. when the area is 4 px wide or less.
    auto horizontalLine = [&g] (float lineY, float from, float to)
    {
        if (to > from)
            g.drawHorizontalLine (juce::roundToInt (lineY), from, to);
    };

    // Rounds the label box to whole pixels before fitting the text.
    auto label = [&g] (double value, float boxX, float boxY, float boxW, float boxH, juce::Justification justification)
    {
        g.drawFittedText (tickLabelText (value),
                          juce::roundToInt (boxX), juce::roundToInt (boxY), juce::roundToInt (boxW), juce::roundToInt (boxH),
                          justification, 1, 0.0f);
    };

    if (isHorizontal (flags))
    {
        // In the non-minimal layout fullChannelArea leaves no room for ticks.
        if (! isMinimal (flags) && has (flags, LevelMeter::fullChannelArea))
            return;

        // Eleven unlabelled lines at 0%, 10%, …, 100% of the width, inset 4 px top and bottom;
        // none are drawn when the area is 8 px tall or less.
        for (int i = 0; i <= 10; ++i)
            if (y + h - 4.0f > y + 4.0f)
                g.drawVerticalLine (juce::roundToInt (x + (float) i * 0.1f * w), y + 4.0f, y + h - 4.0f);

        return;
    }

    if (isMinimal (flags))
    {
        // Ten intervals over the height less 2 px give 11 lines, starting 1 px below the top.
        const auto step = (h - 2.0f) * 0.1f;

        for (int i = 0; i <= 10; ++i)
            horizontalLine (y + 1.0f + (float) i * step, x + 4.0f, x + w);

        // Labels appear only when an interval exceeds 10 px and the strip 20 px; they mark the top
        // ten lines, e.g. 0, -10 … -90 with bottom -100, or 0, -3 … -27 in reduction mode, leaving
        // the bottom line bare.
        if (step > 10.0f && w > 20.0f)
        {
            g.setFont (step * 0.5f);

            for (int i = 0; i < 10; ++i)
                label ((double) i * 0.1 * bottomDb, x, y + 2.0f + (float) i * step, w, 0.6f * step,
                       juce::Justification::centredTop);
        }

        return;
    }

    if (has (flags, LevelMeter::fullChannelArea))
        return;

    // Twenty intervals: even lines are full-width major ticks, odd ones half-width minor ticks 1
    // px lower.
    const auto step = (h - 2.0f) * 0.05f;
    g.setFont (step * 0.8f);

    for (int i = 0; i <= 20; ++i)
    {
        if (i % 2 == 0)
        {
            horizontalLine (y + 1.0f + (float) i * step, x + 4.0f, x + w);

            // Majors are labelled at i × 5% of bottomDb, e.g. i = 4 with bottom -100 gives -20;
            // the bottom line (i = 20) stays unlabelled.
            if (i < 20)
                label ((double) i * 0.05 * bottomDb, x, y + 4.0f + (float) i * step, w, 0.6f * step,
                       juce::Justification::topRight);
        }
        else
        {
            horizontalLine (y + 2.0f + (float) i * step, x + 4.0f, x + 0.5f * w);
        }
    }
}

//==============================================================================
void LevelMeterLookAndFeel::setupDefaultStereoFieldColours()
{
    setColour (StereoFieldComponent::fieldBackgroundColourId, juce::Colour (0xff050a29));
    setColour (StereoFieldComponent::fieldOutlineColourId,    juce::Colour (0xffc0c0c0));
    setColour (StereoFieldComponent::fieldCircleColourId,     juce::Colour (0xffc0c0c0));
    setColour (StereoFieldComponent::fieldTraceColourId,      juce::Colour (0xffc0c0c0));
    setColour (StereoFieldComponent::fieldSpare1ColourId,     juce::Colour (0xffc0c0c0));
    setColour (StereoFieldComponent::fieldSpare2ColourId,     juce::Colour (0xff555555));
}

void LevelMeterLookAndFeel::drawGoniometerBackground (juce::Graphics& g, juce::Rectangle<float> area,
                                                      float margin, float lineThickness)
{
    // fillAll covers the whole clip region of g, not just area.
    g.fillAll (findColour (StereoFieldComponent::fieldBackgroundColourId));

    g.setColour (findColour (StereoFieldComponent::fieldOutlineColourId));
    // Outline inset by half the margin, with a corner radius of the same size.
    g.drawRoundedRectangle (area.reduced (margin / 2.0f), margin / 2.0f, lineThickness);

    g.setColour (findColour (StereoFieldComponent::fieldCircleColourId));
    // The circle sits in the largest centred square, inset 10 px per side; a 300 x 200 area gives
    // s = 200 and a diameter of 180 starting 60 px from the left and 10 px down.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    const auto diameter = juce::jmax (s - 20.0f, 0.0f);
    g.drawEllipse ({ area.getX() + (area.getWidth() - s) / 2.0f + 10.0f,
                     area.getY() + (area.getHeight() - s) / 2.0f + 10.0f,
                     diameter, diameter }, 1.0f);
}

void LevelMeterLookAndFeel::drawGoniometerTrace (juce::Graphics& g, juce::Rectangle<float> area,
                                                 const StereoSampleRing& ring, int leftChannel, int rightChannel)
{
    g.setColour (findColour (StereoFieldComponent::fieldTraceColourId));
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    // The path is built in the same centred square as the circle, so trace and circle share their
    // extent.
    const auto square = area.withSizeKeepingCentre (s, s);
    g.strokePath (ring.buildGoniometerPath (square, leftChannel, rightChannel), juce::PathStrokeType (1.0f));
}

void LevelMeterLookAndFeel::drawHalfCircleScale (juce::Graphics& g, juce::Rectangle<float> area,
                                                 float margin, float lineThickness)
{
    // Uses whatever colour g already has; no colour is set here.
    g.drawRoundedRectangle (area.reduced (margin / 2.0f), margin / 2.0f, lineThickness);

    const juce::Rectangle<float> inner (area.getX() + margin, area.getY() + margin,
                                        juce::jmax (area.getWidth() - 2.0f * margin, 0.0f),
                                        juce::jmax (area.getHeight() - 2.0f * margin, 0.0f));
    // The radius is half the inner width, and the centre lies at the middle of the bottom edge, so
    // the arcs form an upper half circle.
    const auto r = inner.getWidth() / 2.0f;
    const auto cx = inner.getCentreX(), cy = inner.getBottom();
    const auto diagonal = r / std::sqrt (2.0f);
    constexpr auto pi = juce::MathConstants<float>::pi;

    juce::Path scale;
    scale.addRectangle (inner);
    // JUCE arc angles run clockwise from 12 o'clock, so 1.5π to 2.5π sweeps from 9 o'clock over
    // the top to 3 o'clock; the second arc repeats it at half the radius.
    scale.addCentredArc (cx, cy, r, r, 0.0f, 1.5f * pi, 2.5f * pi, false);
    scale.addCentredArc (cx, cy, r / 2.0f, r / 2.0f, 0.0f, 1.5f * pi, 2.5f * pi, false);
    // r / √2 puts the diagonal ends on the outer arc at 45° left and right; the middle line rises
    // straight to the arc's top.
    scale.addLineSegment ({ cx, cy, cx - diagonal, cy - diagonal }, 1.0f);
    scale.addLineSegment ({ cx, cy, cx, cy - r }, 1.0f);
    scale.addLineSegment ({ cx, cy, cx + diagonal, cy - diagonal }, 1.0f);
    g.strokePath (scale, juce::PathStrokeType (1.0f));
}

void LevelMeterLookAndFeel::drawStereoFieldSpare (juce::Graphics&, juce::Rectangle<float>,
                                                  const StereoSampleRing&, int, int)
{
}

} // namespace lumetra
