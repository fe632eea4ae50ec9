// What the window system tells about a top-level window's place and frame, under a window
// manager of the test's own that shows a window before it frames it.

#include "placement/WindowFrameProbe.h"
#include "support/FramingWindowManager.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using quorlo::WindowFrameProbe;

TEST (WindowFrameProbe, AWindowShownButNotYetFramedByARunningWindowManagerIsNotPlacedYet)
{
    quorlo::test::FramingWindowManager windowManager;
    ASSERT_TRUE (windowManager.isRunning());

    juce::DocumentWindow window ("Probe", juce::Colours::darkgrey, 0, false);
    window.setUsingNativeTitleBar (true);
    window.setBounds (200, 150, 400, 300);
    window.addToDesktop();
    const auto id = (unsigned long) (juce::pointer_sized_uint) window.getWindowHandle();

    auto probe = WindowFrameProbe::forWindow (window);
    probe->aboutToShow();
    window.setVisible (true);

    // It asked to be put exactly where it stands, frame around it (user-specified position,
    // static gravity), and was shown there, with no frame yet: not placed.
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { return windowManager.handleRequests() > 0 && windowManager.isShown (id); }));
    EXPECT_TRUE (windowManager.lastAsked().userPosition);
    EXPECT_EQ (windowManager.lastAsked().gravity, 10);
    EXPECT_EQ (windowManager.lastAsked().standing, juce::Point<int> (200, 150));
    quorlo::test::flushMessages();
    EXPECT_FALSE (probe->look().has_value());

    // Framed: placed, client area where it stands, in the frame around it.
    const juce::BorderSize<int> frame (24, 3, 4, 5);
    ASSERT_TRUE (windowManager.frame (id, frame));
    std::optional<WindowFrameProbe::Look> seen;
    ASSERT_TRUE (quorlo::test::pumpMessagesUntil ([&] { windowManager.handleRequests(); return (seen = probe->look()).has_value(); }));
    EXPECT_EQ (seen->frame, frame);
    EXPECT_EQ (seen->clientArea, juce::Point<int> (200, 150));
    probe->placementOver();
}
