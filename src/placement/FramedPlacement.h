#pragma once

#include "placement/WindowFrameProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorlo
{

/** Puts a top-level window's client area where it is meant to stand, whatever frame a window
    manager puts around it, and says what position to keep for the next start.

    Just before the window is first shown it asks the window system (WindowFrameProbe) to put
    its client area exactly where the window stands, frame around it. Once the window is shown
    and placed, the owner is asked where the window is to stand for the frame it got (it may
    also fit the window's size to the screen, and keep the whole frame on it; a window that
    loses that size before it has taken it asks for it again, a few times at most). Where the
    window stands there, nothing moves and nothing more is measured. Otherwise (a frame that
    does not fit where the window was left, or a window manager that does not honour the
    request) it is moved there by the same convention; a move that lands a little off (a
    window manager that counts its frame its own way) is followed by one that asks that much
    the other way, a few times at most.

    For a short while after the window arrived, a move by no more than its frame (a move that
    did not allow for the frame) is undone; any other move (the user's) ends the placement, and so
    does the end of that while. Time comes from the given clock, so that tests can drive it.
    The owner calls look() whenever the window has moved; a timer looks as well, and gives up
    after a while when the window is never placed.
*/
class FramedPlacement : private juce::Timer
{
public:
    /** Milliseconds, from any start. */
    using Clock = std::function<juce::uint32()>;

    /** Where the client area is to stand for a given frame. */
    using TargetFor = std::function<juce::Point<int> (juce::BorderSize<int> frame)>;

    /** The window has been put at `asked` and is not shown yet. */
    FramedPlacement (juce::Component& windowToPlace,
                     std::unique_ptr<WindowFrameProbe> probe,
                     juce::Point<int> asked,
                     TargetFor targetFor,
                     Clock clock = [] { return juce::Time::getMillisecondCounter(); });
    ~FramedPlacement() override;

    /** The owner calls this just before the window is first shown. */
    void windowAboutToShow();

    /** Looks at the window, while it is being placed. */
    void look();

    /** True until the window stands where it was meant to be, or has been moved by someone
        else, or the wait for it to be placed has given up.
    */
    bool isPlacing() const noexcept { return state != State::done; }

    /** The position to keep for the next start: while the window is still being placed,
        where it is meant to stand, unless someone has moved it far from there; after that,
        where the window stands (as the window system has it: JUCE may not have heard of the
        window's last move yet).
    */
    juce::Point<int> positionToStore() const;

    static constexpr juce::uint32 settleMs = 500;       // how long it is watched after it arrived
    static constexpr juce::uint32 moveWaitMs = 300;     // for a move to land
    static constexpr juce::uint32 giveUpMs = 10000;     // never placed, or never there once placed
    static constexpr int lookIntervalMs = 20;

private:
    enum class State { waitingForPlace, resizing, settling, done };

    void timerCallback() override;
    void finish();
    juce::Point<int> sizeOfWindow() const { return { window.getWidth(), window.getHeight() }; }
    void moveToTarget (std::optional<juce::Point<int>> landed);
    bool isLittleOff (juce::Point<int> offBy) const noexcept;

    juce::Component& window;
    std::unique_ptr<WindowFrameProbe> probe;
    TargetFor targetFor;
    Clock clock;

    State state = State::waitingForPlace;
    juce::uint32 started = 0, arrived = 0, requestedAt = 0, resizedAt = 0;
    bool hasArrived = false, askedBeforeShown = false;
    juce::Point<int> target, correction, lastSeen, standingBeforeMove, fittedSize, sizeWhenResized;
    juce::BorderSize<int> frame;
    std::optional<juce::Point<int>> requested;
    int movesLeft = 6, resizesLeft = 4;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FramedPlacement)
};

} // namespace quorlo
