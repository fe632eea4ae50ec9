/*
 * Builds the measurement window and links it to the processor. The constructor ties knobs and
 * toggles to the parameter tree through attachments, and sends button toggles to
 * TransportControls. It also listens to the processor's generatorOn and sweeping values, whose
 * changes valueChanged forwards to the same transport. Menu and key commands go through the
 * command manager to perform and menuItemSelected, while a half-second timer polls warnings and
 * the fluxet toggle. Four plot slots copy the live table under its spin lock and register curves
 * with the plotter. They save, load and export through one FileDialog whose callbacks run later,
 * which is why the destructor closes it before anything else is freed.
 */
#include "window/PluginEditor.h"

#include "engine/ParameterLayout.h"
#include "engine/ProjectInfo.h"
#include "window/CommandIds.h"
#include "window/ExportTable.h"
#include "window/FileNameExtension.h"
#include "window/PlotFile.h"
#include "window/UuidGenerator.h"
#include "window/WebPageOpener.h"

namespace quorlo
{

const juce::String PluginEditor::makerHost ("www.example.com");

namespace
{
    // One colour per plot slot, picked by slot index in the constructor's loop; sized by numSlots
    // so it cannot fall out of step with the slots.
    const juce::Colour slotColours[PluginEditor::numSlots] = {
        juce::Colour (0xff00ffff), juce::Colour (0xff90ee90), juce::Colour (0xffffffff), juce::Colour (0xffffff00)
    };

    // Shared setup for the four rotary knobs, turned by dragging either way and showing a
    // whole-number value below. The look-and-feel goes on the whole slot so its children draw with
    // it.
    void setUpKnob (RotarySliderSlot& slot, juce::LookAndFeel& lookAndFeel)
    {
        slot.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slot.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
        slot.slider.setNumDecimalPlacesToDisplay (0);
        slot.setLookAndFeel (&lookAndFeel);
    }

    // Setup for the R and L sliders, which start hidden and are shown by timerCallback while
    // fluxet load is ticked.
    void setUpFluxetSlider (juce::Slider& slider, juce::LookAndFeel& lookAndFeel, const juce::String& tooltip)
    {
        slider.setTooltip (tooltip);
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 24);
        slider.setLookAndFeel (&lookAndFeel);
    }

    // Single-letter caption under a level meter, in a fixed-pitch font.
    void setUpMeterCaption (juce::Label& label, const juce::String& text)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font ("Courier", 12.0f, juce::Font::plain));
    }
}

//==============================================================================
/** Hands the keyboard focus to the editor whenever its window itself takes it, as it
    does when it first shows, so that the editor's key mappings work from the start; and
    repaints the controls that lose and take the focus, so that the focus ring follows it
    (a slider does not repaint itself when the focus moves between it and its value box).
*/
struct PluginEditor::FocusKeeper : juce::FocusChangeListener
{
    // Joins the desktop-wide focus listener list; the destructor leaves it, which is why the
    // editor resets focusKeeper first when it is destroyed.
    explicit FocusKeeper (PluginEditor& e) : editor (e)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
    }

    ~FocusKeeper() override
    {
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        // Both the control that lost focus and the one that took it are repainted, but only if
        // they sit inside this editor.
        for (auto* c : { lastFocused.getComponent(), focused })
            if (c != nullptr && editor.isParentOf (c))
                c->repaint();

        lastFocused = focused;
        editor.giveFocusToEditorWhenWindowHasIt (focused);
    }

    PluginEditor& editor;
    // A SafePointer turns null when its component is deleted, so a control removed since it had
    // the focus is skipped, not touched.
    juce::Component::SafePointer<juce::Component> lastFocused;
};

// Takes the focus only when the focused component is this editor's own top-level window and the
// editor is on screen; a focused child control, or the editor itself, leaves things as they are.
void PluginEditor::giveFocusToEditorWhenWindowHasIt (juce::Component* focused)
{
    if (focused != nullptr && focused != this && focused == getTopLevelComponent() && isShowing())
        grabKeyboardFocus();
}

