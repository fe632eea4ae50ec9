// The editor from the keyboard: the focus, Tab order, keys on buttons and sliders, menus.

#include "PluginEditorFixture.h"

using quorlo::PluginEditor;
using quorlo::test::EditorTest;

TEST_F (EditorTest, WindowHandsTheKeyboardFocusToTheEditor)
{
    juce::DocumentWindow window ("Quorlo", juce::Colours::black, juce::DocumentWindow::allButtons);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);

    // When the window takes the focus, the editor gets it, so Ctrl+E works at once. The
    // window asks for the focus until the X server has mapped it and can give it.
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&]
    {
        if (! window.isActiveWindow())
            window.toFront (true);

        return editor->hasKeyboardFocus (false);
    }, 10000));

    if (auto* peer = window.getPeer())
        peer->handleKeyPress (juce::KeyPress ('e', juce::ModifierKeys::ctrlModifier, 'e'));

    EXPECT_TRUE (editor->isFileDialogOpen());

    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);

    quorlo::test::flushMessages();
    window.clearContentComponent();
}

namespace
{
    /** The editor in a window of its own that has the keyboard focus, and keys pressed there
        as the window system hands them over.
    */
    struct KeyboardTest : EditorTest
    {
        void SetUp() override
        {
            EditorTest::SetUp();
            window = std::make_unique<juce::DocumentWindow> ("Quorlo", juce::Colours::black, juce::DocumentWindow::allButtons);
            window->setContentNonOwned (editor.get(), true);
            window->setVisible (true);

            // The window system's focus event hands the focus to the editor (no message has been
            // handled since the window was shown, so that event is still to come). Waiting for it
            // here keeps it from taking the focus back to the editor in the middle of a test.
            juce::Component::unfocusAllComponents();

            ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&]
            {
                if (! window->isActiveWindow())
                    window->getPeer()->grabFocus();

                return editor->hasKeyboardFocus (false);
            }, 10000));
        }

        void TearDown() override
        {
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);

            quorlo::test::flushMessages();
            window->clearContentComponent();
            window.reset();
            EditorTest::TearDown();
        }

        void press (const juce::KeyPress& key)
        {
            window->getPeer()->handleKeyPress (key);
            quorlo::test::flushMessages();
        }

        void focus (juce::Component& c)
        {
            c.grabKeyboardFocus();
            quorlo::test::flushMessages();
            ASSERT_TRUE (c.hasKeyboardFocus (false));
        }

        /** What the user sees has the focus, by the text next to it. */
        juce::String nameOfFocused()
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();

            if (focused == nullptr)
                return "nothing";

            if (focused == editor.get())
                return "editor";

            auto a = access();

            // A text being typed: a slot's name, or the value box of a slider.
            if (auto* box = dynamic_cast<juce::TextEditor*> (focused))
            {
                if (auto* slider = box->findParentComponentOfClass<juce::Slider>())
                    return nameOf (*slider) + " value";

                for (int i = 0; i < PluginEditor::numSlots; ++i)
                    if (box->getParentComponent() == &a.slot (i).nameLabel)
                        return "slot " + juce::String (i) + " name";

                return "some text";
            }

            for (int i = 0; i < PluginEditor::numSlots; ++i)
                for (auto* b : std::initializer_list<juce::Button*> { &a.slot (i).mainButton, &a.slot (i).loadButton,
                                                                     &a.slot (i).saveButton, &a.slot (i).clearSlotButton })
                    if (focused == b)
                        return "slot " + juce::String (i) + " " + b->getButtonText();

            if (auto* slider = dynamic_cast<juce::Slider*> (focused))
                return nameOf (*slider);

            if (auto* button = dynamic_cast<juce::Button*> (focused))
                return button->getButtonText();

            return "some component";
        }

        juce::String nameOf (juce::Slider& slider)
        {
            auto a = access();

            for (auto* slot : { &a.minSlot(), &a.maxSlot(), &a.gainSlot(), &a.volumeSlot() })
                if (&slot->slider == &slider)
                    return slot->label.getText();

            return &slider == &a.rSlider() ? "R" : &slider == &a.lSlider() ? "L" : "some slider";
        }

        std::unique_ptr<juce::DocumentWindow> window;
    };
}

