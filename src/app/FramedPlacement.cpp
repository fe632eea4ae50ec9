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

void FramedPlacement::moveToTarget (std::optional<juce::Point<int>> landed)
{
    // A window manager may place a window that asks to move a little off even with its frame
    // allowed for (twm: by its border); once a move has landed, the next one asks that much
    // the other way.
    if (landed.has_value() && requested.has_value() && window.getPosition() == *landed)
    {
        // Only a little off teaches anything: further off, JUCE has sent bounds of its own
        // meanwhile, or the move has not been taken up yet, and it is simply asked for again.
        const auto off = *landed - target;

        if (std::abs (off.x) <= juce::jmax (2, frame.getLeftAndRight()) && std::abs (off.y) <= juce::jmax (2, frame.getTopAndBottom()))
            correction -= off;
    }
    else if (requested.has_value())
    {
        return;   // the last move has not landed yet
    }

    if (movesLeft > 0)
    {
        --movesLeft;
        requested = target + correction;
        window.setTopLeftPosition (*requested);
    }
}

void FramedPlacement::look()
{
    if (state == State::done || probe == nullptr)
        return;

    const auto now = clock();
    const auto seen = probe->look();

    if (seen)
        lastSeen = seen->clientArea;

    if (! seen)
    {
        if (now - started >= giveUpMs)
            finish();

        return;
    }

    if (state == State::waitingForShow)
    {
        if (! painted)
        {
            if (now - started >= giveUpMs)
                finish();

            return;
        }

        // Nothing framed the window: it stands where the window system put it, or where it
        // has been moved since.
        if (seen->frame.getTopAndBottom() == 0 && seen->frame.getLeftAndRight() == 0)
        {
            finish();
            return;
        }

        // Where the window manager put the client area that asked to be at `asked`, with no
        // frame allowed for: it is that far off for every move JUCE makes without the frame.
        firstSeen = seen->clientArea;
        displacement = seen->clientArea - asked;
        const auto frameCorner = juce::Point<int> (seen->frame.getLeft(), seen->frame.getTop());

        // A window manager that moved the window for reasons of its own (to keep it on the
        // screen, say) tells nothing of its frame that way: the frame's corner is the rule.
        if (displacement.x < 0 || displacement.y < 0 || displacement.x > frameCorner.x || displacement.y > frameCorner.y)
            displacement = frameCorner;

        state = State::waitingForFrame;
        shown = now;
    }

    if (state == State::waitingForFrame)
    {
        // JUCE is told the frame in a moment; should it not be, the moves below make up for it.
        if (! seen->frameKnown && seen->frameAnnounced && now - shown < frameWaitMs)
            return;

        // Where JUCE does not know the frame, its moves ask that much further up and left.
        if (! seen->frameKnown)
            correction = -displacement;

        frame = seen->frame;
        target = targetFor (frame);
        state = State::settling;

        if (seen->clientArea != target)
            moveToTarget (std::nullopt);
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
    // JUCE's own moves (the bounds it sends again on its first paint, say) land that far off
    // where it does not know the frame, as the corrected moves have shown.
    // And where JUCE has heard of the frame since, its moves to where it was asked to put the
    // window before (the corrected place) now allow for the frame: the correction is undone.
    const auto movedByJuceOnceItKnowsTheFrame = correction != juce::Point<int>() && offBy == correction;
    const auto putBackByFrame = offBy == displacement || offBy == frameCorner || movedByJuceOnceItKnowsTheFrame
                                 || (correction != juce::Point<int>() && offBy == -correction);

    // Before it arrived, the window may also stand where JUCE's own bounds put it (JUCE sends
    // them again once it first paints the window), or a little off; anywhere else, the user
    // has moved it.
    const auto byJuce = [&]
    {
        for (auto place : { asked, firstSeen, target, target + correction })
            if (seen->clientArea == place || seen->clientArea == place - correction)
                return true;

        return std::abs (offBy.x) <= juce::jmax (2, frame.getLeftAndRight())
            && std::abs (offBy.y) <= juce::jmax (2, frame.getTopAndBottom());
    };

    if (putBackByFrame || (! hasArrived && byJuce()))
    {
        // Not there yet, or put back by the window manager: (again) to where it is meant to be.
        if (hasArrived && ! movedByJuceOnceItKnowsTheFrame)
            requested.reset();   // the move that arrived teaches nothing more

        hasArrived = false;
        moveToTarget (seen->clientArea);

        if (movesLeft == 0 && now - started >= giveUpMs)
            finish();

        return;
    }

    // Moved elsewhere: someone else's move, which stays.
    finish();
}

juce::Point<int> FramedPlacement::positionToStore() const
{
    if (state != State::done)
        return target;

    // JUCE may not have heard yet where the window last went (the user's move on a busy
    // machine, or the last corrected move): the window system knows, unless the program has
    // moved the window itself since.
    const auto believed = window.getPosition();

    if ((believed == lastSeen || believed == target || believed == target + correction) && probe != nullptr)
        if (const auto seen = probe->look())
            return seen->clientArea;

    return believed;
}

void FramedPlacement::timerCallback()
{
    look();
}

} // namespace quorlo
