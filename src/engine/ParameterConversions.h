#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace quorlo
{

using ValueToTextFunction = std::function<juce::String (float value, int maximumLength)>;
using TextToValueFunction = std::function<float (const juce::String& text)>;

/** "40 Hz" up to 999.9999 Hz, "1.0 kHz" above. */
ValueToTextFunction buildFrequencyToStringFunction();

/** Reads a number of hertz, or of kilohertz when the text says "khz" in any case. */
TextToValueFunction buildStringToFrequencyFunction();

/** "120 Ohm" up to 999.9999 ohms, "1.5 kOhm" above. */
ValueToTextFunction buildResistanceToStringFunction();

/** Reads a number of ohms, or of kilohms when the text holds a "k" in any case. */
TextToValueFunction buildStringToResistanceFunction();

/** "0.4 mH" up to 99.99 mH, "100 mH" above. */
ValueToTextFunction buildInductanceToStringFunction();

/** Reads a number of millihenries. */
TextToValueFunction buildStringToInductanceFunction();

/** The number at the start of a typed text, as JUCE reads it. "inf" or "-inf" (any case,
    signed or not, "infinity" too) gives an infinity, which the parameter's range then
    limits to its end or start; any other text that does not read as a finite number
    ("nan", digits beyond a float's range) gives 0.
*/
float readTypedNumber (const juce::String& text);

/** False for a number text that JUCE's reader cannot take safely: it overflows an int
    on an exponent of many digits and misreads a whole part of many digits. Both stand
    for values far beyond a double's range.
*/
bool isSafeNumberText (const juce::String& text);

} // namespace quorlo
