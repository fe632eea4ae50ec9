/*
 * Shows onText or offText according to the toggle state, and calls onToggle once per real change
 * of that state. Hover and press updates are filtered out by comparing the state against the last
 * one seen.
 */
#include "window/DynamicButton.h"

DynamicButton::DynamicButton()
{
    setToggleable (true);
    setClickingTogglesState (true);
}

DynamicButton::~DynamicButton() = default;

void DynamicButton::setOnText (const juce::String& text)
{
    onText = text;
    updateText();
}

void DynamicButton::setOffText (const juce::String& text)
{
    offText = text;
    updateText();
}

void DynamicButton::updateText()
{
    const auto& wanted = getToggleState() ? onText : offText;

    // Skips setting and repainting when the text already matches, as when setOnText is called
    // while the button is off.
    if (wanted != getButtonText())
    {
        setButtonText (wanted);
        repaint();
    }
}

void DynamicButton::buttonStateChanged()
{
    // JUCE calls this for hover and press changes too; only toggle changes matter here.
    if (getToggleState() == lastToggleState)
        return;

    lastToggleState = getToggleState();
    updateText();

    if (onToggle != nullptr)
        onToggle (lastToggleState);
}
