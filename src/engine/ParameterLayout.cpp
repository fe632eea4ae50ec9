/*
 * Builds the processor's eight parameters: two switches, four logarithmic floats whose text
 * functions show and read units, and two linear floats. The order of the add calls is the
 * parameter index order.
 */
#include "engine/ParameterLayout.h"

#include "engine/LogarithmicRange.h"
#include "engine/ParameterConversions.h"

namespace quorlo
{

namespace
{
// Each logarithmic parameter has an empty label because its text function writes the unit, and it
// is put in the meter category. Its position follows the log of the value, so for 1..10000 the
// default 120 sits at about 0.52 (log10 120 / 4).
std::unique_ptr<juce::AudioParameterFloat> makeLogarithmicParameter (const char* id, const char* name,
                                                                     float start, float end, float defaultValue,
                                                                     ValueToTextFunction toText,
                                                                     TextToValueFunction fromText)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id }, name, LogarithmicRange<float> (start, end), defaultValue,
        juce::AudioParameterFloatAttributes().withLabel ("")
                                             .withCategory (juce::AudioProcessorParameter::otherMeter)
                                             .withStringFromValueFunction (std::move (toText))
                                             .withValueFromStringFunction (std::move (fromText)));
}

/** A linear parameter with step 0.01 and JUCE's own text form, except that typed
    infinities go to the ends of the range and other text that is not a finite number
    reads as 0.
*/
std::unique_ptr<juce::AudioParameterFloat> makeLinearParameter (const char* id, const char* name,
                                                                float minimum, float maximum, float defaultValue)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id }, name, juce::NormalisableRange<float> (minimum, maximum, 0.01f), defaultValue,
        juce::AudioParameterFloatAttributes().withValueFromStringFunction (readTypedNumber));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::sixDbOctave }, "-6db/octave", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIds::fluxetLoad }, "Fluxet load", false));

    // A "k" anywhere in typed resistance text means kilohms, so "1.5k" and "1.5 kOhm" both give
    // 1500 ohms.
    layout.add (makeLogarithmicParameter (ParameterIds::fluxetR, "Fluxet Resistance, Ohm", 1.0f, 10000.0f, 120.0f,
                                          buildResistanceToStringFunction(), buildStringToResistanceFunction()));
    layout.add (makeLogarithmicParameter (ParameterIds::fluxetL, "Fluxet Inductance, mH", 0.1f, 300.0f, 0.4f,
                                          buildInductanceToStringFunction(), buildStringToInductanceFunction()));
    // Both sweep ends share 40..20000 Hz. The start defaults to position 0, and the end's 10000 Hz
    // sits at log 250 / log 500, about 0.89. parameterChanged then keeps the end at least 1.1
    // times the start.
    layout.add (makeLogarithmicParameter (ParameterIds::swipeLowFrequency, "Swipe Start", sweepRangeStart, sweepRangeEnd, 40.0f,
                                          buildFrequencyToStringFunction(), buildStringToFrequencyFunction()));
    layout.add (makeLogarithmicParameter (ParameterIds::swipeHighFrequency, "Swipe End", sweepRangeStart, sweepRangeEnd, 10000.0f,
                                          buildFrequencyToStringFunction(), buildStringToFrequencyFunction()));

    // Input gain is in decibels with a 0.01 dB step; the output level is a plain 0..1 factor.
    layout.add (makeLinearParameter (ParameterIds::inputGain, "Input Gain", -20.0f, 20.0f, 0.0f));
    layout.add (makeLinearParameter (ParameterIds::outputLevel, "Output Level", 0.0f, 1.0f, 0.25f));

    return layout;
}

} // namespace quorlo
