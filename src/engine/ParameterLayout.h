#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace quorlo
{

/** The IDs of the processor's parameters, by which controls attach to them. */
namespace ParameterIds
{
    inline constexpr const char* sixDbOctave        = "6dbOctave";
    inline constexpr const char* fluxetLoad         = "fluxetLoad";
    inline constexpr const char* fluxetR            = "fluxetR";
    inline constexpr const char* fluxetL            = "fluxetL";
    inline constexpr const char* swipeLowFrequency  = "swipeLowFrequency";
    inline constexpr const char* swipeHighFrequency = "swipeHighFrequency";
    inline constexpr const char* inputGain          = "inputGain";
    inline constexpr const char* outputLevel        = "outputLevel";
}

/** Both sweep parameters share these bounds, in Hz. */
inline constexpr float sweepRangeStart = 40.0f;
inline constexpr float sweepRangeEnd = 20000.0f;

/** The eight parameters, in the processor's index order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace quorlo
