#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace quorlo
{

/** Keeps every window of the program (the main window, dialogs, menus, boxes) showing its
    changes where the window system gives JUCE no pace to repaint by.

    On Windows, JUCE paints the areas a window has asked to repaint only at a vertical blank of
    its monitor, which a thread per monitor waits for. Where that thread does not serve a window
    (no DXGI output for its monitor, as under Wine, in remote sessions and on some virtual
    machines, or no blank seen for a while), the pacer paints those areas itself at the
    display's refresh rate; it leaves alone every window that sees blanks. Elsewhere JUCE
    paints by a pace of its own, and the pacer does nothing.

    One for the program, made on the message thread once the application starts.
*/
class RepaintPacer
{
public:
    /** The clock gives milliseconds, as juce::Time::getMillisecondCounter does (tests give
        one of their own).
    */
    explicit RepaintPacer (std::function<juce::uint32()> clock = juce::Time::getMillisecondCounter);
    ~RepaintPacer();

    /** The number of windows that the pacer now repaints itself (0 where it does nothing). */
    int getNumWindowsPaced() const;

private:
    class Native;
    std::unique_ptr<Native> native;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepaintPacer)
};

} // namespace quorlo
