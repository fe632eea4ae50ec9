#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace quorlo::test
{

/** A window manager of the test's own on the test's X display, as slow as the test wants it:
    it takes charge of the root window's children (their requests come to it), does what a
    window asks for its place and size, shows a window that asks to be shown as it is, with no
    frame, and frames it only when the test says so: the client area stays where it is, inside
    a frame window of its own with a title bar and borders.

    Nothing happens but in handleRequests() and frame(), on the test's thread. While it exists
    no other window manager can run on the display; when it goes, framed windows go back to
    the root window where they stand.
*/
class FramingWindowManager
{
public:
    FramingWindowManager();
    ~FramingWindowManager();

    FramingWindowManager (const FramingWindowManager&) = delete;
    FramingWindowManager& operator= (const FramingWindowManager&) = delete;

    /** False where it could not take charge (another window manager runs). */
    bool isRunning() const noexcept { return display != nullptr; }

    /** Handles the requests that have come in; returns how many windows it has shown so far. */
    int handleRequests();

    /** Puts a shown window into a frame of this size, its client area where it stands. */
    bool frame (unsigned long window, juce::BorderSize<int> frameSize);

    /** Whether the X server has this window shown (viewable). */
    bool isShown (unsigned long window);

    /** What the last window shown asked for in its WM_NORMAL_HINTS, as read when it asked to
        be shown, and where it stood then.
    */
    struct AskedPlace
    {
        bool userPosition = false;      // USPosition or PPosition
        int gravity = 1;                // NorthWestGravity where none is given
        juce::Point<int> standing;
    };

    AskedPlace lastAsked() const noexcept { return asked; }

    /** How many requests to move a window came after it asked to be shown, before it was framed. */
    int movesBeforeFramed() const noexcept { return earlyMoves; }

private:
    void* display = nullptr;
    int shown = 0, earlyMoves = 0, framed = 0;
    AskedPlace asked;

    struct Framed
    {
        unsigned long client, frameWindow;
        juce::BorderSize<int> frameSize;
    };

    std::vector<Framed> frames;
};

} // namespace quorlo::test
