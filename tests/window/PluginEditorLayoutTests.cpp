/*
 * Checks the rectangles PluginEditorLayout::compute gives each editor control for a window size.
 * It covers exact bounds at 900 by 650, the slot cap reached by 1200 by 800, what stays fixed as
 * the window grows, and that small windows still hold every control inside the window without
 * overlaps. Each layout is computed with a 24-pixel menu bar and a function that maps the
 * plotter's rectangle to the Plotter's own plot area. The checked numbers cut the window into a
 * plotter above a 245-pixel band: a 125-high slot row, a 15 gap, a 90-high row of buttons, knobs
 * and a four-row column, then 15 pixels to the bottom.
 */
#include <gtest/gtest.h>
#include "window/PluginEditorLayout.h"
#include "window/Plotter.h"

using quorlo::PluginEditorLayout;
using R = juce::Rectangle<int>;

namespace
{
    // Passed to compute, so the layout is worked out against the plot area the real Plotter would
    // use for a plotter of the given size.
    R plotAreaOf (R plotter)
    {
        return quorlo::Plotter::layoutFor (plotter.getWidth(), plotter.getHeight()).plotArea;
    }

    PluginEditorLayout layoutAt (int w, int h)
    {
        // The 24 comes back as the menu bar's height, as the first expected rectangle (0, 0, 900,
        // 24) shows.
        return PluginEditorLayout::compute (w, h, 24, {}, plotAreaOf);
    }
}

TEST (PluginEditorLayout, BoundsAtTheInitialSize)
{
    // At 900 by 650 the plotter runs from y 24 to 650 - 245 = 405 (381 high), the slots fill 405
    // to 530 and the lower row 545 to 635. The 460 by 50 warning strip sits mid-plotter: x (900 -
    // 460) / 2 = 220, y 24 + (381 - 50) / 2 = 189 rounded down.
    const auto l = layoutAt (900, 650);

    // Slots of 196, 197, 197 and 196 with gaps of 15, 14 and 15 share the 830 pixels from x 60 to
    // 890. The lower row packs start (90 wide), generator and sweep stacked at 44 high with 2
    // between, clear (90), four 75-wide knobs from 394 to 694, then a 10 gap before the 186-wide
    // right column, whose rows are 23, 22, 22 and 23 high.
    const std::pair<const char*, std::pair<R, R>> cases[] = {
        { "menuBar",              { l.menuBar,              R (0, 0, 900, 24) } },
        { "plotter",              { l.plotter,              R (0, 24, 900, 381) } },
        { "warningLabel",         { l.warningLabel,         R (220, 189, 460, 50) } },
        { "inputMeter",           { l.inputMeter,           R (17, 405, 10, 216) } },
        { "inputMeterLabel",      { l.inputMeterLabel,      R (12, 621, 20, 14) } },
        { "outputMeter",          { l.outputMeter,          R (32, 405, 10, 216) } },
        { "outputMeterLabel",     { l.outputMeterLabel,     R (27, 621, 20, 14) } },
        { "slot 0",               { l.plotSlots[0],         R (60, 405, 196, 125) } },
        { "slot 1",               { l.plotSlots[1],         R (271, 405, 197, 125) } },
        { "slot 2",               { l.plotSlots[2],         R (482, 405, 197, 125) } },
        { "slot 3",               { l.plotSlots[3],         R (694, 405, 196, 125) } },
        { "startStopButton",      { l.startStopButton,      R (60, 545, 90, 90) } },
        { "generatorButton",      { l.generatorButton,      R (152, 545, 150, 44) } },
        { "sweepButton",          { l.sweepButton,          R (152, 591, 150, 44) } },
        { "clearButton",          { l.clearButton,          R (304, 545, 90, 90) } },
        { "minFrequencySlot",     { l.minFrequencySlot,     R (394, 545, 75, 90) } },
        { "maxFrequencySlot",     { l.maxFrequencySlot,     R (469, 545, 75, 90) } },
        { "gainSlot",             { l.gainSlot,             R (544, 545, 75, 90) } },
        { "volumeSlot",           { l.volumeSlot,           R (619, 545, 75, 90) } },
        { "sixDbPerOctaveToggle", { l.sixDbPerOctaveToggle, R (704, 545, 186, 23) } },
        { "fluxetLoadToggle",     { l.fluxetLoadToggle,     R (704, 568, 186, 22) } },
        { "rLabel",               { l.rLabel,               R (704, 590, 20, 22) } },
        { "rSlider",              { l.rSlider,              R (724, 590, 166, 22) } },
        { "lLabel",               { l.lLabel,               R (704, 612, 20, 23) } },
        { "lSlider",              { l.lSlider,              R (724, 612, 166, 23) } },
    };

    for (const auto& [name, pair] : cases)
        EXPECT_EQ (pair.first, pair.second) << name;
}

