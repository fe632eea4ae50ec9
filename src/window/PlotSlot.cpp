/*
 * Builds a slot's label and four buttons, sends their clicks to the owner's callbacks, and keeps
 * their text, toggling and enabled state in step with the slot's fields through update(). setData
 * and clear change the fields and then call update; a name typed into the label is written to name
 * and also calls update. layoutFor splits the slot into three rows: the name label, the main
 * button, and a row holding the load, save and clear buttons.
 */
#include "window/PlotSlot.h"

#include <cmath>

namespace quorlo
{

PlotSlot::PlotSlot (juce::Colour curveColour)
    : colour (curveColour)
{
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (mainButton);

    // Each side button holds a pointer to its std::function member rather than a copy, so the
    // callback is read at click time: the owner may assign onLoad, onSave or onClear after
    // construction, and one left unset does nothing.
    for (auto [button, callback] : { std::pair (&loadButton, &onLoad),
                                     std::pair (&saveButton, &onSave),
                                     std::pair (&clearSlotButton, &onClear) })
    {
        addAndMakeVisible (*button);
        // The init-capture copies the pointer, because a structured binding cannot be captured
        // directly before C++20.
        button->onClick = [callback = callback]
        {
            if (*callback)
                (*callback)();
        };
    }

    // Assigned once: these run while the label or button is handling its own event.
    mainButton.onClick = [this]
    {
        if (onMainButton)
            onMainButton();
    };

    nameLabel.onTextChange = [this]
    {
        // The label's text becomes the slot's name, and update() then rewrites the label, so a
        // name cleared to nothing shows as <NONAME> while name itself stays empty.
        name = nameLabel.getText();
        update();
    };

    // The slot starts with the empty state's look.
    update();
}

PlotSlot::~PlotSlot() = default;

void PlotSlot::setData (juce::String newName, juce::String newKey, std::unique_ptr<ResponseTable> newTable)
{
    name = std::move (newName);
    key = std::move (newKey);
    table = std::move (newTable);
    isEmpty = false;
    update();
}

void PlotSlot::clear()
{
    isEmpty = true;
    name = {};
    key = {};
    // Unlike setData, clear resets isHidden, so the next curve put in the slot starts out shown.
    isHidden = false;
    table.reset();
    update();
}

void PlotSlot::update()
{
    const bool filled = ! isEmpty;

    nameLabel.setColour (juce::Label::textColourId, colour);
    // A single or double click edits the label only while the slot is filled; losing focus keeps
    // what was typed.
    nameLabel.setEditable (filled, filled, false);
    nameLabel.setJustificationType (juce::Justification::centred);
    // Without a notification the label does not fire onTextChange, which would write name and call
    // update again.
    nameLabel.setText (isEmpty ? "<EMPTY>" : (name.isEmpty() ? "<NONAME>" : name), juce::dontSendNotification);

    // The toggle state first, so the text chosen below belongs to it even when the slot
    // is emptied from inside a click that has just turned the button on.
    mainButton.setToggleable (filled);

    // An empty slot's button is forced off so that it shows its off text, "capture".
    if (isEmpty)
        mainButton.setToggleState (false, juce::dontSendNotification);

    mainButton.setClickingTogglesState (filled);
    mainButton.setColour (juce::TextButton::textColourOffId, colour);
    mainButton.setColour (juce::TextButton::textColourOnId, colour);
    mainButton.setOffText (isEmpty ? "capture" : "hide");
    mainButton.setOnText ("show");

    saveButton.setEnabled (filled);
    clearSlotButton.setEnabled (filled);
    // Load stays enabled in every state, so an empty slot can be filled from a file.
    loadButton.setEnabled (true);
}

void PlotSlot::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colour (0xff808080));
    // The frame is drawn around the label's current bounds, so it follows the layout rather than
    // the component's edges.
    g.drawRoundedRectangle (nameLabel.getBounds().toFloat(), 6.0f, 1.5f);
}

void PlotSlot::resized()
{
    const auto layout = layoutFor (getWidth(), getHeight());
    nameLabel.setBounds (layout.name);
    mainButton.setBounds (layout.main);
    loadButton.setBounds (layout.load);
    saveButton.setBounds (layout.save);
    clearSlotButton.setBounds (layout.clear);
}

PlotSlot::Layout PlotSlot::layoutFor (int width, int height)
{
    // Pieces are cut in floats, none larger than what is left nor smaller than nothing;
    // each edge is then rounded to the nearest pixel, halves to even.
    const auto toPixels = [] (juce::Rectangle<float> r)
    {
        // Each edge is rounded on its own, not the position and size, so pieces cut side by side
        // stay touching with no gap or overlap.
        return juce::Rectangle<int>::leftTopRightBottom ((int) std::nearbyint (r.getX()),
                                                         (int) std::nearbyint (r.getY()),
                                                         (int) std::nearbyint (r.getRight()),
                                                         (int) std::nearbyint (r.getBottom()));
    };

    const auto w = (float) width;
    const auto h = (float) height;
    juce::Rectangle<float> area (w, h);

    Layout layout;
    // The name row takes a third of the height less 4, and each row is followed by a 2-pixel gap:
    // a height of 60 gives the name 0–16, the main button 18–38 and the button row 40–60.
    layout.name = toPixels (area.removeFromTop (juce::jmax (0.0f, h / 3.0f - 4.0f)));
    area.removeFromTop (2.0f);
    layout.main = toPixels (area.removeFromTop (h / 3.0f));
    area.removeFromTop (2.0f);
    // Load and save each take a third of the width less 2, with 2-pixel gaps between them, and
    // clear gets the rest: a width of 90 gives 28, 2, 28, 2 and 30.
    layout.load = toPixels (area.removeFromLeft (juce::jmax (0.0f, w / 3.0f - 2.0f)));
    area.removeFromLeft (2.0f);
    layout.save = toPixels (area.removeFromLeft (juce::jmax (0.0f, w / 3.0f - 2.0f)));
    area.removeFromLeft (2.0f);
    layout.clear = toPixels (area);
    return layout;
}

} // namespace quorlo
