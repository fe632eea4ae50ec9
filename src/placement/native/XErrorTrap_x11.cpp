/*
 * Swaps Xlib's process-wide error handler for one that only raises a shared flag, and puts the
 * previous handler back when the trap goes.
 */
#include "placement/native/XErrorTrap_x11.h"

#include <X11/Xlib.h>

namespace quorlo
{

namespace
{
bool& errorNoted()
{
    static bool noted = false;
    return noted;
}

int answer (Display*, XErrorEvent*)
{
    errorNoted() = true;
    return 0;
}
} // namespace

XErrorTrap::XErrorTrap (Display* displayToWatch)
    : display (displayToWatch)
{
    // Sync first, so errors of requests sent before the trap go to the previous handler, not to
    // this flag.
    if (display != nullptr)
        XSync (display, False);

    previous = reinterpret_cast<void (*)()> (XSetErrorHandler (answer));
    errorNoted() = false;
}

XErrorTrap::~XErrorTrap()
{
    if (display != nullptr)
        XSync (display, False);

    XSetErrorHandler (reinterpret_cast<XErrorHandler> (previous));
}

bool XErrorTrap::anyFailed()
{
    if (display != nullptr)
        XSync (display, False);

    return errorNoted();
}

} // namespace quorlo
