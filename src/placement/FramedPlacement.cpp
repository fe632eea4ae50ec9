#include "placement/FramedPlacement.h"

namespace quorlo
{

FramedPlacement::FramedPlacement (juce::Component& windowToPlace,
                                  std::unique_ptr<WindowFrameProbe> probeToUse,
                                  juce::Point<int> askedPosition,
                                  TargetFor targetForFrame,
                                  Clock clockToUse)
    : window (windowToPlace),
      probe (std::move (probeToUse)),
      targetFor (std::move (targetForFrame)),
      clock (std::move (clockToUse)),
      started (clock()),
      target (askedPosition)
{
    startTimer (lookIntervalMs);
}

FramedPlacement::~FramedPlacement() = default;

void FramedPlacement::windowAboutToShow()
{
    if (askedBeforeShown || state == State::done || probe == nullptr)
        return;

    askedBeforeShown = true;
    started = clock();   // on a busy machine the window may take a long time to be built
    probe->aboutToShow();
}

void FramedPlacement::finish()
{
    state = State::done;
    stopTimer();

    // Drawn whole once it stands: what the window drew on its way to the screen (before the
    // window system showed it, or while it was moved into its frame) may never have got there,
    // and a window system without a backing store does not always ask for it again.
    window.repaint();

    if (probe != nullptr)
        probe->placementOver();
}

void FramedPlacement::moveToTarget (std::optional<juce::Point<int>> landed)
{
    // A window manager may put a window that asks to move a little off (by its border, say);
    // once a move has landed, the next one asks that much the other way.
    if (landed.has_value())
        correction += target - *landed;

    if (movesLeft > 0)
    {
        --movesLeft;
        standingBeforeMove = lastSeen;
        requestedAt = clock();
        requested = target + correction;
        probe->moveClientAreaTo (*requested);
    }
}

void FramedPlacement::look()
{
    if (state == State::done || probe == nullptr)
        return;

    const auto now = clock();
    const auto seen = probe->look();

    if (! seen)
    {
        if (now - started >= giveUpMs)
            finish();

        return;
    }

    lastSeen = seen->clientArea;

    if (state == State::waitingForPlace)
    {
        // Placed by the window manager (or by the window system, where none runs): where it
        // is to stand in the frame it got.
        // The while it is given to be placed counts from here: on a busy machine the window
        // may take a long time to appear.
        started = now;
        frame = seen->frame;
        const auto sizeBefore = sizeOfWindow();
        target = targetFor (frame);
        fittedSize = sizeOfWindow();

        // A change of size (fitted to the screen) goes with a move of JUCE's own, which may not
        // allow for the frame: the window is looked at again once it has taken its new size.
        state = fittedSize != sizeBefore ? State::resizing : State::settling;
    }

    if (state == State::resizing)
    {
        // Until the window manager has given the window its new size, JUCE may hear the size
        // the window system still has (a busy machine) and take it back: the new size is asked
        // for again, and the window takes it once it lands.
        const auto lostItsSize = sizeOfWindow() != fittedSize && resizesLeft > 0;

        if (lostItsSize && (sizeOfWindow() != sizeWhenResized || now - resizedAt >= moveWaitMs))
        {
            --resizesLeft;
            sizeWhenResized = sizeOfWindow();
            resizedAt = now;
            probe->resizeClientAreaTo (fittedSize);
        }

        const auto sizeOff = seen->clientSize - sizeOfWindow();

        if (std::abs (sizeOff.x) > 1 || std::abs (sizeOff.y) > 1 || lostItsSize)
        {
            if (now - started >= giveUpMs)
                finish();

            return;
        }

        state = State::settling;
        lastSeen = seen->clientArea;

        if (seen->clientArea == target)
            arrived = now, hasArrived = true;
        else
            moveToTarget (std::nullopt);

        return;
    }

    if (state == State::settling && ! hasArrived && ! requested.has_value())
    {
        // Placed where it is to stand, or not (kept on the screen for its frame, or put by a
        // window manager that does not honour the request).
        if (seen->clientArea == target)
            arrived = now, hasArrived = true;
        else
            moveToTarget (std::nullopt);

        return;
    }

    if (seen->clientArea == target)
    {
        if (! hasArrived)
            arrived = now, hasArrived = true;
        else if (now - arrived >= settleMs)
            finish();

        return;
    }

    const auto offBy = seen->clientArea - target;
    const auto littleOff = isLittleOff (offBy);

    if (hasArrived)
    {
        // Moved by no more than its frame: a move that did not allow for the frame, undone.
        // Any other move is someone else's, and stays.
        if (littleOff && movesLeft > 0)
        {
            hasArrived = false;
            requested.reset();
            moveToTarget (std::nullopt);
        }
        else
        {
            finish();
        }

        return;
    }

    // On its way: the last move has not landed yet, or has landed where the window stood (a
    // window manager that put the frame where the client area was asked to go, as before).
    if (requested.has_value() && seen->clientArea == standingBeforeMove)
    {
        if (now - requestedAt >= moveWaitMs && movesLeft > 0)
            moveToTarget (seen->clientArea);
        else if (now - started >= giveUpMs)
            finish();

        return;
    }

    // Landed a little off: asked again, that much the other way. Further off, someone else
    // has moved it.
    if (littleOff && movesLeft > 0)
        moveToTarget (requested.has_value() ? std::optional<juce::Point<int>> (seen->clientArea) : std::nullopt);
    else if (! littleOff)
        finish();
    else if (now - started >= giveUpMs)
        finish();
}

juce::Point<int> FramedPlacement::positionToStore() const
{
    const auto seen = state != State::waitingForPlace && probe != nullptr ? probe->look() : std::nullopt;

    // JUCE may not have heard yet where the window last went (the user's move on a busy
    // machine): the window system knows. While the window is being placed, a window farther
    // from where it is meant to stand than its frame has been moved by someone else.
    if (state != State::done)
        return seen.has_value() && ! isLittleOff (seen->clientArea - target) ? seen->clientArea : target;

    return seen.has_value() ? seen->clientArea : window.getPosition();
}

bool FramedPlacement::isLittleOff (juce::Point<int> offBy) const noexcept
{
    return std::abs (offBy.x) <= juce::jmax (2, frame.getLeftAndRight())
        && std::abs (offBy.y) <= juce::jmax (2, frame.getTopAndBottom());
}

void FramedPlacement::timerCallback()
{
    look();
}

} // namespace quorlo
