#include "window/RotarySliderSlot.h"

namespace quorlo
{

RotarySliderSlot::RotarySliderSlot (const juce::String& title)
{
    addAndMakeVisible (label);
    addAndMakeVisible (slider);
    label.setText (title, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}

RotarySliderSlot::~RotarySliderSlot() = default;

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> RotarySliderSlot::layout (int width, int height)
{
    // The slider starts under the label's last rows and lies in front of them.
    return { { 0, 0, width, 14 }, { 0, 10, width, height - 10 } };
}

void RotarySliderSlot::resized()
{
    const auto [labelBounds, sliderBounds] = layout (getWidth(), getHeight());
    label.setBounds (labelBounds);
    slider.setBounds (sliderBounds);
}

} // namespace quorlo