//==============================================================================
PluginEditor::PluginEditor (PluginProcessor& p, juce::AudioProcessorValueTreeState& state)
    : AudioProcessorEditor (p), processorRef (p), parameters (state)
{
    // Keys drawn from the clock still differ within a run, so the window is built all the same.
    if (const auto seeded = seedUuidGenerator(); seeded.failed())
        juce::Logger::writeToLog (seeded.getErrorMessage());

    // The menu bar asks this editor, as its MenuBarModel, for menu names and contents.
    menuBar = std::make_unique<juce::MenuBarComponent> (this);
    addAndMakeVisible (*menuBar);

    // Watching the manager lets menu entries show their shortcuts. With the editor as first
    // target, commands start here and go on up through getNextCommandTarget.
    setApplicationCommandManagerToWatch (&commandManager);
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    // The key-mapping listener turns presses such as Ctrl+E into command invocations.
    addKeyListener (commandManager.getKeyMappings());
    setWantsKeyboardFocus (true);

    addAndMakeVisible (plotter);

    // The live curve's range is taken once here; later changes of the sweep range only
    // move what the engine measures.
    CurveInfo live;
    live.name = ExportTable::liveTitle;
    live.colour = juce::Colour (0xffff0000);
    // The parameter comes back as a var, read as double and narrowed to float.
    live.minFrequency = (float) (double) parameters.getParameterAsValue (ParameterIds::swipeLowFrequency).getValue();
    live.maxFrequency = (float) (double) parameters.getParameterAsValue (ParameterIds::swipeHighFrequency).getValue();
    // The plotter reads the processor's live table itself, under the same spin lock that
    // captureSlot and exportFile take.
    live.table = &processorRef.liveTable;
    live.tableLock = &processorRef.liveTableLock;
    plotter.setCurve (Plotter::liveCurveKey, live);

    // Added hidden; timerCallback shows or hides it as TransportControls decides.
    addChildComponent (warningLabel);
    warningLabel.setFont (juce::Font (20.0f, juce::Font::plain));
    warningLabel.setJustificationType (juce::Justification::centred);
    warningLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffff00));
    warningLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xff555555));
    warningLabel.setColour (juce::Label::outlineColourId, juce::Colour (0xff000000));
    warningLabel.setBorderSize (juce::BorderSize<int> (3));
    warningLabel.setText (TransportControls::signalTooLowText, juce::dontSendNotification);

    addAndMakeVisible (startStopButton);
    startStopButton.setOffText ("start");
    startStopButton.setOnText ("stop");
    // Each transport button only reports its new state to TransportControls, which holds the
    // processor's flags it was built with.
    startStopButton.onToggle = [this] (bool on) { transport.startStopToggled (on); };
    startStopButton.setTooltip ("Start/stop test");

    // Matches the start/stop button to a generator already running when the editor is made,
    // without firing onToggle back into the transport.
    if ((bool) processorRef.generatorOn.getValue())
        startStopButton.setToggleState (true, juce::dontSendNotification);

    addAndMakeVisible (clearButton);
    clearButton.setButtonText ("clear");
    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff8b0000));
    clearButton.onClick = [this] { transport.clearClicked(); };
    clearButton.setTooltip ("Clear current test data");

    addAndMakeVisible (volumeSlot);
    setUpKnob (volumeSlot, windowLookAndFeel);
    // Each attachment keeps its control and parameter in step both ways. The attachments are
    // declared after the controls, so they are destroyed first.
    volumeAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::outputLevel, volumeSlot.slider);
    volumeSlot.slider.setTooltip ("Test signal amplitude");

    addAndMakeVisible (gainSlot);
    setUpKnob (gainSlot, windowLookAndFeel);
    gainAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::inputGain, gainSlot.slider);
    gainSlot.slider.setTooltip ("Input Gain");

    addAndMakeVisible (minFrequencySlot);
    addAndMakeVisible (maxFrequencySlot);
    setUpKnob (minFrequencySlot, windowLookAndFeel);
    setUpKnob (maxFrequencySlot, windowLookAndFeel);
    minFrequencyAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::swipeLowFrequency, minFrequencySlot.slider);
    maxFrequencyAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::swipeHighFrequency, maxFrequencySlot.slider);
    minFrequencySlot.slider.setTooltip ("Swipe range low bound frequency");
    maxFrequencySlot.slider.setTooltip ("Swipe range high bound frequency");

    // The R and L sliders are attached now, though they stay hidden until fluxet load is on.
    rAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::fluxetR, rSlider);
    lAttachment = std::make_unique<SliderAttachment> (parameters, ParameterIds::fluxetL, lSlider);

    generatorButton.setOffText ("start generator");
    generatorButton.setOnText ("stop generator");
    addAndMakeVisible (generatorButton);
    generatorButton.setTooltip ("Toggle generator on/off");
    generatorButton.onToggle = [this] (bool on) { transport.generatorToggled (on); };

    sweepButton.setOffText ("start swipe");
    sweepButton.setOnText ("pause swipe");
    addAndMakeVisible (sweepButton);
    sweepButton.setTooltip ("Start/pause frequency swiping");
    sweepButton.onToggle = [this] (bool on) { transport.sweepToggled (on); };

    // Changes to these two flags reach valueChanged, which hands them to the transport.
    processorRef.generatorOn.addListener (this);
    processorRef.sweeping.addListener (this);

    addAndMakeVisible (sixDbPerOctaveToggle);
    sixDbPerOctaveToggle.setButtonText ("6db/oct output reduction");
    sixDbPerOctaveToggle.setTooltip ("Reduces output signal at 6db/octave rate. Use when profiling magnetic guitar pickups.");
    sixDbPerOctaveAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::sixDbOctave, sixDbPerOctaveToggle);

    addAndMakeVisible (fluxetLoadToggle);
    fluxetLoadToggle.setButtonText ("fluxet load");
    fluxetLoadToggle.setTooltip ("Adjusts output amplitude to ensure constant current in the fluxet.");
    fluxetLoadAttachment = std::make_unique<ButtonAttachment> (parameters, ParameterIds::fluxetLoad, fluxetLoadToggle);

    addChildComponent (rLabel);
    rLabel.setText ("R", juce::dontSendNotification);
    addChildComponent (rSlider);
    setUpFluxetSlider (rSlider, windowLookAndFeel, "DC resistance of fluxet, Ohm");

    addChildComponent (lLabel);
    lLabel.setText ("L", juce::dontSendNotification);
    addChildComponent (lSlider);
    setUpFluxetSlider (lSlider, windowLookAndFeel, "Inductance of fluxet, mH");

    // Each slot's callbacks capture only the index i and look the slot up in plotSlots when
    // called.
    for (int i = 0; i < numSlots; ++i)
    {
        auto slot = std::make_unique<PlotSlot> (slotColours[i]);

        // The main button cycles: an empty slot captures the live data, a shown slot hides, a
        // hidden slot shows again.
        slot->onMainButton = [this, i]
        {
            const auto& s = *plotSlots[(size_t) i];

            if (s.isEmpty)
                captureSlot (i);
            else if (s.isHidden)
                showSlot (i);
            else
                hideSlot (i);
        };

        // Saving an empty slot does nothing.
        slot->onSave = [this, i]
        {
            if (! plotSlots[(size_t) i]->isEmpty)
                savePlot (i);
        };

        slot->onLoad  = [this, i] { loadPlot (i); };
        slot->onClear = [this, i] { clearSlot (i); };

        addAndMakeVisible (*slot);
        // Pushed in loop order, so plotSlots[i] is the slot these lambdas name by i.
        plotSlots.push_back (std::move (slot));
    }

    levelMeterLookAndFeel.setColour (lumetra::LevelMeter::meterOutlineColourId, juce::Colour (0x00ffffff));
    levelMeterLookAndFeel.setColour (lumetra::LevelMeter::backgroundColourId, juce::Colour (0x00ffffff));

    inputMeter.setLookAndFeel (&levelMeterLookAndFeel);
    outputMeter.setLookAndFeel (&levelMeterLookAndFeel);
    // The meters read level sources owned by the processor.
    inputMeter.setMeterSource (&processorRef.inputLevelSource);
    outputMeter.setMeterSource (&processorRef.outputLevelSource);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    inputMeter.setRefreshRate (10);
    outputMeter.setRefreshRate (10);

    addAndMakeVisible (inputMeterLabel);
    setUpMeterCaption (inputMeterLabel, "I");
    addAndMakeVisible (outputMeterLabel);
    setUpMeterCaption (outputMeterLabel, "O");

    // Every control answers the keyboard and shows a focus ring when it has the focus; Tab
    // goes through them as they stand, row by row and left to right, the generator and
    // sweep buttons one above the other.
    setLookAndFeel (&windowLookAndFeel);

    // Turned on here so Tab stops on each slider and its keys reach it.
    for (auto* slider : { &minFrequencySlot.slider, &maxFrequencySlot.slider, &gainSlot.slider, &volumeSlot.slider,
                          &rSlider, &lSlider })
        slider->setWantsKeyboardFocus (true);

    // Explicit orders start at 1: the four plot slots take 1 to 4, and the twelve controls below
    // take 5 to 16, in the order listed.
    int focusOrder = 0;

    for (auto& slot : plotSlots)
        slot->setExplicitFocusOrder (++focusOrder);

    for (auto* c : std::initializer_list<juce::Component*> { &startStopButton, &generatorButton, &sweepButton, &clearButton,
                                                             &minFrequencySlot, &maxFrequencySlot, &gainSlot, &volumeSlot,
                                                             &sixDbPerOctaveToggle, &fluxetLoadToggle, &rSlider, &lSlider })
        c->setExplicitFocusOrder (++focusOrder);

    keyboardAccess.attachTo (*this);
    // Made last, so focus events arrive only once every control exists.
    focusKeeper = std::make_unique<FocusKeeper> (*this);

    setResizable (true, true);
    // The window starts at its minimum size of 900 by 650.
    setResizeLimits (900, 650, 5000, 5000);
    setSize (900, 650);

    // Every 500 ms timerCallback updates the warning strip and the fluxet controls.
    startTimer (500);
}

