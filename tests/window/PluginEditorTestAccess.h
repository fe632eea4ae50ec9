/*
 * Gives the tests named references to the editor's private controls, plot slots, meters, menu bar
 * and command manager by holding one PluginEditor reference and returning its members. It keeps no
 * state of its own, so every accessor reads the editor's member as it is at that moment, and
 * copies of the struct all reach the same editor. It must not outlive the editor: a test that
 * replaces the editor has to make a new accessor.
 */
#pragma once

#include "window/PluginEditor.h"

namespace quorlo
{
    /** Reaches the editor's private parts from the tests. */
    struct PluginEditorTestAccess
    {
        explicit PluginEditorTestAccess (PluginEditor& e) : editor (e) {}

        DynamicButton& startStop()       { return editor.startStopButton; }
        DynamicButton& generator()       { return editor.generatorButton; }
        DynamicButton& sweep()           { return editor.sweepButton; }
        juce::TextButton& clear()        { return editor.clearButton; }
        juce::ToggleButton& sixDb()      { return editor.sixDbPerOctaveToggle; }
        juce::ToggleButton& fluxetLoad() { return editor.fluxetLoadToggle; }
        juce::Label& warning()           { return editor.warningLabel; }
        juce::Slider& rSlider()          { return editor.rSlider; }
        juce::Slider& lSlider()          { return editor.lSlider; }
        juce::Label& rLabel()            { return editor.rLabel; }
        juce::Label& lLabel()            { return editor.lLabel; }
        RotarySliderSlot& gainSlot()     { return editor.gainSlot; }
        RotarySliderSlot& volumeSlot()   { return editor.volumeSlot; }
        RotarySliderSlot& minSlot()      { return editor.minFrequencySlot; }
        RotarySliderSlot& maxSlot()      { return editor.maxFrequencySlot; }
        Plotter& plotter()               { return editor.plotter; }
        /* i is cast to size_t and used straight as an index into plotSlots, and the stored pointer
           is dereferenced, so i must name an existing slot; the tests use 0 to 3. */
        PlotSlot& slot (int i)           { return *editor.plotSlots[(size_t) i]; }
        juce::Component& inputMeter()    { return editor.inputMeter; }
        juce::Component& outputMeter()   { return editor.outputMeter; }
        juce::Label& inputCaption()      { return editor.inputMeterLabel; }
        juce::Label& outputCaption()     { return editor.outputMeterLabel; }
        /* Dereferences the editor's menuBar pointer, so the editor must have made its menu bar
           before this is called. */
        juce::MenuBarComponent& menuBar() { return *editor.menuBar; }
        juce::ApplicationCommandManager& commands() { return editor.commandManager; }

        /* A reference, not a copy: changes made through the accessors land on the live editor
           under test. */
        PluginEditor& editor;
    };
}
