#include "window/TransportControls.h"

#include "engine/ParameterConversions.h"

namespace quorlo
{

const juce::String TransportControls::noInputChannelText ("No input channel, please configure audio");
const juce::String TransportControls::signalTooLowText ("Signal level is too low, please adjust volume");
const juce::String TransportControls::toneDoesNotComeBackText ("Tone does not come back, please check cables");
const juce::String TransportControls::toneCappedText ("Tone capped at full scale, please lower volume");

juce::String TransportControls::sampleRateLimitText (float highestMeasurableFrequency)
{
    return "Above " + buildFrequencyToStringFunction() (highestMeasurableFrequency, 0) + " needs a higher sample rate";
}

TransportControls::TransportControls (DynamicButton& startStop, DynamicButton& generator, DynamicButton& sweep,
                                      juce::Value& generatorOnValue, juce::Value& sweepingValue,
                                      std::atomic<bool>& restart, std::atomic<bool>& resetTable)
    : startStopButton (startStop), generatorButton (generator), sweepButton (sweep),
      generatorOn (generatorOnValue), sweeping (sweepingValue),
      restartRequested (restart), resetTableRequested (resetTable)
{
}

void TransportControls::startStopToggled (bool on)
{
    // The generator turning itself on also switches this button on: no restart then.
    // Nor does following a switch that the engine turned off ask for anything.
    if (followingEngine || (on && (bool) generatorOn.getValue()))
        return;

    restartRequested.store (true);
    generatorButton.setToggleState (on, juce::sendNotificationSync);
    sweepButton.setToggleState (on, juce::sendNotificationSync);
}

void TransportControls::generatorToggled (bool on)
{
    generatorOn = on;

    if (on)
        startStopButton.setToggleState (true, juce::dontSendNotification);
}

void TransportControls::sweepToggled (bool on)
{
    sweeping = on;
}

void TransportControls::clearClicked()
{
    resetTableRequested.store (true);
}

void TransportControls::switchChanged (juce::Value& value)
{
    auto* button = value.refersToSameSourceAs (generatorOn) ? &generatorButton
                 : value.refersToSameSourceAs (sweeping)    ? &sweepButton
                                                            : nullptr;
    if (button == nullptr)
        return;

    const auto on = (bool) value.getValue();

    // The buttons write their switch before its change comes back here, so a switch found off
    // under a button still on was turned off by the engine: the audio device started again and
    // the measurement has stopped. The start/stop button says so too, and one press starts anew.
    const auto stoppedByEngine = ! on && button->getToggleState();
    button->setToggleState (on, juce::dontSendNotification);

    if (stoppedByEngine)
    {
        const juce::ScopedValueSetter<bool> following (followingEngine, true);
        startStopButton.setToggleState (false, juce::dontSendNotification);
    }
}

TransportControls::WarningUpdate TransportControls::warningUpdateFor (bool stripVisible, bool generatorIsOn,
                                                                      bool signalTooLow, bool noInputChannel)
{
    PluginProcessor::Warnings warnings;
    warnings.signalTooLow = signalTooLow;
    warnings.noInputChannel = noInputChannel;
    return warningUpdateFor (stripVisible, signalTooLowText, generatorIsOn, warnings);
}

TransportControls::WarningUpdate TransportControls::warningUpdateFor (bool stripVisible, const juce::String& shownText,
                                                                      bool generatorIsOn,
                                                                      const PluginProcessor::Warnings& w)
{
    juce::String text;

    if (w.noInputChannel)           text = noInputChannelText;
    else if (w.signalTooLow)        text = signalTooLowText;
    else if (w.toneDoesNotComeBack) text = toneDoesNotComeBackText;
    else if (w.toneCapped)          text = toneCappedText;
    else if (w.sampleRateLimit > 0) text = sampleRateLimitText (w.sampleRateLimit);

    const auto due = generatorIsOn && text.isNotEmpty();

    if (due != stripVisible)
        return { true, due, text.isNotEmpty() ? text : signalTooLowText };

    // While shown, the strip keeps the first of the two signal texts it showed; any other
    // change of cause is told.
    const auto isSignalText = [] (const juce::String& t) { return t == noInputChannelText || t == signalTooLowText; };

    if (! due || text == shownText || (isSignalText (text) && isSignalText (shownText)))
        return {};

    return { true, true, text };
}

} // namespace quorlo