PluginEditor::~PluginEditor()
{
    // Stopped first, so no focus change during teardown reaches a partly destroyed editor.
    focusKeeper.reset();
    // Keeps the command manager, a member freed after this body, from calling into the editor.
    commandManager.setFirstCommandTarget (nullptr);

    // A dialog still open must not call back into a half-destroyed editor.
    fileDialog.close();

    // The slots and their tables go before the plotter, which is declared earlier in the header
    // and so is destroyed later.
    plotSlots.clear();

    // Every component given windowLookAndFeel or levelMeterLookAndFeel drops it here. Both
    // look-and-feels are members declared after these components, so they are destroyed first.
    for (auto* c : std::initializer_list<juce::Component*> { &minFrequencySlot, &maxFrequencySlot, &volumeSlot, &gainSlot,
                                                             &inputMeter, &outputMeter, &rSlider, &lSlider })
        c->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);

    // Removed so the processor's values, which outlive this editor, stop calling it.
    processorRef.generatorOn.removeListener (this);
    processorRef.sweeping.removeListener (this);
    setApplicationCommandManagerToWatch (nullptr);
}

//==============================================================================
void PluginEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void PluginEditor::resized()
{
    // The layout arithmetic lives in PluginEditorLayout; this method only applies the rectangles
    // it returns.
    const PluginEditorLayout::Sizes sizes { bottomMargin, slotGap, controlsRowHeight, slotRowHeight, meterWidth };

    // The callback places the plotter and returns its inner plot area, so the layout can use where
    // the plot is drawn.
    const auto layout = PluginEditorLayout::compute (getWidth(), getHeight(),
                                                     getLookAndFeel().getDefaultMenuBarHeight(), sizes,
                                                     [this] (juce::Rectangle<int> bounds)
                                                     {
                                                         plotter.setBounds (bounds);
                                                         return plotter.getPlotArea();
                                                     });

    menuBar->setBounds (layout.menuBar);
    warningLabel.setBounds (layout.warningLabel);

    inputMeter.setBounds (layout.inputMeter);
    outputMeter.setBounds (layout.outputMeter);
    inputMeterLabel.setBounds (layout.inputMeterLabel);
    outputMeterLabel.setBounds (layout.outputMeterLabel);
    inputMeterLabel.setJustificationType (juce::Justification::centred);
    outputMeterLabel.setJustificationType (juce::Justification::centred);

    // Slot i gets layout.plotSlots[i], in the same order as the colours and focus order.
    for (size_t i = 0; i < plotSlots.size(); ++i)
        plotSlots[i]->setBounds (layout.plotSlots[i]);

    startStopButton.setBounds (layout.startStopButton);
    generatorButton.setBounds (layout.generatorButton);
    sweepButton.setBounds (layout.sweepButton);
    clearButton.setBounds (layout.clearButton);
    minFrequencySlot.setBounds (layout.minFrequencySlot);
    maxFrequencySlot.setBounds (layout.maxFrequencySlot);
    gainSlot.setBounds (layout.gainSlot);
    volumeSlot.setBounds (layout.volumeSlot);
    sixDbPerOctaveToggle.setBounds (layout.sixDbPerOctaveToggle);
    fluxetLoadToggle.setBounds (layout.fluxetLoadToggle);
    rLabel.setBounds (layout.rLabel);
    rSlider.setBounds (layout.rSlider);
    lLabel.setBounds (layout.lLabel);
    lSlider.setBounds (layout.lSlider);
}

