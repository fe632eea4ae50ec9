#include "placement/StartPlace.h"

namespace quorlo
{

juce::Point<int> StartPlace::sizeAtPlacement (juce::Point<int> current, FittedSize fitted)
{
    return { juce::jmax (fitted.minimum.x, juce::jmin (current.x, fitted.room.x)),
             juce::jmax (fitted.minimum.y, juce::jmin (current.y, fitted.room.y)) };
}

StartPlace::FittedSize StartPlace::fitToUserArea (juce::Point<int> usual, juce::Point<int> usualMinimum,
                                                   juce::BorderSize<int> frame, juce::Rectangle<int> userArea)
{
    const auto roomW = juce::jmax (userArea.getWidth() - frame.getLeftAndRight(), smallestFittedWidth);
    const auto roomH = juce::jmax (userArea.getHeight() - frame.getTopAndBottom(), smallestFittedHeight);

    return { { juce::jmin (usual.x, roomW), juce::jmin (usual.y, roomH) },
             { juce::jmin (usualMinimum.x, roomW), juce::jmin (usualMinimum.y, roomH) },
             { roomW, roomH } };
}

bool StartPlace::isOnAnyDisplay (juce::Point<int> position, int w, int h,
                                 const juce::Array<juce::Rectangle<int>>& displayAreas)
{
    // 64-bit edges: the far edges of a window placed near the end of int's range do not fit an int.
    const auto left = (juce::int64) position.x, top = (juce::int64) position.y;
    const auto right = left + w, bottom = top + h;

    for (const auto& area : displayAreas)
    {
        const auto areaLeft = (juce::int64) area.getX(), areaTop = (juce::int64) area.getY();

        if (left < areaLeft + area.getWidth() && right > areaLeft
            && top < areaTop + area.getHeight() && bottom > areaTop)
            return true;
    }

    return false;
}

juce::Rectangle<int> StartPlace::placeWindow (std::optional<juce::Point<int>> savedPosition,
                                              int w, int h,
                                              juce::BorderSize<int> frame,
                                              juce::Rectangle<int> userArea)
{
    const auto& u = userArea;

    // 64-bit: a saved position far out, or a hostile frame, must not overflow.
    using Wide = juce::int64;
    const auto position = savedPosition.value_or (juce::Point<int> (u.getX() + u.getWidth() / 2 - w / 2,
                                                                    u.getY() + u.getHeight() / 2 - h / 2));

    // The client area's extremes that keep the framed window inside the user area.
    const auto leftmost  = (Wide) u.getX() + frame.getLeft();
    const auto rightmost = (Wide) u.getRight() - frame.getRight() - w;
    const auto topmost   = (Wide) u.getY() + frame.getTop();
    const auto lowest    = (Wide) u.getBottom() - frame.getBottom() - h;

    // Left and top edges win where the window does not fit: the title bar stays reachable.
    const auto left = juce::jmax (leftmost, juce::jmin ((Wide) position.x, rightmost));
    const auto top = juce::jmax (topmost, juce::jmin ((Wide) position.y, lowest));

    return { (int) left, (int) top, w, h };
}

} // namespace quorlo
