#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorlo
{

/** Puts a top-level window's client area where it was meant to be once a window manager has
    framed the window.

    Until a window is mapped, JUCE does not know the frame that a window manager puts around it,
    so a window placed at a client-area position gets its frame there instead, and its client
    area lands lower and further right by the frame's size. Once the frame is known (the window
    manager announces it in _NET_FRAME_EXTENTS), the window is looked at once: a client area that
    is not where it was meant to be is moved there, which JUCE now does allowing for the frame.
    After that one look nothing more is done, so a later move by the user stays. Without a
    window manager the frame never becomes known and nothing is done.

    The window's owner calls look() whenever the window has moved, which catches the window
    manager's placement as it happens; a timer looks as well, for window managers that place the
    window where it was meant to be (no move) or announce the frame after placing it, and stops
    after a while with no frame.
*/
class FramedPlacement : private juce::Timer
{
public:
    FramedPlacement (juce::Component& windowToPlace, juce::Point<int> intendedPosition);
    ~FramedPlacement() override;

    /** Looks at the window, while it waits for its frame. */
    void look();

    /** True until the one look with the frame known, or until the timer has given up. */
    bool isWaitingForFrame() const noexcept { return waiting; }

private:
    void timerCallback() override;

    juce::Component& window;
    const juce::Point<int> intended;
    bool waiting = true;
    int timerLooksLeft;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FramedPlacement)
};

} // namespace quorlo