bool PluginEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Plain Tab moves forwards and Shift+Tab backwards; with Ctrl or Alt held the key falls
    // through to the menu check.
    if (key.isKeyCode (juce::KeyPress::tabKey) && ! modifiers.isCtrlDown() && ! modifiers.isAltDown())
    {
        // Taken only while the focus is inside the editor; otherwise the key goes on to the menu
        // check below.
        if (auto* focused = getCurrentlyFocusedComponent(); focused != nullptr && isParentOf (focused))
        {
            const auto forwards = ! modifiers.isShiftDown();
            focused->moveKeyboardFocusToSibling (forwards);

            // The editor itself is no stop of its own: past the last control comes the first.
            if (hasKeyboardFocus (false))
                moveKeyboardFocusToSibling (forwards);

            return true;
        }
    }

    // A negative index means the key opens no menu, and it is passed back unhandled.
    const auto index = KeyboardAccess::menuIndexForKey (key, getMenuBarNames());

    if (index < 0)
        return false;

    openMenuFromKeyboard (index);
    return true;
}

void PluginEditor::openMenuFromKeyboard (int index)
{
    // Noted so that a menu which fails to open is not mistaken for a modal that was already up.
    auto* modalBefore = juce::Component::getCurrentlyModalComponent();
    menuBar->showMenu (index);

    // The menu window that has just become modal takes the keys: Down highlights its first entry.
    if (auto* menu = juce::Component::getCurrentlyModalComponent(); menu != nullptr && menu != modalBefore)
        menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
}

