/*
 * Acts as a minimal X window manager for tests, which takes over the root window's substructure
 * redirection on a connection of its own and stays inert, with a null display, when another client
 * already holds it. handleRequests() drains only the events already queued. A map request records
 * the window's position hints, gravity and current place in `asked`, then maps the window
 * unframed. A configure request is passed through, except that a move of a framed window moves its
 * frame instead. frame() wraps a window in a new plain window and adds it to `frames`, which is
 * how later moves get redirected. The `shown` and `framed` counters together decide which moves
 * count as early.
 */
#include "support/FramingWindowManager.h"

#include "placement/native/XErrorTrap_x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quorlo::test
{

FramingWindowManager::FramingWindowManager()
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return;

    // Only one client at a time may hold the root window's substructure redirection.
    auto held = false;

    {
        XErrorTrap trap (x);
        XSelectInput (x, DefaultRootWindow (x), SubstructureRedirectMask | SubstructureNotifyMask);
        held = ! trap.anyFailed();
    }

    if (! held)
    {
        XCloseDisplay (x);
        return;
    }

    // The display is kept only on success, so every method's null check also tells whether this
    // instance took charge.
    display = x;
}

FramingWindowManager::~FramingWindowManager()
{
    // Closing the connection gives up the redirection, so another manager can take it.
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

int FramingWindowManager::handleRequests()
{
    auto* x = static_cast<Display*> (display);

    // Without a display nothing was ever shown, so this returns 0.
    if (x == nullptr)
        return shown;

    const XErrorTrap trap (x);   // a window may go at any moment

    // XPending only counts events already received, so the loop never blocks and returns once the
    // queue is empty.
    while (XPending (x) > 0)
    {
        XEvent event {};
        XNextEvent (x, &event);

        if (event.type == MapRequest)
        {
            const auto window = event.xmaprequest.window;
            XSizeHints hints {};
            long supplied = 0;
            XWindowAttributes attributes {};
            // Reset for each map request, so a window without hints reports the defaults rather
            // than the previous window's values.
            asked = {};

            if (XGetWMNormalHints (x, window, &hints, &supplied) != 0)
            {
                asked.userPosition = (hints.flags & (USPosition | PPosition)) != 0;

                if ((hints.flags & PWinGravity) != 0)
                    asked.gravity = hints.win_gravity;
            }

            // A redirected window is a child of the root, so its x and y are already in root
            // coordinates.
            if (XGetWindowAttributes (x, window, &attributes) != 0)
                asked.standing = { attributes.x, attributes.y };

            XMapWindow (x, window);
            ++shown;
        }
        else if (event.type == ConfigureRequest)
        {
            const auto& request = event.xconfigurerequest;
            XWindowChanges changes {};
            changes.x = request.x;
            changes.y = request.y;
            changes.width = request.width;
            changes.height = request.height;
            changes.border_width = request.border_width;
            changes.sibling = request.above;
            changes.stack_mode = request.detail;
            auto mask = (unsigned int) request.value_mask;

            // Counts across all windows while more have been shown than framed: with 1 shown and 0
            // framed a move counts, but after one frame() it no longer does.
            if ((mask & (CWX | CWY)) != 0 && shown > framed)
                ++earlyMoves;

            // A framed window asks for a place on the screen: its frame moves, the client area
            // goes there.
            for (const auto& f : frames)
            {
                if (f.client != request.window || (mask & (CWX | CWY)) == 0)
                    continue;

                // Example: with a left border of 4 and a top of 24, a request for (100, 200) moves
                // the frame to (96, 176), leaving the client area at (100, 200).
                XMoveWindow (x, (::Window) f.frameWindow, request.x - f.frameSize.getLeft(), request.y - f.frameSize.getTop());
                // Cleared so XConfigureWindow does not also move the client inside its frame;
                // size, border and stacking changes still apply.
                mask &= ~(unsigned int) (CWX | CWY);
            }

            // For unframed windows the request goes through as asked; the mask selects which
            // fields of `changes` are used.
            XConfigureWindow (x, request.window, mask, &changes);
        }
    }

    return shown;
}

bool FramingWindowManager::frame (unsigned long window, juce::BorderSize<int> frameSize)
{
    auto* x = static_cast<Display*> (display);

    if (x == nullptr)
        return false;

    XErrorTrap trap (x);
    const auto client = (::Window) window;
    XWindowAttributes attributes {};

    // Fails when the window has gone, and then no frame is created.
    if (XGetWindowAttributes (x, client, &attributes) == 0)
        return false;

    int clientX = 0, clientY = 0;
    ::Window child = 0;
    // Gives the client's top-left in root coordinates, whatever its parent is.
    XTranslateCoordinates (x, client, attributes.root, 0, 0, &clientX, &clientY, &child);

    // Example: a 300x150 client at (100, 200) with borders 4/4/24/4 gets a 308x178 frame at (96,
    // 176).
    const auto frameWindow = XCreateSimpleWindow (x, attributes.root,
                                                  clientX - frameSize.getLeft(), clientY - frameSize.getTop(),
                                                  (unsigned int) (attributes.width + frameSize.getLeftAndRight()),
                                                  (unsigned int) (attributes.height + frameSize.getTopAndBottom()),
                                                  0, 0, 0);

    // Back to the root window, where it stands, when this window manager goes.
    XAddToSaveSet (x, client);
    // Placing the client at (left, top) inside the frame keeps its place on the screen unchanged.
    XReparentWindow (x, client, frameWindow, frameSize.getLeft(), frameSize.getTop());
    XMapWindow (x, frameWindow);
    frames.push_back ({ window, (unsigned long) frameWindow, frameSize });
    ++framed;
    // True only when no X request made since the trap was set has failed.
    return ! trap.anyFailed();
}

bool FramingWindowManager::isShown (unsigned long window)
{
    auto* x = static_cast<Display*> (display);
    XWindowAttributes attributes {};
    // IsViewable also requires every ancestor to be mapped, so a framed client counts as shown
    // only once its frame is mapped.
    return x != nullptr && XGetWindowAttributes (x, (::Window) window, &attributes) != 0
        && attributes.map_state == IsViewable;
}

} // namespace quorlo::test
