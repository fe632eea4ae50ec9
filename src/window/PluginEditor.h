#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PluginProcessor.h"
#include "level_meter/LevelMeter.h"
#include "level_meter/LevelMeterLookAndFeel.h"
#include "window/DynamicButton.h"
#include "window/FileDialog.h"
#include "window/KeyboardAccess.h"
#include "window/LookAndFeel.h"
#include "window/PlotSlot.h"
#include "window/Plotter.h"
#include "window/PluginEditorLayout.h"
#include "window/RotarySliderSlot.h"
#include "window/TransportControls.h"

#include <functional>
#include <memory>
#include <vector>

namespace quorlo
{

/** The measurement window: menu bar, frequency-response plot with its warning strip,
    two level meters, four plot slots and the row of transport buttons and knobs.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::ApplicationCommandTarget,
                     public juce::MenuBarModel,
                     public juce::Timer,
                     public juce::Value::Listener
{
public:
    PluginEditor (PluginProcessor&, juce::AudioProcessorValueTreeState&);
    ~PluginEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** F10 opens the first menu, Alt and a menu's first letter that menu; Tab and Shift+Tab
        go round the controls without stopping at the editor itself.
    */
    bool keyPressed (const juce::KeyPress& key) override;

    //==============================================================================
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo& info) override;

    //==============================================================================
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    //==============================================================================
    void timerCallback() override;
    void valueChanged (juce::Value& value) override;

    //==============================================================================
    /** The maker's web host, used by the two help links. */
    static const juce::String makerHost;

    /** The About box's message for a build of this word size in bits. */
    static juce::String aboutMessage (int wordSizeBits);

    /** The address a help-menu command opens, or an empty string for other IDs. */
    static juce::String helpLinkFor (int commandID);

    /** Whether one of the window's file dialogs (load, save, export) is open. */
    bool isFileDialogOpen() const noexcept  { return fileDialog.isOpen(); }

    //==============================================================================
    // Plot-slot operations, each with the slot index 0 to 3.
    void captureSlot (int index);
    void showSlot (int index);
    void hideSlot (int index);
    void refreshSlotCurve (int index);
    void clearSlot (int index);

    static constexpr int numSlots = 4;

private:
    friend struct PluginEditorTestAccess;

    void savePlot (int index);
    void loadPlot (int index);
    void exportFile (std::function<void()> onDone);

    void giveFocusToEditorWhenWindowHasIt (juce::Component* focused);

    struct FocusKeeper;

    /** Opens a menu of the menu bar from the keyboard, its first entry highlighted. */
    void openMenuFromKeyboard (int index);

    PluginProcessor& processorRef;
    juce::ApplicationCommandManager commandManager;
    KeyboardAccess keyboardAccess;
    std::unique_ptr<juce::MenuBarComponent> menuBar;
    Plotter plotter;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    juce::AudioProcessorValueTreeState& parameters;

    DynamicButton startStopButton;
    DynamicButton generatorButton;
    DynamicButton sweepButton;
    juce::TextButton clearButton;
    TransportControls transport { startStopButton, generatorButton, sweepButton,
                                  processorRef.generatorOn, processorRef.sweeping,
                                  processorRef.restartRequested, processorRef.resetTableRequested };

    juce::ToggleButton sixDbPerOctaveToggle;
    juce::ToggleButton fluxetLoadToggle;
    juce::Label warningLabel;
    juce::Label rLabel;
    juce::Label lLabel;
    RotarySliderSlot gainSlot { "gain" };
    RotarySliderSlot volumeSlot { "volume" };
    RotarySliderSlot minFrequencySlot { "min fq" };
    RotarySliderSlot maxFrequencySlot { "max fq" };
    juce::Slider rSlider;
    juce::Slider lSlider;

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    std::unique_ptr<ButtonAttachment> sixDbPerOctaveAttachment;
    std::unique_ptr<ButtonAttachment> fluxetLoadAttachment;
    std::unique_ptr<SliderAttachment> gainAttachment;
    std::unique_ptr<SliderAttachment> volumeAttachment;
    std::unique_ptr<SliderAttachment> minFrequencyAttachment;
    std::unique_ptr<SliderAttachment> maxFrequencyAttachment;
    std::unique_ptr<SliderAttachment> rAttachment;
    std::unique_ptr<SliderAttachment> lAttachment;

    std::vector<std::unique_ptr<PlotSlot>> plotSlots;
    FileDialog fileDialog;
    LookAndFeel windowLookAndFeel;

    const int bottomMargin = 15;
    const int slotGap = 15;
    const int controlsRowHeight = 90;
    const int slotRowHeight = 140;
    const float meterWidth = 10.0f;

    lumetra::LevelMeterLookAndFeel levelMeterLookAndFeel;
    lumetra::LevelMeter inputMeter { (lumetra::LevelMeter::MeterFlags) 0xa0 };
    lumetra::LevelMeter outputMeter { (lumetra::LevelMeter::MeterFlags) 0x120 };
    juce::Label inputMeterLabel;
    juce::Label outputMeterLabel;

    std::unique_ptr<FocusKeeper> focusKeeper;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};

} // namespace quorlo
