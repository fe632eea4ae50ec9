#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace quorlo
{

/** Where and how large the main window starts: its place on the display's user area, kept
    whole on the screen with its frame, and its size fitted to a small screen.
*/
class StartPlace
{
public:
    /** The start position of a window whose client area is w x h, with this frame around it
        (title bar and borders), on a display with this user area (the display less its panels).

        With a saved position (x, y) of the client area the window stays there, but the whole
        window, frame included, is kept inside the user area; where it is wider or taller than
        the area, its left and top edges, and so the title bar, stay on it. Without a saved
        position the client area is centred in the user area, and kept inside it in the same
        way.
    */
    static juce::Rectangle<int> placeWindow (std::optional<juce::Point<int>> savedPosition,
                                             int w, int h,
                                             juce::BorderSize<int> frame,
                                             juce::Rectangle<int> userArea);

    /** The size and the minimum size of a client area that would be `usual` x `usualMinimum`
        on a large screen, on a display with this user area, with this frame around it: both
        give way to what the user area leaves inside the frame (`room`), down to `smallest`.
        On a screen with room for the usual size nothing changes.
    */
    struct FittedSize
    {
        juce::Point<int> size, minimum, room;
    };

    static FittedSize fitToUserArea (juce::Point<int> usual, juce::Point<int> usualMinimum,
                                     juce::BorderSize<int> frame, juce::Rectangle<int> userArea);

    /** The size that a client area of size `current` takes at placement, given its fitted
        size: only a window too large for the screen is made smaller, down to the fitted
        minimum; one the user has made larger than the usual size, where it fits, keeps it.
    */
    static juce::Point<int> sizeAtPlacement (juce::Point<int> current, FittedSize fitted);

    /** The smallest client area the window is fitted down to on a small screen; the editor's
        layout holds at this size.
    */
    static constexpr int smallestFittedWidth = 640, smallestFittedHeight = 420;

    /** Until the frame is known: the frame a window manager is assumed to put around the
        window when fitting it to a small screen, a title bar 30 pixels high.
    */
    static juce::BorderSize<int> assumedFrame() noexcept { return { 30, 0, 0, 0 }; }

    /** True when a window of size w x h at this position would show at least one pixel on one
        of the given display areas. Holds for any position, however far out.
    */
    static bool isOnAnyDisplay (juce::Point<int> position, int w, int h,
                                const juce::Array<juce::Rectangle<int>>& displayAreas);

private:
    StartPlace() = delete;
};

} // namespace quorlo
