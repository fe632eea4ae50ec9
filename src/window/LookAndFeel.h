#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo
{

/** The window's slider look: JUCE's V4 look with slider text boxes that draw no outline. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel() = default;

    juce::Label* createSliderTextBox (juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace quorlo
