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

        /** True when a move of the window through JUCE puts its client area where it was
            asked to go: JUCE knows the frame, or there is none to allow for.
        */
        bool movesAllowForFrame = true;
    };

    /** Nothing while the window is not shown yet, or not yet placed by the window manager. */
    virtual std::optional<Look> look() = 0;

    /** Where the window system does not tell JUCE of the window's frame, makes JUCE's moves
        allow for a frame that puts the client area this much lower and further right than
        asked. Does nothing where the window system tells JUCE (it then will, in time).
    */
    virtual void allowForFrame (juce::Point<int> displacement) = 0;

    /** The probe of this platform for a top-level window. */
    static std::unique_ptr<WindowFrameProbe> forWindow (juce::Component& window);
};

} // namespace quorlo
