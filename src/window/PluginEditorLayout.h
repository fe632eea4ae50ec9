#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace quorlo
{

/** Where the measurement window puts its children at a given size.

    Fixed pieces are cut from the window's edges: the menu bar on top, a margin at the
    bottom, above it the strip of controls, and the plot in the rest. The meters sit left
    of the plot area's left edge; the slot row and the controls row line up with the plot
    area, so only the plot (and, up to a width of 1115, the slots and the last column) grows.
    Below the initial width of 900 the row of controls shrinks with the window.
*/
struct PluginEditorLayout
{
    struct Sizes
    {
        int bottomMargin = 15;
        int slotGap = 15;
        int controlsRowHeight = 90;
        int slotRowHeight = 140;
        float meterWidth = 10.0f;
    };

    /** Gives the plot area, in the plot component's own coordinates, for the plot
        component's bounds in the window.
    */
    using PlotAreaFunction = std::function<juce::Rectangle<int> (juce::Rectangle<int> plotterBounds)>;

    static PluginEditorLayout compute (int width, int height, int menuBarHeight,
                                       const Sizes& sizes, const PlotAreaFunction& plotAreaFor);

    static constexpr int warningWidth = 460, warningHeight = 50;

    /** The width of the controls row at the initial size (900 wide): its fixed pieces and the
        last column. In a narrower window (one fitted to a small screen) the fixed pieces
        shrink in proportion; at this width and above they keep their sizes.
    */
    static constexpr float fullRowWidth = 830.0f;

    juce::Rectangle<int> menuBar, plotter, warningLabel;
    juce::Rectangle<int> inputMeter, inputMeterLabel, outputMeter, outputMeterLabel;
    std::array<juce::Rectangle<int>, 4> plotSlots;
    juce::Rectangle<int> startStopButton, generatorButton, sweepButton, clearButton;
    juce::Rectangle<int> minFrequencySlot, maxFrequencySlot, gainSlot, volumeSlot;
    juce::Rectangle<int> sixDbPerOctaveToggle, fluxetLoadToggle, rLabel, rSlider, lLabel, lSlider;
};

} // namespace quorlo
