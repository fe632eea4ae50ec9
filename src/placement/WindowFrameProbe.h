#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace quorlo
{

/** What the window system can tell about a shown top-level window beyond what JUCE's
    component holds, and how it is asked to put the window's client area at an exact place:
    where the client area stands on the screen right now, and the frame (title bar and
    borders) that a window manager has put around it.

    A top-level window's position here is always its client area's. Where the window system
    lets a window manager place windows (X11), the window asks it by convention to put the
    client area exactly at the window's position, frame around it, before it is first shown.

    Each platform has its own implementation, chosen by the build.
*/
class WindowFrameProbe
{
public:
    virtual ~WindowFrameProbe() = default;

    struct Look
    {
        /** Where the window system has the client area, in logical pixels. */
        juce::Point<int> clientArea;

        /** The client area's width and height as the window system has them, logical pixels. */
        juce::Point<int> clientSize;

        /** The frame around the client area; none where the window has no frame. */
        juce::BorderSize<int> frame;
    };

    /** Nothing while the window is not shown yet, or not yet placed by a window manager. */
    virtual std::optional<Look> look() = 0;

    /** Called just before the window is first shown: asks for its client area to be put
        exactly where the window stands now.
    */
    virtual void aboutToShow() = 0;

    /** Moves the window so that its client area stands at this position (logical pixels),
        in the frame last seen around it.
    */
    virtual void moveClientAreaTo (juce::Point<int> position) = 0;

    /** Asks the window system to give the client area this size (logical pixels), where it
        stands: a window that JUCE has set back to a size it had before uses it to ask again for
        the size it was given, without a move.
    */
    virtual void resizeClientAreaTo (juce::Point<int> size) = 0;

    /** The window stands where it was meant to, or someone else has moved it: the window
        system goes back to its own ways.
    */
    virtual void placementOver() {}

    /** The probe of this platform for a top-level window. */
    static std::unique_ptr<WindowFrameProbe> forWindow (juce::Component& window);
};

} // namespace quorlo
