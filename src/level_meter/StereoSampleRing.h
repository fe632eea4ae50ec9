#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

namespace lumetra
{

/** Recent samples of a multichannel signal kept as a ring, for a goniometer trace. */
struct StereoSampleRing
{
    /** The number of sample pairs a goniometer trace shows. */
    static constexpr int traceLength = 512;

    /** The trace of the most recent sample pairs of two channels, in time order, over a
        square area: the side (r - l) spreads across, the middle (l + r) up and down.
        Gives an empty path when the ring is shorter than the trace, a channel is missing
        or the write position lies outside the ring.
    */
    juce::Path buildGoniometerPath (juce::Rectangle<float> square, int leftChannel, int rightChannel) const;

    /** One channel per input channel, used as a ring. */
    juce::AudioBuffer<float> samples;

    /** Index of the next sample to be written. */
    int writePosition = 0;
};

} // namespace lumetra