TEST_F (KeyboardTest, TabGoesThroughEveryControlRowByRowAndShiftTabBack)
{
    // A filled slot (its name can be typed) and the Fluxet row shown.
    measureLiveCurve();
    access().slot (1).onMainButton();
    access().fluxetLoad().setToggleState (true, juce::sendNotificationSync);
    editor->timerCallback();

    const juce::StringArray expected {
        "slot 0 capture", "slot 0 load",
        "slot 1 name", "slot 1 hide", "slot 1 load", "slot 1 save", "slot 1 clear",
        "slot 2 capture", "slot 2 load", "slot 3 capture", "slot 3 load",
        "start", "start generator", "start swipe", "clear",
        "min fq", "min fq value", "max fq", "max fq value", "gain", "gain value", "volume", "volume value",
        "6db/oct output reduction", "fluxet load", "R", "R value", "L", "L value",
    };

    juce::StringArray forwards, backwards;

    for (int i = 0; i < expected.size() + 1; ++i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey));
        forwards.add (nameOfFocused());
    }

    for (int i = 0; i < expected.size(); ++i)
    {
        press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
        backwards.insert (0, nameOfFocused());
    }

    auto wrapped = expected;
    wrapped.add (expected[0]);
    EXPECT_EQ (forwards.joinIntoString (", "), wrapped.joinIntoString (", "));
    EXPECT_EQ (backwards.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST_F (KeyboardTest, ASlotNameAndAKnobValueAreTypedFromTheKeyboard)
{
    measureLiveCurve();
    access().slot (0).onMainButton();

    const auto type = [this] (const juce::String& text)
    {
        for (int i = 0; i < text.length(); ++i)
            press (juce::KeyPress ((int) text[i], 0, text[i]));

        press (juce::KeyPress (juce::KeyPress::returnKey));
    };

    press (juce::KeyPress (juce::KeyPress::tabKey));
    ASSERT_EQ (nameOfFocused(), "slot 0 name");
    type ("neck");
    EXPECT_EQ (access().slot (0).name, "neck");

    // Shift+Tab from the knob after it reaches the gain's value box.
    focus (access().volumeSlot().slider);
    press (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_EQ (nameOfFocused(), "gain value");
    type ("6");
    EXPECT_NEAR (access().gainSlot().slider.getValue(), 6.0, 1.0e-6);
}

TEST_F (KeyboardTest, SpaceAndReturnPressEveryButtonAndCheckbox)
{
    auto a = access();

    for (auto* button : std::initializer_list<juce::Button*> { &a.sixDb(), &a.fluxetLoad(), &a.generator(), &a.sweep(),
                                                               &a.startStop() })
    {
        SCOPED_TRACE (button->getButtonText());
        focus (*button);
        const auto before = button->getToggleState();

        press (juce::KeyPress (juce::KeyPress::spaceKey));
        quorlo::test::pumpMessagesUntil ([&] { return button->getToggleState() != before; }, 1000);
        EXPECT_NE (button->getToggleState(), before);

        press (juce::KeyPress (juce::KeyPress::returnKey));
        quorlo::test::pumpMessagesUntil ([&] { return button->getToggleState() == before; }, 1000);
        EXPECT_EQ (button->getToggleState(), before);
    }

    // The generator button's space reaches the processor as a click does.
    focus (a.generator());
    const auto wasOn = (bool) processor.generatorOn.getValue();
    press (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return (bool) processor.generatorOn.getValue() != wasOn; }, 1000));

    // Space with a modifier is no press.
    focus (a.sixDb());
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0));
    quorlo::test::flushMessages();
    EXPECT_FALSE (a.sixDb().getToggleState());
}

TEST_F (KeyboardTest, ArrowsAndPageKeysMoveASliderThroughItsTravel)
{
    auto a = access();

    struct Case
    {
        juce::Slider* slider;
        juce::KeyPress key;
        int presses;
        double proportionMoved;
    };

    const auto right = juce::KeyPress (juce::KeyPress::rightKey), left = juce::KeyPress (juce::KeyPress::leftKey);
    const auto up = juce::KeyPress (juce::KeyPress::upKey), down = juce::KeyPress (juce::KeyPress::downKey);
    const auto pageUp = juce::KeyPress (juce::KeyPress::pageUpKey), pageDown = juce::KeyPress (juce::KeyPress::pageDownKey);

    const Case cases[] {
        { &a.minSlot().slider,   right,    10, 0.1 },    // logarithmic: 40 Hz to about 74 Hz
        { &a.minSlot().slider,   left,     3,  -0.03 },
        { &a.gainSlot().slider,  up,       1,  0.01 },   // 0.4 dB, where the interval is 0.01 dB
        { &a.gainSlot().slider,  pageDown, 2,  -0.2 },
        { &a.volumeSlot().slider, down,    5,  -0.05 },
        { &a.maxSlot().slider,   pageUp,   20, 1.0 },    // stops at the top
        { &a.gainSlot().slider,  pageDown, 20, -1.0 },   // and at the bottom
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (nameOf (*c.slider) + " " + c.key.getTextDescription() + " x " + juce::String (c.presses));
        focus (*c.slider);
        const auto start = c.slider->valueToProportionOfLength (c.slider->getValue());

        for (int i = 0; i < c.presses; ++i)
            press (c.key);

        const auto wanted = juce::jlimit (0.0, 1.0, start + c.proportionMoved);
        EXPECT_NEAR (c.slider->valueToProportionOfLength (c.slider->getValue()), wanted, 0.002);
    }

    EXPECT_NEAR ((float) a.minSlot().slider.getValue(), 61.8f, 0.1f);   // 40 Hz x 500 ^ 0.07
}

