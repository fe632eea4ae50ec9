#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/PluginProcessor.h"
#include "window/DynamicButton.h"

#include <atomic>

namespace quorlo
{

/** The measurement window's start/stop, generator, sweep and clear logic and its
    warning-strip decision.

    The buttons write the processor's two switch values and its request flags; changes of
    the switches made elsewhere (the engine turning them off, the export) come back through
    switchChanged and move the buttons to match. Everything runs on the message thread.
*/
class TransportControls
{
public:
    TransportControls (DynamicButton& startStopButton, DynamicButton& generatorButton, DynamicButton& sweepButton,
                       juce::Value& generatorOn, juce::Value& sweeping,
                       std::atomic<bool>& restartRequested, std::atomic<bool>& resetTableRequested);

    /** Start requests a restart and turns generator and sweep on; stop turns both off.
        Pressing start while the generator is on already does nothing.
    */
    void startStopToggled (bool on);

    /** Writes the generator switch; turning it on also shows "stop" on the start/stop button. */
    void generatorToggled (bool on);

    /** Writes the sweep switch. */
    void sweepToggled (bool on);

    /** Asks the engine to start the live curve afresh. */
    void clearClicked();

    /** Moves the generator or sweep button to the switch value that changed. A switch that
        the engine turned off (a restart of the audio device) also shows "start" on the
        start/stop button, without requesting anything.
    */
    void switchChanged (juce::Value& value);

    static const juce::String noInputChannelText;
    static const juce::String signalTooLowText;
    static const juce::String toneDoesNotComeBackText;
    static const juce::String toneCappedText;

    /** The warning for a sweep range whose top lies at or above half the sample rate. */
    static juce::String sampleRateLimitText (float highestMeasurableFrequency);

    struct WarningUpdate
    {
        bool changeVisibility = false;  ///< false: leave the strip (and its text) as it is
        bool show = false;
        juce::String text;
    };

    /** What the timer does to the warning strip: a warning is due while the generator is
        on and the engine reports a problem. The text is chosen only when the strip's
        visibility changes, so a shown strip keeps its text when the cause changes.
    */
    static WarningUpdate warningUpdateFor (bool stripVisible, bool generatorOn,
                                           bool signalTooLow, bool noInputChannel);

    /** The same with every problem the engine reports, in this order of precedence: no input
        channel, signal too low, the tone does not come back, the tone is capped, the range
        needs a higher sample rate. A shown strip changes its text when the cause changes,
        except from one of the first two texts to the other.
    */
    static WarningUpdate warningUpdateFor (bool stripVisible, const juce::String& shownText, bool generatorOn,
                                           const PluginProcessor::Warnings& warnings);

private:
    DynamicButton& startStopButton;
    DynamicButton& generatorButton;
    DynamicButton& sweepButton;
    juce::Value& generatorOn;
    juce::Value& sweeping;
    std::atomic<bool>& restartRequested;
    std::atomic<bool>& resetTableRequested;
    bool followingEngine = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportControls)
};

} // namespace quorlo
