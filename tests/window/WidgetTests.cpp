/*
 * Checks two widgets: a RotarySliderSlot puts a centred title behind a slider that overlaps it,
 * and the project LookAndFeel builds slider text boxes without an outline but with the same text
 * and background colours as LookAndFeel_V4.
 */
#include <gtest/gtest.h>
#include "window/LookAndFeel.h"
#include "window/RotarySliderSlot.h"

#include <memory>

TEST (RotarySliderSlot, TitleIsCentredAndSliderOverlapsTheLabel)
{
    quorlo::RotarySliderSlot slot ("gain");
    EXPECT_EQ (slot.label.getText(), "gain");
    EXPECT_EQ (slot.label.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (slot.label.isVisible());
    EXPECT_TRUE (slot.slider.isVisible());
    EXPECT_EQ (slot.getIndexOfChildComponent (&slot.label), 0);   // the slider lies in front
    EXPECT_EQ (slot.getIndexOfChildComponent (&slot.slider), 1);

    slot.setSize (75, 100);
    EXPECT_EQ (slot.label.getBounds(), juce::Rectangle<int> (0, 0, 75, 14));
    // At 75 by 100 the label takes the top 14 pixels and the slider starts at y = 10, so the
    // slider covers the lowest 4 pixels of the label.
    EXPECT_EQ (slot.slider.getBounds(), juce::Rectangle<int> (0, 10, 75, 90));
}

TEST (LookAndFeel, SliderTextBoxHasNoOutlineButKeepsV4Colours)
{
    quorlo::LookAndFeel ours;
    juce::LookAndFeel_V4 v4;

    for (auto style : { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::LinearHorizontal, juce::Slider::LinearBar })
    {
        juce::Slider slider (style, juce::Slider::TextBoxBelow);
        // Each look and feel builds its box while it is the slider's own, so both boxes are made
        // for the same slider and style.
        slider.setLookAndFeel (&ours);
        std::unique_ptr<juce::Label> box (ours.createSliderTextBox (slider));
        slider.setLookAndFeel (&v4);
        std::unique_ptr<juce::Label> reference (v4.createSliderTextBox (slider));
        slider.setLookAndFeel (nullptr);

        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::transparentWhite);
        EXPECT_NE (reference->findColour (juce::Label::outlineColourId), juce::Colours::transparentWhite);

        for (auto id : { juce::Label::textColourId, juce::Label::backgroundColourId })
            EXPECT_EQ (box->findColour (id), reference->findColour (id)) << style;
    }
}
