#pragma once

namespace quorlo::test
{

/** The part of a window manager that the tests need, on the test's X display: while it exists
    the atoms of the window manager protocols exist (a program looks them up, without creating
    them, when it opens the display, and only takes part in the protocols if they exist by then;
    an X server with no client left forgets them), and it can ask a window to close as a window
    manager does when the user clicks the close button of the title bar.

    Create it before starting the program.
*/
class WindowManagerStandIn
{
public:
    WindowManagerStandIn();
    ~WindowManagerStandIn();

    WindowManagerStandIn (const WindowManagerStandIn&) = delete;
    WindowManagerStandIn& operator= (const WindowManagerStandIn&) = delete;

    bool isConnected() const noexcept { return display != nullptr; }

    /** Sends WM_DELETE_WINDOW under WM_PROTOCOLS to a top-level window. */
    bool requestClose (unsigned long windowId);

private:
    void* display = nullptr;
    unsigned long protocolsAtom = 0, deleteWindowAtom = 0;
};

} // namespace quorlo::test
