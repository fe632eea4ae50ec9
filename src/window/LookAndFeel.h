#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo
{

/** The window's look: JUCE's V4 look with slider text boxes that draw no outline, and a
    focus ring around whichever control has the keyboard focus (buttons, checkboxes,
    sliders, and the text boxes in which a name or a value is typed).
*/
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        focusRingColourId = 0x1f70001   ///< the ring around the control that has the keyboard focus
    };

    LookAndFeel();

    juce::Label* createSliderTextBox (juce::Slider& slider) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Thickness of the focus ring in pixels. */
    static constexpr float focusRingThickness = 2.0f;

private:
    /** Draws the ring inside the area when the component has the keyboard focus. */
    void drawFocusRing (juce::Graphics&, juce::Component&, juce::Rectangle<float> area, float cornerSize);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace quorlo
