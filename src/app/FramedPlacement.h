#pragma once

#include "app/WindowFrameProbe.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace quorlo
{

/** Puts a top-level window's client area where it is meant to be once the window system has
    shown it, whatever frame a window manager put around it, and says what position to keep
    for the next start.

    Until a window is shown its frame is unknown, so a window manager puts the frame, not the
    client area, where the window asked to be. Once the window is shown and placed, its real
    place and frame are read from the window system (WindowFrameProbe), and the owner is asked
    where the window is to stand for that frame (it may also fit the window's size to the
    screen). Where JUCE is told the frame, the window is moved there once JUCE knows it; where
    it is not (a window manager that does not announce its frame, or JUCE has not heard of it
    a short while after the window was shown), each move asks for a place
    as far up and left as the window manager put the client area off at the start. A move
    that still lands off (a window manager that counts its border differently) is followed by
    one that asks that much the other way, a few times at most.

    For a short while after the window arrived, a window manager that puts it back by its
    frame is corrected again; any other move (the user's) ends the placement, and so does the
    end of that while. Time comes from the given clock, so that tests can drive it. The owner
    calls look() whenever the window has moved; a timer looks as well, and gives up after a
    while when the window is never shown.
*/
class FramedPlacement : private juce::Timer
{
public:
    /** Milliseconds, from any start. */
    using Clock = std::function<juce::uint32()>;

    /** Where the client area is to stand for a given frame. */
    using TargetFor = std::function<juce::Point<int> (juce::BorderSize<int> frame)>;

    /** The window has been put at `asked` before it was shown (with no frame known). */
    FramedPlacement (juce::Component& windowToPlace,
                     std::unique_ptr<WindowFrameProbe> probe,
                     juce::Point<int> asked,
                     TargetFor targetFor,
                     Clock clock = [] { return juce::Time::getMillisecondCounter(); });
    ~FramedPlacement() override;

    /** Looks at the window, while it is being placed. */
    void look();

    /** The owner tells when the window has painted. JUCE sends the window's bounds to the
        window system again on its first paint, so the placement starts only after that.
    */
    void windowPainted() noexcept { painted = true; }

    /** True until the window stands where it was meant to be, or has been moved by someone
        else, or the wait for it to be shown has given up.
    */
    bool isPlacing() const noexcept { return state != State::done; }

    /** The position to keep for the next start: while the window is still being placed,
        where it is meant to stand; after that, where the window stands (as the window system
        has it, where JUCE has not heard of the window's last move yet).
    */
    juce::Point<int> positionToStore() const;

    static constexpr juce::uint32 settleMs = 1000;      // how long it is watched after it arrived
    static constexpr juce::uint32 frameWaitMs = 300;    // for JUCE to hear of an announced frame
    static constexpr juce::uint32 giveUpMs = 10000;     // never shown, or never placed
    static constexpr int lookIntervalMs = 20;

private:
    enum class State { waitingForShow, waitingForFrame, settling, done };

    void timerCallback() override;
    void finish();
    void moveToTarget (std::optional<juce::Point<int>> landed);

    juce::Component& window;
    std::unique_ptr<WindowFrameProbe> probe;
    const juce::Point<int> asked;
    TargetFor targetFor;
    Clock clock;

    State state = State::waitingForShow;
    juce::uint32 started = 0, shown = 0, arrived = 0;
    bool hasArrived = false, painted = false;
    juce::Point<int> firstSeen, lastSeen, displacement, target, correction;
    juce::BorderSize<int> frame;
    std::optional<juce::Point<int>> requested;
    int movesLeft = 10;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FramedPlacement)
};

} // namespace quorlo