TEST (PluginEditorLayout, SlotsStopGrowingAtTheirCap)
{
    // Each slot here is at its 250-pixel cap; with 15-pixel gaps they start at 60, 325, 590 and
    // 855, the last ending at 855 + 250 = 1105, and the row sits at 800 - 245 = 555.
    const auto l = layoutAt (1200, 800);

    const int slotX[] = { 60, 325, 590, 855 };

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (l.plotSlots[i], R (slotX[i], 555, 250, 125)) << i;

    // The last column ends at the fourth slot's right edge, not at the plot area's (1130).
    EXPECT_EQ (l.sixDbPerOctaveToggle.getRight(), 1105);
    EXPECT_EQ (l.lSlider.getRight(), 1105);
    // Still centred on the plotter: (1200 - 460) / 2 = 370 across, and 24 + (531 - 50) / 2 = 264
    // down, the plotter being 800 - 24 - 245 = 531 high.
    EXPECT_EQ (l.warningLabel.getPosition(), juce::Point<int> (370, 264));

    // Wider and taller windows change nothing more in the two rows; only the plot grows.
    const auto huge = layoutAt (5000, 5000);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (huge.plotSlots[i].withY (0), l.plotSlots[i].withY (0)) << i;

    EXPECT_EQ (huge.lSlider.withY (0), l.lSlider.withY (0));
    // All the spare room goes to the plotter: full width and 5000 - 24 - 245 = 4731 high.
    EXPECT_EQ (huge.plotter, R (0, 24, 5000, 5000 - 24 - 245));
}

TEST (PluginEditorLayout, BottomRowsAndMetersHoldAtEverySize)
{
    const std::pair<int, int> sizes[] = { { 900, 650 }, { 1000, 700 }, { 1115, 900 }, { 1200, 800 },
                                          { 2345, 1777 }, { 5000, 5000 } };

    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        const auto l = layoutAt (w, h);

        for (auto r : { l.startStopButton, l.sweepButton, l.clearButton, l.volumeSlot, l.lSlider, l.lLabel,
                        l.inputMeterLabel, l.outputMeterLabel })
            EXPECT_EQ (r.getBottom(), h - 15);

        for (auto r : { l.plotSlots[0], l.plotSlots[3], l.inputMeter, l.outputMeter })
            EXPECT_EQ (r.getY(), h - 245);

        EXPECT_EQ (l.plotter.getBottom(), h - 245);
        // The meters start at h - 245 and are 216 high, so they end at h - 29, where the 14-high
        // captions take over down to h - 15; each caption is 20 wide, 5 pixels past its 10-wide
        // meter on either side.
        EXPECT_EQ (l.inputMeter.withY (0), R (17, 0, 10, 216));
        EXPECT_EQ (l.outputMeter.withY (0), R (32, 0, 10, 216));
        EXPECT_EQ (l.inputMeterLabel.withY (0), R (12, 0, 20, 14));
        EXPECT_EQ (l.outputMeterLabel.withY (0), R (27, 0, 20, 14));

        // The right column's four rows fill its 90 pixels without gaps.
        EXPECT_EQ (l.fluxetLoadToggle.getY(), l.sixDbPerOctaveToggle.getBottom());
        EXPECT_EQ (l.rSlider.getY(), l.fluxetLoadToggle.getBottom());
        EXPECT_EQ (l.lSlider.getY(), l.rSlider.getBottom());
        EXPECT_EQ (l.lSlider.getBottom() - l.sixDbPerOctaveToggle.getY(), 90);
        EXPECT_EQ (l.sixDbPerOctaveToggle.getRight(), l.plotSlots[3].getRight());
    }
}

