#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo
{

/** A slider with a centred title above it. */
class RotarySliderSlot : public juce::Component
{
public:
    explicit RotarySliderSlot (const juce::String& title);
    ~RotarySliderSlot() override;

    void resized() override;

    /** Label and slider bounds inside a slot of the given size (label, then slider). */
    static std::pair<juce::Rectangle<int>, juce::Rectangle<int>> layout (int width, int height);

    juce::Label label;
    juce::Slider slider;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotarySliderSlot)
};

} // namespace quorlo