TEST_F (KeyboardTest, AKnobsFocusRingGoesAndComesBackWithTheFocusOfItsValueBox)
{
    // The parts of the knob that are drawn again; a repaint of its value box alone covers only the box.
    struct RepaintedArea : juce::CachedComponentImage
    {
        explicit RepaintedArea (juce::RectangleList<int>& a, juce::Component& c) : area (a), component (c) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { area.add (component.getLocalBounds()); return false; }
        bool invalidate (const juce::Rectangle<int>& r) override { area.add (r); return false; }
        void releaseResources() override {}
        juce::RectangleList<int>& area;
        juce::Component& component;
    };

    auto& knob = access().minSlot().slider;
    juce::RectangleList<int> repainted;
    knob.setCachedComponentImage (new RepaintedArea (repainted, knob));
    focus (knob);

    const auto ringCorner = knob.getLocalBounds().getTopLeft() + juce::Point<int> (knob.getWidth() / 4, 2);

    for (auto key : { juce::KeyPress (juce::KeyPress::tabKey),
                      juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0) })
    {
        repainted.clear();
        press (key);
        EXPECT_TRUE (repainted.containsPoint (ringCorner)) << key.getTextDescription() << " to " << nameOfFocused();
    }

    EXPECT_EQ (nameOfFocused(), "min fq");
    knob.setCachedComponentImage (nullptr);
}

TEST_F (KeyboardTest, F10AndAltWithAMenusLetterOpenTheMenusFromTheKeyboard)
{
    const auto menuIsOpen = []
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        return modal != nullptr && dynamic_cast<juce::AlertWindow*> (modal) == nullptr
                                && dynamic_cast<juce::FileChooserDialogBox*> (modal) == nullptr;
    };

    const auto aboutBoxIsOpen = []
    {
        return quorlo::test::pumpMessagesUntil ([]
        {
            return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()) != nullptr;
        }, 2000);
    };

    // Closes the box or dialog, and gives the window the focus back as a window manager would.
    const auto closeAll = [this]
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);

        quorlo::test::flushMessages();

        ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([this]
        {
            if (! editor->hasKeyboardFocus (true))
                editor->grabKeyboardFocus();

            return editor->hasKeyboardFocus (true);
        }, 10000));
    };

    // F10 opens File with its first entry ready: Return exports.
    press (juce::KeyPress (juce::KeyPress::F10Key));
    EXPECT_TRUE (menuIsOpen());
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (quorlo::test::pumpMessagesUntil ([this] { return editor->isFileDialogOpen(); }, 2000));
    closeAll();

    // Alt+H opens Help: Return shows the About box.
    press (juce::KeyPress ('h', juce::ModifierKeys::altModifier, 'h'));
    EXPECT_TRUE (menuIsOpen());
    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (aboutBoxIsOpen());
    closeAll();

    // Alt+F, then Right moves on to Help; Down and Up move through its entries.
    press (juce::KeyPress ('f', juce::ModifierKeys::altModifier, 'f'));
    press (juce::KeyPress (juce::KeyPress::rightKey));

    for (auto arrow : { juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::upKey })
        press (juce::KeyPress (arrow));

    press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (aboutBoxIsOpen());
    closeAll();

    // Escape closes a menu; other keys open none.
    press (juce::KeyPress (juce::KeyPress::F10Key));
    press (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (menuIsOpen());

    for (const auto& key : { juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 0), juce::KeyPress ('f', 0, 'f'),
                             juce::KeyPress ('x', juce::ModifierKeys::altModifier, 'x') })
    {
        press (key);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << key.getTextDescription();
    }
}