//==============================================================================
juce::ApplicationCommandTarget* PluginEditor::getNextCommandTarget()
{
    // Hands unhandled commands to the nearest parent that is a command target; perform relies on
    // this for audio settings.
    return findFirstTargetParentComponent();
}

void PluginEditor::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Audio settings is listed only in a standalone app, the same rule getMenuForIndex uses.
    commands.clearQuick();
    commands.addArray ({ CommandIds::exportCurves, CommandIds::getHelp, CommandIds::getFluxet });

    if (juce::JUCEApplicationBase::isStandaloneApp())
        commands.add (CommandIds::audioSettings);

    commands.add (CommandIds::about);
}

void PluginEditor::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    switch (commandID)
    {
        case CommandIds::exportCurves:
            result.setInfo ("Export", "Export visible plots to CSV file", "File", 0);
            // Ctrl+E, which the key mappings fed from the manager turn into an export.
            result.addDefaultKeypress ('e', juce::ModifierKeys::ctrlModifier);
            break;
        case CommandIds::audioSettings: result.setInfo ("Audio", "Adjust audio settings", "Settings", 0); break;
        case CommandIds::about:         result.setInfo ("About", "About Quorlo", "Help", 0); break;
        case CommandIds::getHelp:       result.setInfo ("Get Help", "Customer Service", "Help", 0); break;
        case CommandIds::getFluxet:     result.setInfo ("Get Fluxet", "Online Store", "Help", 0); break;
        default: break;
    }
}

