/*
 * Builds the text forms of the processor's parameters. The value-to-text functions switch to a
 * unit a thousand times larger above a threshold. Every text-to-value function reads its number
 * through readTypedNumber, which first screens the text with isSafeNumberText and gives 0 for text
 * that is not a finite number, unless the text spells an infinity.
 */
#include "engine/ParameterConversions.h"

#include <cmath>

namespace quorlo
{

namespace
{
ValueToTextFunction buildScaledToStringFunction (float threshold, const char* smallFormat, const char* largeFormat)
{
    return [threshold, smallFormat, largeFormat] (float value, int)
    {
        // Above the threshold the value is shown divided by 1000, so 1500 with the frequency
        // formats gives "1.5 kHz", while 120 gives "120 Hz".
        if (value > threshold)
            return juce::String::formatted (largeFormat, (double) (value / 1000.0f));

        return juce::String::formatted (smallFormat, (double) value);
    };
}

TextToValueFunction buildScaledFromStringFunction (const char* thousandsMarker)
{
    return [thousandsMarker] (const juce::String& text)
    {
        const float v = readTypedNumber (text);
        // The marker counts anywhere in the text and in any case, so "1.5 kHz" reads as 1500.
        return text.containsIgnoreCase (thousandsMarker) ? v * 1000.0f : v;
    };
}
} // namespace

bool isSafeNumberText (const juce::String& text)
{
    if (text.length() > 256)
        return false;

    // Whatever follows the first e or E, signs stripped, may begin with at most four digits:
    // "1e+12345" is refused, "2.5e-3" passes, and text with no e passes.
    const auto exponent = text.fromFirstOccurrenceOf ("e", false, true).trimCharactersAtStart ("+-");
    return exponent.initialSectionContainingOnly ("0123456789").length() <= 4;
}

float readTypedNumber (const juce::String& text)
{
    if (! isSafeNumberText (text))
        return 0.0f;

    const float v = text.getFloatValue();

    if (std::isfinite (v))
        return v;

    // An infinity comes from the word or from digits beyond a float's range; only the word
    // is taken as typed, the digits read as 0.
    const bool typedInfinity = std::isinf (v) && text.trimStart().trimCharactersAtStart ("+-").startsWithIgnoreCase ("inf");
    return typedInfinity ? v : 0.0f;
}

ValueToTextFunction buildFrequencyToStringFunction()
{
    return buildScaledToStringFunction (999.9999f, "%.0f Hz", "%.1f kHz");
}

TextToValueFunction buildStringToFrequencyFunction()
{
    return buildScaledFromStringFunction ("khz");
}

ValueToTextFunction buildResistanceToStringFunction()
{
    return buildScaledToStringFunction (999.9999f, "%.0f Ohm", "%.1f kOhm");
}

TextToValueFunction buildStringToResistanceFunction()
{
    return buildScaledFromStringFunction ("k");
}

ValueToTextFunction buildInductanceToStringFunction()
{
    return [] (float value, int)
    {
        return juce::String::formatted (value > 99.99f ? "%.0f mH" : "%.1f mH", (double) value);
    };
}

TextToValueFunction buildStringToInductanceFunction()
{
    return [] (const juce::String& text) { return readTypedNumber (text); };
}

} // namespace quorlo
