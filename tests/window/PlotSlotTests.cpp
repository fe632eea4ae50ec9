/*
 * Drives PlotSlot's controls directly and checks what they show: the name label, the main button
 * that captures, hides and shows, and the load, save and clear buttons. Clicks go through
 * triggerClick and then a message flush, so the click has reached the slot's callbacks before
 * anything is checked. expectState compares every visible property with one of three Expected
 * records: empty, shown and hidden. The layout test checks layoutFor's rectangles, and the paint
 * test checks pixels painted around the name label.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "window/PlotSlot.h"

using quorlo::PlotSlot;

namespace
{
const juce::Colour cyan (0xff00ffff);

// Two points at 100 Hz and 200 Hz with levels 0.5 and 0.25, enough for a filled slot.
std::unique_ptr<ResponseTable> measuredTable()
{
    auto t = std::make_unique<ResponseTable>();
    t->addPoint ({ 100.0f, 0.5f, 0.0f });
    t->addPoint ({ 200.0f, 0.25f, 0.0f });
    t->lastIndex = -1;
    return t;
}

// triggerClick posts the click as a message, so messages are flushed to run the handlers before
// the caller looks at the slot.
void click (juce::Button& button)
{
    button.triggerClick();
    quorlo::test::flushMessages();
}

// One record per slot state, filled in field order below. For example, emptySlot has no table and
// shows "<EMPTY>", with a "capture" button that does not toggle and save and clear disabled.
struct Expected
{
    const char* state;
    bool isEmpty, isHidden;
    const char* label;
    bool editable;
    const char* mainText;
    bool toggleable, toggled;
    bool saveAndClearEnabled;
};

void expectState (const PlotSlot& slot, const Expected& e)
{
    SCOPED_TRACE (e.state);
    EXPECT_EQ (slot.isEmpty, e.isEmpty);
    EXPECT_EQ (slot.table == nullptr, e.isEmpty);
    EXPECT_EQ (slot.isHidden, e.isHidden);
    EXPECT_EQ (slot.nameLabel.getText(), e.label);
    EXPECT_EQ (slot.nameLabel.isEditableOnSingleClick(), e.editable);
    EXPECT_EQ (slot.nameLabel.isEditableOnDoubleClick(), e.editable);
    // Losing focus must keep an edit, never discard it.
    EXPECT_FALSE (slot.nameLabel.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (slot.nameLabel.findColour (juce::Label::textColourId), slot.colour);
    EXPECT_EQ (slot.mainButton.getButtonText(), e.mainText);
    EXPECT_EQ (slot.mainButton.isToggleable(), e.toggleable);
    EXPECT_EQ (slot.mainButton.getClickingTogglesState(), e.toggleable);
    EXPECT_EQ (slot.mainButton.getToggleState(), e.toggled);
    EXPECT_EQ (slot.mainButton.findColour (juce::TextButton::textColourOffId), slot.colour);
    EXPECT_EQ (slot.mainButton.findColour (juce::TextButton::textColourOnId), slot.colour);
    EXPECT_EQ (slot.saveButton.isEnabled(), e.saveAndClearEnabled);
    EXPECT_EQ (slot.clearSlotButton.isEnabled(), e.saveAndClearEnabled);
    EXPECT_TRUE (slot.loadButton.isEnabled());
    EXPECT_EQ (slot.loadButton.getButtonText(), "load");
    EXPECT_EQ (slot.saveButton.getButtonText(), "save");
    EXPECT_EQ (slot.clearSlotButton.getButtonText(), "clear");
}

const Expected emptySlot { "empty", true, false, "<EMPTY>", false, "capture", false, false, false };
const Expected shownUnnamed { "shown", false, false, "<NONAME>", true, "hide", true, false, true };
const Expected hiddenUnnamed { "hidden", false, true, "<NONAME>", true, "show", true, true, true };
} // namespace

TEST (PlotSlot, StatesShowTheirTextsAndButtons)
{
    PlotSlot slot (cyan);
    expectState (slot, emptySlot);
    EXPECT_TRUE (slot.name.isEmpty());
    EXPECT_TRUE (slot.key.isEmpty());

    // A click on an empty slot's main button asks for a capture and toggles nothing.
    int mainClicks = 0;
    slot.onMainButton = [&]
    {
        ++mainClicks;

        // What the owner does: fill an empty slot, else hide or show it.
        if (slot.isEmpty)
            slot.setData ({}, "key-1", measuredTable());
        else
            slot.isHidden = slot.mainButton.getToggleState();
    };

    // The first click fills the slot, which then becomes toggleable; later clicks alternate hidden
    // and shown, with the toggle state matching isHidden.
    click (slot.mainButton);
    EXPECT_EQ (mainClicks, 1);
    expectState (slot, shownUnnamed);
    EXPECT_EQ (slot.key, "key-1");

    click (slot.mainButton);
    expectState (slot, hiddenUnnamed);

    click (slot.mainButton);
    expectState (slot, shownUnnamed);

    click (slot.mainButton);
    expectState (slot, hiddenUnnamed);

    // Clearing a hidden slot turns the toggle off again.
    slot.clear();
    expectState (slot, emptySlot);
    EXPECT_TRUE (slot.key.isEmpty());
    EXPECT_TRUE (slot.name.isEmpty());
    // clear does not call onMainButton; the count stays at the four clicks.
    EXPECT_EQ (mainClicks, 4);

    // A named slot shows its name; setData keeps the hidden flag as it is.
    slot.isHidden = false;
    slot.setData ("Neck", "key-2", measuredTable());
    EXPECT_EQ (slot.nameLabel.getText(), "Neck");
    // An empty name shows "<NONAME>", and the newer key replaces the old one.
    slot.setData ("", "key-3", std::make_unique<ResponseTable>());
    EXPECT_EQ (slot.nameLabel.getText(), "<NONAME>");
    EXPECT_EQ (slot.key, "key-3");
}

TEST (PlotSlot, ButtonsReachTheirCallbacksOnlyWhenEnabled)
{
    PlotSlot slot (cyan);
    int loads = 0, saves = 0, clears = 0;

    // Without callbacks nothing happens.
    click (slot.loadButton);

    slot.onLoad = [&] { ++loads; };
    slot.onSave = [&] { ++saves; };
    // The slot only reports the click; onClear itself empties the slot.
    slot.onClear = [&] { ++clears; slot.clear(); };

    click (slot.loadButton);
    click (slot.saveButton);    // disabled while empty
    click (slot.clearSlotButton);
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (saves, 0);
    EXPECT_EQ (clears, 0);

    slot.setData ("a", "k", measuredTable());
    click (slot.saveButton);
    click (slot.clearSlotButton);
    click (slot.loadButton);
    EXPECT_EQ (loads, 2);
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (clears, 1);
    expectState (slot, emptySlot);
}

TEST (PlotSlot, CallbacksThatChangeTheSlotKeepWorking)
{
    // The main button's and the label's handlers run while their own component is
    // busy with the event; the slot must not replace them from inside.
    PlotSlot slot (cyan);
    int clicks = 0;
    slot.onMainButton = [&]
    {
        ++clicks;

        if (slot.isEmpty)
            slot.setData ({}, "k", measuredTable());
        else
            slot.clear();
    };

    // Clicks alternate filling and clearing, so after four the slot is empty again.
    for (int i = 0; i < 4; ++i)
        click (slot.mainButton);

    EXPECT_EQ (clicks, 4);
    expectState (slot, emptySlot);

    // Editing the name stores it at once; editing it to nothing shows "<NONAME>".
    slot.setData ("old", "k", measuredTable());
    // sendNotificationSync makes the label report the change at once, and the slot stores it in
    // name.
    slot.nameLabel.setText ("Bridge pickup", juce::sendNotificationSync);
    EXPECT_EQ (slot.name, "Bridge pickup");
    EXPECT_EQ (slot.nameLabel.getText(), "Bridge pickup");

    slot.nameLabel.showEditor();
    ASSERT_NE (slot.nameLabel.getCurrentTextEditor(), nullptr);
    slot.nameLabel.getCurrentTextEditor()->setText ("");
    // false commits the editor's text, so the empty name is stored while the label shows
    // "<NONAME>".
    slot.nameLabel.hideEditor (false);
    EXPECT_TRUE (slot.name.isEmpty());
    EXPECT_EQ (slot.nameLabel.getText(), "<NONAME>");

    slot.nameLabel.setText ("again", juce::sendNotificationSync);
    EXPECT_EQ (slot.name, "again");
}

TEST (PlotSlot, LayoutCutsRowsAndRoundsEdgesToEven)
{
    struct Case { int w, h; PlotSlot::Layout expected; };
    // Rectangles are x, y, width, height. At 196x125 the rows of 38, 41 and 42 pixels are
    // separated by 2-pixel gaps. The bottom row splits into 63, 64 and 65 pixels, also with
    // 2-pixel gaps. At 6x6 sizes shrink to zero but never go negative.
    const Case cases[] = {
        { 196, 125, { { 0, 0, 196, 38 }, { 0, 40, 196, 41 }, { 0, 83, 63, 42 }, { 65, 83, 64, 42 }, { 131, 83, 65, 42 } } },
        { 300, 140, { { 0, 0, 300, 43 }, { 0, 45, 300, 46 }, { 0, 93, 98, 47 }, { 100, 93, 98, 47 }, { 200, 93, 100, 47 } } },
        { 6, 6, { { 0, 0, 6, 0 }, { 0, 2, 6, 2 }, { 0, 6, 0, 0 }, { 2, 6, 0, 0 }, { 4, 6, 2, 0 } } }, // nothing negative
    };

    for (const auto& c : cases)
    {
        const auto got = PlotSlot::layoutFor (c.w, c.h);
        EXPECT_EQ (got.name, c.expected.name) << c.w << "x" << c.h;
        EXPECT_EQ (got.main, c.expected.main) << c.w << "x" << c.h;
        EXPECT_EQ (got.load, c.expected.load) << c.w << "x" << c.h;
        EXPECT_EQ (got.save, c.expected.save) << c.w << "x" << c.h;
        EXPECT_EQ (got.clear, c.expected.clear) << c.w << "x" << c.h;
    }

    // Resizing the component applies the same layout to its children.
    PlotSlot slot (cyan);
    slot.setSize (196, 125);
    EXPECT_EQ (slot.nameLabel.getBounds(), juce::Rectangle<int> (0, 0, 196, 38));
    EXPECT_EQ (slot.clearSlotButton.getBounds(), juce::Rectangle<int> (131, 83, 65, 42));
}

TEST (PlotSlot, PaintsTheBackgroundAndTheNameOutline)
{
    PlotSlot slot (cyan);
    slot.setSize (196, 125);
    juce::Image image (juce::Image::ARGB, 196, 125, true);
    juce::Graphics g (image);
    // The whole slot, children included, is painted into the image so pixels around the label can
    // be checked.
    slot.paintEntireComponent (g, false);

    const auto background = slot.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    EXPECT_EQ (image.getPixelAt (98, 39).getARGB(), background.getARGB()); // in the gap below the label
    const auto edge = image.getPixelAt (98, 37);                           // on the outline's bottom edge
    EXPECT_NE (edge.getARGB(), background.getARGB());
    EXPECT_GT (edge.getRed(), background.getRed());
}
