/*
 * Turns the newest sample pairs of a ring buffer into a goniometer path. Side goes horizontally
 * and middle vertically, about the centre of the square.
 */
#include "level_meter/StereoSampleRing.h"

namespace lumetra
{

juce::Path StereoSampleRing::buildGoniometerPath (juce::Rectangle<float> square, int leftChannel, int rightChannel) const
{
    juce::Path path;
    const auto length = samples.getNumSamples();
    const auto numChannels = samples.getNumChannels();

    // Bad input yields an empty path rather than reading outside the buffer.
    if (length < traceLength
        || ! juce::isPositiveAndBelow (leftChannel, numChannels)
        || ! juce::isPositiveAndBelow (rightChannel, numChannels)
        || writePosition < 0 || writePosition > length)
        return path;

    const auto* left = samples.getReadPointer (leftChannel);
    const auto* right = samples.getReadPointer (rightChannel);
    const auto centreX = square.getX() + square.getWidth() / 2.0f;
    const auto centreY = square.getY() + square.getHeight() / 2.0f;
    // For example, with writePosition 100 and a ring of 2048, start is -412, and index 0 reads
    // sample 1636.
    const auto start = writePosition - traceLength;   // negative: wraps to the end of the ring

    for (int i = 0; i < traceLength; ++i)
    {
        auto index = start + i;

        if (index < 0)
            index += length;

        const auto l = left[index];
        const auto r = right[index];
        // For example, in a 200-wide square equal channels of 0.5 give (r - l) = 0, so the point
        // sits on the centre line and 100 px below the centre; a mono signal therefore traces a
        // vertical line.
        const juce::Point<float> point (centreX + (r - l) * square.getWidth() / 2.0f,
                                        centreY + (l + r) * square.getHeight() / 2.0f);

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    return path;
}

} // namespace lumetra