bool PluginEditor::perform (const juce::ApplicationCommandTarget::InvocationInfo& info)
{
    // Audio settings belongs to a parent target; with no such parent the command fails.
    if (info.commandID == CommandIds::audioSettings)
    {
        if (auto* target = findFirstTargetParentComponent())
            return target->perform (info);

        return false;
    }

    // An export asked for while any file dialog is open is skipped, yet still reported as handled.
    if (info.commandID == CommandIds::exportCurves && ! fileDialog.isOpen())
    {
        // The tone stops while the dialog is open and comes back afterwards if it was on.
        const auto wasOn = (bool) processorRef.generatorOn.getValue();

        if (wasOn)
            generatorButton.setToggleState (false, juce::sendNotificationSync);

        // exportFile calls this after a choice, after an empty choice, and when the dialog fails
        // to open, so a tone that was on comes back.
        exportFile ([this, wasOn]
        {
            if (wasOn)
                generatorButton.setToggleState (true, juce::sendNotificationSync);
        });
    }

    // Every other ID also counts as handled, including About and the help items that
    // menuItemSelected acts on.
    return true;
}

//==============================================================================
juce::StringArray PluginEditor::getMenuBarNames()
{
    return { "File", "Help" };
}

juce::PopupMenu PluginEditor::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    // Index 0 is "File" and 1 is "Help", as in getMenuBarNames; any other index gives an empty
    // menu.
    if (topLevelMenuIndex == 0)
    {
        menu.addCommandItem (&commandManager, CommandIds::exportCurves);

        if (juce::JUCEApplicationBase::isStandaloneApp())
            menu.addCommandItem (&commandManager, CommandIds::audioSettings);
    }
    else if (topLevelMenuIndex == 1)
    {
        menu.addCommandItem (&commandManager, CommandIds::about);
        menu.addCommandItem (&commandManager, CommandIds::getHelp);
        menu.addCommandItem (&commandManager, CommandIds::getFluxet);
    }

    KeyboardAccess::writeShortcutsAsTheDesktopDoes (menu);
    return menu;
}

juce::String PluginEditor::aboutMessage (int wordSizeBits)
{
    return "Version " + juce::String (ProjectInfo::versionString) + "\n"
         + juce::String (wordSizeBits) + " bit edition\n"
         + "Copyright 2026 the Quorlo makers\n"
         + "https://" + makerHost;
}

juce::String PluginEditor::helpLinkFor (int commandID)
{
    // Both links are built on makerHost; any other ID, About included, gives an empty string.
    if (commandID == CommandIds::getHelp)   return "https://" + makerHost + "/help";
    if (commandID == CommandIds::getFluxet) return "https://" + makerHost + "/product/fluxet";
    return {};
}

void PluginEditor::menuItemSelected (int menuItemID, int)
{
    if (menuItemID == CommandIds::about)
    {
        // sizeof (void*) times 8 is the pointer width in bits: 8 bytes give 64, 4 give 32.
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, ProjectInfo::projectName,
                                                aboutMessage ((int) sizeof (void*) * 8));
    }
    else if (menuItemID == CommandIds::getHelp || menuItemID == CommandIds::getFluxet)
    {
        WebPageOpener::open (helpLinkFor (menuItemID));
    }
}

