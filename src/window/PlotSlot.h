#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "engine/ResponseTable.h"
#include "window/DynamicButton.h"

#include <functional>
#include <memory>

namespace quorlo
{

/** One of the window's plot slots: a place for one stored curve with its name, key and
    colour, and the buttons that capture, hide, show, load, save and clear it.

    The slot only shows its state; what its buttons do is up to the owner, through the
    four callbacks. The owner reads the public state, sets isHidden when it hides or
    shows the curve, and fills or empties the slot with setData and clear.

    States: empty (no table, "<EMPTY>", main button "capture", "save" and "clear"
    disabled), shown (main button "hide") and hidden (main button toggled on, "show").
*/
class PlotSlot : public juce::Component
{
public:
    explicit PlotSlot (juce::Colour curveColour);
    ~PlotSlot() override;

    /** Fills the slot with a curve; a previous table is freed. isHidden stays as it is. */
    void setData (juce::String newName, juce::String newKey, std::unique_ptr<ResponseTable> newTable);

    /** Empties the slot and frees its table. */
    void clear();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Where the children go in a slot of the given size. */
    struct Layout
    {
        juce::Rectangle<int> name, main, load, save, clear;
    };

    static Layout layoutFor (int width, int height);

    //==============================================================================
    std::function<void()> onMainButton;
    std::function<void()> onLoad;
    std::function<void()> onSave;
    std::function<void()> onClear;

    std::unique_ptr<ResponseTable> table;
    juce::String name;   ///< as the user typed it
    juce::String key;    ///< the curve's key in the plot while filled, else empty
    bool isEmpty = true;
    bool isHidden = false;
    const juce::Colour colour;

    juce::Label nameLabel;
    DynamicButton mainButton;
    juce::TextButton loadButton { "load" };
    juce::TextButton saveButton { "save" };
    juce::TextButton clearSlotButton { "clear" };

private:
    /** Brings the label and the buttons in line with the state. */
    void update();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotSlot)
};

} // namespace quorlo
