#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

namespace quorlo
{

/** What the window system can tell about a shown top-level window beyond what JUCE's
    component holds: where its client area stands on the screen right now, and the frame
    (title bar and borders) that a window manager has put around it, also where the window
    manager does not announce that frame.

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

        /** The frame around the client area; none where the window has no frame. */
        juce::BorderSize<int> frame;

        /** True when JUCE knows the frame, so that its moves of the window put the client
            area where it was asked to go, or when there is no frame to allow for.
        */
        bool frameKnown = true;

        /** True when the window system tells JUCE the frame (in time, if not yet); false under
            a window manager that does not announce it, where JUCE's moves put the frame, not
            the client area, where the window asked to go.
        */
        bool frameAnnounced = true;
    };

    /** Nothing while the window is not shown yet, or not yet placed by the window manager. */
    virtual std::optional<Look> look() = 0;

    /** The probe of this platform for a top-level window. */
    static std::unique_ptr<WindowFrameProbe> forWindow (juce::Component& window);
};

} // namespace quorlo
