#include "app/FramedPlacement.h"

namespace quorlo
{

FramedPlacement::FramedPlacement (juce::Component& windowToPlace,
                                  std::unique_ptr<WindowFrameProbe> probeToUse,
                                  juce::Point<int> askedPosition,
                                  TargetFor targetForFrame,
                                  Clock clockToUse)
    : window (windowToPlace),
      probe (std::move (probeToUse)),
      asked (askedPosition),
      targetFor (std::move (targetForFrame)),
      clock (std::move (clockToUse)),
      started (clock()),
      target (askedPosition)
{
    startTimer (lookIntervalMs);
}

FramedPlacement::~FramedPlacement() = default;

void FramedPlacement::finish()
{
    state = State::done;
    stopTimer();
}

void FramedPlacement::moveToTarget()
{
    if (movesLeft > 0 && window.getPosition() != target)
    {
        --movesLeft;
        window.setTopLeftPosition (target);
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

    if (state == State::waitingForShow)
    {
        // Nothing framed the window: it stands where the window system put it, or where it
        // has been moved since.
        if (seen->frame.getTopAndBottom() == 0 && seen->frame.getLeftAndRight() == 0)
        {
            finish();
            return;
        }

        // Where the window manager put the client area that asked to be at `asked`, with no
        // frame allowed for: it is that far off for every move JUCE makes without the frame.
        displacement = seen->clientArea - asked;
        const auto frameCorner = juce::Point<int> (seen->frame.getLeft(), seen->frame.getTop());

        // A window manager that moved the window for reasons of its own (to keep it on the
        // screen, say) tells nothing of its frame that way: the frame's corner is the rule.
        if (displacement.x < 0 || displacement.y < 0 || displacement.x > frameCorner.x || displacement.y > frameCorner.y)
            displacement = frameCorner;

        state = State::waitingForFrame;
    }

    if (state == State::waitingForFrame)
    {
        if (! seen->movesAllowForFrame)
        {
            probe->allowForFrame (displacement);

            if (now - started >= giveUpMs)
                finish();

            return;
        }

        target = targetFor (seen->frame);
        state = State::settling;

        if (seen->clientArea != target)
            moveToTarget();
        else
            arrived = now, hasArrived = true;

        return;
    }

    // Settling: the window arrived where it was meant to be, or is on its way there.
    if (seen->clientArea == target)
    {
        if (! hasArrived)
            arrived = now, hasArrived = true;
        else if (now - arrived >= settleMs)
            finish();

        return;
    }

    const auto offBy = seen->clientArea - target;
    const auto frameCorner = juce::Point<int> (seen->frame.getLeft(), seen->frame.getTop());
    const auto putBackByFrame = offBy == displacement || offBy == frameCorner;

    if (! hasArrived || putBackByFrame)
    {
        // Not there yet, or put back by the window manager: (again) to where it is meant to be.
        hasArrived = false;
        moveToTarget();

        if (movesLeft == 0 && now - started >= giveUpMs)
            finish();

        return;
    }

    // Moved elsewhere after it had arrived: someone else's move, which stays.
    finish();
}

juce::Point<int> FramedPlacement::positionToStore() const
{
    return state != State::done ? target : window.getPosition();
}

void FramedPlacement::timerCallback()
{
    look();
}

} // namespace quorlo
