/*
 * Draws JUCE's V4 controls as usual and adds a rounded ring, in the colour stored under
 * focusRingColourId, over whichever control has the keyboard focus. The button, toggle, slider and
 * label overrides call the base drawing first, so the ring lands on top of it. drawFocusRing makes
 * the focus test itself, so each caller only passes the area and a corner size. Text editors are
 * the one case where the ring takes the place of the base outline rather than adding to it.
 */
#include "window/LookAndFeel.h"

namespace quorlo
{

LookAndFeel::LookAndFeel()
{
    // Light against the dark background and against a button that is switched on.
    setColour (focusRingColourId, juce::Colour (0xffffa030));
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the box; only its outline colour is changed, made transparent so the
    // box draws no border.
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    box->setColour (juce::Label::outlineColourId, juce::Colours::transparentWhite);
    return box;
}

void LookAndFeel::drawFocusRing (juce::Graphics& g, juce::Component& component, juce::Rectangle<float> area, float cornerSize)
{
    // Passing false asks about the component alone, so a parent whose child holds the focus gets
    // no ring.
    if (! component.hasKeyboardFocus (false))
        return;

    g.setColour (findColour (focusRingColourId));
    // The stroke is centred on the rectangle's edge, so the rectangle is pulled in by half the
    // thickness to keep the whole ring inside the area: a thickness of 2 shrinks it by 1 pixel on
    // each side.
    g.drawRoundedRectangle (area.reduced (focusRingThickness * 0.5f), cornerSize, focusRingThickness);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawButtonBackground (g, button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    // Buttons get 6-pixel corners and toggle buttons 4, each over the component's whole bounds.
    drawFocusRing (g, button, button.getLocalBounds().toFloat(), 6.0f);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    drawFocusRing (g, button, button.getLocalBounds().toFloat(), 4.0f);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional,
                                            rotaryStartAngle, rotaryEndAngle, slider);
    // For sliders the ring follows the x, y, width and height the base drawing was given, not the
    // component's bounds.
    drawFocusRing (g, slider, juce::Rectangle<int> (x, y, width, height).toFloat(), 6.0f);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawFocusRing (g, slider, juce::Rectangle<int> (x, y, width, height).toFloat(), 4.0f);
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Only an editor that is focused, enabled and editable gets the ring, with square corners,
    // instead of the usual outline; any other editor keeps the base outline.
    if (editor.hasKeyboardFocus (false) && editor.isEnabled() && ! editor.isReadOnly())
        drawFocusRing (g, editor, juce::Rectangle<int> (width, height).toFloat(), 0.0f);
    else
        juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    juce::LookAndFeel_V4::drawLabel (g, label);

    // A label that cannot be edited is drawn as the base draws it, with no ring at all.
    if (label.isEditable())
        drawFocusRing (g, label, label.getLocalBounds().toFloat(), 6.0f);
}

} // namespace quorlo