TEST (PluginEditorLayout, HoldsInAWindowFittedToASmallScreen)
{
    // The window's size on 1024 x 600 and 800 x 600 work areas less a window manager's frame
    // (2 pixels around, a title bar of 27 or 20), and at the smallest size it is fitted to.
    const std::pair<int, int> sizes[] = { { 1020, 569 }, { 1022, 578 }, { 796, 569 }, { 798, 578 },
                                          { 899, 649 }, { 640, 420 } };

    for (const auto& [w, h] : sizes)
    {
        SCOPED_TRACE (juce::String (w) + " x " + juce::String (h));
        const auto l = layoutAt (w, h);

        // The warning strip stands over the plot; every other control has a place of its own.
        const std::pair<const char*, R> controls[] = {
            { "menuBar", l.menuBar }, { "plotter", l.plotter },
            { "inputMeter", l.inputMeter }, { "inputMeterLabel", l.inputMeterLabel },
            { "outputMeter", l.outputMeter }, { "outputMeterLabel", l.outputMeterLabel },
            { "slot 0", l.plotSlots[0] }, { "slot 1", l.plotSlots[1] }, { "slot 2", l.plotSlots[2] }, { "slot 3", l.plotSlots[3] },
            { "startStopButton", l.startStopButton }, { "generatorButton", l.generatorButton },
            { "sweepButton", l.sweepButton }, { "clearButton", l.clearButton },
            { "minFrequencySlot", l.minFrequencySlot }, { "maxFrequencySlot", l.maxFrequencySlot },
            { "gainSlot", l.gainSlot }, { "volumeSlot", l.volumeSlot },
            { "sixDbPerOctaveToggle", l.sixDbPerOctaveToggle }, { "fluxetLoadToggle", l.fluxetLoadToggle },
            { "rLabel", l.rLabel }, { "rSlider", l.rSlider }, { "lLabel", l.lLabel }, { "lSlider", l.lSlider },
        };

        // The editor's own bounds; a control fits when this rectangle at the origin contains it.
        const R window (0, 0, w, h);

        for (const auto& [name, r] : controls)
        {
            EXPECT_TRUE (window.contains (r)) << name << " " << r.toString();
            EXPECT_GE (r.getWidth(), 10) << name;
            EXPECT_GE (r.getHeight(), 10) << name;

            // The two meter captions, 20 wide under meters 15 apart, share 5 pixels at every
            // size; their one-letter texts stand apart.
            for (const auto& [otherName, other] : controls)
                if (name != otherName && ! (r == l.inputMeterLabel && other == l.outputMeterLabel)
                                      && ! (r == l.outputMeterLabel && other == l.inputMeterLabel))
                    EXPECT_FALSE (r.intersects (other)) << name << " and " << otherName;
        }

        // On a small window the strip may be wider than the plotter or start left of x 0, so only
        // its part cut to the plotter's width and moved to x 0 has to lie inside the plotter.
        EXPECT_TRUE (l.plotter.contains (l.warningLabel.withWidth (juce::jmin (l.warningLabel.getWidth(), l.plotter.getWidth()))
                                                        .withX (juce::jmax (l.warningLabel.getX(), 0))));

        // The knobs keep room for their value boxes, the last column for its texts.
        EXPECT_GE (l.gainSlot.getWidth(), 50);
        EXPECT_GE (l.sixDbPerOctaveToggle.getWidth(), 120);
        // The right column keeps the fourth slot's right edge at these small sizes too, so the two
        // rows still end together.
        EXPECT_EQ (l.sixDbPerOctaveToggle.getRight(), l.plotSlots[3].getRight());
    }
}
