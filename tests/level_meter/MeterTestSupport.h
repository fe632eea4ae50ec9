#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "level_meter/LevelMeter.h"
#include "level_meter/LevelMeterSource.h"

#include <atomic>
#include <cmath>

namespace lumetra::test
{

/** A clock the test moves by hand. */
struct ManualClock
{
    std::atomic<juce::int64> ms { 10000 };

    void attachTo (LevelMeterSource& source)
    {
        source.setClock ([this] { return ms.load(); });
    }
};

/** A block whose samples alternate +level and -level: peak and RMS both equal level. */
inline juce::AudioBuffer<float> squareBlock (int numChannels, float level, int numSamples = 64)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, (i % 2 == 0) ? level : -level);

    return b;
}

/** One sample at peak, the rest silent: a high peak with a low RMS. */
inline juce::AudioBuffer<float> spikeBlock (float peak, int numSamples = 64)
{
    juce::AudioBuffer<float> b (1, numSamples);
    b.clear();
    b.setSample (0, 0, peak);
    return b;
}

/** A mono block with the given RMS and peak (peak >= rms): one sample at the peak, the
    others at the level that makes up the RMS.
*/
inline juce::AudioBuffer<float> blockWith (float rms, float peak, int numSamples = 1000)
{
    if (rms == peak)
        return squareBlock (1, rms, numSamples);

    const auto rest = std::sqrt (((double) numSamples * rms * rms - (double) peak * peak) / (numSamples - 1));
    auto b = squareBlock (1, (float) rest, numSamples);
    b.setSample (0, 0, peak);
    return b;
}

inline LevelMeter::MeterFlags flagsOf (int bits) { return (LevelMeter::MeterFlags) bits; }

inline juce::uint32 argbAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

} // namespace lumetra::test
