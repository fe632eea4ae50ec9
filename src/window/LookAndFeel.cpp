#include "window/LookAndFeel.h"

namespace quorlo
{

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentWhite);
    return box;
}

} // namespace quorlo
