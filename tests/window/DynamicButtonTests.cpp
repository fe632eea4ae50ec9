/*
 * Tests the toggle button whose text switches between an off text and an on text. A recording
 * wrapper notes every onToggle call together with the text shown at that moment. The tests use it
 * to check that the text is updated before the callback runs and that the callback fires once per
 * real change of state, whatever the notification mode. A repaint counter checks that setting text
 * repaints only when the shown text changes.
 */
#include <gtest/gtest.h>
#include "RepaintCounter.h"
#include "support/MessagePump.h"
#include "window/DynamicButton.h"

#include <vector>

namespace
{
    struct RecordingButton
    {
        RecordingButton()
        {
            // The callback reads the text at the moment it runs, so textsSeen would hold the old
            // text if the button switched its text only after calling back.
            button.onToggle = [this] (bool on)
            {
                // The text must already match the state the callback gets.
                calls.push_back (on);
                textsSeen.add (button.getButtonText());
            };
        }

        DynamicButton button;
        std::vector<bool> calls;
        juce::StringArray textsSeen;
    };
}

TEST (DynamicButton, TextFollowsTheToggleState)
{
    RecordingButton r;
    auto& b = r.button;
    EXPECT_TRUE (b.getButtonText().isEmpty());
    EXPECT_TRUE (b.isToggleable());
    EXPECT_TRUE (b.getClickingTogglesState());

    b.setOffText ("start");
    EXPECT_EQ (b.getButtonText(), "start");
    b.setOnText ("stop");
    EXPECT_EQ (b.getButtonText(), "start");   // on text is not shown while off

    b.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (b.getButtonText(), "stop");
    b.setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (b.getButtonText(), "start");

    // Even without notification this change is reported, giving the third recorded call. Setting
    // the on text while the button is on shows it at once.
    b.setToggleState (true, juce::dontSendNotification);
    b.setOnText ("halt");
    EXPECT_EQ (b.getButtonText(), "halt");
    EXPECT_EQ (r.calls, (std::vector<bool> { true, false, true }));
    EXPECT_EQ (r.textsSeen, juce::StringArray ({ "stop", "start", "stop" }));
}

TEST (DynamicButton, OnToggleFiresOnceForAChangeWithoutNotification)
{
    RecordingButton r;
    r.button.setOffText ("off");
    r.button.setOnText ("on");

    r.button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (r.calls, std::vector<bool> { true });
    EXPECT_EQ (r.button.getButtonText(), "on");

    r.button.setToggleState (true, juce::dontSendNotification);   // same state: nothing
    // A synchronous notification for an unchanged state makes no call either: only a change of
    // state counts.
    r.button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (r.calls, std::vector<bool> { true });
}

TEST (DynamicButton, HoverAndPressWithoutToggleChangeCallNothing)
{
    RecordingButton r;
    r.button.setOffText ("off");
    r.button.setState (juce::Button::buttonOver);
    r.button.setState (juce::Button::buttonDown);
    r.button.setState (juce::Button::buttonNormal);
    EXPECT_TRUE (r.calls.empty());
    EXPECT_EQ (r.button.getButtonText(), "off");
}

TEST (DynamicButton, ClickTogglesAndReportsTheNewState)
{
    RecordingButton r;
    r.button.setOffText ("start");
    r.button.setOnText ("stop");
    r.button.setVisible (true);

    // The click reaches the button through the message loop, so its call only appears once
    // messages are pumped.
    r.button.triggerClick();
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return ! r.calls.empty(); }));
    EXPECT_TRUE (r.button.getToggleState());
    EXPECT_EQ (r.button.getButtonText(), "stop");

    r.button.triggerClick();
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return r.calls.size() == 2; }));
    EXPECT_EQ (r.calls, (std::vector<bool> { true, false }));
    EXPECT_EQ (r.button.getButtonText(), "start");
}

TEST (DynamicButton, SettingTheSameTextAgainDoesNotRepaint)
{
    int repaints = 0;
    DynamicButton b;
    b.setBounds (0, 0, 100, 40);
    b.setVisible (true);
    // The counter is installed as the button's cached image, so every repaint of the button
    // increments repaints; the component owns it from here on.
    b.setCachedComponentImage (new quorlo::test::RepaintCounter (repaints));

    b.setOffText ("same");
    const auto afterFirst = repaints;
    EXPECT_GT (afterFirst, 0);

    b.setOffText ("same");
    b.setOnText ("other");   // not shown while off
    EXPECT_EQ (repaints, afterFirst);
}
