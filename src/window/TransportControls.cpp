#include "window/TransportControls.h"

namespace quorlo
{

const juce::String TransportControls::noInputChannelText ("No input channel, please configure audio");
const juce::String TransportControls::signalTooLowText ("Signal level is too low, please adjust volume");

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
    if (on && (bool) generatorOn.getValue())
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
    if (value.refersToSameSourceAs (generatorOn))
        generatorButton.setToggleState ((bool) value.getValue(), juce::dontSendNotification);
    else if (value.refersToSameSourceAs (sweeping))
        sweepButton.setToggleState ((bool) value.getValue(), juce::dontSendNotification);
}

TransportControls::WarningUpdate TransportControls::warningUpdateFor (bool stripVisible, bool generatorIsOn,
                                                                      bool signalTooLow, bool noInputChannel)
{
    const auto due = generatorIsOn && (signalTooLow || noInputChannel);

    if (due == stripVisible)
        return {};

    return { true, due, noInputChannel ? noInputChannelText : signalTooLowText };
}

} // namespace quorlo
