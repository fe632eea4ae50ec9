/*
 * Opens its own connection to the default X display, interns the window manager protocol atoms and
 * keeps them on the server for as long as the object lives, and sends a window the close request a
 * window manager sends for its title bar's close button. If the display cannot be opened, the
 * object stays unconnected and requestClose returns false.
 */
#include "support/WindowManagerStandIn.h"

#include <X11/Xlib.h>

namespace quorlo::test
{

WindowManagerStandIn::WindowManagerStandIn()
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return;

    display = x;
    protocolsAtom = XInternAtom (x, "WM_PROTOCOLS", False);
    deleteWindowAtom = XInternAtom (x, "WM_DELETE_WINDOW", False);
    XInternAtom (x, "WM_TAKE_FOCUS", False);
    // Syncing makes the atoms exist on the server before the constructor returns, so a program
    // started next already finds them.
    XSync (x, False);
}

WindowManagerStandIn::~WindowManagerStandIn()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool WindowManagerStandIn::requestClose (unsigned long windowId)
{
    if (display == nullptr)
        return false;

    auto* x = static_cast<Display*> (display);

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window) windowId;
    event.xclient.message_type = (Atom) protocolsAtom;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) deleteWindowAtom;
    event.xclient.data.l[1] = CurrentTime;

    const auto sent = XSendEvent (x, (Window) windowId, False, NoEventMask, &event) != 0;
    XSync (x, False);
    return sent;
}

} // namespace quorlo::test
