/*
 * Works out where every child of the measurement window goes for a given window size, from fixed
 * sizes and a callback that reports the plot area inside the plot component. compute cuts pieces
 * off a float rectangle in order: the menu bar from the top, then a bottom margin, then the strip
 * of controls, and the plotter gets what is left. The plot area's left edge then places the two
 * meters to its left and lines the slot row and the controls row up with it. Each piece is rounded
 * to whole pixels only once it has been cut.
 */
#include "window/PluginEditorLayout.h"

#include <cmath>

namespace quorlo
{

namespace
{
    /** Rounds each edge to the nearest pixel, halves to even. */
    juce::Rectangle<int> toPixels (juce::Rectangle<float> r)
    {
        // Rounding edges rather than position and size gives two pieces cut at the same float edge
        // the same pixel edge, so they neither gap nor overlap: x 10.5 to 20.5 becomes 10 to 20,
        // width 10.
        const auto left   = (int) std::nearbyint (r.getX());
        const auto top    = (int) std::nearbyint (r.getY());
        const auto right  = (int) std::nearbyint (r.getRight());
        const auto bottom = (int) std::nearbyint (r.getBottom());
        return { left, top, right - left, bottom - top };
    }

    // The casts truncate; the meter leaves 14 pixels at the bottom of the controls strip for its
    // caption.
    juce::Rectangle<int> meterAt (float x, juce::Rectangle<float> controls, float width)
    {
        return { (int) x, (int) controls.getY(), (int) width, (int) (controls.getHeight() - 14.0f) };
    }

    // For a meter at x 30 and 10 wide, the caption runs from 25 and is 20 wide.
    juce::Rectangle<int> captionUnder (juce::Rectangle<int> meter)
    {
        return { meter.getX() - 5, meter.getBottom(), meter.getWidth() + 10, 14 };
    }
}

PluginEditorLayout PluginEditorLayout::compute (int width, int height, int menuBarHeight,
                                                const Sizes& sizes, const PlotAreaFunction& plotAreaFor)
{
    PluginEditorLayout l;

    juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    // The menu bar must come off before the bottom margin, because both are taken from the same
    // shrinking area.
    l.menuBar = toPixels (area.removeFromTop ((float) menuBarHeight));
    area.removeFromBottom ((float) sizes.bottomMargin);
    // With the default sizes this strip is 90 + 140 = 230 pixels high.
    auto controls = area.removeFromBottom ((float) (sizes.controlsRowHeight + sizes.slotRowHeight));
    l.plotter = toPixels (area);

    const auto centre = juce::Point<int> (l.plotter.getX() + l.plotter.getWidth() / 2,
                                          l.plotter.getY() + l.plotter.getHeight() / 2);
    l.warningLabel = { centre.x - warningWidth / 2, centre.y - warningHeight / 2, warningWidth, warningHeight };

    // The plotter starts at x 0, so the plot area's x in plotter coordinates is also its x in the
    // window.
    const auto plotArea = plotAreaFor (l.plotter);
    const auto plotLeft = (float) plotArea.getX();
    const auto plotWidth = (float) plotArea.getWidth();

    // The meters are centred at 3/8 and 5/8 of plotLeft: with plotLeft 80 and width 10, the input
    // meter is at 25 and the output meter at 45.
    l.inputMeter  = meterAt (plotLeft * 0.5f - plotLeft * 0.125f - sizes.meterWidth * 0.5f, controls, sizes.meterWidth);
    l.outputMeter = meterAt (plotLeft * 0.5f + plotLeft * 0.125f - sizes.meterWidth * 0.5f, controls, sizes.meterWidth);
    l.inputMeterLabel  = captionUnder (l.inputMeter);
    l.outputMeterLabel = captionUnder (l.outputMeter);

    juce::Rectangle<float> rows (controls.getX() + plotLeft, controls.getY(), plotWidth, controls.getHeight());
    auto controlsRow = rows.removeFromBottom ((float) sizes.controlsRowHeight);
    auto slotRow = rows;

    // Four slots share the width less three gaps, up to 250 each: a plot width of 800 with
    // 15-pixel gaps gives 188.75.
    const auto slotWidth = juce::jmin ((plotWidth - 3.0f * (float) sizes.slotGap) * 0.25f, 250.0f);
    slotRow.removeFromBottom ((float) sizes.bottomMargin);
    // The right edge of the last slot placed, used later as the end of the last column.
    float lastSlotRight = slotRow.getX();

    for (size_t i = 0; i < l.plotSlots.size(); ++i)
    {
        if (i > 0)
            slotRow.removeFromLeft ((float) sizes.slotGap);

        const auto slot = slotRow.removeFromLeft (slotWidth);
        l.plotSlots[i] = toPixels (slot);
        lastSlotRight = slot.getRight();
    }

    // Narrower than at the initial size (a window fitted to a small screen), the fixed pieces
    // of the row shrink with it, so the last column keeps its share.
    const auto s = juce::jmin (1.0f, plotWidth / fullRowWidth);

    // The scale s applies to widths and gaps: a plot width of 664 gives s 0.8, so this button is
    // 72 wide.
    l.startStopButton = toPixels (controlsRow.removeFromLeft (90.0f * s));
    controlsRow.removeFromLeft (2.0f * s);
    auto column = controlsRow.removeFromLeft (150.0f * s);
    // The generator and sweep buttons split the height around an unscaled 2-pixel gap: a 90-high
    // row gives 44, 2 and 44.
    l.generatorButton = toPixels (column.removeFromTop (controlsRow.getHeight() * 0.5f - 1.0f));
    column.removeFromTop (2.0f);
    l.sweepButton = toPixels (column);
    controlsRow.removeFromLeft (2.0f * s);
    l.clearButton = toPixels (controlsRow.removeFromLeft (90.0f * s));
    l.minFrequencySlot = toPixels (controlsRow.removeFromLeft (75.0f * s));
    l.maxFrequencySlot = toPixels (controlsRow.removeFromLeft (75.0f * s));
    l.gainSlot = toPixels (controlsRow.removeFromLeft (75.0f * s));
    l.volumeSlot = toPixels (controlsRow.removeFromLeft (75.0f * s));
    controlsRow.removeFromLeft (10.0f * s);

    // The last column ends under the right edge of the fourth slot, not at the plot area's.
    auto right = controlsRow.removeFromLeft (juce::jmax (0.0f, lastSlotRight - controlsRow.getX()));
    // The last column is split into four equal rows: the two toggles, then the R and L rows, each
    // with a 20-pixel label.
    const auto q = right.getHeight() * 0.25f;
    l.sixDbPerOctaveToggle = toPixels (right.removeFromTop (q));
    l.fluxetLoadToggle = toPixels (right.removeFromTop (q));
    auto rRow = right.removeFromTop (q);
    l.rLabel = toPixels (rRow.removeFromLeft (20.0f));
    l.rSlider = toPixels (rRow);
    auto lRow = right.removeFromTop (q);
    l.lLabel = toPixels (lRow.removeFromLeft (20.0f));
    l.lSlider = toPixels (lRow);

    return l;
}

} // namespace quorlo
