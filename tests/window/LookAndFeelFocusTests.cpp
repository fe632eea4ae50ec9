// The focus ring of the window's look, drawn in a window of its own that holds the keyboard
// focus (an X display: these run on Linux).

#include <gtest/gtest.h>
#include "support/IgnoreXErrors.h"
#include "support/MessagePump.h"
#include "window/LookAndFeel.h"

#include <cstdlib>

TEST (LookAndFeel, TheControlWithTheKeyboardFocusHasARingAndNoOtherDoes)
{
    quorlo::test::ignoreXErrors();
    quorlo::LookAndFeel ours;
    // Only the ring colour's green is read from the look, and the red and blue bounds in the pixel
    // test below are fixed.
    const auto ringColour = ours.findColour (quorlo::LookAndFeel::focusRingColourId);

    // A window of its own that holds the keyboard focus, as the window system gives it.
    juce::Component window;
    // Each control added later as a child of this window draws with our look.
    window.setLookAndFeel (&ours);
    window.setSize (300, 120);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);

    // Counts pixels in a snapshot of the control that lie near the ring colour: strong red, green
    // within 0x30 of the ring's green, and little blue.
    const auto ringPixels = [&] (juce::Component& control)
    {
        const auto image = control.createComponentSnapshot (control.getLocalBounds());
        int count = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > 0xd0 && std::abs (image.getPixelAt (x, y).getGreen() - ringColour.getGreen()) < 0x30
                    && image.getPixelAt (x, y).getBlue() < 0x70)
                    ++count;

        return count;
    };

    juce::TextButton button ("clear");
    juce::ToggleButton checkbox ("fluxet load");
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    juce::Slider bar (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    juce::Label name ({}, "neck");
    name.setEditable (true, true, false);

    struct Case { const char* what; juce::Component* control; juce::Rectangle<int> bounds; };
    const Case cases[] {
        { "button",   &button,   { 10, 10, 90, 44 } },
        { "checkbox", &checkbox, { 10, 10, 186, 23 } },
        { "knob",     &knob,     { 10, 10, 75, 90 } },
        { "slider",   &bar,      { 10, 10, 186, 23 } },
        { "name",     &name,     { 10, 10, 196, 38 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window.addAndMakeVisible (*c.control);
        c.control->setBounds (c.bounds);
        c.control->setWantsKeyboardFocus (true);
        // Clearing all focus first makes the zero count meaningful, because an unfocused control
        // must show none of the ring colour.
        juce::Component::unfocusAllComponents();

        EXPECT_EQ (ringPixels (*c.control), 0);

        // The focus as Tab gives it (a name then opens for typing).
        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
        {
            if (! window.isShowing() || window.getPeer() == nullptr)
                return false;

            if (! c.control->hasKeyboardFocus (true))
            {
                window.getPeer()->grabFocus();
                c.control->grabKeyboardFocus();
            }

            return c.control->hasKeyboardFocus (true);
        }, 10000));

        if (c.control == &name)
            name.showEditor();

        // For the button the count must exceed 90 + 44 = 134 pixels, about half of the roughly 268
        // that a one-pixel outline along its edges would give.
        EXPECT_GT (ringPixels (*c.control), c.bounds.getWidth() + c.bounds.getHeight()) << "no ring";
        // Removing the control leaves the window with a single child for the next case.
        window.removeChildComponent (c.control);
    }

    // Focus is cleared and the look is detached before the test's locals are destroyed.
    juce::Component::unfocusAllComponents();
    window.setLookAndFeel (nullptr);
}
