#pragma once

#include <juce_core/juce_core.h>

struct _XDisplay;   // Xlib's Display, so that this header does not bring in Xlib's macros

namespace quorlo
{

/** Answers X errors instead of letting Xlib end the program: a window, or the window
    manager's frame around it, may go at any moment, and a request about it then fails.

    Xlib has one error handler for the whole process: while a trap is set, every X error
    is answered and noted. A trap given a display sends that display's requests and waits
    for them before it is set and again before it is lifted, so it answers the errors of
    the requests made on it while it was set; the handler before it then comes back.
*/
class XErrorTrap
{
public:
    explicit XErrorTrap (_XDisplay* displayToWatch);
    ~XErrorTrap();

    /** Sends the display's requests and waits for them; whether an X error has come since
        the trap was set.
    */
    bool anyFailed();

private:
    _XDisplay* display;
    void (*previous)() = nullptr;   // the handler before, as Xlib gave it

    JUCE_DECLARE_NON_COPYABLE (XErrorTrap)
    JUCE_DECLARE_NON_MOVEABLE (XErrorTrap)
};

} // namespace quorlo
