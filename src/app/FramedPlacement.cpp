#include "app/FramedPlacement.h"

namespace quorlo
{

namespace
{
    constexpr int lookIntervalMs = 50;
    constexpr int timerLooksWithoutFrame = 10000 / lookIntervalMs;
}

FramedPlacement::FramedPlacement (juce::Component& windowToPlace, juce::Point<int> intendedPosition)
    : window (windowToPlace), intended (intendedPosition), timerLooksLeft (timerLooksWithoutFrame)
{
    startTimer (lookIntervalMs);
}

FramedPlacement::~FramedPlacement() = default;

void FramedPlacement::look()
{
    if (! waiting)
        return;

    auto* peer = window.getPeer();

    if (peer == nullptr)
        return;

    // A frame of no size cannot have moved the client area; JUCE reads it again later.
    const auto frame = peer->getFrameSizeIfPresent();

    if (! frame || (*frame).isEmpty())
        return;

    waiting = false;
    stopTimer();

    if (window.getPosition() != intended)
        window.setTopLeftPosition (intended);
}

void FramedPlacement::timerCallback()
{
    look();

    if (waiting && --timerLooksLeft <= 0)
    {
        waiting = false;
        stopTimer();
    }
}

} // namespace quorlo
