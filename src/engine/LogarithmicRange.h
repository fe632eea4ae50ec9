#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** A NormalisableRange whose 0..1 position follows the logarithm of the value,
    so every decade takes the same share of a slider. Values outside the range are
    clamped to its ends; a value or position that is not finite maps to the start.
*/
template <typename ValueType>
class LogarithmicRange : public juce::NormalisableRange<ValueType>
{
public:
    LogarithmicRange (ValueType rangeStart, ValueType rangeEnd)
        : juce::NormalisableRange<ValueType> (rangeStart, rangeEnd,
                                              createConvertFrom0To1Func(),
                                              createConvertTo0To1Func())
    {
    }

private:
    using RemapFunction = typename juce::NormalisableRange<ValueType>::ValueRemapFunction;

    static RemapFunction createConvertFrom0To1Func()
    {
        return [] (ValueType start, ValueType end, ValueType proportion) -> ValueType
        {
            if (! std::isfinite ((double) proportion))
                return start;

            const double logStart = std::log ((double) start);
            const double r = std::exp (logStart + (std::log ((double) end) - logStart) * (double) proportion);

            if ((double) start > r)
                return start;

            if ((double) end < r)
                return end;

            return (ValueType) r;
        };
    }

    static RemapFunction createConvertTo0To1Func()
    {
        return [] (ValueType start, ValueType end, ValueType value) -> ValueType
        {
            if (! std::isfinite ((double) value) || value <= start)
                return ValueType (0);

            if (value >= end)
                return ValueType (1);

            const double logStart = std::log ((double) start);
            return (ValueType) ((std::log ((double) value) - logStart) / (std::log ((double) end) - logStart));
        };
    }
};