//==============================================================================
void PluginEditor::timerCallback()
{
    // TransportControls decides, from the label's current state, the generator flag and the
    // processor's warnings, whether the strip changes; the label is touched only then.
    const auto update = TransportControls::warningUpdateFor (warningLabel.isVisible(), warningLabel.getText(),
                                                            (bool) processorRef.generatorOn.getValue(),
                                                            processorRef.getWarnings());

    if (update.changeVisibility)
    {
        warningLabel.setText (update.text, juce::dontSendNotification);
        warningLabel.setVisible (update.show);
    }

    // Polled rather than listened to, so R and L appear or vanish within one 500 ms tick of the
    // toggle.
    const auto showFluxet = fluxetLoadToggle.getToggleState();

    for (auto* c : std::initializer_list<juce::Component*> { &rSlider, &lSlider, &rLabel, &lLabel })
        c->setVisible (showFluxet);
}

void PluginEditor::valueChanged (juce::Value& value)
{
    // Called only for generatorOn and sweeping, the two values registered in the constructor.
    transport.switchChanged (value);
}

//==============================================================================
void PluginEditor::captureSlot (int index)
{
    // The copy is made under the spin lock, and the message box is shown after the lock is
    // released, so the lock is held only for the copy.
    std::unique_ptr<ResponseTable> copy;

    {
        const juce::SpinLock::ScopedLockType lock (processorRef.liveTableLock);

        if (processorRef.liveTable.hasData())
            copy = std::make_unique<ResponseTable> (processorRef.liveTable);
    }

    if (copy == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "No Data",
                                                "There is no active plot. Use Start button to collect data.");
        return;
    }

    // Clearing first takes any old curve off the plot before its table is replaced.
    clearSlot (index);
    // A captured plot has an empty name and a fresh key.
    plotSlots[(size_t) index]->setData ({}, newUuidString(), std::move (copy));
    // Raises the processor's reset-table flag through an atomic store.
    processorRef.resetTableRequested.store (true);
    refreshSlotCurve (index);
}

void PluginEditor::refreshSlotCurve (int index)
{
    auto& slot = *plotSlots[(size_t) index];
    auto* table = slot.table.get();

    // A slot without a table, or with an empty one, adds no curve.
    if (table == nullptr || ! table->hasData())
        return;

    CurveInfo info;
    info.name = slot.name;
    info.colour = slot.colour;
    // The curve spans only the measured points, from firstMeasured to lastMeasured.
    info.minFrequency = table->points.getReference (table->firstMeasured).f;
    info.maxFrequency = table->points.getReference (table->lastMeasured).f;
    // Unlike the live curve, no lock is passed: this table is the slot's own copy.
    info.table = table;
    plotter.setCurve (slot.key, info);
}

void PluginEditor::showSlot (int index)
{
    plotSlots[(size_t) index]->isHidden = false;
    refreshSlotCurve (index);
}

void PluginEditor::hideSlot (int index)
{
    auto& slot = *plotSlots[(size_t) index];
    slot.isHidden = true;
    // The table stays in the slot; only the curve leaves the plot.
    plotter.removeCurve (slot.key);
}

void PluginEditor::clearSlot (int index)
{
    auto& slot = *plotSlots[(size_t) index];

    // Clearing an empty slot does nothing.
    if (slot.isEmpty)
        return;

    // The plot lets go of the curve before its table is freed.
    if (! slot.isHidden)
        hideSlot (index);

    slot.clear();
}

//==============================================================================
namespace
{
    const juce::String exportExtension (".csv");

    /** Tells the user that a file could not be saved, exported or loaded, and why. */
    void showFileFailure (const juce::String& title, const juce::File& file, const juce::String& reason)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title,
                                                file.getFullPathName() + "\n\n" + reason);
    }

    /** A dialog that did not open shows nothing (the one that is open stays in front). */
    void logIfNotOpened (const juce::String& title, const juce::Result& opened)
    {
        if (opened.failed())
            juce::Logger::writeToLog ("The \"" + title + "\" dialog did not open: " + opened.getErrorMessage());
    }

    /** Writes the chosen file unless its name is longer than file systems take, in which case
        the user is told why before anything is written.
    */
    void writeUnlessNameTooLong (const juce::String& failureTitle, const juce::File& file,
                                 const std::function<juce::Result()>& write)
    {
        auto result = FileNameExtension::checkNameLength (file);

        // The write runs only if the name-length check passes; either failure ends in the same
        // message box.
        if (result.wasOk())
            result = write();

        if (result.failed())
            showFileFailure (failureTitle, file, result.getErrorMessage());
    }
}

