#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A toggling text button that shows one text while on and another while off, and
    reports every change of its toggle state through onToggle: after a click, and after
    setToggleState with or without notification. The text already matches the new state
    when onToggle runs.
*/
class DynamicButton : public juce::TextButton
{
public:
    DynamicButton();
    ~DynamicButton() override;

    void setOnText (const juce::String& text);
    void setOffText (const juce::String& text);

    /** Shows the text that belongs to the current toggle state. */
    void updateText();

    /** Called with the new toggle state after every change of it. */
    std::function<void (bool)> onToggle;

protected:
    void buttonStateChanged() override;

private:
    juce::String offText, onText;
    bool lastToggleState = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicButton)
};