void PluginEditor::savePlot (int index)
{
    // Starts in the documents folder, with a start location built from the slot's name.
    const auto start = PlotFile::saveStartLocation (plotSlots[(size_t) index]->name, FileDialog::documentsFolder());
    // Capture and load give a slot a new key each time, so a key that differs from this one marks
    // a refill.
    const auto keyWhenOpened = plotSlots[(size_t) index]->key;

    const auto opened = fileDialog.askForFileToSave ("Save As", start, PlotFile::fileExtension,
                                                     [this, index, keyWhenOpened] (const juce::File& file)
    {
        // An empty path counts as no choice, and nothing is written.
        if (file.getFullPathName().isEmpty())
            return;

        // A slot cleared or refilled while the dialog was open writes nothing.
        writeUnlessNameTooLong ("Could not save", file, [&]
        {
            return PlotFile::writeSlot (*plotSlots[(size_t) index], keyWhenOpened, file);
        });
    });

    logIfNotOpened ("Save As", opened);
}

void PluginEditor::loadPlot (int index)
{
    const auto opened = fileDialog.askForFileToLoad ("Load Plot", FileDialog::documentsFolder(), PlotFile::fileExtension,
                                                     [this, index] (const juce::File& file)
    {
        if (file.getFullPathName().isEmpty())
            return;

        PlotFile::Contents contents;
        const auto result = PlotFile::read (file, contents);

        // A missing table counts as failure even when the read itself reported success.
        if (result.failed() || contents.table == nullptr)
        {
            showFileFailure ("Could not load", file, result.getErrorMessage());
            return;
        }

        contents.table->lastIndex = -1;
        // Cleared only after a good read, so a failed load leaves the old plot in place.
        clearSlot (index);
        // The file's name is kept but the key is new, so a save opened before this load writes
        // nothing.
        plotSlots[(size_t) index]->setData (contents.name, newUuidString(), std::move (contents.table));
        refreshSlotCurve (index);
    });

    logIfNotOpened ("Load Plot", opened);
}

void PluginEditor::exportFile (std::function<void()> onDone)
{
    const auto launched = fileDialog.askForFileToSave ("CSV Export", FileDialog::documentsFolder(), exportExtension,
                                                       [this, onDone] (const juce::File& file)
    {
        if (file.getFullPathName().isNotEmpty())
        {
            // Copied under the lock, so the export works from a steady snapshot after the lock is
            // released.
            ResponseTable live;

            {
                const juce::SpinLock::ScopedLockType lock (processorRef.liveTableLock);
                live = processorRef.liveTable;
            }

            // All slots are handed over; which of them appear in the file is up to ExportTable.
            std::vector<PlotSlot*> slots;

            for (const auto& slot : plotSlots)
                slots.push_back (slot.get());

            writeUnlessNameTooLong ("Could not export", file, [&] { return ExportTable::exportCurves (file, live, slots); });
        }

        // Called for an empty choice too, so the caller's follow-up always runs.
        onDone();
    });

    // With another dialog open nothing is exported, but the caller still gets its call.
    if (launched.failed())
    {
        logIfNotOpened ("CSV Export", launched);
        onDone();
    }
}

} // namespace quorlo

//==============================================================================
// Defined here rather than with the processor so that the engine does not depend on
// the window's headers.
juce::AudioProcessorEditor* quorlo::PluginProcessor::createEditor()
{
    // Hands the new editor this processor and its parameter tree.
    return new PluginEditor (*this, parameters);
}

bool quorlo::PluginProcessor::hasEditor() const
{
    return true;
}
